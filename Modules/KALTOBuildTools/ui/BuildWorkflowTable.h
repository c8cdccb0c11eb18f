#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Tables/DesignPropertyTable.h"
#include "Modules/KALTOBuildTools/engine/BuildAction.h"

namespace KALTO
{
class Button;

/// The list of the actions of one workflow: icon, name, "Build", status colour and kind id, with buttons
/// that move an action up or down among its siblings and a button that inserts a new action of the chosen
/// kind and opens its properties. Without a workflow it lists every build action of the project.
///
/// The table keeps no copy of the actions: rows follow the model manager's reports. Moves and inserts
/// change the tree under the scene's write lock. User-interface thread only.
class BuildWorkflowTable : public DesignPropertyTable
{
    Q_OBJECT

  public:
    explicit BuildWorkflowTable(QWidget* parent = nullptr);
    ~BuildWorkflowTable() override;

    /// Lists the children of the workflow (or, without one, every build action) of the manager.
    void setModelManager(QTModelManager* manager) override;
    /// Follows another workflow; its manager becomes the table's.
    void setWorkflow(DynamicPointer<QTDesignObject> const& workflow);
    /// The kind that Add New inserts; `invalid` hides the button.
    void setInsertAction(BuildAction action);
    void clearInsertAction();

    [[nodiscard]] DynamicPointer<QTDesignObject> const& workflow() const { return m_workflow; }
    [[nodiscard]] BuildAction insertAction() const { return m_insert_action; }
    [[nodiscard]] Button* addButton() const { return m_add_button; }

    /// Swaps the action with its previous sibling action; false when it cannot move.
    bool moveUp(UUID const& id);
    /// Swaps the action with its next sibling; false when it cannot move.
    bool moveDown(UUID const& id);
    /// What the Add New button does (the button is the anchor of the properties dialog).
    void addNew(Button* anchor);

  protected:
    void setupTable();
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    bool move(UUID const& id, bool up);
    [[nodiscard]] bool acceptsAdded(Model const& model) const;

    DynamicPointer<QTDesignObject> m_workflow;
    BuildAction m_insert_action = BuildAction::invalid;
    Button* m_add_button = nullptr;
};
} // namespace KALTO
