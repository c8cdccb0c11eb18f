/*
 * Exercises units that split one value into two or three parts, such as degrees, minutes and
 * seconds. Small factories build each unit from its part ratios, and table helpers run pairs of
 * value and text through writing, reading and separator suggestions. For the angle units, toString
 * and fromString work in degrees, while convertToString and epsilon work in stored units, with the
 * scale between them.
 */
#include "Base/Units/AngleUnit.h"
#include "Base/Units/ThreePartAngleUnit.h"
#include "Base/Units/TwoPartAngleUnit.h"
#include "Base/Units/TwoPartUnit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace KALTO;

namespace
{
double const NaN = std::numeric_limits<double>::quiet_NaN();
// A half turn is 32768 stored units, so 16384 of them make 90 degrees.
constexpr double DegreesPerBase = 180.0 / 32768.0;

TranslatedString Text(char const* text)
{
    return TranslatedString(String(text) + "_abv", text);
}

TwoPartUnit MinutesSeconds()
{
    return TwoPartUnit(String("minutes seconds"), Text("minutes seconds"), Text("m"), Text("s"), 1, 60);
}

AngleUnit Degrees()
{
    return AngleUnit(String("decimal degrees"), Text("degrees"), Text("°"), DegreesPerBase);
}

// Both ratios count from the degree: 60 minutes and 3600 seconds, not 60 seconds to the minute.
ThreePartAngleUnit DMS()
{
    return ThreePartAngleUnit(String("dms"), Text("dms"), Text("°"), Text("'"), Text("\""), 60, 3600, Degrees());
}

TwoPartAngleUnit DM()
{
    return TwoPartAngleUnit(String("dm"), Text("dm"), Text("°"), Text("'"), 60, Degrees());
}

struct WriteCase
{
    double value;
    char const* text;
};

template <class U>
void ExpectWritten(U const& unit, std::initializer_list<WriteCase> cases, unsigned int minDecimals,
                   unsigned int maxDecimals, unsigned int minDigits = 0)
{
    for (WriteCase const& c : cases)
        EXPECT_EQ(unit.toString(c.value, false, minDecimals, maxDecimals, minDigits, true, 0), c.text) << c.value;
}

struct ReadCase
{
    char const* text;
    double value;
};

// NaN marks text that must not parse. It needs its own branch because a nearness check against NaN
// fails even when the result is NaN too.
template <class U> void ExpectRead(U const& unit, std::initializer_list<ReadCase> cases)
{
    for (ReadCase const& c : cases)
    {
        double const value = unit.fromString(String(c.text), 0);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(value)) << c.text;
        else
            EXPECT_NEAR(value, c.value, 1e-12) << c.text;
    }
}

template <class U>
void ExpectSeparators(U const& unit, std::initializer_list<std::pair<char const*, char const*>> cases)
{
    for (auto const& c : cases)
        EXPECT_EQ(unit.getNextPreferredSeparator(String(c.first), 0), c.second) << c.first;
}
} // namespace

TEST(TwoPartUnit, CountsMinorDigits)
{
    EXPECT_EQ(MinutesSeconds().minorDigits, 2u);
    EXPECT_EQ(TwoPartUnit(String("fi"), Text("fi"), Text("'"), Text("\""), 1, 12).minorDigits, 2u);
    EXPECT_EQ(DMS().minorDigits, 4u);
    EXPECT_EQ(TwoPartUnit(String("x"), Text("x"), Text("a"), Text("b"), 1, 5).minorDigits, 1u);
}

TEST(TwoPartUnit, WritesMajorAndMinorParts)
{
    // The decimal limit covers the whole value and the two minor digits come off it, so a limit of
    // 2 leaves whole seconds. 2.9999 has 59.994 s past 2m, which rounds to 60 and carries into 3m.
    ExpectWritten(MinutesSeconds(),
                  {{2.5, "2m30s"},
                   {2, "2m"},
                   {0.5, "30s"},
                   {-0.5, "-30s"},
                   {0, "0s"},
                   {-2.5, "-2m30s"},
                   {2.9999, "3m"},
                   {-0.99999, "-1m"},
                   {2.75, "2m45s"}},
                  0, 2);
    ExpectWritten(MinutesSeconds(), {{2.1, "2m06s"}}, 0, 2, 3);
    // Three required decimals less the two minor digits leave one on the seconds, and that also
    // forces a zero seconds part to be written.
    ExpectWritten(MinutesSeconds(), {{2.5, "2m30.0s"}, {2, "2m0.0s"}}, 3, 3);
    EXPECT_EQ(MinutesSeconds().toString(2.5, false, 0, 2, 0, false, 0), "2.5");
    EXPECT_EQ(MinutesSeconds().toString(12345.5, true, 0, 2, 0, true, 0), "12,345m30s");
}

TEST(TwoPartUnit, WritesValuesWithoutAWholePartSafely)
{
    ExpectWritten(MinutesSeconds(), {{NaN, "NaNs"}, {1e30, "0s"}, {-1e300, "0s"}}, 0, 2);
    String const infinite = MinutesSeconds().toString(-HUGE_VAL, false, 0, 2, 0, true, 0);
    EXPECT_TRUE(infinite.endsWith(String("s"))) << infinite;
}

TEST(TwoPartUnit, ReadsTypedParts)
{
    // A semicolon can stand in for a mark, and an unmarked number takes its part from its
    // position. The sign covers the whole value even when the major part is zero, so -0m30s is
    // -0.5.
    ExpectRead(MinutesSeconds(), {{"2m30s", 2.5},
                                  {"2;30", 2.5},
                                  {"2m 30", 2.5},
                                  {"30s", 0.5},
                                  {"2m", 2},
                                  {"2.5", 2.5},
                                  {"-2m30s", -2.5},
                                  {"-0m30s", -0.5},
                                  {"m30", 0.5},
                                  {"2mx", 2},
                                  {"", NaN},
                                  {"abc", NaN}});
    TwoPartUnit const unit = MinutesSeconds();
    EXPECT_EQ(unit.convertFromString(String("1m30s"), 0), 1.5);
}

TEST(TwoPartUnit, SuggestsTheNextPart)
{
    // In the last part the decimal point is offered first and the closing mark after it. Past a
    // plus sign the parts start again, so 1m+2 gets the same answer as 2.
    ExpectSeparators(MinutesSeconds(), {{"", "."},
                                        {"2", "m"},
                                        {"2m", "."},
                                        {"2m30", "."},
                                        {"2m30.5", "s"},
                                        {"2m30s", ""},
                                        {"2;30;", ""},
                                        {"2;30", "."},
                                        {"1m+2", "m"}});
}

TEST(TwoPartUnit, StepsInMinorUnitsBelowOneMajorUnit)
{
    // From one major unit up, the step comes from the major value. Below that, the value is turned
    // into minor units, a step is picked there, and the result is divided by 60.
    TwoPartUnit const unit = MinutesSeconds();
    EXPECT_EQ(unit.epsilon(3, 0), 2.5);
    EXPECT_DOUBLE_EQ(unit.epsilon(0.5, 0), 25 / 60.0);   // 30 s steps by 25 s
    EXPECT_DOUBLE_EQ(unit.epsilon(0.05, 0), 2.5 / 60.0); // 3 s by 2.5 s
    EXPECT_DOUBLE_EQ(unit.epsilon(-0.5, 0), 100 / 60.0); // no sign, and a negative value rounds up to 10^e * 10
    EXPECT_EQ(unit.epsilon(0, 0), 0.0);
    EXPECT_EQ(unit.epsilon(-HUGE_VAL, 0), 0.0);
    EXPECT_EQ(unit.epsilon(NaN, 0), 0.0);
}

TEST(TwoPartUnit, CloneKeepsPartsAndRatio)
{
    std::unique_ptr<Unit> const copy(MinutesSeconds().clone(String("c"), Text("c")));
    EXPECT_EQ(copy->toString(2.5, false, 0, 2, 0, true, 0), "2m30s");
    EXPECT_EQ(copy->axisAbbreviations[0].translation(), "X");
}

TEST(TwoPartAngleUnit, WritesAndReadsDegreesAndMinutes)
{
    TwoPartAngleUnit const unit = DM();
    // This call takes stored units: 16384 is 90° and 91 is about 0.49988°, or 29.99 minutes, which
    // rounds to 30.
    EXPECT_EQ(unit.convertToString(16384 + 91, false, 0, 2, 0, true, 0), "90°30'");
    ExpectWritten(unit, {{10.5, "10°30'"}, {-0.25, "-15'"}}, 0, 2);
    ExpectRead(unit, {{"10°30'", 10.5}, {"-0°15", -0.25}, {"10;15", 10.25}});
    ExpectSeparators(unit, {{"10", "°"}, {"10°", "."}, {"10°5.5", "'"}});
    EXPECT_EQ(unit.axisNames[2].translation(), "Heading");
    EXPECT_EQ(unit.scale, DegreesPerBase);
    std::unique_ptr<Unit> const copy(unit.clone(String("c"), Text("c")));
    EXPECT_EQ(copy->toString(10.5, false, 0, 2, 0, true, 0), "10°30'");
    EXPECT_EQ(copy->abbreviation(0).translation(), "°");
}

TEST(ThreePartAngleUnit, WritesDegreesMinutesSecondsWithCarry)
{
    // Four decimals are used up by the minutes and seconds digits, so seconds are whole.
    // 10.9999999 rounds to 3600 seconds past 10° and carries to 11°. Zero seconds are left out but
    // zero minutes are written, and a negative value that rounds to zero loses its sign.
    ExpectWritten(DMS(),
                  {{10.5, "10°30'"},
                   {10.9999999, "11°0'"},
                   {10 + 30 / 60.0 + 30 / 3600.0, "10°30'30\""},
                   {0.25, "0°15'"},
                   {-10.5, "-10°30'"},
                   {-0.5, "-0°30'"},
                   {-0.0000001, "0°0'"},
                   {1e30, "1000000000000000000000000000000°48'"}},
                  0, 4);
    ExpectWritten(DMS(), {{10 + 30 / 60.0 + 30.25 / 3600.0, "10°30'30.25\""}}, 0, 6);
    EXPECT_EQ(DMS().toString(NaN, false, 0, 4, 0, true, 0), "NaN");
    EXPECT_EQ(DMS().toString(HUGE_VAL, false, 0, 10, 0, true, 0), "Infinity");
    EXPECT_EQ(DMS().toString(10.5, false, 0, 4, 0, false, 0), "10.5");
}

TEST(ThreePartAngleUnit, ReadsTypedParts)
{
    // A mark decides the part, so 10°30" skips the minutes and adds 30/3600. Without a mark the
    // position decides, so 10°30 is 10.5 and a bare 45 is degrees.
    ExpectRead(DMS(), {{"10;30;30", 10 + 30 / 60.0 + 30 / 3600.0},
                       {"10°30'30\"", 10 + 30 / 60.0 + 30 / 3600.0},
                       {"10°30", 10.5},
                       {"30'", 0.5},
                       {"45", 45},
                       {"10°30\"", 10 + 30 / 3600.0},
                       {"-10°30'", -10.5},
                       {"-0°30'", -0.5},
                       {"°30'", 0.5},
                       {"abc", NaN}});
    // What the writer writes reads back.
    ThreePartAngleUnit const unit = DMS();
    // These values come to whole seconds, 12.345 being 12°20'42", so rounding in the text stays
    // within 1e-9. The first two have no whole degrees and depend on the sign being kept as -0°.
    for (double degrees : {-0.5, -0.01, 12.345, -123.75})
    {
        String const text = unit.toString(degrees, false, 0, 8, 0, true, 0);
        EXPECT_NEAR(unit.fromString(text, 0), degrees, 1e-9) << text;
    }
}

TEST(ThreePartAngleUnit, SuggestsTheNextPart)
{
    ExpectSeparators(DMS(), {{"", "."},
                             {"10", "°"},
                             {"10°", "'"},
                             {"10;30;", "."},
                             {"10;30;30.5", "\""},
                             {"10°30'30\"", ""},
                             {"1;2;3;", ""}});
}

TEST(ThreePartAngleUnit, StepsAndClone)
{
    ThreePartAngleUnit const unit = DMS();
    // The qualified call bypasses the override, which shows that a value as large as 90° keeps the
    // plain unit step.
    EXPECT_EQ(unit.epsilon(16384, 0), unit.Unit::epsilon(16384, 0));
    // One second is about 0.0506 stored units, which is what epsilon takes and returns.
    double const oneSecond = 1 / 3600.0 / DegreesPerBase;
    EXPECT_NEAR(unit.epsilon(0.35 * oneSecond, 0), 0.4 * oneSecond, 1e-9);
    std::unique_ptr<Unit> const copy(unit.clone(String("c"), Text("c")));
    EXPECT_EQ(copy->toString(10.5, false, 0, 4, 0, true, 0), "10°30'");
}
