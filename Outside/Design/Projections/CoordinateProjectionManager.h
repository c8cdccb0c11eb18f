#pragma once
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"

namespace KALTO
{
/// The coordinate projections a project's coordinates can be in. This build has no projection engine:
/// no projection is known and every conversion fails, leaving NaN coordinates.
class CoordinateProjectionManager
{
  public:
    CoordinateProjectionManager() = default;
    CoordinateProjectionManager(CoordinateProjectionManager const&) = delete;
    CoordinateProjectionManager& operator=(CoordinateProjectionManager const&) = delete;

    /// Whether a projection engine is available: false.
    [[nodiscard]] static bool HasEngine() noexcept { return false; }
    /// The manager of the process.
    [[nodiscard]] static CoordinateProjectionManager& DefaultInstance();

    [[nodiscard]] bool hasProjection(UUID const& projection) const;
    /// Converts a point of the projection to WGS84 (longitude, latitude in degrees, height) in place.
    /// False, and the point all NaN, when the projection is not known.
    bool convertToWGS84(UUID const& projection, Vector<3, double>& point) const;
    /// Converts a WGS84 point into the projection in place; false and NaN as convertToWGS84.
    bool convertFromWGS84(UUID const& projection, Vector<3, double>& point) const;
};
} // namespace KALTO
