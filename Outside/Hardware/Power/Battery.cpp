/*
 * Turns a battery's charge into alert levels; both states go through GroupStateOf, so they follow
 * whatever percent() a subclass supplies.
 */
#include "Outside/Hardware/Power/Battery.h"

#include <cmath>

namespace KALTO
{
Battery::Battery(Model const& model, InfoPipe* log, QObject* parent) : Device(model, log, parent) {}

Battery::~Battery() = default;

unsigned Battery::GroupStateOf(float percent)
{
    // NaN compares false with every threshold, so without this test an unknown charge would fall
    // through to group_good.
    if (std::isnan(percent))
        return 0;
    if (percent < 0.05f)
        return group_shutdown;
    if (percent < 0.10f)
        return group_critical;
    if (percent < 0.20f)
        return group_low;
    return group_good;
}

unsigned Battery::state() const
{
    float const charge = percent();
    if (std::isnan(charge))
        return state_no_reading;
    return GroupStateOf(charge);
}

unsigned Battery::groupState() const
{
    return GroupStateOf(percent());
}
} // namespace KALTO
