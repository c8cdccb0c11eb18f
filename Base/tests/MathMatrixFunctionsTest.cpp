/*
 * Checks the transform solvers by moving a set of points in a known way and asking for that
 * movement back from the pairs. Most tests compare mapped points, as that covers turn, scale and
 * shift together; others look at the angle or at the image of a centroid alone. Matrices are
 * stored by column: entries 0 to 2 are the image of the x axis and entries 12 to 14 the
 * translation. The degenerate tests pin down which entries become NaN, zero or identity when there
 * is too little input.
 */
#include "Base/Math/MatrixFunctions.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

using namespace KALTO;

using M4 = Matrix<double, 4, 4>;
using P3 = Vertex<3, double>;
using V3 = Vector<3, double>;
using Options = MatrixFunctions::TransformSolveOptions;

namespace
{
// The centroid is (2.5, 5/6, 5/6) and not the origin, so a solver that turned about the wrong
// centre would be noticed.
Buffer<P3> SamplePoints()
{
    Buffer<P3> points;
    for (P3 const& p : {P3(0, 0, 0), P3(10, 2, 1), P3(-4, 7, 3), P3(3, -8, -2), P3(-6, -5, 4), P3(12, 9, -1)})
        points.add(p);
    return points;
}

/// p turned about z by the given degrees, scaled, then shifted.
Buffer<P3> Transformed(Buffer<P3> const& points, double degrees, V3 const& shift, double scale = 1.0)
{
    double const a = degrees * std::numbers::pi / 180.0;
    Buffer<P3> result;
    for (P3 const& p : points)
        result.add(P3(scale * (std::cos(a) * p.x() - std::sin(a) * p.y()) + shift.x(),
                      scale * (std::sin(a) * p.x() + std::cos(a) * p.y()) + shift.y(), scale * p.z() + shift.z()));
    return result;
}

P3 Centroid(Buffer<P3> const& points)
{
    // The sum has to start at zero by default construction. An empty list would divide zero by
    // zero and give NaN.
    V3 sum;
    for (P3 const& p : points)
        sum += p;
    return sum / double(points.size());
}

// Walks the source list, so the target list must be at least as long; further targets are ignored.
void ExpectMapsOnto(M4 const& m, Buffer<P3> const& from, Buffer<P3> const& to, double tolerance)
{
    for (uint32_t i = 0; i < from.size(); ++i)
    {
        P3 const mapped = m * from[i];
        for (unsigned int k = 0; k < 3; ++k)
            EXPECT_NEAR(mapped[k], to[i][k], tolerance) << "point " << i << " component " << k;
    }
}

void ExpectNear(M4 const& a, M4 const& b, double tolerance)
{
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "entry " << i;
}

bool AllNaN(M4 const& m)
{
    for (unsigned int i = 0; i < 16; ++i)
        if (!std::isnan(m[i]))
            return false;
    return true;
}

// Reads the turn from the image of the x axis: 30 degrees gives entries 0.866 and 0.5, and a
// positive scale cancels out. The result lies between -180 and 180, so a turn of 181 would be
// reported as -179.
double YawDegrees(M4 const& m)
{
    return std::atan2(m[1], m[0]) * 180.0 / std::numbers::pi;
}
} // namespace

TEST(MathBestFit, ReproducesTurnAndShift)
{
    Options options;
    options.fromPoints = SamplePoints();
    options.toPoints = Transformed(options.fromPoints, 30.0, V3(100, -50, 7));
    M4 const m = MatrixFunctions::SolveBestFitTransform(options);
    ExpectMapsOnto(m, options.fromPoints, options.toPoints, 1e-9);
    EXPECT_NEAR(YawDegrees(m), 30.0, 1e-9);

    // Turns of any size, including past the half turn.
    for (double degrees : {-170.0, 179.0, 181.0, -90.0, 0.0})
    {
        SCOPED_TRACE(degrees);
        options.toPoints = Transformed(options.fromPoints, degrees, V3(1, 2, 3));
        ExpectMapsOnto(MatrixFunctions::SolveBestFitTransform(options), options.fromPoints, options.toPoints, 1e-9);
    }
}

TEST(MathBestFit, WithoutRotationMovesCentroidOntoCentroid)
{
    Options options;
    options.fromPoints = SamplePoints();
    options.toPoints = Transformed(options.fromPoints, 30.0, V3(100, -50, 7));
    options.rotateZ = false;
    M4 const m = MatrixFunctions::SolveBestFitTransform(options);
    // The turn about the origin also moves the source centroid, so the expected shift is the
    // difference of the centroids and not the (100, -50, 7) used to make the targets.
    V3 const shift = Centroid(options.toPoints) - Centroid(options.fromPoints);
    ExpectNear(m, M4::Translation(shift), 1e-12);
}

TEST(MathBestFit, BlockedTranslationTurnsAboutTheTargetCentroid)
{
    Options options;
    options.fromPoints = SamplePoints();
    options.toPoints = Transformed(options.fromPoints, 30.0, V3(100, -50, 7));
    // With both translations off, the matrix may still hold a translation part, namely the one
    // that keeps the target centroid in place during the turn. That centroid must map onto itself.
    options.translateXY = false;
    options.translateZ = false;
    M4 const m = MatrixFunctions::SolveBestFitTransform(options);
    P3 const cT = Centroid(options.toPoints);
    P3 const mapped = m * cT;
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(mapped[k], cT[k], 1e-9);
    EXPECT_NEAR(YawDegrees(m), 30.0, 1e-9);
}

TEST(MathBestFit, SinglePairIsAPureTranslation)
{
    Options options;
    options.fromPoints.add(P3(1, 2, 3));
    options.toPoints.add(P3(11, 22, 33));
    // A single pair has no direction about its own centroid, so no turn can be found. The
    // differences 10, 20 and 30 are exact in floating point, which allows a tolerance of 0.
    ExpectNear(MatrixFunctions::SolveBestFitTransform(options), M4::Translation(V3(10, 20, 30)), 0);
}

TEST(MathBestFit, PointAtTheCentroidDoesNotSpoilTheFit)
{
    // The middle point sits on the source centroid: it has no direction to vote with.
    Options options;
    // The coordinates add up to zero on each axis, which puts the centroid exactly on the second
    // point. Its centred vector has length zero and thus no angle or length ratio to offer.
    for (P3 const& p : {P3(-5, -1, 0), P3(0, 0, 0), P3(5, 1, 0), P3(1, -5, 2), P3(-1, 5, -2)})
        options.fromPoints.add(p);
    options.toPoints = Transformed(options.fromPoints, -40.0, V3(3, 4, 5), 2.5);
    options.scale = true;
    M4 const m = MatrixFunctions::SolveBestFitTransform(options);
    ExpectMapsOnto(m, options.fromPoints, options.toPoints, 1e-9);
}

TEST(MathBestFit, NoisyPointAtTheCentroidGivesNoEstimate)
{
    // The first source point is the centroid; its target is off only by noise, so its direction
    // says nothing about the turn.
    Options options;
    for (P3 const& p : {P3(0, 0, 0), P3(10, 0, 0), P3(-10, 0, 0), P3(0, 10, 0), P3(0, -10, 0)})
        options.fromPoints.add(p);
    options.toPoints = Transformed(options.fromPoints, 30.0, V3(1, 2, 3));
    // The offset moves the target centroid by 0.001 / 5 = 0.0002 in x. Seen from a radius of 10
    // that is about 0.001 degrees, well within the tolerance, so only giving weight to the first
    // point itself could fail the test.
    options.toPoints[0] += V3(0.001, 0.0, 0.01);
    EXPECT_NEAR(YawDegrees(MatrixFunctions::SolveBestFitTransform(options)), 30.0, 0.01);
}

TEST(MathBestFit, ScaleEntersTheTranslation)
{
    Options options;
    options.fromPoints = SamplePoints();
    // The translation has to be the target centroid minus the turned and scaled source centroid.
    // Leaving out the factor 0.5 there would displace every point by the same amount, although
    // turn and scale were right.
    options.toPoints = Transformed(options.fromPoints, 75.0, V3(-20, 30, 1), 0.5);
    options.scale = true;
    ExpectMapsOnto(MatrixFunctions::SolveBestFitTransform(options), options.fromPoints, options.toPoints, 1e-9);
}

TEST(MathBestFit, NoisyDirectionsAcrossTheHalfTurn)
{
    // Many centred directions lie close to +-180 degrees; noise pushes some across.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.01);
    Options options;
    for (int i = 0; i < 40; ++i)
    {
        // Odd steps lie beyond the half turn and even ones before it; i = 39 is 0.078 radians or
        // about 4.5 degrees past it. Angles such as 179 and -179 average to 0 as plain numbers, so
        // a solver has to handle the jump.
        double const a = std::numbers::pi + (i % 2 ? 1 : -1) * 0.002 * i;
        double const r = 10.0 + i;
        options.fromPoints.add(P3(r * std::cos(a), r * std::sin(a), 0.1 * i));
        // The opposite point keeps the centroid at the origin, so the directions seen from the
        // centroid are the ones chosen here.
        options.fromPoints.add(P3(-r * std::cos(a), -r * std::sin(a), -0.1 * i));
    }
    for (double degrees : {0.0, 0.5, -0.5, 30.0})
    {
        SCOPED_TRACE(degrees);
        options.toPoints = Transformed(options.fromPoints, degrees, V3(5, 5, 0));
        for (P3& p : options.toPoints)
            p += V3(noise(random), noise(random), noise(random));
        M4 const m = MatrixFunctions::SolveBestFitTransform(options);
        // Noise of 0.01 at radii of 10 and more is at most about 0.06 degrees per point.
        EXPECT_NEAR(YawDegrees(m), degrees, 0.01);
    }
}

TEST(MathBestFit, ExtraTargetPointsShiftTheCentroidOnly)
{
    Options options;
    options.fromPoints = SamplePoints();
    options.toPoints = Transformed(options.fromPoints, 0.0, V3(1, 1, 1));
    // Counts in the target centroid although it has no partner: in x that becomes (15 + 6 + 70) /
    // 7 = 13 instead of 3.5.
    options.toPoints.add(P3(70, 70, 70)); // unpaired
    M4 const m = MatrixFunctions::SolveBestFitTransform(options);
    P3 const cF = Centroid(options.fromPoints);
    P3 const cT = Centroid(options.toPoints);
    // Only the centroid is compared, because the extra point moves the centre of the targets and
    // the single pairs no longer fit.
    P3 const mapped = m * cF;
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(mapped[k], cT[k], 1e-9);
}

TEST(MathBestFit, DegenerateInput)
{
    Options options;
    // Without points the centroids are NaN, which reaches only the translation; the rest stays as
    // in the identity.
    M4 const empty = MatrixFunctions::SolveBestFitTransform(options);
    EXPECT_TRUE(std::isnan(empty[12]) && std::isnan(empty[13]) && std::isnan(empty[14]));
    EXPECT_EQ(empty[0], 1.0);
    EXPECT_EQ(empty[1], 0.0);

    // Fewer targets than sources: nothing is read past the list.
    options.fromPoints = SamplePoints();
    options.toPoints = SamplePoints();
    options.toPoints.removeLast();
    EXPECT_TRUE(AllNaN(MatrixFunctions::SolveBestFitTransform(options)));
    EXPECT_TRUE(AllNaN(MatrixFunctions::SolveLeastSquaredAffine(options.fromPoints, options.toPoints)));
    EXPECT_TRUE(AllNaN(MatrixFunctions::Solve2DAffine({}, {})));
}

TEST(MathLeastSquaredAffine, RecoversAnAffineMap)
{
    Buffer<P3> const from = SamplePoints();
    // An affine map has twelve unknowns and each pair gives three equations, so at least four
    // points are needed.
    EXPECT_TRUE(from.size() >= 4);
    ExpectNear(MatrixFunctions::SolveLeastSquaredAffine(from, from), M4::Identity(), 1e-12);

    // Written column by column: the first three values are the image of the x axis, and 7, -3, 11
    // is the translation.
    M4 const affine(1.5, 0.2, -0.3, 0, 0.1, 0.9, 0.4, 0, -0.2, 0.3, 2.0, 0, 7, -3, 11, 1);
    Buffer<P3> to;
    for (P3 const& p : from)
        to.add(affine * p);
    ExpectNear(MatrixFunctions::SolveLeastSquaredAffine(from, to), affine, 1e-9);
}

TEST(MathLeastSquaredAffine, DegenerateInput)
{
    Buffer<P3> from, to;
    from.add(P3(1, 2, 3));
    to.add(P3(4, 5, 6));
    // One pair: every point goes to the target point.
    ExpectNear(MatrixFunctions::SolveLeastSquaredAffine(from, to), M4::Translation(V3(4, 5, 6)).scale(V3(0, 0, 0)),
               1e-12);

    // Points on one line in x = y: the normal matrix is singular.
    Buffer<P3> line, target;
    // The squares of t add up to 10, so x and y give two equal rows of 10, 10, 0 and z gives a row
    // of zeros, which cannot be inverted.
    for (double t : {-2.0, -1.0, 0.0, 1.0, 2.0})
    {
        line.add(P3(t, t, 0));
        target.add(P3(2 * t, 0, 1));
    }
    // The fallback is the exact identity, without even the shift to the target centroid at (0, 0,
    // 1).
    EXPECT_EQ(MatrixFunctions::SolveLeastSquaredAffine(line, target), M4::Identity());

    M4 const empty = MatrixFunctions::SolveLeastSquaredAffine({}, {});
    // Here the linear part is zero, unlike the best fit above, which keeps 1 on the diagonal for
    // empty input.
    EXPECT_EQ(empty[0], 0.0);
    EXPECT_TRUE(std::isnan(empty[12]));
}

TEST(MathBestFit, FullRotationReproducesATiltAboutY)
{
    struct Case
    {
        double tilt_degrees;
        double heading_degrees;
    };
    for (Case const c : {Case{5.0, 0.0}, Case{-5.0, 0.0}, Case{5.0, 30.0}, Case{12.0, -70.0}})
    {
        SCOPED_TRACE(testing::Message() << c.tilt_degrees << " " << c.heading_degrees);
        double const t = c.tilt_degrees * std::numbers::pi / 180.0;
        Options options;
        options.fromPoints = SamplePoints();
        // Tilted about y (x towards -z for a positive angle), then turned about z and shifted.
        Buffer<P3> tilted;
        // The tilt has to come before the turn about z, since the two do not commute. For 5
        // degrees the point (1, 0, 0) goes to about (0.996, 0, -0.087).
        for (P3 const& p : options.fromPoints)
            tilted.add(
                P3(std::cos(t) * p.x() + std::sin(t) * p.z(), p.y(), -std::sin(t) * p.x() + std::cos(t) * p.z()));
        options.toPoints = Transformed(tilted, c.heading_degrees, V3(40, -12, 3));
        // A turn about z alone leaves heights unchanged and could not reproduce the tilt.
        options.rotateY = true;
        ExpectMapsOnto(MatrixFunctions::SolveBestFitTransform(options), options.fromPoints, options.toPoints, 1e-6);
    }
}
