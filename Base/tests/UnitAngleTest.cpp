/*
 * Checks how angles held in base units, 65536 to a turn, are converted to degrees and written as
 * text. The AngleUnit tests vary the per-axis settings (wrapping, wrap limit, zero direction and
 * inversion) through the Orientation helper. The DDMMSSAngleUnit tests cover a notation in which
 * the digits after the point are minutes and then seconds, so 10.3030 means 10 degrees, 30 minutes
 * and 30 seconds. The methods whose names start with convert take or give base units, whereas
 * toString and fromString work on degrees.
 */
#include "Base/Units/AngleUnit.h"
#include "Base/Units/DDMMSSAngleUnit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace KALTO;

namespace
{
using V3 = Vertex<3, double>;
double const NaN = std::numeric_limits<double>::quiet_NaN();
// This equals 45/8192, which a double holds exactly, so many conversions below can be compared for
// equality.
constexpr double DegreesPerBase = 360.0 / 65536.0;

/// Exposes the orientation constructor for the per-axis settings.
struct Orientation : AngleUnit
{
    Orientation(Vector<3, bool> normalized, Vector<3, double> limits, Vector<3, double> zeros, Vector<3, bool> inverted)
        : AngleUnit(String("orientation"), TranslatedString("o", "o"), TranslatedString("deg", "°"), DegreesPerBase,
                    normalized, limits, zeros, inverted)
    {
    }
};

AngleUnit Degrees()
{
    return AngleUnit(String("decimal degrees"), TranslatedString("degrees", "degrees"),
                     TranslatedString("angle_degrees_abv", "°"), DegreesPerBase);
}

// Only axis 2 wraps or is inverted, so axes 0 and 1 of the same object show the plain behaviour
// for comparison. NaN in the zeros leaves an axis without an offset.
Orientation HeadingOnly(bool inverted = false)
{
    Vector<3, double> const turn(65536.0, 65536.0, 65536.0);
    return Orientation(Vector<3, bool>(false, false, true), turn, Vector<3, double>(NaN, NaN, NaN),
                       Vector<3, bool>(false, false, inverted));
}

DDMMSSAngleUnit DDD()
{
    return DDMMSSAngleUnit(String("degrees.minsec"), TranslatedString("dms", "dms"),
                           TranslatedString("angle_dddmmss_abv", "."), Degrees());
}

// The value is already in degrees here; convertToString is the call that starts from base units.
String Write(DDMMSSAngleUnit const& unit, double degrees, unsigned int minDecimals, unsigned int maxDecimals)
{
    return unit.toString(degrees, false, minDecimals, maxDecimals, 0, true, 0);
}
} // namespace

TEST(AngleUnit, PlainDegreesConvertWithoutWrapping)
{
    AngleUnit const degrees = Degrees();
    EXPECT_EQ(degrees.convertToUnit(16384.0, 0), 90.0);
    EXPECT_EQ(degrees.convertToUnit(-16384.0, 2), -90.0);
    // 81920 is a turn and a quarter, and it stays 450 because no axis of this unit wraps.
    EXPECT_EQ(degrees.convertToUnit(81920.0, 2), 450.0);
    EXPECT_EQ(degrees.convertFromUnit(90.0, 0), 16384.0);
    // One degree is 65536 / 360 base units.
    EXPECT_NEAR(degrees.epsilon(1, 0), 182.04444444444445, 1e-12);
    EXPECT_EQ(degrees.axisNames[0].translation(), "X");
    EXPECT_EQ(degrees.convertToUnit(V3(16384, -16384, 32768)), V3(90, -90, 180));
    EXPECT_EQ(degrees.convertFromUnit(V3(90, -90, 180)), V3(16384, -16384, 32768));
    EXPECT_TRUE(std::isnan(degrees.convertToUnit(NaN, 0)));
}

TEST(AngleUnit, NormalisedAxesWrapIntoOneTurn)
{
    Orientation const heading = HeadingOnly();
    // -16384 gains a turn of 65536 and becomes 49152, which is 270 degrees. The same value on axis
    // 0 stays at -90.
    EXPECT_EQ(heading.convertToUnit(-16384.0, 2), 270.0);
    EXPECT_EQ(heading.convertToUnit(81920.0, 2), 90.0);
    EXPECT_EQ(heading.convertToUnit(-16384.0, 0), -90.0);
    EXPECT_EQ(heading.convertToUnit(V3(16384, 0, -16384)), V3(90, 0, 270));
    EXPECT_EQ(heading.convertFromUnit(270.0, 2), 49152.0);
    EXPECT_EQ(heading.axisNames[0].translation(), "Roll");
    EXPECT_EQ(heading.axisNames[1].translation(), "Inclination");
    EXPECT_EQ(heading.axisAbbreviations[2].translation(), "Heading");
    EXPECT_EQ(heading.axisNames[2].translationID(), "heading");
    EXPECT_EQ(heading.axisNames[3].translation(), "W");
    // Infinity has no position within a turn, so wrapping it gives NaN.
    EXPECT_TRUE(std::isnan(heading.convertToUnit(HUGE_VAL, 2)));
}

TEST(AngleUnit, InvertedAxesRunTheOtherWay)
{
    Orientation const heading = HeadingOnly(true);
    // The sign is flipped before wrapping: 16384 becomes -16384, then 49152, which is 270. The way
    // back undoes both steps.
    EXPECT_EQ(heading.convertToUnit(16384.0, 2), 270.0);
    EXPECT_EQ(heading.convertFromUnit(270.0, 2), 16384.0);
    Orientation const reversedOnly(Vector<3, bool>(), Vector<3, double>(65536.0, 65536.0, 65536.0),
                                   Vector<3, double>(NaN, NaN, NaN), Vector<3, bool>(true, false, false));
    // With inversion but no wrapping, the flipped value stays negative.
    EXPECT_EQ(reversedOnly.convertToUnit(16384.0, 0), -90.0);
    EXPECT_EQ(reversedOnly.convertFromUnit(-90.0, 0), 16384.0);
}

TEST(AngleUnit, AnAngleOfNoAxisIsPlain)
{
    // Axis 255 stands for an angle that belongs to no axis: nothing of the three axes applies to it.
    Orientation const heading = HeadingOnly(true);
    // The outer values lie beyond a full turn and the middle one within it, so wrapping or
    // inversion would show up in at least one of them.
    for (double const value : {-70000.0, 16384.0, 70000.0})
    {
        EXPECT_DOUBLE_EQ(heading.normalize(value, 255), value);
        EXPECT_DOUBLE_EQ(heading.denormalize(value, 255), value);
        EXPECT_DOUBLE_EQ(heading.convertFromUnit(heading.convertToUnit(value, 255), 255), value);
    }
    EXPECT_DOUBLE_EQ(heading.convertToUnit(16384.0, 255), 90.0);
}

TEST(AngleUnit, ZeroOffsetAndWrapLimitKeepASignedRange)
{
    Orientation const roll(Vector<3, bool>(true, false, false), Vector<3, double>(32768.0, 65536.0, 65536.0),
                           Vector<3, double>(0.0, NaN, NaN), Vector<3, bool>());
    // 40000 exceeds the limit of 32768, so a turn is taken off: -25536, or -140.2734375 degrees.
    // The limit itself is still allowed and gives 180.
    EXPECT_EQ(roll.convertToUnit(40000.0, 0), -140.2734375);
    EXPECT_EQ(roll.convertToUnit(32768.0, 0), 180.0);
    // Values below the range are not lifted, even when they lie more than half a turn down.
    EXPECT_EQ(roll.normalize(-40000.0, 0), -40000.0);
    EXPECT_EQ(roll.denormalize(-25536.0, 0), -25536.0);
    // A positive zero offset measures from that direction and stays within one turn.
    Orientation const fromEast(Vector<3, bool>(false, false, true), Vector<3, double>(65536.0, 65536.0, 65536.0),
                               Vector<3, double>(NaN, NaN, 16384.0), Vector<3, bool>());
    // Measured from 16384, the direction 0 lies at -16384, which wraps to 49152. Going back, 49152
    // + 16384 is a full turn and returns to 0.
    EXPECT_EQ(fromEast.normalize(0.0, 2), 49152.0);
    EXPECT_EQ(fromEast.denormalize(49152.0, 2), 0.0);
}

TEST(AngleUnit, StepIsTakenInTheUnit)
{
    AngleUnit const degrees = Degrees();
    // The step is given in degrees and returned in base units with its sign kept.
    EXPECT_EQ(degrees.epsilon(90, 0), 16384.0);
    EXPECT_EQ(degrees.epsilon(-90, 2), -16384.0);
}

TEST(AngleUnit, CloneKeepsSettingsAndTurnsNamesIntoAbbreviations)
{
    Orientation const heading = HeadingOnly(true);
    // The clone is owned by the caller. Its dynamic type must survive, or the cast below yields
    // null.
    std::unique_ptr<Unit> const copy(heading.clone(String("copy"), TranslatedString("c", "c")));
    auto const* angle = dynamic_cast<AngleUnit const*>(copy.get());
    ASSERT_NE(angle, nullptr);
    // 270 can only come out if the inversion and the wrapping of axis 2 were both copied.
    EXPECT_EQ(angle->convertToUnit(16384.0, 2), 270.0);
    EXPECT_EQ(angle->abbreviation(0).translation(), "°");
    EXPECT_EQ(angle->axisAbbreviations[2].translation(), "Heading");
    EXPECT_EQ(angle->normalizedAxes.bits(), heading.normalizedAxes.bits());
    EXPECT_EQ(angle->invertedAxes.bits(), heading.invertedAxes.bits());
}

TEST(DDMMSSAngleUnit, WritesDegreesPointMinutesSeconds)
{
    DDMMSSAngleUnit const unit = DDD();
    double const tenThirtyThirty = 10 + 30 / 60.0 + 30 / 3600.0;
    EXPECT_EQ(Write(unit, tenThirtyThirty, 2, 2), "10.3030");
    // The sign must be written even though the whole degrees are 0.
    EXPECT_EQ(Write(unit, -0.5, 2, 2), "-0.3000");
    // Four decimals are allowed, but whole seconds need only two digits.
    EXPECT_EQ(Write(unit, 10.5, 2, 4), "10.3000");
    // The decimals count the digits of the seconds: 7.25 seconds with four decimals is written
    // 0725, after the minutes 05.
    EXPECT_EQ(Write(unit, 10 + 5 / 60.0 + 7.25 / 3600.0, 4, 4), "10.050725");
    EXPECT_EQ(Write(unit, 0, 2, 2), "0.0000");
    // Fewer than two decimals would make the seconds count hundreds; whole seconds are the least.
    EXPECT_EQ(Write(unit, tenThirtyThirty, 0, 0), "10.3030");
    EXPECT_EQ(Write(unit, 10 + 30 / 60.0 + 50 / 3600.0, 0, 0), "10.3050");
    // Rounded seconds carry into the minutes and the degrees.
    EXPECT_EQ(Write(unit, 10 + 59 / 60.0 + 59.7 / 3600.0, 2, 2), "11.0000");
    // 59.996 rounds to 60.00 seconds at this precision, so the minutes go from 20 to 21.
    EXPECT_EQ(Write(unit, 10 + 20 / 60.0 + 59.996 / 3600.0, 4, 4), "10.210000");
    EXPECT_EQ(unit.convertToString(16384, false, 2, 2, 0, true, 0), "90.0000");
}

TEST(DDMMSSAngleUnit, WritesNonFiniteAndHugeValuesSafely)
{
    DDMMSSAngleUnit const unit = DDD();
    EXPECT_EQ(Write(unit, NaN, 2, 10), "NaN");
    EXPECT_EQ(Write(unit, HUGE_VAL, 0, 10), "Infinity");
    EXPECT_EQ(Write(unit, -HUGE_VAL, 0, 10), "-Infinity");
    // With at most two decimals the short spelling is used; the calls above allow ten and get the
    // long one.
    EXPECT_EQ(Write(unit, HUGE_VAL, 2, 2), "Inf");
    EXPECT_EQ(Write(unit, 1e300, 2, 2), "1e+300.0000");
    // The whole degrees exceed 32 bits and must still be written in full.
    EXPECT_EQ(Write(unit, 5e9, 2, 2), "5000000000.0000");
}

TEST(DDMMSSAngleUnit, ReadsDegreesPointMinutesSeconds)
{
    DDMMSSAngleUnit const unit = DDD();
    double const tenThirtyThirty = 10 + 30 / 60.0 + 30 / 3600.0;
    EXPECT_NEAR(unit.fromString(String("10.3030"), 0), tenThirtyThirty, 1e-12);
    EXPECT_NEAR(unit.fromString(String("-10.3030"), 0), -tenThirtyThirty, 1e-12);
    // A missing last digit counts as zero, so 303 reads as 30 minutes and 30 seconds.
    EXPECT_NEAR(unit.fromString(String("10.303"), 0), tenThirtyThirty, 1e-12);
    EXPECT_NEAR(unit.fromString(String("-0.3000"), 0), -0.5, 1e-12);
    EXPECT_EQ(unit.fromString(String("12"), 0), 12.0);
    // Minutes that a double holds just below a whole number still read as that number.
    EXPECT_EQ(unit.fromString(String("45.15"), 0), 45.25);
    EXPECT_EQ(unit.fromString(String("-45.150000"), 0), -45.25);
    // Minutes and seconds are not limited to 59: 99 seconds are simply added, as are the 60
    // minutes further down, which make a whole degree.
    EXPECT_NEAR(unit.fromString(String("45.1499"), 0), 45 + 14 / 60.0 + 99 / 3600.0, 1e-12);
    EXPECT_EQ(unit.fromString(String("20000000000000"), 0), 2e13);
    EXPECT_EQ(unit.fromString(String("0.60"), 0), 1.0);
    // Text without a number gives NaN, while a number too large for a double gives infinity with
    // its sign.
    EXPECT_TRUE(std::isnan(unit.fromString(String("abc"), 0)));
    EXPECT_EQ(unit.fromString(String("1e300"), 0), 1e300);
    EXPECT_EQ(unit.fromString(String("-1e999"), 0), -HUGE_VAL);
    EXPECT_NEAR(unit.convertFromString(String("90.0000"), 0), 16384.0, 1e-9);
}

TEST(DDMMSSAngleUnit, TextRoundTrips)
{
    DDMMSSAngleUnit const unit = DDD();
    // Each of these angles is a whole number of seconds, so four decimals lose nothing; 359.99,
    // for instance, is 359 degrees, 59 minutes and 24 seconds.
    for (double degrees : {0.0, 1.0, 10.508333333333333, -45.25, 359.99, 123.0125})
    {
        String const text = Write(unit, degrees, 4, 4);
        EXPECT_NEAR(unit.fromString(text, 0), degrees, 1e-6) << text;
    }
}

TEST(DDMMSSAngleUnit, StepsAndSeparators)
{
    DDMMSSAngleUnit const unit = DDD();
    EXPECT_EQ(unit.getNextPreferredSeparator(String("10"), 0), ".");
    EXPECT_EQ(unit.getNextPreferredSeparator(String(""), 0), ".");
    // Above one base unit the step is that of a plain unit.
    EXPECT_EQ(unit.epsilon(16384, 0), unit.Unit::epsilon(16384, 0));
    // Below it, the value moves up to the next multiple of a second, or of a tenth of one when the
    // value is smaller than a second.
    double const oneSecond = 1 / 3600.0 / DegreesPerBase;
    EXPECT_NEAR(unit.epsilon(0.35 * oneSecond, 0), 0.4 * oneSecond, 1e-9);
    // The sign is dropped: -2.5 seconds is treated as 2.5 and goes up to 3.
    EXPECT_NEAR(unit.epsilon(-2.5 * oneSecond, 0), 3 * oneSecond, 1e-9);
    std::unique_ptr<Unit> const copy(unit.clone(String("c"), TranslatedString("c", "c")));
    auto const* clone = dynamic_cast<DDMMSSAngleUnit const*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->formatVersion, 1u);
    // The clone calls axis 0 Roll, although the degrees the unit was built on call it X.
    EXPECT_EQ(clone->axisNames[0].translation(), "Roll");
}
