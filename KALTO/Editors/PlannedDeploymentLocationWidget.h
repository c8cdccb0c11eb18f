#pragma once

#include "KALTO/Editors/Editor.h"

namespace KALTO
{
class Deployment;
class PointWidget;

/// Shows and moves the collar of the planned deployment of its target (a station or a deployment): the
/// plan's start point. A move keeps the plan's world rotation and scale (shear is not kept); a target
/// without a plan shows an empty point and ignores edits, and a move the parent's transform cannot express
/// writes nothing. User-interface thread only.
class PlannedDeploymentLocationWidget : public Editor
{
    Q_OBJECT

  public:
    PlannedDeploymentLocationWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~PlannedDeploymentLocationWidget() override;

    void updateValues() override;
    /// Shows the plan's collar: its complete transform applied to the origin.
    void updateFromDeployment(Deployment const& plan);
    /// The plan associated with the target; empty when there is none. The caller holds a lock.
    [[nodiscard]] Deployment deployment() const;

    [[nodiscard]] PointWidget* pointWidget() const { return m_point; }

  private slots:
    void positionChangedSlot();

  private:
    PointWidget* m_point;
};
} // namespace KALTO
