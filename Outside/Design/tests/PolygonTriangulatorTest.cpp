/*
 * Feeds outlines to PolygonTriangulator and checks the returned triangles by geometry rather than
 * against fixed index lists. A helper turns rings of coordinates into points and an outline; the
 * triangulator's result then goes to a cover check, which combines signed areas, an even-odd
 * inside test and the expected total area. The tests go from single rings through holes and
 * degenerate input to rings in space and simple fans. Ring direction matters throughout: triangles
 * keep the turn of the outer ring, and holes turn against it.
 */
#include "Outside/Design/Geometry/PolygonTriangulator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace KALTO;

namespace
{
// This value stands between indices in an outline and ends a ring, so it can't serve as a point
// index.
constexpr std::uint32_t kTriRingEnd = PolygonTriangulator::ring_break;

// The outline holds indices into the points, ring after ring. MakeTriangulatorShape puts a break
// after each ring, the last one included.
struct TriangulatorShape
{
    Buffer<Vector<2, double>> points;
    Buffer<std::uint32_t> outline;
};

/// A shape from rings of (x, y) pairs; each ring's points are numbered on from the previous ring's.
TriangulatorShape MakeTriangulatorShape(std::vector<std::vector<std::pair<double, double>>> const& rings)
{
    TriangulatorShape shape;
    for (auto const& ring : rings)
    {
        for (auto const& [x, y] : ring)
        {
            // The index is taken before the point is added, when the size still equals the new
            // point's position.
            shape.outline.add(shape.points.size());
            shape.points.add(Vector<2, double>(x, y));
        }
        shape.outline.add(kTriRingEnd);
    }
    return shape;
}

// Signed area of a triangle, positive when a, b, c turn counter-clockwise. For (0, 0), (4, 0), (4,
// 4) it is (4 × 4 - 0 × 4) / 2 = 8; swapping two corners gives -8.
double TriangulatorArea(Buffer<Vector<2, double>> const& points, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    Vector<2, double> const& p = points[a];
    Vector<2, double> const& q = points[b];
    Vector<2, double> const& r = points[c];
    return ((q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])) / 2;
}

/// Even-odd inside test over every ring of the outline.
bool InsideTriangulatorShape(TriangulatorShape const& shape, double x, double y)
{
    bool inside = false;
    std::vector<std::uint32_t> ring;
    auto test = [&]()
    {
        // Here j trails i by one and starts at the last point, so the closing edge is tested too.
        // For an empty ring the start value wraps around, but the loop body doesn't run.
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        {
            Vector<2, double> const& a = shape.points[ring[i]];
            Vector<2, double> const& b = shape.points[ring[j]];
            // Counts edges crossed by a ray from (x, y) towards larger x. The first comparison is
            // true only if the edge's ends lie on different sides of y, so horizontal edges drop
            // out before the division by their zero height. For (1, 1) in the 4 × 4 square only
            // the side at x = 4 is crossed, which gives inside.
            if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
                inside = !inside;
        }
        // The lambda shares the ring with the loop below and must empty it, or the next ring would
        // be joined to this one.
        ring.clear();
    };
    for (std::uint32_t const index : shape.outline)
    {
        if (index == kTriRingEnd)
            test();
        else if (index < shape.points.size())
            ring.push_back(index);
    }
    // The last ring may end without a break and still has to be counted.
    if (!ring.empty())
        test();
    return inside;
}

/// The triangles cover the shape exactly: each lies inside it and turns the given way, and their areas add
/// up to the shape's area (so none overlaps another and none is missing).
void ExpectTriangulatorCover(TriangulatorShape const& shape, Buffer<std::uint32_t> const& triangles, double area,
                             double turn)
{
    // An ASSERT that fails leaves this helper only; the calling test goes on with its next case.
    ASSERT_EQ(triangles.size() % 3, 0u);
    double sum = 0;
    for (std::uint32_t t = 0; t < triangles.size(); t += 3)
    {
        std::uint32_t const a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        ASSERT_LT(a, shape.points.size());
        ASSERT_LT(b, shape.points.size());
        ASSERT_LT(c, shape.points.size());
        double const signed_area = TriangulatorArea(shape.points, a, b, c);
        // The turn is 1 for counter-clockwise and -1 for clockwise, so the product is positive in
        // both cases when the direction is right, and zero for a flat triangle.
        EXPECT_GT(signed_area * turn, 0) << "triangle " << t / 3 << " turns the wrong way or is flat";
        sum += std::abs(signed_area);
        // The centroid lies strictly inside a triangle that is not flat, which keeps the inside
        // test off the triangle's own edges.
        double const cx = (shape.points[a][0] + shape.points[b][0] + shape.points[c][0]) / 3;
        double const cy = (shape.points[a][1] + shape.points[b][1] + shape.points[c][1]) / 3;
        EXPECT_TRUE(InsideTriangulatorShape(shape, cx, cy))
            << "triangle " << t / 3 << " lies outside at " << cx << ", " << cy;
    }
    // The tolerance grows with the area but does not fall below 1e-9 for small shapes.
    EXPECT_NEAR(sum, area, 1e-9 * std::max(1.0, area));
}

std::vector<std::pair<double, double>> ReversedRing(std::vector<std::pair<double, double>> ring)
{
    return {ring.rbegin(), ring.rend()};
}

// The square, the L and the comb are listed counter-clockwise and the hole clockwise, so the hole
// can be combined with the square as it stands. The comb's area is a 7 × 1 base plus four teeth of
// 1 × 2, which makes 15.
std::vector<std::pair<double, double>> const kTriSquare{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
std::vector<std::pair<double, double>> const kTriL{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
std::vector<std::pair<double, double>> const kTriComb{{0, 0}, {7, 0}, {7, 3}, {6, 3}, {6, 1}, {5, 1}, {5, 3}, {4, 3},
                                                      {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
std::vector<std::pair<double, double>> const kTriHole{{1, 1}, {1, 3}, {3, 3}, {3, 1}};
} // namespace

TEST(PolygonTriangulator, SimpleRingsAreCoveredExactlyInTheirOwnTurn)
{
    struct Case
    {
        char const* name;
        std::vector<std::pair<double, double>> ring;
        double area;
    };
    std::vector<std::pair<double, double>> star;
    for (int i = 0; i < 10; ++i)
    {
        double const angle = i * 3.14159265358979323846 / 5;
        // Alternating radii of 5 and 2 make five spikes with inward corners between them.
        double const radius = i % 2 == 0 ? 5 : 2;
        star.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
    }
    // The star's area comes from the shoelace sum over its own corners; the modulo closes the ring
    // from the last corner to the first.
    double star_area = 0;
    for (std::size_t i = 0; i < star.size(); ++i)
    {
        auto const& [x0, y0] = star[i];
        auto const& [x1, y1] = star[(i + 1) % star.size()];
        star_area += (x0 * y1 - x1 * y0) / 2;
    }
    std::vector<Case> const cases{
        {"square", kTriSquare, 16}, {"L shape", kTriL, 5}, {"comb", kTriComb, 15}, {"star", star, star_area}};
    for (Case const& c : cases)
    {
        for (bool const reverse : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (reverse ? " clockwise" : " counter-clockwise"));
            TriangulatorShape const shape = MakeTriangulatorShape({reverse ? ReversedRing(c.ring) : c.ring});
            Buffer<std::uint32_t> const triangles = PolygonTriangulator::Triangulate(shape.points, shape.outline);
            // A simple ring of n corners splits into n - 2 triangles when no corner is dropped:
            // the 16 corners of the comb give 14 triangles, or 42 indices.
            EXPECT_EQ(triangles.size(), 3 * (c.ring.size() - 2));
            ExpectTriangulatorCover(shape, triangles, c.area, reverse ? -1 : 1);
        }
    }
}

TEST(PolygonTriangulator, HolesTurningAgainstTheOuterRingStayEmpty)
{
    // Clockwise like the first hole and 1 × 0.6 in size, so both holes leave 16 - 4 - 0.6 = 11.4.
    std::vector<std::pair<double, double>> const second_hole{{1.5, 3.2}, {1.5, 3.8}, {2.5, 3.8}, {2.5, 3.2}};
    struct Case
    {
        char const* name;
        std::vector<std::vector<std::pair<double, double>>> rings;
        double area;
        double turn;
    };
    // The order of the rings must not decide which one is the outer. In the last case the hole's
    // corner (0, 1) lies on the square's left side, between two of its corners.
    std::vector<Case> const cases{
        {"square with hole", {kTriSquare, kTriHole}, 12, 1},
        {"both reversed", {ReversedRing(kTriSquare), ReversedRing(kTriHole)}, 12, -1},
        {"hole listed first", {kTriHole, kTriSquare}, 12, 1},
        {"two holes", {kTriSquare, kTriHole, second_hole}, 11.4, 1},
        {"hole touching the outer ring", {kTriSquare, {{0, 1}, {1, 3}, {3, 3}, {3, 1}}}, 16 - 5, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TriangulatorShape const shape = MakeTriangulatorShape(c.rings);
        Buffer<std::uint32_t> const triangles = PolygonTriangulator::Triangulate(shape.points, shape.outline);
        ExpectTriangulatorCover(shape, triangles, c.area, c.turn);
    }

    // A disc with a grid of nine round holes whose points share rows with each other: the corridors that
    // join the holes must not cross.
    auto circle = [](double cx, double cy, double r, int n, bool clockwise)
    {
        std::vector<std::pair<double, double>> ring;
        for (int i = 0; i < n; ++i)
        {
            // Stepping through negative angles lists the same circle clockwise, as a hole needs.
            double const angle = (clockwise ? -i : i) * 2 * 3.14159265358979323846 / n;
            ring.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
        }
        return ring;
    };
    auto ring_area = [](std::vector<std::pair<double, double>> const& ring)
    {
        double area = 0;
        for (std::size_t i = 0; i < ring.size(); ++i)
            area += (ring[i].first * ring[(i + 1) % ring.size()].second -
                     ring[(i + 1) % ring.size()].first * ring[i].second) /
                    2;
        return area;
    };
    std::vector<std::vector<std::pair<double, double>>> rings{circle(0, 0, 10, 64, false)};
    double area = ring_area(rings[0]);
    for (int row = -1; row <= 1; ++row)
    {
        for (int column = -1; column <= 1; ++column)
        {
            rings.push_back(circle(4.0 * column, 4.0 * row, 1, 8, true));
            // A clockwise ring has a negative area, so adding it takes the hole away from the
            // disc.
            area += ring_area(rings.back());
        }
    }
    TriangulatorShape const disc = MakeTriangulatorShape(rings);
    ExpectTriangulatorCover(disc, PolygonTriangulator::Triangulate(disc.points, disc.outline), area, 1);

    // A ring turning like the outer one is a region of its own, not a hole: it is filled again.
    TriangulatorShape const twice = MakeTriangulatorShape({kTriSquare, ReversedRing(kTriHole)});
    // The areas are summed directly because the even-odd test would call the inner square outside.
    // Filled twice there, the total is 16 + 4 = 20.
    double sum = 0;
    Buffer<std::uint32_t> const triangles = PolygonTriangulator::Triangulate(twice.points, twice.outline);
    for (std::uint32_t t = 0; t < triangles.size(); t += 3)
        sum += TriangulatorArea(twice.points, triangles[t], triangles[t + 1], triangles[t + 2]);
    EXPECT_NEAR(sum, 20, 1e-9);
}

TEST(PolygonTriangulator, DegenerateRingsAreCleanedOrIgnored)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Repeated points, a closing index, points on the sides and a NaN point: the square is still covered.
    TriangulatorShape noisy =
        MakeTriangulatorShape({{{0, 0}, {0, 0}, {2, 0}, {4, 0}, {4, 4}, {4, 4}, {nan, 1}, {0, 4}, {0, 2}}});
    // The break is taken off so that index 0 can close the ring explicitly before the break is put
    // back.
    noisy.outline.removeLast();
    noisy.outline.add(0);
    noisy.outline.add(kTriRingEnd);
    noisy.outline.add(77); // past the points: skipped
    Buffer<std::uint32_t> triangles = PolygonTriangulator::Triangulate(noisy.points, noisy.outline);
    TriangulatorShape clean = noisy;
    clean.points[6] = Vector<2, double>(0.0, 4.0); // the even-odd check of the test cannot read NaN
    ExpectTriangulatorCover(clean, triangles, 16, 1);
    // Checked on the indices themselves, since the replaced coordinates would hide a use of the
    // NaN point from the cover check.
    for (std::uint32_t const index : triangles)
        EXPECT_NE(index, 6u);

    struct Case
    {
        char const* name;
        std::vector<std::vector<std::pair<double, double>>> rings;
    };
    // None of these outlines encloses an area, so the result must be empty rather than hold flat
    // triangles.
    std::vector<Case> const empty_cases{
        {"two points", {{{0, 0}, {1, 1}}}},
        {"collinear", {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}},
        {"one point repeated", {{{1, 1}, {1, 1}, {1, 1}}}},
        {"no rings", {}},
    };
    for (Case const& c : empty_cases)
    {
        SCOPED_TRACE(c.name);
        TriangulatorShape const shape = MakeTriangulatorShape(c.rings);
        EXPECT_TRUE(PolygonTriangulator::Triangulate(shape.points, shape.outline).isEmpty());
    }

    // A ring crossing itself (a bow tie) ends with triangles of its own points.
    TriangulatorShape const bow = MakeTriangulatorShape({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}});
    // The two lobes turn opposite ways and their signed areas cancel, so there is no area to
    // compare; only whole triangles and valid indices are required.
    triangles = PolygonTriangulator::Triangulate(bow.points, bow.outline);
    EXPECT_EQ(triangles.size() % 3, 0u);
    for (std::uint32_t const index : triangles)
        EXPECT_LT(index, 4u);
}

TEST(PolygonTriangulator, RingsInSpaceAndFans)
{
    // The L shape standing in the x-z plane.
    Buffer<Vector<3, double>> points;
    Buffer<std::uint32_t> outline;
    for (auto const& [x, y] : kTriL)
    {
        outline.add(points.size());
        points.add(Vector<3, double>(x, 5.0, y));
    }
    // The outline has no ring break here, so the end of the buffer closes the single ring.
    Buffer<std::uint32_t> const triangles = PolygonTriangulator::Triangulate(points, outline);
    ASSERT_EQ(triangles.size(), 12u);
    // The same corners in the plane carry the same numbers, so the triangles found in space can be
    // measured with x and z taken as x and y.
    TriangulatorShape flat = MakeTriangulatorShape({kTriL});
    double sum = 0;
    for (std::uint32_t t = 0; t < triangles.size(); t += 3)
    {
        double const area = TriangulatorArea(flat.points, triangles[t], triangles[t + 1], triangles[t + 2]);
        EXPECT_GT(area, 0);
        sum += area;
    }
    EXPECT_NEAR(sum, 5, 1e-12);

    // The first ring repeats its start at the end and gives 0 1 2 and 0 2 3. The second loses its
    // doubled 4 and gives 4 5 6. The third has only two points and gives nothing.
    Buffer<std::uint32_t> const fan =
        PolygonTriangulator::Fan({0, 1, 2, 3, 0, kTriRingEnd, 4, 4, 5, 6, kTriRingEnd, 7, 8});
    EXPECT_EQ(fan, (Buffer<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
}
