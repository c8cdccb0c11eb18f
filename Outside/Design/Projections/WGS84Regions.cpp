// WGS84 itself as a projection, and boxes converted to and from WGS84.
#include "Outside/Design/Projections/CoordinateProjectionManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace KALTO
{
namespace
{
// Quiet NaN in both vertices marks a failed conversion. NaN compares unequal even to itself, so a
// caller has to test for it with std::isnan rather than with ==.
Bounds<2, double> NaNRegion()
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    return Bounds<2, double>(Vertex<2, double>(nan, nan), Vertex<2, double>(nan, nan));
}

/// Converts every corner and encloses the results in x-y; NaN when one fails.
template <class Convert>
Bounds<2, double> EncloseConvertedCorners(std::vector<Vector<3, double>> corners, Convert convert)
{
    // The bounds start inverted, so the first corner replaces all four values. Corners (1, 5) and
    // (3, 2) give low (1, 2) and high (3, 5).
    double low[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double high[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (Vector<3, double>& corner : corners)
    {
        // The NaN test has to come before the bounds are updated: std::min and std::max as called
        // below keep the old bound when the corner is NaN, so a failed corner would drop out
        // unnoticed.
        if (!convert(corner) || std::isnan(corner[0]) || std::isnan(corner[1]))
            return NaNRegion();
        for (int axis = 0; axis < 2; ++axis)
        {
            low[axis] = std::min(low[axis], corner[axis]);
            high[axis] = std::max(high[axis], corner[axis]);
        }
    }
    return Bounds<2, double>(Vertex<2, double>(low[0], low[1]), Vertex<2, double>(high[0], high[1]));
}
} // namespace

UUID CoordinateProjectionManager::wgs84Projection()
{
    // Built once on the first call; C++ makes the initialisation of a local static thread-safe.
    static UUID const id = UUID::CreateUUID("WGS84");
    return id;
}

Bounds<2, double> CoordinateProjectionManager::convertToWGS84(UUID const& projection,
                                                              Bounds<3, double> const& box) const
{
    std::vector<Vector<3, double>> corners;
    // The three bits of the counter choose maximum or minimum per axis: corner 5 (binary 101)
    // takes the maximum x, minimum y and maximum z.
    for (int corner = 0; corner < 8; ++corner)
        corners.emplace_back((corner & 1) ? box.maximum()[0] : box.minimum()[0],
                             (corner & 2) ? box.maximum()[1] : box.minimum()[1],
                             (corner & 4) ? box.maximum()[2] : box.minimum()[2]);
    // The Vector argument selects the point overload, so this does not call itself.
    return EncloseConvertedCorners(std::move(corners),
                                   [&](Vector<3, double>& point) { return convertToWGS84(projection, point); });
}

Bounds<2, double> CoordinateProjectionManager::convertFromWGS84(UUID const& projection,
                                                                Bounds<2, double> const& box) const
{
    std::vector<Vector<3, double>> corners;
    // Corner 2 (binary 10) is the minimum latitude with the maximum longitude, at height 0.
    for (int corner = 0; corner < 4; ++corner)
        corners.emplace_back((corner & 1) ? box.maximum()[0] : box.minimum()[0],
                             (corner & 2) ? box.maximum()[1] : box.minimum()[1], 0.0);
    return EncloseConvertedCorners(std::move(corners),
                                   [&](Vector<3, double>& point) { return convertFromWGS84(projection, point); });
}

Bounds<2, double> CoordinateProjectionManager::convertFromWGS84(UUID const& projection,
                                                                Bounds<3, double> const& box) const
{
    return convertFromWGS84(projection, Bounds<2, double>(Vertex<2, double>(box.minimum()[0], box.minimum()[1]),
                                                          Vertex<2, double>(box.maximum()[0], box.maximum()[1])));
}
} // namespace KALTO
