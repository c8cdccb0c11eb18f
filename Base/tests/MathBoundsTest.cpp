/*
 * Checks the memory layout of vertices, rays and bounds at compile time, then their arithmetic,
 * access and validity at run time. Points and directions are separate types that share operators,
 * and bounds are two vertices of which the minimum comes first. Whether bounds are valid depends
 * on NaN, so integer bounds behave differently from floating point ones.
 */
#include "Base/Math/Bounds.h"
#include "Base/Math/Ray.h"
#include "Base/Math/Vertex.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

static_assert(std::is_trivially_copyable_v<Vertex<3, double>>);
static_assert(std::is_trivially_copyable_v<Bounds<3, double>>);
// Three doubles of 8 bytes and nothing else; a virtual function or a further field would break
// this size.
static_assert(sizeof(Vertex<3, double>) == 24);
static_assert(sizeof(Ray<3, double>) == 24);
static_assert(sizeof(Bounds<1, int>) == 8);
static_assert(sizeof(Bounds<1, unsigned int, Vertex<1, unsigned int, Vector<1, unsigned int>>>) == 8);

TEST(MathVertex, PointsAndDirectionsShareVectorArithmetic)
{
    Vertex<3, double> const a(1, 2, 3), b(4, 6, 3);
    Ray<3, double> const d = b - a;
    EXPECT_EQ(d, (Ray<3, double>(3, 4, 0)));
    EXPECT_DOUBLE_EQ(d.length(), 5.0);
    Vertex<3, double> const moved = a + d;
    EXPECT_EQ(moved, b);
    // The sum of two points is only a step towards their middle: (1 + 4) / 2 = 2.5 in x.
    Vertex<3, double> const mid = (a + b) / 2.0;
    EXPECT_EQ(mid, (Vertex<3, double>(2.5, 4, 3)));
    EXPECT_EQ(a.z(), 3.0);
    Vertex<1, int> const one = 7;
    EXPECT_EQ(one[0], 7);
}

TEST(MathBounds, MinimumThenMaximum)
{
    Bounds<1, int> const range(0, 360);
    EXPECT_EQ(range.minimum()[0], 0);
    EXPECT_EQ(range.maximum()[0], 360);
    EXPECT_EQ(range, (Bounds<1, int>(0, 360)));
    EXPECT_NE(range, (Bounds<1, int>(0, 359)));
    EXPECT_TRUE(range.isValid());

    Bounds<1, unsigned int, Vertex<1, unsigned int, Vector<1, unsigned int>>> const span(16u, 48u);
    EXPECT_EQ(span.maximum()[0] - span.minimum()[0], 32u);

    Bounds<3, double> box(Vertex<3, double>(-1, -2, -3), Vertex<3, double>(1, 2, 3));
    EXPECT_TRUE(box.isValid());
    // maximum() gives access to the stored vertex and not to a copy, so the assignment changes the
    // box.
    box.maximum()[2] = 10;
    EXPECT_EQ(box.maximum(), (Vertex<3, double>(1, 2, 10)));
}

TEST(MathBounds, NaNMeansNoBounds)
{
    Bounds<3, double> const none;
    EXPECT_FALSE(none.isValid());
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(std::isnan(none.minimum()[i]));
        EXPECT_TRUE(std::isnan(none.maximum()[i]));
    }
    // One NaN among the four components is enough to make the bounds invalid.
    Bounds<2, double> partly(Vertex<2, double>(0, 0), Vertex<2, double>(1, NAN));
    EXPECT_FALSE(partly.isValid());
    // Integers have no NaN, so default bounds are the range from 0 to 0.
    EXPECT_EQ((Bounds<1, int>()), (Bounds<1, int>(0, 0)));
}
