#pragma once
#include "Base/Math/Bounds.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"

#include <functional>

namespace KALTO
{
/// One coordinate projection a projection engine offers: its id and name, the region it covers in WGS84
/// (latitude, longitude in degrees, height; the NaN box when unknown) and the conversions of a point to and
/// from WGS84 (latitude first), each converting in place and answering false when it cannot (the point is
/// then NaN).
struct CoordinateProjection
{
    using Conversion = std::function<bool(Vector<3, double>&)>;

    UUID id;
    String name;
    Bounds<3, double> wgs84_bounds;
    Conversion to_wgs84;
    Conversion from_wgs84;

    /// Has an id and both conversions.
    [[nodiscard]] bool isValid() const { return id != UUID() && to_wgs84 && from_wgs84; }

    /// The covered region as (latitude, longitude) in degrees; all NaN when unknown.
    [[nodiscard]] Bounds<2, double> wgs84Area() const
    {
        return Bounds<2, double>(Vertex<2, double>(wgs84_bounds.minimum()[0], wgs84_bounds.minimum()[1]),
                                 Vertex<2, double>(wgs84_bounds.maximum()[0], wgs84_bounds.maximum()[1]));
    }
};
} // namespace KALTO
