/*
 * Exercises a signed length of time in nanoseconds that may also know the moment it starts:
 * arithmetic, text output, elapsed days and months, containment and progress. Spans come from two
 * times, from a number of seconds, or from a raw count through nanoseconds(), which leaves the
 * start unset. That difference matters because elapsed days and months follow the local calendar
 * when both ends are known and the bare length otherwise. Tests that compare calendar dates hold a
 * time zone guard to their end, since the zone belongs to the whole process.
 */
#include "Base/Time/TimeSpan.h"

#include "Base/Text/String.h"
#include "TimeZoneGuard.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
constexpr std::int64_t Second = 1'000'000'000;
constexpr std::int64_t Hour = 3600 * Second;

std::string written(TimeSpan const& span, char const* format)
{
    String const value = span.getTimeString(String(format));
    return std::string(value.c_str(), value.size());
}

// Sets the field directly, so that exact counts and the invalid marker arrive without a detour
// through a double of seconds.
TimeSpan nanoseconds(std::int64_t duration)
{
    TimeSpan span;
    span.duration = duration;
    return span;
}
} // namespace

TEST(TimeSpan, DifferenceOfTimes)
{
    // The guard needs a name: an unnamed temporary would put the old zone back at the end of this
    // statement.
    auto const zone = UseUTC();
    Time const noon(2024, 2, 29, 12, 0, 0, false);
    Time const before(2024, 2, 29, 11, 59, 30, false);
    TimeSpan const span = noon - before;
    EXPECT_EQ(span.duration, 30 * Second);
    EXPECT_EQ(span.start, before);
    EXPECT_EQ(span.endTime(), noon);
    EXPECT_EQ(written(span, "mmm:ss"), "00:30");
    EXPECT_EQ((before - noon).duration, -30 * Second);

    Time moved = before;
    moved += span;
    EXPECT_EQ(moved, noon);
    moved -= span;
    EXPECT_EQ(moved, before);
    // Half a second is exactly 500'000'000 ns, so adding and subtracting it cancel without
    // rounding.
    EXPECT_EQ(before + TimeSpan(0.5) - TimeSpan(0.5), before);
}

TEST(TimeSpan, FromSeconds)
{
    EXPECT_EQ(TimeSpan(1.5).duration, 1'500'000'000);
    EXPECT_EQ(TimeSpan(-1.5).duration, -1'500'000'000);
    EXPECT_FALSE(TimeSpan(1.5).start.isValid());
    EXPECT_DOUBLE_EQ(TimeSpan(2.25).seconds(), 2.25);
    EXPECT_DOUBLE_EQ(TimeSpan(2.25).milliseconds(), 2250.0);
    EXPECT_FALSE(TimeSpan(NAN).isValid());
    EXPECT_TRUE(std::isnan(TimeSpan(NAN).seconds()));
    EXPECT_TRUE(std::isnan(TimeSpan(NAN).milliseconds()));
    // Lengths beyond the 64-bit range stay at its ends instead of wrapping or turning invalid.
    EXPECT_EQ(TimeSpan(1e30).duration, INT64_MAX);
    // The lower end is INT64_MIN + 1, the exact negative of the upper end.
    EXPECT_EQ(TimeSpan(-INFINITY).duration, INT64_MIN + 1);
    EXPECT_DOUBLE_EQ(TimeSpan(3.0) / TimeSpan(1.5), 2.0);
    EXPECT_EQ((TimeSpan(3.0) - TimeSpan(1.0)).duration, 2 * Second);
    EXPECT_EQ((TimeSpan(3.0) + TimeSpan(1.0)).duration, 4 * Second);
}

// Three letters of a unit write the whole length in it, one or two the rest below the next larger
// unit: 36 hours give "36" for hhh but "12" for hh. A negative length carries a single sign in
// front.
TEST(TimeSpan, TimeStrings)
{
    // Without a start a month counts 30 days and a year 365: 750 days are 2 years or 25 months,
    // leaving month 1 after two dozen, and 400 days leave 35 for D.
    struct Case
    {
        std::int64_t duration;
        char const* format;
        char const* expected;
    } const cases[] = {
        {3725 * Second + 500'000'000, "hhh:mm:ss.fff", "01:02:05.500"},
        {3725 * Second + 500'000'000, "sss", "3725"},
        {90 * 60 * Second, "mmm:ss", "90:00"},
        {36 * Hour, "hhh:mm:ss", "36:00:00"},
        {36 * Hour, "hh", "12"},
        {36 * Hour, "HHH:mm:ss", "36:00:00"},
        {36 * Hour, "HH h", "12 12"},
        {-5 * Second, "ss", "-5"},
        {-1'250'000'000, "s.ff", "-1.25"},
        {-1'250'000'000, "sss.fffffff", "-1.2500000"},
        {61 * Second + 7'000'000, "m:ss.fff", "1:01.007"},
        {45 * 24 * Hour, "DDD MM", "45 01"},
        {400 * 24 * Hour, "DDD D", "400 35"},
        {30 * 24 * Hour * 25, "YYYY MMM M", "02 25 1"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(written(nanoseconds(c.duration), c.format), c.expected) << c.format;
    EXPECT_EQ(written(nanoseconds(TimeSpan::InvalidDuration), "hhh:mm:ss"), "NaN");
}

// Fractions are cut towards zero: 36 hours are 1.5 days and give 1, and the negative span gives -1
// where rounding down would give -2.
TEST(TimeSpan, ElapsedWithoutStart)
{
    EXPECT_EQ(nanoseconds(36 * Hour).elapsedDays(), 1);
    EXPECT_EQ(nanoseconds(-36 * Hour).elapsedDays(), -1);
    EXPECT_EQ(nanoseconds(45 * 24 * Hour).elapsedMonths(), 1);
    EXPECT_EQ(nanoseconds(TimeSpan::InvalidDuration).elapsedDays(), INT64_MIN);
    EXPECT_EQ(nanoseconds(TimeSpan::InvalidDuration).elapsedMonths(), INT64_MIN);
}

TEST(TimeSpan, ElapsedCalendarDaysAndMonths)
{
    auto const zone = UseBerlin();
    // Two hours are no full day by length, but the local date goes from 5 to 6 March.
    TimeSpan lateEvening(Time(2024, 3, 5, 23, 0, 0, true), Time(2024, 3, 6, 1, 0, 0, true));
    EXPECT_EQ(lateEvening.duration, 2 * Hour);
    EXPECT_EQ(lateEvening.elapsedDays(), 1) << "the local date changed";
    EXPECT_EQ(TimeSpan(Time(2024, 1, 31, 12, 0, 0, true), Time(2024, 2, 1, 12, 0, 0, true)).elapsedMonths(), 1);
    // Thirty days pass here, yet both ends lie in January, so no month is counted.
    EXPECT_EQ(TimeSpan(Time(2024, 1, 1, 12, 0, 0, true), Time(2024, 1, 31, 12, 0, 0, true)).elapsedMonths(), 0);
    EXPECT_EQ(TimeSpan(Time(2024, 12, 31, 12, 0, 0, true), Time(2025, 1, 1, 12, 0, 0, true)).elapsedDays(), 1);
    // 2024 is a leap year, so 29 February lies in between and the answer is 2.
    EXPECT_EQ(TimeSpan(Time(2024, 2, 28, 12, 0, 0, true), Time(2024, 3, 1, 12, 0, 0, true)).elapsedDays(), 2);
}

TEST(TimeSpan, Contains)
{
    Time const start(1'000 * Second);
    // The end is exclusive: a distance of 9.999 s is below the length of 10 s, a distance of 10 s
    // is not.
    TimeSpan span(start, start + TimeSpan(10.0));
    EXPECT_TRUE(span.contains(start));
    EXPECT_TRUE(span.contains(start + TimeSpan(9.999)));
    EXPECT_FALSE(span.contains(span.endTime()));
    EXPECT_TRUE(span.contains(start - TimeSpan(1.0))) << "a time before the start lies at a negative distance";
}

TEST(TimeSpan, ElapsedPercent)
{
    Time const start(1'000 * Second);
    // The result is a fraction, not a value up to 100: 2.5 s of 10 s give 0.25. The flag limits it
    // to 0 to 1; without it one second before the start gives -0.1.
    TimeSpan const span(start, start + TimeSpan(10.0));
    EXPECT_DOUBLE_EQ(span.elapsedPercent(start + TimeSpan(2.5), true), 0.25);
    EXPECT_DOUBLE_EQ(span.elapsedPercent(start - TimeSpan(1.0), true), 0.0);
    EXPECT_DOUBLE_EQ(span.elapsedPercent(start + TimeSpan(20.0), true), 1.0);
    EXPECT_DOUBLE_EQ(span.elapsedPercent(start - TimeSpan(1.0), false), -0.1);
    EXPECT_DOUBLE_EQ(span.elapsedPercent(start + TimeSpan(20.0), false), 2.0);

    // An empty span has no length to divide by, so the side decides: before the start gives 0, the
    // start itself and later give 1.
    TimeSpan const empty(start, start);
    EXPECT_DOUBLE_EQ(empty.elapsedPercent(start - TimeSpan(1.0), true), 0.0);
    EXPECT_DOUBLE_EQ(empty.elapsedPercent(start, true), 1.0);
    EXPECT_DOUBLE_EQ(empty.elapsedPercent(start + TimeSpan(1.0), true), 1.0);
}
