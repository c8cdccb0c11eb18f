#pragma once

#include "KALTO/Library/CustomModelLogic.h"
#include "Outside/Design/Objects/Model.h"

#include <QPointer>

class QAction;

namespace KALTO
{
class Button;
class SceneTree;

/// The scene tree's and the properties dialog's behaviour for workflows and actions (models of type
/// "build_action_definition"): siblings sort in child order, other pairs by their time stamps; every such
/// model gets a Run entry and a Run button; a model inside a workflow also gets "Create Action Before" and
/// "Create Action After"; the properties dialog gets the action editor and the triggers panel.
///
/// The menu's Run acts on the models the menu was built for. The Run button is shared by every row and acts
/// on the model whose row widgets were asked for last, in the tree asked last; the logic holds both the
/// button and the tree weakly, so a button the row panel deleted is made anew and a press after the tree
/// is gone does nothing. Made once by the module and kept until exit; user-interface thread only.
class BuildActionProgramLogic final : public CustomModelLogic
{
  public:
    BuildActionProgramLogic();
    ~BuildActionProgramLogic() = default;

    void buildMenuForModel(Model const& model, QTModelManager* manager, QMenu* menu, Buffer<UUID> const& selection,
                           SelectionInfo const& info) override;
    void actionTriggeredForModel(Model const& model, QTModelManager* manager, QAction* action,
                                 Buffer<UUID> const& selection, SelectionInfo const& info, PopupInfo popup) override;
    void setupDialog(DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const& object) override;
    void setupReadModel(Model& model) override;
    void setTreeWidgetsForSelection(Model const& model, Buffer<QWidget*>& widgets, SceneTree* tree) override;

    /// The tree order: true when a belongs after b.
    [[nodiscard]] static bool Compare(Model const& a, Model const& b);
    /// The shared Run button; null before the first row asked for it or after the panel deleted it.
    [[nodiscard]] Button* runButton() const;
    /// The model the Run button acts on.
    [[nodiscard]] Model const& currentModel() const { return m_current_model; }

  private:
    /// Starts the model's run on its own thread, reporting to the manager's "console" log.
    static void Run(Model const& model, QTModelManager* manager);
    /// Inserts a new action beside the model (before or after it) and opens its properties.
    static void InsertBeside(Model const& model, QTModelManager* manager, bool after, PopupInfo const& popup);
    void onRunPressed();

    QPointer<QAction> m_run_action;
    QPointer<QAction> m_before_action;
    QPointer<QAction> m_after_action;
    Model m_current_model;
    QPointer<Button> m_run_button;
    QPointer<SceneTree> m_tree;
};
} // namespace KALTO
