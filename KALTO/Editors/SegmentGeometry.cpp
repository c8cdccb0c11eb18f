/*
 * Reads, measures and moves the end points of line segments stored in a geometry's vertex table.
 * Measure describes a segment from a reference point to a free point, and the With functions
 * compute where the free point must go for one of those measures to take a new value. They only
 * compute: MoveVertex stores a world point in the table. A point that cannot be determined is NaN
 * in all coordinates, and MoveVertex refuses it, so a result can be passed on without a check in
 * between.
 */
#include "KALTO/Editors/SegmentGeometry.h"

#include "Base/Math/Vertex.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
constexpr double SegmentNaN = std::numeric_limits<double>::quiet_NaN();
// Angles are kept in units of which HalfTurn make pi radians.
constexpr double SegmentRadiansPerUnit = std::numbers::pi / SegmentGeometry::HalfTurn;

SegmentGeometry::Point SegmentNoPoint()
{
    return SegmentGeometry::Point(SegmentNaN, SegmentNaN, SegmentNaN);
}

// Rejects segments that join a vertex to itself as well as those with an end that has no stored
// position.
bool SegmentCounts(Geometry const& geometry, std::uint32_t a, std::uint32_t b)
{
    return a != b && SegmentGeometry::HasVertex(geometry, a) && SegmentGeometry::HasVertex(geometry, b);
}
} // namespace

Matrix<double, 4, 4> SegmentGeometry::Transform(Model const& model, Geometry const& geometry)
{
    // The geometry's own transform applies first, then the model's; MoveVertex inverts this same
    // product.
    return model.getCompleteTransform() * geometry.getTransform();
}

bool SegmentGeometry::HasVertex(Geometry const& geometry, std::uint32_t vertex)
{
    if (vertex == NoIndex || !geometry.isValid() || vertex >= geometry.vertexCount() ||
        !geometry.hasVertexProperty(VertexProperty::POSITION))
        return false;
    // Added in 64 bits so that a large offset cannot wrap round to a small row and pass the test.
    std::uint64_t const row = std::uint64_t(geometry.vertexOffset()) + vertex;
    return row < geometry.column(VertexProperty::POSITION).size();
}

SegmentGeometry::Point SegmentGeometry::WorldPoint(Model const& model, Geometry const& geometry, std::uint32_t vertex)
{
    if (!HasVertex(geometry, vertex))
        return SegmentNoPoint();
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    std::uint32_t const row = geometry.vertexOffset() + vertex;
    // Clamped to 1 to 3, so a fourth component is ignored; with two components the local z stays
    // 0.
    std::uint32_t const components =
        std::min<std::uint32_t>(3, std::max<std::uint32_t>(1, positions.type().componentCount));
    Vertex<3, double> local(0.0, 0.0, 0.0);
    for (std::uint32_t c = 0; c < components; ++c)
    {
        double value = SegmentNaN;
        // A value that cannot be read becomes NaN instead of passing for a coordinate of 0.
        if (!positions.get(row, c, value))
            value = SegmentNaN;
        local[c] = value;
    }
    return Transform(model, geometry) * local;
}

// Returns false before anything is written when the vertex or the point is unusable. Only the
// components the column has are stored.
bool SegmentGeometry::MoveVertex(Model const& model, Geometry const& geometry, std::uint32_t vertex, Point const& world)
{
    if (!HasVertex(geometry, vertex) || !IsFinite(world))
        return false;
    Matrix<double, 4, 4> const inverse = Transform(model, geometry).invert();
    Point const local = inverse * Vertex<3, double>(world);
    // A singular transform (a zero scale above the geometry) has no inverse: writing would store NaN.
    if (!IsFinite(local))
        return false;
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    std::uint32_t const row = geometry.vertexOffset() + vertex;
    std::uint32_t const components =
        std::min<std::uint32_t>(3, std::max<std::uint32_t>(1, positions.type().componentCount));
    for (std::uint32_t c = 0; c < components; ++c)
        positions.set(row, c, local[c]);
    // Takes the vertex's number within the geometry, not the table row used for the writes above.
    geometry.updateVertexColumn(VertexProperty::POSITION, vertex, 1);
    geometry.updateModifiedTime(Time::SystemTime());
    return true;
}

Buffer<SegmentGeometry::Segment> SegmentGeometry::Segments(Geometry const& geometry)
{
    Buffer<Segment> segments;
    if (!geometry.isValid() || geometry.getGeometryType() != GeometryType::LINEWORK)
        return segments;
    Buffer<std::uint32_t> const pairs = geometry.lineIndices(PrimitiveProperty::LINES);
    // Indices are taken two at a time; an odd one left at the end is dropped.
    for (std::uint32_t i = 0; i + 1 < pairs.size(); i += 2)
        if (SegmentCounts(geometry, pairs[i], pairs[i + 1]))
            segments.add(Segment(pairs[i], pairs[i + 1]));
    return segments;
}

// The first pass looks for segments that start at the vertex, the second for those that end there,
// so a starting segment wins whatever its place in the list. On false, found is left untouched.
bool SegmentGeometry::FindSegment(Geometry const& geometry, std::uint32_t vertex, Segment& found)
{
    Buffer<Segment> const segments = Segments(geometry);
    for (unsigned end = 0; end < 2; ++end)
        for (Segment const& segment : segments)
            if (segment[end] == vertex)
            {
                found = segment;
                return true;
            }
    return false;
}

Buffer<SegmentGeometry::Segment> SegmentGeometry::AttachedSegments(Geometry const& geometry, std::uint32_t vertex)
{
    Buffer<Segment> attached;
    for (Segment const& segment : Segments(geometry))
        if (segment[0] == vertex || segment[1] == vertex)
            attached.add(segment);
    return attached;
}

SegmentGeometry::Measures SegmentGeometry::Measure(Point const& reference, Point const& free)
{
    Point const d = free - reference;
    double const run = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // A slope up to 1 is stored as rise over run, a steeper one as the negative of run over rise.
    // Run 4 and rise 3 give 0.75; run 3 and rise 4 give -0.75. Coinciding points give NaN.
    double grade = std::fabs(d[2]) / run;
    if (grade > 1.0)
        grade = -run / std::fabs(d[2]);
    Measures measures{};
    measures.length = d.length();
    measures.run = run;
    measures.rise = d[2];
    measures.grade = grade;
    measures.inclination = std::atan2(d[2], run) / SegmentRadiansPerUnit;
    measures.heading = std::atan2(d[1], d[0]) / SegmentRadiansPerUnit;
    return measures;
}

// Scales the whole difference, so the direction is kept. Coinciding points have no direction and
// give the NaN point.
SegmentGeometry::Point SegmentGeometry::WithLength(Point const& reference, Point const& free, double length)
{
    Point const d = free - reference;
    double const current = d.length();
    if (!(current > 0.0))
        return SegmentNoPoint();
    return reference + d * (length / current);
}

// Moves the free point horizontally along its present heading and keeps its height, so length and
// inclination change. A vertical segment gives the NaN point.
SegmentGeometry::Point SegmentGeometry::WithRun(Point const& reference, Point const& free, double run)
{
    Point const d = free - reference;
    double const h = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (!(h > 0.0))
        return SegmentNoPoint();
    return Point(reference[0] + run * d[0] / h, reference[1] + run * d[1] / h, free[2]);
}

SegmentGeometry::Point SegmentGeometry::WithRise(Point const& reference, Point const& free, double rise)
{
    return Point(free[0], free[1], reference[2] + rise);
}

SegmentGeometry::Point SegmentGeometry::WithHeading(Point const& reference, Point const& free, double heading)
{
    Point const d = free - reference;
    double const h = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // The added quarter turn makes sin(phi) the cosine of the heading and -cos(phi) its sine,
    // which matches the heading from Measure: 0 points along x.
    double const phi = (heading + HalfTurn / 2.0) * SegmentRadiansPerUnit;
    return Point(reference[0] + h * std::sin(phi), reference[1] - h * std::cos(phi), free[2]);
}

// Keeps the length and the horizontal direction; the heading argument counts only when the segment
// is vertical.
SegmentGeometry::Point SegmentGeometry::WithInclination(Point const& reference, Point const& free, double inclination,
                                                        double heading)
{
    Point const d = free - reference;
    double const length = d.length();
    double const h = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    double ux = 0.0;
    double uy = 0.0;
    if (h > 0.0)
    {
        ux = d[0] / h;
        uy = d[1] / h;
    }
    else
    {
        // A vertical segment has no horizontal direction of its own.
        double const theta = heading * SegmentRadiansPerUnit;
        ux = std::cos(theta);
        uy = std::sin(theta);
    }
    double const i = inclination * SegmentRadiansPerUnit;
    // With length 10 along x and an inclination of 30 degrees, the free point lands about 8.66
    // across and 5 up from the reference.
    return Point(reference[0] + length * std::cos(i) * ux, reference[1] + length * std::cos(i) * uy,
                 reference[2] + length * std::sin(i));
}

bool SegmentGeometry::IsFinite(Point const& point)
{
    return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}
} // namespace KALTO
