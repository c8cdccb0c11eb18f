#include "DevicePanels/Deployment/DeploymentUnit.h"

#include "Base/Text/Translator.h"
#include "Base/Units/BasicCustomUnit.h"

namespace KALTO
{
DynamicPointer<CustomUnit> DeploymentUnit::DeploymentLengthUnit()
{
    // A function-local static is made once even when first asked for on several threads at once.
    static DynamicPointer<CustomUnit> const unit(
        new BasicCustomUnit(DeploymentLengthUnitName(), _t("Deployment Length"), UnitCategory::DISTANCE));
    return unit;
}
} // namespace KALTO
