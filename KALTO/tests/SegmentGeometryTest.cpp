// The segment geometry of the vertex table and its editors: world points of vertices, the segment searches,
// the six measures of a segment and the moves of its free end.
#include "KALTO/Editors/SegmentGeometry.h"

#include "Outside/Database/Tables/TableColumn.h"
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
using P3 = SegmentGeometry::Point;
constexpr double SegUnitsPerRadian = 32768.0 / std::numbers::pi;

/// A line model whose geometry's rows start at vertex offset 10 of its tree (a point model comes first).
struct SegmentFixture
{
    Model root;
    Model lines;
    Geometry geometry;

    SegmentFixture(std::vector<P3> const& points, std::vector<std::uint32_t> const& entries)
    {
        root = Model::Create();
        Model before = root.createChild();
        Geometry first = before.createChildGeometry();
        first.setupVertexTable(10, 7, 0, 0, 0, 0, 0, 0);
        lines = root.createChild();
        geometry = lines.createChildGeometry();
        geometry.setGeometryType(GeometryType::LINEWORK);
        geometry.setupVertexTable(static_cast<std::uint32_t>(points.size()), 7, 0, 0, 0, 0, 0, 0);
        TableColumn& positions = geometry.column(VertexProperty::POSITION);
        for (std::uint32_t i = 0; i < points.size(); ++i)
            for (std::uint32_t c = 0; c < 3; ++c)
                positions.set(geometry.vertexOffset() + i, c, points[i][c]);
        Buffer<std::uint32_t> indices;
        for (std::uint32_t e : entries)
            indices.add(e);
        geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINES, indices);
    }
};

void ExpectPoint(P3 const& actual, P3 const& expected, double tolerance = 1e-9)
{
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "component " << c;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> SegPairs(Buffer<SegmentGeometry::Segment> const& segments)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (SegmentGeometry::Segment const& s : segments)
        pairs.emplace_back(s[0], s[1]);
    return pairs;
}
} // namespace

TEST(SegmentGeometry, MeasuresFromEitherEnd)
{
    P3 const r(0.0, 0.0, 0.0);
    P3 const f(3.0, 4.0, 12.0);
    SegmentGeometry::Measures const m = SegmentGeometry::Measure(r, f);
    EXPECT_DOUBLE_EQ(m.length, 13.0);
    EXPECT_DOUBLE_EQ(m.run, 5.0);
    EXPECT_DOUBLE_EQ(m.rise, 12.0);
    // Steeper than 45 degrees: −h / |d.z|.
    EXPECT_NEAR(m.grade * 100.0, -41.6667, 1e-4);
    EXPECT_NEAR(m.inclination, std::atan2(12.0, 5.0) * SegUnitsPerRadian, 1e-9);
    EXPECT_NEAR(m.heading, std::atan2(4.0, 3.0) * SegUnitsPerRadian, 1e-9);

    // From the other end the rise flips and the heading turns by a half turn.
    SegmentGeometry::Measures const back = SegmentGeometry::Measure(f, r);
    EXPECT_DOUBLE_EQ(back.rise, -12.0);
    EXPECT_DOUBLE_EQ(back.length, 13.0);
    EXPECT_NEAR(std::fabs(back.heading - m.heading), 32768.0, 1e-9);

    // A gentle slope gives the plain fraction.
    EXPECT_NEAR(SegmentGeometry::Measure(r, P3(4.0, 0.0, 1.0)).grade, 0.25, 1e-12);
    // A vertical segment: −0 percent; a zero segment: NaN.
    double const vertical = SegmentGeometry::Measure(r, P3(0.0, 0.0, 5.0)).grade;
    EXPECT_EQ(vertical, 0.0);
    EXPECT_TRUE(std::signbit(vertical));
    EXPECT_TRUE(std::isnan(SegmentGeometry::Measure(r, r).grade));
}

TEST(SegmentGeometry, EachMoveKeepsWhatItShould)
{
    P3 const r(1.0, 2.0, 3.0);
    P3 const f(4.0, 6.0, 15.0); // d = (3, 4, 12)
    double const heading = SegmentGeometry::Measure(r, f).heading;

    P3 const rise = SegmentGeometry::WithRise(r, f, -2.0);
    ExpectPoint(rise, P3(4.0, 6.0, 1.0));

    P3 const run = SegmentGeometry::WithRun(r, f, 10.0);
    ExpectPoint(run, P3(7.0, 10.0, 15.0));

    P3 const length = SegmentGeometry::WithLength(r, f, 26.0);
    ExpectPoint(length, P3(7.0, 10.0, 27.0));

    // A quarter turn to the left of the current heading; run and height kept.
    P3 const turned = SegmentGeometry::WithHeading(r, f, heading + 16384.0);
    ExpectPoint(turned, P3(1.0 - 4.0, 2.0 + 3.0, 15.0));
    EXPECT_NEAR(SegmentGeometry::Measure(r, turned).run, 5.0, 1e-9);
    // Heading 0 points along +x.
    ExpectPoint(SegmentGeometry::WithHeading(r, f, 0.0), P3(6.0, 2.0, 15.0));

    // Inclination keeps the 3D length and the heading.
    P3 const level = SegmentGeometry::WithInclination(r, f, 0.0, heading);
    SegmentGeometry::Measures const lm = SegmentGeometry::Measure(r, level);
    EXPECT_NEAR(lm.length, 13.0, 1e-9);
    EXPECT_NEAR(lm.rise, 0.0, 1e-9);
    EXPECT_NEAR(lm.heading, heading, 1e-9);
    P3 const steep = SegmentGeometry::WithInclination(r, f, 8192.0, heading); // 45 degrees
    EXPECT_NEAR(SegmentGeometry::Measure(r, steep).inclination, 8192.0, 1e-9);
    EXPECT_NEAR(SegmentGeometry::Measure(r, steep).length, 13.0, 1e-9);

    // A vertical segment laid down follows the heading it is given.
    P3 const up(1.0, 2.0, 8.0);
    ExpectPoint(SegmentGeometry::WithInclination(r, up, 0.0, 16384.0), P3(1.0, 7.0, 3.0));
}

TEST(SegmentGeometry, MovesWithoutDirectionOrWithNaNAreNotFinite)
{
    P3 const r(0.0, 0.0, 0.0);
    double const nan = std::nan("");
    struct Case
    {
        char const* name;
        P3 moved;
    };
    Case const cases[] = {
        {"length of a zero segment", SegmentGeometry::WithLength(r, r, 5.0)},
        {"run of a vertical segment", SegmentGeometry::WithRun(r, P3(0.0, 0.0, 4.0), 5.0)},
        {"NaN heading", SegmentGeometry::WithHeading(r, P3(3.0, 4.0, 0.0), nan)},
        {"NaN inclination", SegmentGeometry::WithInclination(r, P3(3.0, 4.0, 0.0), nan, 0.0)},
        {"vertical with NaN heading", SegmentGeometry::WithInclination(r, P3(0.0, 0.0, 4.0), 0.0, nan)},
    };
    for (Case const& c : cases)
        EXPECT_FALSE(SegmentGeometry::IsFinite(c.moved)) << c.name;
}

TEST(SegmentGeometry, SearchesSkipDegenerateUnsetAndOutOfRangePairs)
{
    // Vertices 0..3; pairs: (2,2) degenerate, (NoIndex,1) unset, (1,9) past the end, (0,1), (2,1), (1,3).
    SegmentFixture const f({P3(0, 0, 0), P3(1, 0, 0), P3(1, 1, 0), P3(0, 1, 0)},
                           {2, 2, 0xFFFFFFFFu, 1, 1, 9, 0, 1, 2, 1, 1, 3});
    ASSERT_EQ(f.geometry.vertexOffset(), 10u);
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(SegPairs(SegmentGeometry::Segments(f.geometry)), (Pairs{{0, 1}, {2, 1}, {1, 3}}));

    struct Case
    {
        std::uint32_t vertex;
        bool found;
        std::pair<std::uint32_t, std::uint32_t> segment;
        Pairs attached;
    };
    Case const cases[] = {
        {0, true, {0, 1}, {{0, 1}}},                 // starts a segment
        {1, true, {1, 3}, {{0, 1}, {2, 1}, {1, 3}}}, // a start wins over earlier ends
        {3, true, {1, 3}, {{1, 3}}},                 // only ends one
        {2, true, {2, 1}, {{2, 1}}},                 // its degenerate pair does not count
        {9, false, {0, 0}, {}},                      // past the end
        {0xFFFFFFFFu, false, {0, 0}, {}},
    };
    for (Case const& c : cases)
    {
        SegmentGeometry::Segment found(0u, 0u);
        EXPECT_EQ(SegmentGeometry::FindSegment(f.geometry, c.vertex, found), c.found) << c.vertex;
        if (c.found)
        {
            EXPECT_EQ(std::make_pair(found[0], found[1]), c.segment) << c.vertex;
        }
        EXPECT_EQ(SegPairs(SegmentGeometry::AttachedSegments(f.geometry, c.vertex)), c.attached) << c.vertex;
    }

    // A point geometry has no segments.
    f.geometry.setGeometryType(GeometryType::POINTS);
    EXPECT_TRUE(SegmentGeometry::Segments(f.geometry).isEmpty());
}

TEST(SegmentGeometry, WorldPointsAndMovesGoThroughBothTransforms)
{
    SegmentFixture const f({P3(1, 0, 0), P3(0, 2, 0)}, {0, 1});
    Matrix<double, 4, 4> model = Matrix<double, 4, 4>::Identity();
    model(0, 0) = 2.0;
    model(1, 1) = 2.0;
    model(2, 2) = 2.0;
    model(0, 3) = 100.0;
    f.lines.setTransform(model);
    Matrix<double, 4, 4> own = Matrix<double, 4, 4>::Identity();
    own(2, 3) = 5.0;
    f.geometry.setTransform(own);

    // World = model · geometry · local.
    ExpectPoint(SegmentGeometry::WorldPoint(f.lines, f.geometry, 0), P3(102.0, 0.0, 10.0));
    EXPECT_TRUE(SegmentGeometry::MoveVertex(f.lines, f.geometry, 1, P3(100.0, 0.0, 10.0)));
    TableColumn const& positions = f.geometry.column(VertexProperty::POSITION);
    double x = 1.0;
    positions.get(f.geometry.vertexOffset() + 1, 0, x);
    EXPECT_NEAR(x, 0.0, 1e-12);
    ExpectPoint(SegmentGeometry::WorldPoint(f.lines, f.geometry, 1), P3(100.0, 0.0, 10.0));

    // No vertex: NaN and nothing written; a NaN point or a zero scale writes nothing either.
    EXPECT_FALSE(SegmentGeometry::IsFinite(SegmentGeometry::WorldPoint(f.lines, f.geometry, 2)));
    EXPECT_FALSE(SegmentGeometry::MoveVertex(f.lines, f.geometry, 2, P3(0.0, 0.0, 0.0)));
    EXPECT_FALSE(SegmentGeometry::MoveVertex(f.lines, f.geometry, 0, P3(std::nan(""), 0.0, 0.0)));
    f.lines.setTransform(Matrix<double, 4, 4>());
    EXPECT_FALSE(SegmentGeometry::MoveVertex(f.lines, f.geometry, 0, P3(1.0, 1.0, 1.0)));
    double still = 0.0;
    positions.get(f.geometry.vertexOffset(), 0, still);
    EXPECT_EQ(still, 1.0);
}
} // namespace KALTO
