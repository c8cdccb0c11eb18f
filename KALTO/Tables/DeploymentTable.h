#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Tables/DesignPropertyTable.h"

namespace KALTO
{
class ModelChooserCombo;

/// The deployments of the project, of one layer or of one parent object; planned deployments are never
/// listed. For a parent that is not a layer it also offers "Add Child" for an existing deployment and one
/// button per registered request-deployment action.
class DeploymentTable : public DesignPropertyTable
{
    Q_OBJECT
  public:
    DeploymentTable(QTModelManager* manager, QWidget* parent);
    DeploymentTable(DynamicPointer<QTDesignObject> const& parent_object, QWidget* parent);
    ~DeploymentTable() override;

    /// The chooser of the "Add Child" row (null without it).
    [[nodiscard]] ModelChooserCombo* childChooser() const { return m_chooser; }
    /// Attaches the chooser's deployment to the parent (moved into the parent's scene when it lives in
    /// another one).
    void addChild();

  protected:
    void init();

  private:
    [[nodiscard]] bool parentIsLayer() const;

    DynamicPointer<QTDesignObject> m_parent;
    ModelChooserCombo* m_chooser = nullptr;
};
} // namespace KALTO
