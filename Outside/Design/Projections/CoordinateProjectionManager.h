#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Base/Units/Unit.h"
#include "Outside/Design/Projections/CoordinateProjection.h"

#include <atomic>

namespace KALTO
{
/// The coordinate projections a project's coordinates can be in, as a projection engine registers them.
/// Without an engine no projection is known and every conversion fails, leaving NaN coordinates.
///
/// Thread safety: the table is guarded by the manager's registry lock (keyed by its address): registering
/// writes, every query and conversion reads, so conversions may run on any thread.
class CoordinateProjectionManager
{
  public:
    CoordinateProjectionManager() = default;
    CoordinateProjectionManager(CoordinateProjectionManager const&) = delete;
    CoordinateProjectionManager& operator=(CoordinateProjectionManager const&) = delete;

    /// Whether a projection engine registered a projection with the process's manager.
    [[nodiscard]] static bool HasEngine() noexcept;
    /// The manager of the process.
    [[nodiscard]] static CoordinateProjectionManager& DefaultInstance();

    /// Registers the projection (replacing one of the same id); one without an id or conversions is ignored.
    void addProjection(CoordinateProjection const& projection);
    [[nodiscard]] bool hasProjection(UUID const& projection) const;
    /// A copy of the projection; an invalid one when not known.
    [[nodiscard]] CoordinateProjection get(UUID const& projection) const;
    /// Converts a point of the projection to WGS84 (latitude, longitude in degrees, height) in place.
    /// False, and the point all NaN, when the projection is not known or cannot convert it.
    bool convertToWGS84(UUID const& projection, Vector<3, double>& point) const;
    /// Converts a WGS84 point into the projection in place; false and NaN as convertToWGS84.
    bool convertFromWGS84(UUID const& projection, Vector<3, double>& point) const;
    /// A unit showing points of the projection as latitude, longitude (degrees) and altitude: a
    /// UnitDefinitions::LatLonAlt unit whose point conversions go through convertToWGS84 and convertFromWGS84 of
    /// this manager (which must outlive it). Without the projection every point converts to NaN; a single
    /// latitude or longitude cannot be converted alone and is NaN too, an altitude stays as it is.
    [[nodiscard]] ConstPointer<Unit> wGS84Unit(UUID const& projection) const;

    /// The id of WGS84 itself, which every manager knows without registration: its conversions leave points
    /// as they are and its area is latitude -90…90, longitude -180…180. It does not count as an engine.
    [[nodiscard]] static UUID wgs84Projection();
    /// The (latitude, longitude) box enclosing the eight converted corners of a box of the projection; the
    /// all-NaN box when any corner fails.
    [[nodiscard]] Bounds<2, double> convertToWGS84(UUID const& projection, Bounds<3, double> const& box) const;
    /// The x-y box of the projection enclosing the four converted corners of a (latitude, longitude) box;
    /// the all-NaN box when any corner fails.
    [[nodiscard]] Bounds<2, double> convertFromWGS84(UUID const& projection, Bounds<2, double> const& box) const;
    /// As above for a (latitude, longitude, height) box; the height is ignored.
    [[nodiscard]] Bounds<2, double> convertFromWGS84(UUID const& projection, Bounds<3, double> const& box) const;

  private:
    bool convert(UUID const& projection, Vector<3, double>& point, bool to_wgs84) const;

    Dictionary<UUID, CoordinateProjection> m_projections;
    static std::atomic<bool> s_engine;
};

/// Converts points from one projection into another.
class CoordinateConverter
{
  public:
    CoordinateConverter(UUID const& to, UUID const& from) : m_to(to), m_from(from) {}
    virtual ~CoordinateConverter() = default;

    /// Converts in place through WGS84 with the process's projections; false and NaN when either is unknown.
    virtual bool convert(Vector<3, double>& point) const;
    [[nodiscard]] UUID to() const noexcept { return m_to; }
    [[nodiscard]] UUID from() const noexcept { return m_from; }

  private:
    UUID m_to;
    UUID m_from;
};

/// Makes coordinate converters. An engine installs its factory in s_converter (not owned; null while no
/// engine offers conversions, and callers then hide what needs them).
class CoordinateConverterFactory
{
  public:
    virtual ~CoordinateConverterFactory() = default;

    /// A converter of points of `from` into `to`.
    [[nodiscard]] virtual DynamicPointer<CoordinateConverter> create(UUID const& to, UUID const& from) const;

    static CoordinateConverterFactory* s_converter;
};
} // namespace KALTO
