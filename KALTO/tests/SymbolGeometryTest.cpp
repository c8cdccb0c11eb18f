// The geometry steps of the symbol editor: polylines of line geometries, their clean-up, points at a
// spacing and the sweep of a profile.
#include "KALTO/Editors/SymbolGeometry.h"

#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace KALTO
{
namespace
{
using Line = SymbolGeometry::Line;
using P3 = Vertex<3, double>;
// Used as a coordinate to make a vertex damaged. NaN is unequal to itself, so the tests detect it
// with Line::HasNaN or with comparisons that fail on it.
double const SymNaN = std::nan("");

Line MakeLine(std::vector<P3> const& points)
{
    Line line;
    for (P3 const& p : points)
        line.add(p);
    return line;
}

/// A standalone line geometry with these positions and entries of primitive property 0.
Geometry MakeLineGeometry(Model& holder, std::vector<P3> const& points, PrimitiveMode mode,
                          std::vector<std::uint32_t> const& entries)
{
    // The model goes back to the caller through holder, so it lives on beside the returned
    // geometry instead of ending with this call.
    holder = Model::Create();
    Geometry geometry = holder.createChildGeometry();
    geometry.setGeometryType(GeometryType::LINEWORK);
    geometry.setupVertexTable(static_cast<std::uint32_t>(points.size()), 7, 0, 0, 0, 0, 0, 0);
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    // Rows start at vertexOffset(), so vertex i of this geometry is row vertexOffset() + i of the
    // column and not row i.
    for (std::uint32_t i = 0; i < points.size(); ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + i, c, points[i][c]);
    Buffer<std::uint32_t> indices;
    // Entries are passed on unchecked, which lets a case put in break markers and indices past the
    // last vertex.
    for (std::uint32_t e : entries)
        indices.add(e);
    geometry.setPrimitiveIndices(PrimitiveProperty::LINES, mode, indices);
    return geometry;
}

// Compares each component on its own. A tolerance of 0.0 demands equal values, and a NaN in either
// point fails, because its difference is never within the tolerance.
void ExpectPoint(P3 const& actual, P3 const& expected, double tolerance = 1e-9)
{
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "component " << c;
}
} // namespace

// The first point is the first vertex, and the end of the line is not added when the spacing
// misses it: length 10 at spacing 3 stops at 9.
TEST(SymbolGeometry, PointsAtSpacingAlongStraightLinesAndCorners)
{
    struct Case
    {
        char const* name;
        std::vector<P3> line;
        double spacing;
        std::vector<P3> expected;
    };
    // The corner case steps from (0, 0, 0) onto the leg x = 2 at distance 3, so y = sqrt(9 - 4) =
    // sqrt(5), about 2.236. Along the straight leg the next points are at 5.236 and 8.236; 11.236
    // would lie past the end at 10.
    double const r5 = std::sqrt(5.0);
    std::vector<Case> const cases = {
        {"length 10, spacing 3", {{0, 0, 0}, {10, 0, 0}}, 3.0, {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {9, 0, 0}}},
        {"spacing longer than the line", {{0, 0, 0}, {10, 0, 0}}, 12.0, {{0, 0, 0}}},
        // After the corner the next point is at straight-line distance 3 from the last one before it.
        {"corner", {{0, 0, 0}, {2, 0, 0}, {2, 10, 0}}, 3.0, {{0, 0, 0}, {2, r5, 0}, {2, r5 + 3, 0}, {2, r5 + 6, 0}}},
        {"repeated and collinear vertices change nothing",
         {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {10, 0, 0}},
         3.0,
         {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {9, 0, 0}}},
        {"no vertices", {}, 3.0, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Line const points = SymbolGeometry::PointsAtSpacing(MakeLine(c.line), c.spacing);
        // A wrong size ends the whole test here, before the loop below could index past
        // c.expected; later cases are then not run.
        ASSERT_EQ(points.size(), c.expected.size());
        for (std::uint32_t i = 0; i < points.size(); ++i)
            ExpectPoint(points[i], c.expected[i]);
        // Below its limit the count has to agree with the list of points, including 0 for a line
        // without vertices.
        EXPECT_EQ(SymbolGeometry::CountPointsAtSpacing(MakeLine(c.line), c.spacing, 1000), c.expected.size());
    }
    // The count stops at its limit: 10 km at 1 mm would be ten million points.
    EXPECT_EQ(SymbolGeometry::CountPointsAtSpacing(MakeLine({{0, 0, 0}, {10000, 0, 0}}), 0.001, 100001), 100001u);
}

TEST(SymbolGeometry, CleanUpDropsRepeatsCollinearAndTurningVertices)
{
    struct Case
    {
        char const* name;
        std::vector<P3> line;
        std::vector<P3> expected;
    };
    // A middle vertex goes when it lies on one line with its neighbours, even if the path reverses
    // there: for x = 0, 2, 1 the vertex at 2 is dropped and 0, 1 remain.
    std::vector<Case> const cases = {
        {"repeat", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}}},
        {"turns back", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}},
        {"corner kept", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
        {"one vertex", {{1, 2, 3}}, {{1, 2, 3}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The length is asked for once before the clean-up so that a cached value exists which the
        // clean-up has to invalidate. Without that call the length check at the end could not
        // catch a stale cache.
        Line line = MakeLine(c.line);
        (void)line.length();
        SymbolGeometry::RemoveRedundantVertices(line);
        ASSERT_EQ(line.size(), c.expected.size());
        // Zero tolerance: the vertices that remain must be the original ones, not recomputed
        // positions.
        for (std::uint32_t i = 0; i < line.size(); ++i)
            ExpectPoint(line[i], c.expected[i], 0.0);
        // Summed from the expected vertices, independently of Line. In the "turns back" case the
        // length falls from 2 + 1 = 3 to 1; a single vertex gives 0.
        double expected_length = 0.0;
        for (std::size_t i = 1; i < c.expected.size(); ++i)
            expected_length += (c.expected[i] - c.expected[i - 1]).length();
        EXPECT_DOUBLE_EQ(line.length(), expected_length) << "the cached length follows the change";
    }
}

TEST(SymbolGeometry, PolylinesOfEachPrimitiveModeSkipDamagedEntries)
{
    // Indices 0, 1, 2 and 4 are usable, 3 has a NaN, and anything from 5 on is past the vertices.
    std::vector<P3> const points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {SymNaN, 0, 0}, {5, 5, 5}};
    struct Case
    {
        char const* name;
        PrimitiveMode mode;
        std::vector<std::uint32_t> entries;
        std::vector<std::uint32_t> sizes;
    };
    std::uint32_t const none = 0xFFFFFFFFu;
    // Sizes count vertices per polyline. A triangle yields 4 because its outline returns to the
    // first corner. The entries 0, 1, 2, 4 give two triangles both as a strip (0 1 2, 1 2 4) and
    // as a fan (0 1 2, 0 2 4), hence {4, 4}.
    std::vector<Case> const cases = {
        // Segments: a NaN end, a break and an index past the vertices drop their pair.
        {"segments", PrimitiveMode::LINES, {0, 1, 1, 3, none, 2, 2, 4, 1, 77}, {2, 2}},
        // A strip breaks at a NaN vertex, a break and an index past the vertices.
        {"strip", PrimitiveMode::LINE_STRIP, {0, 1, 2, 3, 4, 0, 77, 1, 2}, {3, 2, 2}},
        {"triangles", PrimitiveMode::TRIANGLES, {0, 1, 2, 0, 1, 99}, {4}},
        {"strip of triangles", PrimitiveMode::TRIANGLE_STRIP, {0, 1, 2, 4}, {4, 4}},
        {"fan", PrimitiveMode::TRIANGLE_FAN, {0, 1, 2, 4}, {4, 4}},
        {"points give none", PrimitiveMode::POINTS, {0, 1, 2}, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Model holder;
        Geometry const geometry = MakeLineGeometry(holder, points, c.mode, c.entries);
        Buffer<Line> polylines;
        std::uint32_t const count = geometry.primitiveCount(PrimitiveProperty::LINES);
        SymbolGeometry::GeometryPolylines(geometry, polylines, count != 0 ? count : geometry.vertexCount());
        ASSERT_EQ(polylines.size(), c.sizes.size());
        for (std::uint32_t i = 0; i < polylines.size(); ++i)
        {
            EXPECT_EQ(polylines[i].size(), c.sizes[i]) << "polyline " << i;
            // Sizes alone would not show a damaged vertex taken in place of a good one, so the
            // vertices are checked too.
            for (P3 const& p : polylines[i].vertices())
                EXPECT_FALSE(Line::HasNaN(p));
        }
    }
}

TEST(SymbolGeometry, SweepOfAStraightPathLiesInTheHorizontalPlane)
{
    Line const profile = MakeLine({{-1, 0, 0}, {1, 0, 0}});
    Line const path = MakeLine({{0, 0, 0}, {4, 0, 0}});
    Vector<3, double> const up = SymbolGeometry::ChooseUpVector(path);
    ExpectPoint(up, {0, 0, 1}, 0.0);
    Buffer<SymbolGeometry::Triangle> triangles;
    Buffer<P3> vertices;
    SymbolGeometry::SweepProfile(triangles, vertices, profile, path, up, false, Matrix<double, 4, 4>::Identity());
    // One profile segment along one path segment makes one quad: 4 vertices and 2 triangles that
    // share the diagonal from 0 to 2.
    ASSERT_EQ(vertices.size(), 4u);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0], SymbolGeometry::Triangle(0, 1, 2));
    EXPECT_EQ(triangles[1], SymbolGeometry::Triangle(0, 2, 3));
    // S = (0, -1, 0): the profile's -x end lies at +y.
    ExpectPoint(vertices[0], {0, 1, 0});
    // The quad's order is start and end of the path for the first profile vertex, then end and
    // start for the second. The triangle indices above rely on it.
    ExpectPoint(vertices[1], {4, 1, 0});
    ExpectPoint(vertices[2], {4, -1, 0});
    ExpectPoint(vertices[3], {0, -1, 0});

    // A steep path without an up vector: (0, 1, 0) when x spreads more than y, (1, 0, 0) otherwise.
    ExpectPoint(SymbolGeometry::ChooseUpVector(MakeLine({{0, 0, 0}, {1, 0, 5}})), {0, 1, 0}, 0.0);
    // A vertical path spreads 0 in both x and y, so the tie falls to (1, 0, 0).
    ExpectPoint(SymbolGeometry::ChooseUpVector(MakeLine({{0, 0, 0}, {0, 0, 5}})), {1, 0, 0}, 0.0);

    // One profile vertex: rings, no skin.
    triangles.clear();
    // Both buffers still hold the first sweep's quad; emptying them makes the checks below speak
    // for this sweep alone.
    vertices.clear();
    SymbolGeometry::SweepProfile(triangles, vertices, MakeLine({{1, 0, 0}}), path, up, false,
                                 Matrix<double, 4, 4>::Identity());
    EXPECT_TRUE(triangles.isEmpty());
    EXPECT_TRUE(vertices.isEmpty());
}

TEST(SymbolGeometry, SweepScalesTheRingAtCorners)
{
    struct Case
    {
        char const* name;
        // Angle between the incoming and outgoing direction, 0 being straight on.
        double turn_degrees;
        double scale;
    };
    // For 90 degrees the scale sqrt(2) equals 1 / cos(45 degrees). For 120 degrees the same
    // formula would give 2, but the expected scale is only about 1.109, so sharp turns are held
    // back.
    std::vector<Case> const cases = {{"right angle", 90.0, std::sqrt(2.0)},
                                     {"sharp 120", 120.0, 2.0 / std::sqrt(3.25)}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        double const a = c.turn_degrees * std::numbers::pi / 180.0;
        // The corner is at the origin, and both legs are 4 long. For 120 degrees the path ends at
        // about (-2, 3.464, 0).
        Line const path = MakeLine({{-4, 0, 0}, {0, 0, 0}, {4 * std::cos(a), 4 * std::sin(a), 0}});
        Buffer<SymbolGeometry::Triangle> triangles;
        Buffer<P3> vertices;
        SymbolGeometry::SweepProfile(triangles, vertices, MakeLine({{0, 1, 0}, {0, 2, 0}}), path, {0, 0, 1}, false,
                                     Matrix<double, 4, 4>::Identity());
        ASSERT_EQ(vertices.size(), 8u);
        // The corner ring is vertex 1 and 2 of the first quad: distances 1 and 2 from the corner, scaled.
        double const inner = static_cast<Vector<3, double> const&>(vertices[1]).length();
        // With the corner at the origin, a vertex read as a vector has its distance from the
        // corner as length: about 1.414 and 2.828 for the right angle.
        double const outer = static_cast<Vector<3, double> const&>(vertices[2]).length();
        EXPECT_NEAR(inner, c.scale, 1e-9);
        EXPECT_NEAR(outer, 2 * c.scale, 1e-9);
    }
}

TEST(SymbolGeometry, SweepClosesALoopAndSplitsAtNaN)
{
    Line const profile = MakeLine({{-1, 0, 0}, {1, 0, 0}});
    // The last vertex repeats the first, so five vertices make four segments and, at 4 vertices
    // per quad, the 16 checked below.
    Line const square = MakeLine({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}});
    Buffer<SymbolGeometry::Triangle> triangles;
    Buffer<P3> vertices;
    SymbolGeometry::SweepProfile(triangles, vertices, profile, square, {0, 0, 1}, true,
                                 Matrix<double, 4, 4>::Identity());
    ASSERT_EQ(vertices.size(), 16u);
    // The first ring (previous of the first quad) equals the last ring (current of the last quad).
    ExpectPoint(vertices[0], vertices[13]);
    // The last quad is vertices 12 to 15 in the order previous, current, current, previous. Its
    // current ring is therefore 13 and 14, which meet 0 and 3.
    ExpectPoint(vertices[3], vertices[14]);

    triangles.clear();
    vertices.clear();
    Line const broken = MakeLine({{0, 0, 0}, {2, 0, 0}, {SymNaN, 0, 0}, {4, 0, 0}, {6, 0, 0}});
    SymbolGeometry::SweepProfile(triangles, vertices, profile, broken, {0, 0, 1}, false,
                                 Matrix<double, 4, 4>::Identity());
    ASSERT_EQ(triangles.size(), 4u) << "one quad before and one after the gap, none across it";
    // No vertex may lie in the gap between x = 2 and x = 4. A NaN in x fails both comparisons, so
    // it is caught as well.
    for (P3 const& v : vertices)
        EXPECT_TRUE(v[0] <= 2.0 + 1e-9 || v[0] >= 4.0 - 1e-9);
}

TEST(SymbolGeometry, ExtrudeWritesTheSolidBlockAfterTheLines)
{
    Model holder;
    // The geometry is const here, yet its vertex count grows from 3 to 11 in the sweep: constness
    // does not protect the data behind it.
    Geometry const geometry =
        MakeLineGeometry(holder, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, PrimitiveMode::LINE_STRIP, {0, 1, 2});
    Line const profile = MakeLine({{-1, 0, 0}, {1, 0, 0}});
    // The second run works on the result of the first. Appending another block instead of reusing
    // the old one would give 19 vertices, not 11.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "first sweep" : "sweep again");
        SymbolGeometry::ExtrudeGeometry(geometry, profile, Matrix<double, 4, 4>::Identity());
        EXPECT_EQ(geometry.solidVertexOffset(), 3u);
        // Two path segments times one profile segment are two quads: 8 vertices, 4 triangles and
        // 12 indices.
        EXPECT_EQ(geometry.solidVertexCount(), 8u);
        EXPECT_EQ(geometry.vertexCount(), 11u) << "a second sweep rewrites the block in place";
        EXPECT_EQ(geometry.mode(PrimitiveProperty::SOLID), PrimitiveMode::TRIANGLES);
        EXPECT_EQ(geometry.primitiveCount(PrimitiveProperty::SOLID), 4u);
        EXPECT_EQ(geometry.indexOffset(PrimitiveProperty::SOLID),
                  geometry.indexOffset(PrimitiveProperty::LINES) +
                      geometry.primitiveIndexCount(PrimitiveProperty::LINES));
        Buffer<std::uint32_t> const solid = geometry.primitiveIndices(PrimitiveProperty::SOLID);
        ASSERT_EQ(solid.size(), 12u);
        // Solid indices use the same numbering as the line entries, so they run from 3 to 10 and
        // never touch the line vertices 0 to 2.
        for (std::uint32_t index : solid)
        {
            EXPECT_GE(index, 3u);
            EXPECT_LT(index, 11u);
        }
        Buffer<std::uint32_t> const lines = geometry.primitiveIndices(PrimitiveProperty::LINES);
        ASSERT_EQ(lines.size(), 3u) << "the line entries stay";
        EXPECT_EQ(lines[2], 2u);
    }
}
} // namespace KALTO
