#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

#include <cstdint>

namespace KALTO
{
class Geometry;
class Model;

/// The geometry of the vertex table, the vertex editor and the segment editor, free of Qt: where a vertex
/// of a model's geometry lies in the world, which line segments use it, the six measures of a segment from
/// its reference end to its free end, and the points its free end moves to when one measure is edited.
///
/// Vertex indices are the geometry's own (its rows start at vertexOffset()). An index that is unset
/// (NoIndex) or at or past vertexCount() (a damaged file) names no vertex: it reads as NaN, is never
/// written, and a segment using it does not count. Nothing here takes the scene's lock; callers do.
/// Angles are in the system's angle units (π/32768 radians, a half turn is 32768).
class SegmentGeometry
{
  public:
    using Point = Vector<3, double>;
    /// Point A, then point B.
    using Segment = Vector<2, std::uint32_t>;
    static constexpr std::uint32_t NoIndex = 0xFFFFFFFFu;
    /// Angle units per half turn.
    static constexpr double HalfTurn = 32768.0;

    /// What one segment measures from the reference point R to the free point F (d = F − R).
    struct Measures
    {
        /// |d| in three dimensions.
        double length;
        /// The horizontal distance h.
        double run;
        /// d.z.
        double rise;
        /// |d.z| / h as a fraction; −h / |d.z| when that is steeper than 1; NaN for a zero segment.
        double grade;
        /// atan2(d.z, h) in angle units.
        double inclination;
        /// atan2(d.y, d.x) in angle units.
        double heading;
    };

    // --- Vertices ------------------------------------------------------------------------------------
    /// The model's complete transform times the geometry's own.
    [[nodiscard]] static Matrix<double, 4, 4> Transform(Model const& model, Geometry const& geometry);
    /// The vertex names a position row of the geometry.
    [[nodiscard]] static bool HasVertex(Geometry const& geometry, std::uint32_t vertex);
    /// The vertex's position in the world (the transform with the perspective divide); NaN for no vertex.
    [[nodiscard]] static Point WorldPoint(Model const& model, Geometry const& geometry, std::uint32_t vertex);
    /// Writes the world point as the vertex's position (inverse transform, at most three components) and
    /// stamps the geometry. False, and nothing written, for no vertex, a singular transform or a point
    /// whose local position is not finite.
    static bool MoveVertex(Model const& model, Geometry const& geometry, std::uint32_t vertex, Point const& world);

    // --- Segments ------------------------------------------------------------------------------------
    /// The segments of a line geometry (lines of primitive 0) that count: both ends name vertices and
    /// differ. Empty for any other geometry.
    [[nodiscard]] static Buffer<Segment> Segments(Geometry const& geometry);
    /// The first counting segment that starts at the vertex, else the first that ends at it; false when none.
    static bool FindSegment(Geometry const& geometry, std::uint32_t vertex, Segment& found);
    /// Every counting segment with the vertex at either end, in order.
    [[nodiscard]] static Buffer<Segment> AttachedSegments(Geometry const& geometry, std::uint32_t vertex);

    // --- Measures and moves of the free point ----------------------------------------------------------
    [[nodiscard]] static Measures Measure(Point const& reference, Point const& free);
    /// F′ = R + L · d / |d|: the direction kept. NaN for a zero segment.
    [[nodiscard]] static Point WithLength(Point const& reference, Point const& free, double length);
    /// The horizontal direction and F's height kept. NaN for a segment without run.
    [[nodiscard]] static Point WithRun(Point const& reference, Point const& free, double run);
    /// F's horizontal place kept.
    [[nodiscard]] static Point WithRise(Point const& reference, Point const& free, double rise);
    /// The run and F's height kept.
    [[nodiscard]] static Point WithHeading(Point const& reference, Point const& free, double heading);
    /// The 3D length and the heading kept; a vertical segment takes the heading given (the heading field's).
    [[nodiscard]] static Point WithInclination(Point const& reference, Point const& free, double inclination,
                                               double heading);

    /// A point without NaN or infinite coordinates.
    [[nodiscard]] static bool IsFinite(Point const& point);
};
} // namespace KALTO
