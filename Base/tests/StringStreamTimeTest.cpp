/*
 * Checks the text form of Time and TimeSpan by writing values through StringStream and reading
 * them back. A time is written to the second in UTC, a span as decimal seconds, with its start and
 * a caret in front when it has one. Durations are counted in whole nanoseconds, so most checks
 * compare integer counts rather than floating-point seconds. Two tests add seeded random counts to
 * the hand-picked texts.
 */
#include "Base/Text/StringStreamTime.h"

#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace KALTO;

namespace
{
template <class T> String Write(T const& value)
{
    String text;
    StringStream<T>::toString(value, text);
    return text;
}

// The value passed in is what the target holds before reading, so a test can tell a target that
// was overwritten from one that was left alone.
template <class T> T Read(char const* text, T value = T())
{
    StringStream<T>::fromString(String(text), value);
    return value;
}

Time const Start(2024, 1, 2, 3, 4, 5, false);
} // namespace

TEST(StringStreamTime, TimesAreWrittenInUTCToTheSecond)
{
    EXPECT_EQ(String("2024/01/02 03:04:05"), Write(Start));
    EXPECT_EQ(String("NaN"), Write(Time()));
    EXPECT_EQ(Start, Read<Time>("2024/01/02 03:04:05"));
    EXPECT_EQ(Start, Read<Time>("2024/01/02 03:04:05 and more"));
}

TEST(StringStreamTime, UnreadableTimesAreTheInvalidTime)
{
    // The target starts out as a valid time, so leaving it untouched on bad text would fail here:
    // reading has to replace it with the invalid time.
    for (char const* text : {"", "NaN", "2024/01/02", "2024/xx/02 03:04:05", "nonsense text here!"})
        EXPECT_FALSE(Read<Time>(text, Start).isValid()) << text;
}

TEST(StringStreamTime, SpansWithAndWithoutStart)
{
    EXPECT_EQ(String("1.5"), Write(TimeSpan(1.5)));
    EXPECT_EQ(String("NaN"), Write(TimeSpan(std::numeric_limits<double>::quiet_NaN())));
    TimeSpan const span(Start, Start + TimeSpan(1.5));
    EXPECT_EQ(String("2024/01/02 03:04:05^1.5"), Write(span));
    EXPECT_EQ(span, Read<TimeSpan>("2024/01/02 03:04:05^1.5"));

    // The target held a start before this read. Text without a caret must clear it, not just
    // replace the duration.
    TimeSpan const alone = Read<TimeSpan>("-2.25", span);
    EXPECT_FALSE(alone.start.isValid());
    EXPECT_EQ(-2'250'000'000, alone.duration);
    EXPECT_FALSE(Read<TimeSpan>("abc").isValid());
    // The written seconds read back to the same nanosecond count.
    EXPECT_EQ(1'000'000'001, Read<TimeSpan>("1.000000001").duration);
}

// Both sides of the caret have to hold text. Otherwise the target keeps its earlier start and its
// three seconds, unlike an unreadable time, which overwrites.
TEST(StringStreamTime, SpanTextWithACaretButOnePieceChangesNothing)
{
    TimeSpan const span(Start, Start + TimeSpan(3.0));
    for (char const* text : {"^", "^^", "1.5^", "^1.5"})
        EXPECT_EQ(span, Read<TimeSpan>(text, span)) << text;
}

TEST(StringStreamTime, UnreadableStartKeepsTheSeconds)
{
    TimeSpan const span = Read<TimeSpan>("yesterday^2");
    EXPECT_FALSE(span.start.isValid());
    EXPECT_EQ(2'000'000'000, span.duration);
}

TEST(StringStreamTime, DurationsReadBackExactly)
{
    // The fixed seed repeats the same sequence on each run, so a failing count can be found again.
    std::mt19937_64 random(3);
    for (int i = 0; i < 5000; ++i)
    {
        // Up to 2^52 ns (about 52 days) the seconds keep every nanosecond.
        std::int64_t const duration = static_cast<std::int64_t>(random() >> 12) - (std::int64_t(1) << 51);
        TimeSpan span;
        span.duration = duration;
        EXPECT_EQ(duration, Read<TimeSpan>(Write(span).c_str()).duration);
    }
    TimeSpan huge;
    huge.duration = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(huge.duration, Read<TimeSpan>(Write(huge).c_str()).duration);
    // Out-of-range seconds saturate. The lower limit is min + 1, the negative of max, so a
    // saturated duration can still be negated without overflow.
    EXPECT_EQ(std::numeric_limits<std::int64_t>::min() + 1, Read<TimeSpan>("-1e300").duration);
}

TEST(StringStreamTime, SpanTextStaysTheSameThroughReadingAndWriting)
{
    EXPECT_EQ(4'294'967'400'000'000, Read<TimeSpan>("4294967.4").duration);
    EXPECT_EQ(-4'294'967'400'000'000, Read<TimeSpan>("-4294967.4").duration);
    for (char const* text : {"4294967.4", "-4294967.4", "11357430.474101415", "9223372036.854775807", "0.000000001",
                             "-0.5", "12", "2024/01/02 03:04:05^4294967.4"})
    {
        // These texts are already in the written form, without spare zeros or exponent, so one
        // pass must return them unchanged.
        String written = Write(Read<TimeSpan>(text));
        EXPECT_EQ(String(text), written);
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(written, Write(Read<TimeSpan>(written.c_str()))) << text;
    }
    // Digits past the nanosecond round to the nearest count, halves away from zero; exponents shift the point.
    struct Case
    {
        char const* text;
        std::int64_t duration;
    };
    // The last two texts are 2^63 ns, one more than max. The negative one would just fit as min,
    // yet it also stops at min + 1.
    Case const cases[] = {
        {"1.0000000005", 1'000'000'001},
        {"-1.0000000005", -1'000'000'001},
        {"1.00000000049", 1'000'000'000},
        {"0.0000000004", 0},
        {"1e-9", 1},
        {"1.5e3", 1'500'000'000'000},
        {"+.25", 250'000'000},
        {"000012.5000", 12'500'000'000},
        {"25e-1", 2'500'000'000},
        {"9223372036.854775808", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036.854775808", std::numeric_limits<std::int64_t>::min() + 1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.duration, Read<TimeSpan>(c.text).duration) << c.text;

    // Over the whole range every count is written so that it reads back as itself.
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i)
    {
        TimeSpan span;
        // A shift of 1 to 63 clears the sign bit, so the negation below cannot overflow, and it
        // spreads the counts over all magnitudes, down to 0 and 1.
        span.duration = static_cast<std::int64_t>(random() >> (1 + random() % 63));
        if (random() & 1)
            span.duration = -span.duration;
        String const written = Write(span);
        EXPECT_EQ(span.duration, Read<TimeSpan>(written.c_str()).duration) << written.c_str();
    }
}
