/*
 * Exercises a point in time kept as an unsigned count of nanoseconds since 1970 in UTC, with the
 * largest count marking an invalid time. The tests go from calendar fields to counts and back,
 * then through setters, day and month constants, replaceable conversion functions and the system
 * clock. The closing flag of the field calls chooses local time when true and UTC when false.
 * Zone, conversion functions, clock and clock callback are shared by the process, so a test that
 * changes one puts it back before it ends.
 */
#include "Base/Time/Time.h"

#include "Base/Errors/Exception.h"
#include "Base/Platform/Clock.h"
#include "Base/Text/String.h"
#include "Base/Text/Translator.h"
#include "Base/Time/TimeSpan.h"
#include "TimeZoneGuard.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
constexpr std::uint64_t Second = 1'000'000'000;

// Asks for en_US by name, so that the expected texts do not depend on which language the main
// translator shows.
std::string english(TranslatedString text)
{
    String const value = text.translation(String("en_US"));
    return std::string(value.c_str(), value.size());
}

/// Puts the system clock and its callback back after a test that moved it.
struct ClockRestorer
{
    ~ClockRestorer()
    {
        // The callback goes first. Its lambda refers to locals of the test that were declared
        // after the restorer and are already destroyed here, so nothing may call it once the clock
        // is set again.
        Time::SetClockErrorCallback({});
        Time::SetSystemTime(Time(static_cast<std::uint64_t>(Platform::WallClockNanoseconds())));
    }
};
} // namespace

TEST(Time, DefaultIsInvalid)
{
    EXPECT_FALSE(Time().isValid());
    EXPECT_EQ(Time().time(), UINT64_MAX);
    // Zero is a real time, the start of 1970, and must not be taken for "not set".
    EXPECT_TRUE(Time(0).isValid());
    EXPECT_LT(Time(1), Time(2));
}

TEST(Time, FieldsInUTC)
{
    // 19'782 days of 86'400 s reach midnight of 29 February, and 43'200 s more reach noon.
    EXPECT_EQ(Time(2024, 2, 29, 12, 0, 0, false).time(), 1'709'208'000 * Second);
    EXPECT_EQ(Time(1970, 1, 1, 0, 0, 0, false).time(), 0u);
    EXPECT_EQ(Time(2000, 1, 1, 0, 0, 0, false).time(), 946'684'800 * Second);
    // A leap second reads as the last second of its minute.
    EXPECT_EQ(Time(2016, 12, 31, 23, 59, 60, false).time(), 1'483'228'799 * Second);
    EXPECT_EQ(Time(2016, 12, 31, 23, 59, 59, false).time(), 1'483'228'799 * Second);
    // Days, hours and minutes beyond their ranges add their multiples.
    EXPECT_EQ(Time(2024, 1, 32, 0, 0, 0, false), Time(2024, 2, 1, 0, 0, 0, false));
    // Hour 24 carries into the next day, which exists in February because 2024 is a leap year.
    EXPECT_EQ(Time(2024, 2, 28, 24, 0, 0, false), Time(2024, 2, 29, 0, 0, 0, false));
}

// Unlike days and hours, a year before 1970 or a month beyond December does not carry in UTC but
// throws.
TEST(Time, UTCFieldsOutOfRangeThrow)
{
    // The messages quote the values of the tm record, where years count from 1900 and months from
    // 0: 1969 appears as 69 and month 13 as 12.
    try
    {
        Time(1969, 12, 31, 0, 0, 0, false);
        FAIL() << "a year before 1970 must throw";
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(english(e.title()), "Time Format Error");
        EXPECT_EQ(english(e.message()), "tm struct is invalid, year 69 is less than base 70");
    }
    try
    {
        Time(2024, 13, 1, 0, 0, 0, false);
        FAIL() << "month 13 must throw";
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(english(e.message()), "tm struct is invalid, month 12 is greater than 12");
        // The ID holds no number, so one table entry fits whatever month was refused.
        EXPECT_EQ(e.message().translationID(), Translator::DefaultLabel("tm_invalid_month_struct"));
    }
}

TEST(Time, LocalFieldsFollowSummerTime)
{
    auto const zone = UseBerlin();
    // Winter +1:00, summer +2:00: the platform decides which applies.
    EXPECT_EQ(Time(2024, 1, 15, 12, 0, 0, true), Time(2024, 1, 15, 11, 0, 0, false));
    // Noon at +2:00 is 10:00 UTC, one hour earlier than the same reading in winter.
    EXPECT_EQ(Time(2024, 7, 1, 12, 0, 0, true), Time(2024, 7, 1, 10, 0, 0, false));
    EXPECT_EQ(Time(2024, 7, 1, 10, 0, 0, false).hour(true), 12);
    // Normalised like the platform: 31 April is 1 May.
    EXPECT_EQ(Time(2024, 4, 31, 12, 0, 0, true), Time(2024, 5, 1, 12, 0, 0, true));
}

// A local conversion answers with an invalid time where the UTC one throws, so callers have to
// test isValid().
TEST(Time, FailedLocalConversionIsInvalid)
{
    auto const zone = UseBerlin();
    EXPECT_FALSE(Time(1969, 12, 31, 0, 0, 0, true).isValid());
    EXPECT_FALSE(Time(1900, 1, 1, 0, 0, 0, true).isValid());
    // Berlin was at +1:00, so 01:00 local is exactly count 0; midnight of the day before would lie
    // 25 hours below it, which an unsigned count cannot hold.
    EXPECT_TRUE(Time(1970, 1, 1, 1, 0, 0, true).isValid());
    EXPECT_EQ(Time(1970, 1, 1, 1, 0, 0, true).time(), 0u);
}

TEST(Time, Getters)
{
    auto const zone = UseUTC();
    Time const t(2024, 1, 1, 13, 45, 30, false);
    EXPECT_EQ(t.year(false), 2024);
    EXPECT_EQ(t.month(false), Time::January);
    EXPECT_EQ(t.monthDay(false), 1);
    // Days of the year count from 1, unlike tm_yday, so the last day of a leap year is 366.
    EXPECT_EQ(t.yearDay(false), 1);
    EXPECT_EQ(t.hour(false), 13);
    EXPECT_EQ(t.minute(false), 45);
    EXPECT_EQ(t.second(false), 30);
    EXPECT_EQ(Time(2024, 12, 31, 0, 0, 0, false).yearDay(false), 366);
    // The rest is cut, not rounded: one nanosecond short of the next second still gives the lower
    // second and 999 ms.
    EXPECT_EQ(Time(1'500'000'000'999'999'999).unixTime(), 1'500'000'000u);
    EXPECT_EQ(Time(1'500'000'000'999'999'999).millisecond(), 999);
}

TEST(Time, LocalGettersInKathmandu)
{
    auto const zone = UseKathmandu();
    // 23:00 plus 5:45 is 28:45, so the local reading is 04:45 on the next day, which is 1 March.
    // An offset with a quarter hour also moves the minute, which whole-hour zones would not show.
    Time const t(2024, 2, 29, 23, 0, 0, false);
    EXPECT_EQ(t.hour(true), 4);
    EXPECT_EQ(t.minute(true), 45);
    EXPECT_EQ(t.monthDay(true), 1);
    EXPECT_EQ(t.month(true), Time::March);
}

TEST(Time, Setters)
{
    auto const zone = UseUTC();
    Time t(2024, 1, 31, 12, 0, 0, false);
    // The field constructor ends at whole seconds, so the fraction is added to the count by hand.
    t.setTime(t.time() + 123'456'789);

    Time dayOfYear = t;
    // 31 days of January plus 29 of February make day 60 the leap day; in 2023 the same number
    // falls on 1 March.
    dayOfYear.setDayOfYear(60, false);
    EXPECT_EQ(dayOfYear.month(false), Time::February);
    EXPECT_EQ(dayOfYear.monthDay(false), 29);
    EXPECT_EQ(dayOfYear.time() % Second, 123'456'789u) << "the sub-second part stays";

    Time in2023(2023, 6, 1, 0, 0, 0, false);
    in2023.setDayOfYear(60, false);
    EXPECT_EQ(in2023, Time(2023, 3, 1, 0, 0, 0, false));

    Time april(2024, 3, 31, 0, 0, 0, false);
    // Just the month is exchanged. Day 31 stays in the record and carries over when the record is
    // turned back into a time.
    april.setMonth(Time::April, false);
    EXPECT_EQ(april, Time(2024, 5, 1, 0, 0, 0, false)) << "31 April is 1 May";

    Time fields(2024, 2, 29, 12, 0, 0, false);
    // 29 February does not exist in 2025 and becomes 1 March, so the setters below work on a date
    // in March.
    fields.setYear(2025, false);
    EXPECT_EQ(fields, Time(2025, 3, 1, 12, 0, 0, false));
    fields.setHour(7, false);
    fields.setMinute(8, false);
    fields.setSecond(9, false);
    fields.setMonthDay(2, false);
    EXPECT_EQ(fields, Time(2025, 3, 2, 7, 8, 9, false));

    Time bad(2024, 2, 29, 12, 0, 0, false);
    // The conversion refuses years before 1970, and it has to succeed before the new count is
    // stored.
    EXPECT_THROW(bad.setYear(1960, false), Exception);
    EXPECT_EQ(bad, Time(2024, 2, 29, 12, 0, 0, false)) << "a failed setter changes nothing";
}

TEST(Time, LocalSetterKeepsClockReadingAcrossSummerTime)
{
    auto const zone = UseBerlin();
    Time t(2024, 1, 15, 12, 0, 0, true);
    // The setter works on the local fields: the clock reading stays 12:00 while the UTC hour moves
    // from 11 to 10.
    t.setMonth(Time::July, true);
    EXPECT_EQ(t.hour(true), 12);
    EXPECT_EQ(t, Time(2024, 7, 15, 12, 0, 0, true));
}

TEST(Time, Milliseconds)
{
    Time t(2024, 2, 29, 12, 0, 0, false);
    t.setTime(t.time() + 999'999'999);
    // Everything below the second is replaced, so 999'999'999 ns become 250'000'000 and not
    // 250'999'999.
    t.setMillisecond(250);
    EXPECT_EQ(t.time(), 1'709'208'000 * Second + 250'000'000);
    EXPECT_EQ(t.millisecond(), 250);
}

// Julian days begin at noon, which is why midnight ends in .5. Between the first two values lie
// the 10'957 days from 1970 to 2000.
TEST(Time, JulianDay)
{
    EXPECT_DOUBLE_EQ(Time(0).julianDay(false), 2'440'587.5);
    EXPECT_DOUBLE_EQ(Time(2000, 1, 1, 0, 0, 0, false).julianDay(false), 2'451'544.5);
    auto const zone = UseKathmandu();
    Time const t(2024, 2, 29, 12, 0, 0, false);
    // The offset is 20'700 s of 86'400, about 0.24 days. Neighbouring doubles of this size lie
    // about 5e-10 apart, so the difference needs a tolerance.
    EXPECT_NEAR(t.julianDay(true) - t.julianDay(false), (5 * 3600 + 45 * 60) / 86400.0, 1e-9);
}

TEST(Time, CalendarConstantsCountEachDayOnce)
{
    auto const zone = UseUTC();
    // Just the differences between two constants carry meaning here; the cases cross a year's end,
    // a leap day, a common February and a whole leap year.
    struct Case
    {
        Time from, to;
        std::uint64_t days;
    } const cases[] = {
        {Time(2024, 12, 31, 12, 0, 0, true), Time(2025, 1, 1, 12, 0, 0, true), 1},
        {Time(2024, 2, 28, 12, 0, 0, true), Time(2024, 3, 1, 12, 0, 0, true), 2},
        {Time(2023, 2, 28, 12, 0, 0, true), Time(2023, 3, 1, 12, 0, 0, true), 1},
        {Time(2024, 1, 1, 0, 0, 0, true), Time(2025, 1, 1, 0, 0, 0, true), 366},
        {Time(1999, 12, 31, 0, 0, 0, true), Time(2000, 1, 1, 0, 0, 0, true), 1},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.to.daysConstant() - c.from.daysConstant(), c.days) << c.from.time();

    Time const january(2024, 1, 31, 0, 0, 0, true);
    // Months count from 0 within the year, so January 2024 is 24'288 and February 24'289.
    EXPECT_EQ(january.monthsConstant(), 2024u * 12);
    EXPECT_EQ(Time(2024, 2, 1, 0, 0, 0, true).monthsConstant() - january.monthsConstant(), 1u);
    // The leap day of a year counts once it has passed: January 2024 uses 2023 and gives 5 + 505 -
    // 20 = 490, March uses 2024 and gives 491.
    EXPECT_EQ(january.leapYearConstant(), 2023u / 400 + 2023 / 4 - 2023 / 100);
    EXPECT_EQ(Time(2024, 3, 1, 0, 0, 0, true).leapYearConstant(), 2024u / 400 + 2024 / 4 - 2024 / 100);
}

TEST(Time, ConversionHooks)
{
    auto const zone = UseUTC();
    // The record counts years from 1900 and months from 0, so 124 and 1 stand for February 2024.
    std::tm record{};
    record.tm_year = 124;
    record.tm_mon = 1;
    record.tm_mday = 29;
    record.tm_hour = 12;
    // The conversion functions work in whole seconds, while Time multiplies their result up to
    // nanoseconds. In the UTC zone both directions agree, which gives the reference value for the
    // rest.
    std::uint64_t const plain = Time::MakeLocalFromUTC(record);
    EXPECT_EQ(plain, 1'709'208'000u);

    // An arithmetic step an hour behind UTC: the round trip shows the difference and corrects it.
    Time::SetMakeLocalFromUTCFunction(
        [](std::tm const& r)
        {
            // timegm() normalises the record it is given, so it needs a copy of the const one.
            std::tm copy = r;
            return static_cast<std::uint64_t>(timegm(&copy) - 3600);
        });
    EXPECT_EQ(Time::MakeUTCFromLocal(record), plain);
    // An empty function brings the built-in conversion back; leaving the replacement in place
    // would shift later tests.
    Time::SetMakeLocalFromUTCFunction({});

    Time::SetMakeUTCFromLocalFunction([](std::tm const&) { return std::uint64_t{42}; });
    // The constructor takes whatever seconds the replacement returns, which proves that UTC fields
    // pass through it.
    EXPECT_EQ(Time(2024, 2, 29, 12, 0, 0, false).time(), 42 * Second);
    Time::SetMakeUTCFromLocalFunction({});
    EXPECT_EQ(Time(2024, 2, 29, 12, 0, 0, false).time(), plain * Second);
}

TEST(Time, SystemTimeNeverGoesBack)
{
    Time const wall(static_cast<std::uint64_t>(Platform::WallClockNanoseconds()));
    Time previous = Time::SystemTime();
    // The reading need not equal the wall clock, but it has to start from it; the difference is
    // signed, hence the absolute value.
    EXPECT_LT(std::abs((previous - wall).seconds()), 60.0) << "anchored to the wall clock";
    for (int i = 0; i < 1000; ++i)
    {
        Time const now = Time::SystemTime();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Time, SystemTimeNeverGoesBackOnTwoThreads)
{
    // Both threads may write the flag, so it is atomic, and it is checked after both have joined.
    // Every thread compares with its own last reading, which is the order being promised.
    std::atomic<bool> failed{false};
    auto reader = [&failed]
    {
        Time previous = Time::SystemTime();
        for (int i = 0; i < 100'000; ++i)
        {
            Time const now = Time::SystemTime();
            if (now < previous)
                failed = true;
            previous = now;
        }
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    EXPECT_FALSE(failed);
}

TEST(Time, ClockMovedBack)
{
    // Declared before the list of reports, so it is destroyed after it.
    ClockRestorer const restore;
    std::vector<std::string> reports;
    Time::SetClockErrorCallback(
        [&reports](Exception const& e)
        {
            EXPECT_EQ(english(e.title()), "System Clock Modified");
            EXPECT_TRUE(e.stackTrace().isEmpty());
            reports.push_back(english(e.message()));
        });

    // The last time handed out is the floor: with the clock 20 s behind it, the next reading is
    // that time plus 1 ns.
    Time const last = Time::SystemTime();
    Time::SetSystemTime(Time(last.time() - 20 * Second));
    Time const first = Time::SystemTime();
    EXPECT_EQ(first.time(), last.time() + 1);
    ASSERT_EQ(reports.size(), 1u);
    // Some time passes between setting the clock and reading it, so the gap is slightly under 20 s
    // and cuts to 19.
    EXPECT_EQ(reports[0], "System clock has been moved back 19 seconds. Note this may cause issues withing the "
                          "software");
    // Still behind: every call creeps on by one nanosecond and reports again.
    EXPECT_EQ(Time::SystemTime().time(), last.time() + 2);
    EXPECT_EQ(reports.size(), 2u);

    // With the clock back at the wall time the readings run normally again, and the next step back
    // is measured from a fresh one.
    Time::SetSystemTime(Time(static_cast<std::uint64_t>(Platform::WallClockNanoseconds())));
    Time const now = Time::SystemTime();
    Time::SetSystemTime(Time(now.time() - 5 * Second));
    EXPECT_EQ(Time::SystemTime().time(), now.time() + 1);
    EXPECT_EQ(reports.size(), 2u) << "5 s or less is not reported";

    // Without a callback nothing is reported, but the readings still do not go back.
    Time::SetClockErrorCallback({});
    Time const quiet = Time::SystemTime();
    Time::SetSystemTime(Time(quiet.time() - 20 * Second));
    EXPECT_EQ(Time::SystemTime().time(), quiet.time() + 1);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(Time, ClockCallbackMayReadTheClock)
{
    ClockRestorer const restore;
    int calls = 0;
    Time inside;
    Time::SetClockErrorCallback(
        [&](Exception const&)
        {
            ++calls;
            // Reads the clock while the outer reading is still in progress. That must neither
            // block nor report again, or the callback would call itself without end.
            inside = Time::SystemTime();
        });
    Time const last = Time::SystemTime();
    Time::SetSystemTime(Time(last.time() - 60 * Second));
    Time const after = Time::SystemTime();
    EXPECT_EQ(calls, 1) << "no report from inside the report";
    EXPECT_EQ(inside.time(), last.time() + 1);
    // The inner reading took the first nanosecond, so the outer one, settled after the callback
    // returned, gets the second.
    EXPECT_EQ(after.time(), last.time() + 2);
}
