/*
 * Compares two zoom requests field by field, counting NaN as equal to NaN. The request type uses
 * NaN for an unset point or direction, so under plain comparison two default requests would
 * differ. Identifiers are compared in order, so the same objects listed differently make unequal
 * requests.
 */
#include "Outside/Design/Cameras/AutoZoomFocus.h"

#include <cmath>

namespace KALTO
{
namespace
{
bool Same(double a, double b) noexcept
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

bool AutoZoomFocus::operator==(AutoZoomFocus const& other) const
{
    // Checked first so that the loop can index both lists.
    if (ids.size() != other.ids.size())
        return false;
    for (std::uint32_t i = 0; i < ids.size(); ++i)
    {
        if (ids[i] != other.ids[i])
            return false;
    }
    for (unsigned i = 0; i < 3; ++i)
    {
        if (!Same(center[i], other.center[i]) || !Same(direction[i], other.direction[i]))
            return false;
    }
    return orientation == other.orientation && snap_location == other.snap_location && mode == other.mode &&
           time.duration == other.time.duration && time.start == other.time.start &&
           Same(angle_tolerance, other.angle_tolerance) && Same(margin, other.margin) && Same(zoom, other.zoom) &&
           animate == other.animate && rotate == other.rotate && fit == other.fit &&
           only_visible == other.only_visible && replace == other.replace;
}
} // namespace KALTO
