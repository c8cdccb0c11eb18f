// Polylines with cached bounds and length, boxes through a transform, and rotations by integer angles.
#include "Base/Math/Polyline.h"
#include "Base/Math/TransformFunctions.h"

#include <cmath>
#include <gtest/gtest.h>

namespace KALTO
{
TEST(MathPolyline, ChangesResetTheCachedBoundsAndLength)
{
    Polyline<3, double> line;
    EXPECT_FALSE(line.getBounds().isValid());
    EXPECT_EQ(line.length(), 0.0);
    line.add({0, 0, 0});
    line.add({3, 4, 0});
    line.add({std::nan(""), 0, 0});
    line.add({3, 4, 2});
    // Just the first segment, from (0, 0, 0) to (3, 4, 0), counts; the two that touch the NaN
    // vertex add nothing.
    EXPECT_DOUBLE_EQ(line.length(), 5.0) << "segments with a NaN end count nothing";
    EXPECT_EQ(line.getBounds().maximum()[2], 2.0);
    EXPECT_TRUE(line.hasCachedBounds());
    line.setVertex(3, {3, 4, -1});
    EXPECT_FALSE(line.hasCachedBounds());
    EXPECT_EQ(line.getBounds().minimum()[2], -1.0);
    line.removeAt(2);
    // Removing the NaN vertex joins (3, 4, 0) to (3, 4, -1), which adds 1 to the 5.
    EXPECT_DOUBLE_EQ(line.length(), 6.0);

    // The product with a matrix divides by w.
    Matrix<double, 4, 4> m = Matrix<double, 4, 4>::Translation({1, 0, 0});
    m[15] = 2.0;
    Polyline<3, double> const moved = m * line;
    ASSERT_EQ(moved.size(), 3u);
    // Vertex 1 is (3, 4, 0): x becomes (3 + 1) / 2 = 2 and y becomes 4 / 2 = 2.
    EXPECT_DOUBLE_EQ(moved[1][0], 2.0);
    EXPECT_DOUBLE_EQ(moved[1][1], 2.0);
}

TEST(MathPolyline, BoxesTurnWithTheMatrixAndQuarterTurnsAreExact)
{
    Matrix<double, 4, 4> const quarter = AxisRotation(Angle<int>(16384), {0, 0, 1});
    // An integer angle yields exact zeros and ones here, where cos(pi / 2) in double would leave a
    // small remainder.
    EXPECT_EQ(quarter(0, 0), 0.0);
    EXPECT_EQ(quarter(1, 0), 1.0);
    EXPECT_EQ(quarter(0, 1), -1.0);
    Matrix<double, 4, 4> const half = AxisRotation(Angle<int>(-32768), {0, 1, 0});
    EXPECT_EQ(half(0, 0), -1.0);
    EXPECT_EQ(half(2, 2), -1.0);

    Bounds<3, double> const box({0, 0, 0}, {2, 1, 3});
    Bounds<3, double> const turned = transform(quarter, box);
    // The turn sends (x, y) to (-y, x): y from 0 to 1 becomes x from -1 to 0, and x up to 2
    // becomes y up to 2.
    EXPECT_EQ(turned.minimum()[0], -1.0);
    EXPECT_EQ(turned.maximum()[1], 2.0);
    EXPECT_EQ(turned.maximum()[2], 3.0);
    Bounds<3, double> const unset;
    EXPECT_FALSE(transform(quarter, unset).isValid()) << "a NaN box stays as it is";
}
} // namespace KALTO
