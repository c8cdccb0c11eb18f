#include "Outside/Design/Projections/CoordinateProjectionManager.h"

#include <limits>

namespace KALTO
{
namespace
{
void SetNaN(Vector<3, double>& point)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    point = Vector<3, double>(nan, nan, nan);
}
} // namespace

CoordinateProjectionManager& CoordinateProjectionManager::DefaultInstance()
{
    static CoordinateProjectionManager manager;
    return manager;
}

bool CoordinateProjectionManager::hasProjection(UUID const&) const
{
    return false;
}

bool CoordinateProjectionManager::convertToWGS84(UUID const& projection, Vector<3, double>& point) const
{
    if (!hasProjection(projection))
    {
        SetNaN(point);
        return false;
    }
    return true;
}

bool CoordinateProjectionManager::convertFromWGS84(UUID const& projection, Vector<3, double>& point) const
{
    if (!hasProjection(projection))
    {
        SetNaN(point);
        return false;
    }
    return true;
}
} // namespace KALTO
