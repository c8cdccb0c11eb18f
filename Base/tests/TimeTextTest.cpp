/*
 * Exercises turning times into text and back by a format of letter tokens. Two readers are
 * covered, chosen by the type of the first argument: a String goes to the one that knows names and
 * skips fractions, a plain character pointer to the one that takes digits at the positions of the
 * format and does read fractions. Failures throw with the position of the offending character.
 * Expected counts are in UTC, and the zone guards fix what the local flag means.
 */
#include "Base/Errors/TimeFormatException.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "TimeZoneGuard.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace KALTO;

namespace
{
constexpr std::uint64_t Second = 1'000'000'000;
// Midnight of 29 February 2024, 1'709'164'800 s, plus 43'200 s.
constexpr std::uint64_t LeapDayNoon = 1'709'208'000 * Second;

std::string text(String const& value)
{
    return std::string(value.c_str(), value.size());
}

std::string write(Time const& t, char const* format, bool local = false)
{
    return text(t.toString(local, String(format)));
}

// Wrapping the text in a String selects the reader that knows names. Passing the pointer on would
// select the other one.
Time read(char const* value, char const* format, bool local = false)
{
    return Time(String(value), local, String(format));
}

std::string english(TranslatedString value)
{
    return text(value.translation(String("en_US")));
}
} // namespace

TEST(TimeText, WriteTokens)
{
    auto const zone = UseUTC();
    // The digits tell the places apart: fractions are cut, so six letters give 123456 and not
    // 123457. A run takes at most seven letters, so an eighth starts over with the first digit.
    Time const t(LeapDayNoon + 123'456'789);
    struct Case
    {
        char const* format;
        char const* expected;
    } const cases[] = {
        {"YY-MM-DD HH:mm:ss:ffffff", "24-02-29 12:00:00:123456"},
        {"YYYY/MM/DDTHH:mm:ss.fffZ", "2024/02/29T12:00:00.123Z"},
        {"dddd", "Thursday"},
        {"ddd", "THU"},
        {"MMM-DD HH:mm", "Feb-29 12:00"},
        {"MMMM", "February"},
        {"M/D/YYYY", "2/29/2024"},
        {"fffffff|ff|f", "1234567|12|1"},
        {"ffffffff", "12345671"},
        {"YYYY YY", "2024 24"},
        {"h:m:s", "12:0:0"},
        // Of the day and month tokens only the first found is written.
        {"ddd DD", "THU DD"},
        {"MMMM MM", "February MM"},
        {"DD D", "29 D"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(write(t, c.format), c.expected) << c.format;
}

// Hour 0 and hour 12 are both written as 12, and 13 becomes 1. The text has no mark for the half
// of the day, so it cannot be read back without loss.
TEST(TimeText, TwelveHourClock)
{
    auto const zone = UseUTC();
    EXPECT_EQ(write(Time(2024, 1, 1, 0, 30, 0, false), "hh:mm"), "12:30");
    EXPECT_EQ(write(Time(2024, 1, 1, 12, 30, 0, false), "hh:mm"), "12:30");
    EXPECT_EQ(write(Time(2024, 1, 1, 13, 5, 0, false), "hh:mm"), "01:05");
    EXPECT_EQ(write(Time(2024, 1, 1, 13, 5, 0, false), "h HH H"), "1 13 13");
}

TEST(TimeText, InsertedNamesAreNotReadAsTokens)
{
    auto const zone = UseUTC();
    // A Monday, because its name contains letters that are tokens themselves: replacing M after
    // inserting the name would put a month number into "Monday".
    Time const monday(2024, 2, 26, 9, 0, 0, false);
    EXPECT_EQ(write(monday, "dddd M"), "Monday 2");
    EXPECT_EQ(write(monday, "ddd M"), "MON 2");
    EXPECT_EQ(write(Time(2024, 5, 6, 0, 0, 0, false), "dddd MMM"), "Monday May");
}

TEST(TimeText, WriteLocal)
{
    auto const zone = UseBerlin();
    EXPECT_EQ(write(Time(LeapDayNoon), "HH:mm", true), "13:00");
    EXPECT_EQ(write(Time(2024, 7, 1, 10, 0, 0, false), "YYYY-MM-DD HH:mm", true), "2024-07-01 12:00");
}

TEST(TimeText, InvalidWritesNaN)
{
    EXPECT_EQ(write(Time(), "YYYY"), "NaN");
    // NaN is accepted although it is shorter than the format, and leaves the new time invalid
    // instead of throwing.
    EXPECT_FALSE(read("NaN", "YYYY-MM-DD").isValid());
}

TEST(TimeText, ReadFormats)
{
    auto const zone = UseUTC();
    EXPECT_EQ(read("2024-02-29T12:00:00", "ISO").time(), LeapDayNoon);
    EXPECT_EQ(read("2024-02-29T12:00", "ISO").time(), LeapDayNoon);
    // ISO takes three lengths; without a clock part the time is midnight, 43'200 s before the noon
    // above.
    EXPECT_EQ(read("2024-02-29", "ISO").time(), 1'709'164'800 * Second);
    EXPECT_EQ(read("2024 May 10", "YYYY MMM DD").time(), 1'715'299'200 * Second);
    // Month names are compared without regard to case.
    EXPECT_EQ(read("2024 may 10", "YYYY MMM DD").time(), 1'715'299'200 * Second);
    EXPECT_EQ(read("2024 September 10", "YYYY MMMM DD"), Time(2024, 9, 10, 0, 0, 0, false));
    EXPECT_EQ(read("THU 2024 Feb 29", "ddd YYYY MMM DD"), Time(2024, 2, 29, 0, 0, 0, false));
    // With names a space reads as 0.
    EXPECT_EQ(read("2024 May  5", "YYYY MMM DD"), Time(2024, 5, 5, 0, 0, 0, false));
    // Fractions are not read; `h` reads the 24-hour clock.
    EXPECT_EQ(read("24-02-29 12:00:00:123456", "YY-MM-DD HH:mm:ss:ffffff").time(), LeapDayNoon);
    EXPECT_EQ(read("2024-02-29 13", "YYYY-MM-DD hh"), Time(2024, 2, 29, 13, 0, 0, false));
    // Longer texts are read as far as the format goes.
    EXPECT_EQ(read("2024-02-29 and more", "YYYY-MM-DD"), Time(2024, 2, 29, 0, 0, 0, false));
}

TEST(TimeText, ReadLocal)
{
    auto const zone = UseBerlin();
    EXPECT_EQ(read("2024-07-01 12:00", "YYYY-MM-DD HH:mm", true), Time(2024, 7, 1, 10, 0, 0, false));
    EXPECT_EQ(read("2024-01-01 12:00", "YYYY-MM-DD HH:mm", true), Time(2024, 1, 1, 11, 0, 0, false));
}

TEST(TimeText, TwoDigitYears)
{
    auto const zone = UseUTC();
    // The expected years are worked out from the current one, so the test holds in any year.
    int const thisYear = Time::SystemTime().year(false);
    // Two digits mean a year from 49 before to 50 after the current one. In 2024, 74 reads as 2074
    // and 75 as 1975.
    int const lastNear = (thisYear + 50) % 100;
    int const firstFar = (thisYear + 51) % 100;
    char near[16], far[16];
    std::snprintf(near, sizeof(near), "%02d-01-01", lastNear);
    std::snprintf(far, sizeof(far), "%02d-01-01", firstFar);
    EXPECT_EQ(read(near, "YY-MM-DD").year(false), thisYear + 50);
    EXPECT_EQ(read(far, "YY-MM-DD").year(false), thisYear + 51 - 100);
}

TEST(TimeText, ReadErrors)
{
    auto const zone = UseUTC();
    try
    {
        read("2024-02", "YYYY-MM-DD");
        FAIL() << "a text shorter than its format must throw";
    }
    catch (TimeFormatException const& e)
    {
        // -1 says that the text as a whole is wrong rather than one character.
        EXPECT_EQ(e.position(), -1);
        EXPECT_EQ(english(e.title()), "Time Format");
        EXPECT_EQ(english(e.message()), "Time string, \"2024-02\" has invalid length. Expected: YYYY-MM-DD");
        EXPECT_EQ(text(e.text()), "2024-02");
        EXPECT_EQ(text(e.format()), "YYYY-MM-DD");
    }
    try
    {
        read("2024-0X-29", "YYYY-MM-DD");
        FAIL() << "a letter in a number must throw";
    }
    catch (TimeFormatException const& e)
    {
        // Positions count from 0: four digits, a dash and a 0 come before the X. In this case the
        // position does the explaining and the message stays empty.
        EXPECT_EQ(e.position(), 6);
        EXPECT_TRUE(e.message().isEmpty());
    }
    // MMMM takes at least four places, so the 11 characters of this text fall short of the 12 in
    // the format.
    EXPECT_THROW(read("2024 May 10", "YYYY MMMM DD"), TimeFormatException);
    EXPECT_THROW(read("2024-02- 9", "YYYY-MM-DD"), TimeFormatException) << "no space as 0 without names";
    // A missing month reaches the UTC conversion as month -1.
    EXPECT_THROW(read("2024", "YYYY"), Exception);
}

TEST(TimeText, FailedReadChangesNothing)
{
    auto const zone = UseUTC();
    Time t(LeapDayNoon);
    // The year has been read by the time the X is met, so the result may be stored only after the
    // whole text has passed.
    EXPECT_THROW(t.setTimeFromString(String("2024-0X-29"), false, String("YYYY-MM-DD")), TimeFormatException);
    EXPECT_EQ(t.time(), LeapDayNoon);
    // NaN is skipped without an exception, so a valid time keeps its old value.
    t.setTimeFromString(String("NaN"), false, String("YYYY-MM-DD"));
    EXPECT_EQ(t.time(), LeapDayNoon);
}

TEST(TimeText, ReadIntoValidTimeStartsFromZero)
{
    auto const zone = UseUTC();
    Time t(2023, 11, 17, 8, 9, 10, false);
    t.setTimeFromString(String("2024-02-29 12:00:00"), false, String("YYYY-MM-DD HH:mm:ss"));
    EXPECT_EQ(t.time(), LeapDayNoon);
    // Fields the format does not name become 0 instead of keeping the old noon.
    t.setTimeFromString(String("2024-02-29"), false, String("YYYY-MM-DD"));
    EXPECT_EQ(t, Time(2024, 2, 29, 0, 0, 0, false));
}

TEST(TimeText, FixedPositionReader)
{
    auto const zone = UseUTC();
    String const format("YY-MM-DD HH:mm:ss:ffffff");
    // Six digits are microseconds, so 123456 adds 123'456'000 ns, which the String reader would
    // leave out.
    EXPECT_EQ(Time("24-02-29 12:00:00:123456", false, format).time(), LeapDayNoon + 123'456'000);
    // One digit counts tenths of a second, and the text after the format is ignored.
    EXPECT_EQ(Time("2024-02-29 12:00:00.5 trailing", false, String("YYYY-MM-DD HH:mm:ss.f")).time(),
              LeapDayNoon + 500'000'000);
    // Nine digits reach down to the nanosecond; the tenth is dropped.
    EXPECT_EQ(Time("2024-02-29 12:00:00.1234567891", false, String("YYYY-MM-DD HH:mm:ss.ffffffffff")).time(),
              LeapDayNoon + 123'456'789);
    try
    {
        Time("24-02-29 12:0x:00:000000", false, format);
        FAIL();
    }
    catch (TimeFormatException const& e)
    {
        // Eight characters of date, a space and "12:0" come first, which puts the x at 13.
        EXPECT_EQ(e.position(), 13);
    }
}

TEST(TimeText, FixedPositionReaderStopsAtTheEnd)
{
    auto const zone = UseUTC();
    // Exactly sized, so that a read past the terminating zero is caught by the address sanitizer.
    char const source[] = "2024-02-29";
    auto const exact = std::make_unique<char[]>(sizeof(source));
    std::memcpy(exact.get(), source, sizeof(source));
    try
    {
        Time(exact.get(), false, String("YYYY-MM-DD HH:mm:ss"));
        FAIL() << "token positions beyond the text must throw";
    }
    catch (TimeFormatException const& e)
    {
        // The text has 10 characters with its zero at index 10, while HH starts at 11. The reader
        // must compare with the length before it looks there, as the block ends after 11 bytes.
        EXPECT_EQ(e.position(), 11);
    }
    EXPECT_EQ(Time(exact.get(), false, String("YYYY-MM-DD")), Time(2024, 2, 29, 0, 0, 0, false));
}

TEST(TimeText, FixedPositionReaderLocal)
{
    auto const zone = UseBerlin();
    EXPECT_EQ(Time("2024-07-01 12:00", true, String("YYYY-MM-DD HH:mm")), Time(2024, 7, 1, 10, 0, 0, false));
}

TEST(TimeText, RoundTrip)
{
    auto const zone = UseKathmandu();
    // Whole seconds, because the format has no fraction to carry more. In local time this is
    // 23:49:59 on the same day.
    Time const t(2031, 10, 27, 18, 4, 59, false);
    for (bool local : {false, true})
    {
        String const written = t.toString(local, String("YYYY-MM-DD HH:mm:ss"));
        EXPECT_EQ(Time(written, local, String("YYYY-MM-DD HH:mm:ss")), t) << text(written);
    }
}
