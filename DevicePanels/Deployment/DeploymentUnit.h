#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Units/CustomUnit.h"

namespace KALTO
{
/// The unit deployment lengths are shown in: one custom distance unit "DeploymentLengthUnit" ("Deployment
/// Length"), apart from the general distance unit, made once per process on first use from any thread.
class DeploymentUnit
{
  public:
    DeploymentUnit() = delete;

    [[nodiscard]] static DynamicPointer<CustomUnit> DeploymentLengthUnit();
    [[nodiscard]] static char const* DeploymentLengthUnitName() { return "DeploymentLengthUnit"; }
};
} // namespace KALTO
