/*
 * Pins down the angle type that counts 65536 units to a full turn, so that 16384 is a quarter
 * turn. The tests cover the sine table and the lookups built on it, conversion into and out of
 * units for integer and floating-point holders, and the step from quaternions to orientation
 * angles. Exact comparisons are used where results must match to the bit, and tolerances where
 * rounding is expected.
 */
#include "Base/Math/Angle.h"

#include "Base/Math/AngleDefinitions.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace KALTO;

static_assert(std::is_trivially_copyable_v<Angle<int>>);
static_assert(sizeof(Angle<short>) == 2);
// Widening is implicit, but going from floating point to integer must be spelled out, because it
// drops the fraction.
static_assert(std::is_convertible_v<Angle<short>, Angle<int>>);
static_assert(std::is_convertible_v<Angle<int>, Angle<double>>);
static_assert(!std::is_convertible_v<Angle<double>, Angle<int>>);

TEST(AngleSineTable, FilledAtLoad)
{
    // Entry i is the sine of i units. The table covers the first quadrant with both ends included,
    // so index 16384 must exist.
    EXPECT_EQ(s_index_sin[0], 0.0);
    EXPECT_EQ(s_index_sin[8192], std::sin(std::numbers::pi / 4));
    EXPECT_EQ(s_index_sin[16384], 1.0);
    EXPECT_EQ(AngleDefinitions::CalcIndexSin(), s_index_sin);
    EXPECT_EQ(s_index_sin[16384], 1.0);
}

TEST(AngleSineTable, SineAndCosineByQuadrant)
{
    struct Case
    {
        int units;
        double sine;
        double cosine;
    };
    // Angles beyond one turn wrap: INT_MAX is 65535 modulo 65536, one unit before zero, hence
    // minus entry 1. The cosine reads the table from the other end, so 100 units use entry 16384 -
    // 100 = 16284.
    Case const cases[] = {
        {0, 0, 1},
        {16384, 1, 0},
        {32768, 0, -1},
        {49152, -1, 0},
        {-16384, -1, 0},
        {65536, 0, 1},
        {-32768, 0, -1},
        {INT_MAX, -s_index_sin[1], s_index_sin[16383]},
        {65536 + 100, s_index_sin[100], s_index_sin[16284]},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(Angle<int>(c.units).sin(), c.sine);
        EXPECT_EQ(Angle<int>(c.units).cos(), c.cosine);
    }
    // Every integer angle agrees with the maths library.
    for (int a = -70000; a <= 70000; a += 7)
    {
        // A half turn is 32768 units, hence the factor. The loop samples every seventh unit and
        // passes a full turn on both sides, so wrapping is covered for either sign.
        double const r = a * std::numbers::pi / 32768.0;
        ASSERT_NEAR(Angle<int>(a).sin(), std::sin(r), 1e-15) << a;
        ASSERT_NEAR(Angle<int>(a).cos(), std::cos(r), 1e-15) << a;
    }
    EXPECT_EQ(Angle<short>(-16384).sin(), -1.0);
    EXPECT_DOUBLE_EQ(Angle<double>(16384.0).sin(), 1.0);
    EXPECT_DOUBLE_EQ(Angle<double>(32768.0).cos(), -1.0);
}

TEST(Angle, ConversionsOutOfUnits)
{
    // The smallest int marks an invalid angle and turns into NaN in each conversion instead of a
    // plausible number.
    EXPECT_TRUE(std::isnan(Angle<int>(INT_MIN).degrees()));
    EXPECT_TRUE(std::isnan(Angle<int>(INT_MIN).units()));
    EXPECT_TRUE(std::isnan(Angle<int>::Invalid().radians()));
    EXPECT_FALSE(Angle<int>::Invalid().isValid());
    EXPECT_EQ(Angle<int>(16384).degrees(), 90.0);
    EXPECT_EQ(Angle<int>(-32768).degrees(), -180.0);
    EXPECT_DOUBLE_EQ(Angle<int>(16384).radians(), std::numbers::pi / 2);
    EXPECT_TRUE(std::isnan(Angle<double>::Invalid().degrees()));

    // The invalid integer angle stays invalid in floating point.
    Angle<double> widened = Angle<int>::Invalid();
    EXPECT_FALSE(widened.isValid());
    // A 16-bit angle keeps its value and sign.
    Angle<int> fromShort = Angle<short>(-29128);
    EXPECT_EQ(fromShort.value(), -29128);
    // Narrowing truncates and wraps at whole turns; NaN is invalid.
    EXPECT_EQ(Angle<int>(Angle<double>(-100.75)).value(), -100);
    // 65541 is one whole turn and 5 units, and the turn is lost in 16 bits.
    EXPECT_EQ(Angle<short>(Angle<int>(65536 + 5)).value(), 5);
    EXPECT_FALSE(Angle<int>(Angle<double>(NAN)).isValid());
}

TEST(Angle, ConversionsIntoUnits)
{
    EXPECT_EQ(Angle<double>::ConvertToUnits(ANGLE_MEASURE_DEGREES, 90.0), 16384.0);
    EXPECT_EQ(Angle<double>::ConvertToUnits(ANGLE_MEASURE_TURNS, 0.25), 16384.0);
    EXPECT_DOUBLE_EQ(Angle<double>::ConvertToUnits(ANGLE_MEASURE_RADIANS, std::numbers::pi / 2), 16384.0);
    EXPECT_EQ(Angle<double>::ConvertToUnits(ANGLE_MEASURE_UNITS, 123.5), 123.5);
    // A measure that is none of the named ones leaves the value unchanged, just as units do.
    EXPECT_EQ(Angle<double>::ConvertToUnits(7, 123.5), 123.5);
    // Single precision: computed with the float pi.
    float const halfPi = std::numbers::pi_v<float> / 2;
    EXPECT_EQ(Angle<double>::ConvertToUnits(ANGLE_MEASURE_RADIANS, halfPi),
              double(halfPi / std::numbers::pi_v<float> * 32768.0f));
    EXPECT_EQ(Angle<double>::ConvertToUnits(ANGLE_MEASURE_DEGREES, 90.0f), 16384.0);

    EXPECT_EQ(Angle<int>::FromDegrees(90).value(), 16384);
    EXPECT_EQ(Angle<int>::FromDegrees(-0.01).value(), -1); // -1.82 truncates toward zero
    EXPECT_FALSE(Angle<int>::FromDegrees(NAN).isValid());
    // The floating-point holder keeps the fraction that the integer one above truncates.
    EXPECT_EQ(Angle<double>::FromDegrees(-0.01).value(), -0.01 / 180.0 * 32768.0);
    // 16-bit angles wrap at +-180 degrees.
    EXPECT_EQ(Angle<short>::FromDegrees(200.0f).value(), -29128);
    EXPECT_EQ(Angle<short>::FromDegrees(360.0f).value(), 0);
    // 334 degrees are 60802.84 units: the fraction is cut first, then 65536 is taken off to fit 16
    // bits.
    EXPECT_EQ(Angle<short>::FromDegrees(334.0f).value(), 60802 - 65536);
    EXPECT_DOUBLE_EQ(Angle<double>::FromRadians(-std::numbers::pi).value(), -32768.0);
}

TEST(Angle, DirectionElevationAndAsin)
{
    // The arguments are x, then y, and the result is signed: (1, -1) lies an eighth of a turn
    // below the x axis.
    EXPECT_DOUBLE_EQ(Angle<double>::Direction(0, 1).value(), 16384.0);
    EXPECT_DOUBLE_EQ(Angle<double>::Direction(-1, 0).value(), 32768.0);
    EXPECT_DOUBLE_EQ(Angle<double>::Direction(1, -1).value(), -8192.0);
    // The horizontal length of (3, 4) is 5, equal to the height, which makes 45 degrees.
    EXPECT_DOUBLE_EQ(Angle<double>::Elevation(Vector<3, double>(3, 4, 5)).value(), 8192.0);
    EXPECT_DOUBLE_EQ(Angle<double>::Elevation(Vector<3, double>(0, 0, -2)).value(), -16384.0);
    EXPECT_EQ(Angle<double>::Asin(1.0f).value(), 16384.0);
    EXPECT_TRUE(std::isnan(Angle<double>::Asin(1.5f).value()));
}

TEST(Angle, ArithmeticWrapsLikeTheHeldType)
{
    // The sum 40000 exceeds the 16-bit maximum of 32767 and comes out as -25536.
    EXPECT_EQ((Angle<short>(30000) + Angle<short>(10000)).value(), 40000 - 65536);
    EXPECT_EQ((Angle<int>(100) - Angle<int>(300)).value(), -200);
    EXPECT_EQ((-Angle<double>(5.5)).value(), -5.5);
    EXPECT_LT(Angle<int>(1), Angle<int>(2));
}

TEST(AngleDefinitions, QuaternionToOrientation)
{
    // The quaternion is ordered x, y, z, w, so the identity has its 1 last. The result holds the
    // turns about x, y and z in that order.
    auto const identity = AngleDefinitions::QuaternionToOrientation(Vector<4, double>(0, 0, 0, 1));
    EXPECT_EQ(identity[0].value(), 0.0);
    EXPECT_EQ(identity[1].value(), 0.0);
    EXPECT_EQ(identity[2].value(), 0.0);

    double const h = std::sqrt(0.5);
    auto const aboutZ = AngleDefinitions::QuaternionToOrientation(Vector<4, double>(0, 0, h, h));
    EXPECT_NEAR(aboutZ[2].value(), 16384.0, 0.01);
    EXPECT_NEAR(aboutZ[0].value(), 0.0, 1e-9);
    EXPECT_NEAR(aboutZ[1].value(), 0.0, 1e-9);

    // Roll about x by 30 degrees, pitch about y by 20 degrees: q = qy * qx.
    double const r = std::numbers::pi / 12, p = std::numbers::pi / 18;
    // The components use half angles: r is 15 degrees for the roll of 30, and p is 10 degrees for
    // the pitch of 20. The z term is negative because j times i is -k.
    Vector<4, double> const q(std::sin(r) * std::cos(p), std::cos(r) * std::sin(p), -std::sin(r) * std::sin(p),
                              std::cos(r) * std::cos(p));
    auto const rp = AngleDefinitions::QuaternionToOrientation(q);
    EXPECT_NEAR(rp[0].degrees(), 30.0, 1e-4);
    EXPECT_NEAR(rp[1].degrees(), 20.0, 1e-4);
    EXPECT_NEAR(rp[2].degrees(), 0.0, 1e-4);

    // Rounding past the pole holds the pitch at exactly a quarter turn instead of NaN.
    double const e = h * (1 + 1e-12);
    // The sine of the pitch is 2 * e * e here, about 1 + 2e-12, which is just outside the domain
    // of the arcsine.
    auto const pole = AngleDefinitions::QuaternionToOrientation(Vector<4, double>(0, e, 0, e));
    EXPECT_EQ(pole[1].value(), 16384.0);
    auto const negativePole = AngleDefinitions::QuaternionToOrientation(Vector<4, double>(0, -e, 0, e));
    EXPECT_EQ(negativePole[1].value(), -16384.0);
}
