#pragma once

#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Survey/Deployment.h"

#include <functional>

class Ui_PlannedDeploymentUI;

namespace KALTO
{
class Button;
class DesignObjectLookup;

/// The editor of a station's planned hole (the planned Deployment that Deployment::GetAssociatedPlan finds for
/// the target, a station or a deployment): no plan, a plan by its inclination, heading and depth, or by its
/// end point. "Default" makes the plan's offset the default for new plans and "Set For All" gives every other
/// station the same plan, asking before it overrides existing plans. Directions are taken in world
/// coordinates: the plan's offset is its end less its collar, both through its complete transform.
///
/// Every change is made under the lookup's write lock and read back by updateValues. User-interface thread
/// only; the editor requires a target.
class PlannedDeploymentWidget : public Editor
{
    Q_OBJECT

  public:
    PlannedDeploymentWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent = nullptr);
    ~PlannedDeploymentWidget() override;

    void updateValues() override;
    void updateFromDeployment(Deployment const& plan);
    /// The target's plan; empty when it has none.
    [[nodiscard]] Deployment deployment() const;

  public slots:
    void plannedToggleChangedSlot();
    void angleChangedSlot();

  private:
    [[nodiscard]] DesignObjectLookup* lookup() const;
    [[nodiscard]] Model targetModel() const;
    /// Runs the change on the target's plan under the write lock, then refreshes; nothing without a plan.
    void changePlan(std::function<void(Deployment const&)> const& change);
    void turnPlan(Deployment const& plan);
    void depthChanged();
    void endPointChanged();
    void makeDefault(Button* button);
    void setForAll(Button* button);
    void overridePlans(Buffer<UUID> const& plans, Vector<3, double> const& offset);

    Ui_PlannedDeploymentUI* ui;
};
} // namespace KALTO
