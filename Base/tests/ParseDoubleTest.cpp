/*
 * Checks that StringStream<double>::Parse gives the correctly rounded double, the right stopping
 * place and the caller's fallback when there is no number. Hand-written tables cover signs,
 * exponents, overflow and ties; loops then compare large numbers of generated texts with
 * std::from_chars or with the double they were written from. Values are mostly compared by bit
 * pattern, so a result that is off by one unit or has the wrong zero sign fails. The random
 * generators have fixed seeds, which makes a failing text come up again on the next run.
 */
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace KALTO;

namespace
{
constexpr double Fallback = -7.25; // a value no case reads, to tell the fallback apart
constexpr double Inf = std::numeric_limits<double>::infinity();

// One row of a table: the input, the double it must give and how far reading must get, counted
// from the start of the text.
struct ParseCase
{
    char const* text;
    double value;
    long end; // characters read
};

// Compares bits because == treats 0.0 and -0.0 as equal, and several cases exist only to check the
// sign of zero.
void ExpectSameBits(double expected, double actual, char const* text)
{
    EXPECT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(actual))
        << "text \"" << text << "\": expected " << expected << ", got " << actual;
}

// Runs each row with the same fallback and also checks the end position, even for rows that yield
// the fallback.
void CheckCases(std::initializer_list<ParseCase> cases)
{
    for (ParseCase const& c : cases)
    {
        char const* end = nullptr;
        double const value = StringStream<double>::Parse(c.text, &end, Fallback);
        ExpectSameBits(c.value, value, c.text);
        EXPECT_EQ(c.end, end - c.text) << "text \"" << c.text << "\"";
    }
}
} // namespace

// A full stop counts as a number even without digits, so "." reads as 0 and "-." as negative zero.
// A plus may follow one other sign, as in "-+5". A second full stop ends the number: "1.2.3" gives
// 1.2 after three characters.
TEST(ParseDouble, ReadsSignsFullStopsAndEndPositions)
{
    CheckCases({
        {"0", 0.0, 1},
        {"42", 42.0, 2},
        {"12abc", 12.0, 2},
        {"0.5", 0.5, 3},
        {".5", 0.5, 2},
        {"-.5", -0.5, 3},
        {"+.5", 0.5, 3},
        {"5.", 5.0, 2},
        {"5.x", 5.0, 2},
        {".", 0.0, 1},
        {"-.", -0.0, 2},
        {"-0", -0.0, 2},
        {"+5", 5.0, 2},
        {"-+5", -5.0, 3},
        {"++5", 5.0, 3},
        {"3.25-1", 3.25, 4},
        {"1.2.3", 1.2, 3},
    });
}

// Signs read before the failure stay consumed, so "-a" ends at 1 and not at 0. A minus is accepted
// only as the first character, which makes "+-5" and "--5" fail. After two signs a digit must
// follow: "-+.5" fails although "+.5" is read. Leading blanks are not skipped.
TEST(ParseDouble, TextWithoutNumberGivesFallback)
{
    CheckCases({
        {"", Fallback, 0},
        {"abc", Fallback, 0},
        {" 5", Fallback, 0},
        {"nan", Fallback, 0},
        {"inf", Fallback, 0},
        {"-a", Fallback, 1},
        {"+-5", Fallback, 1},
        {"--5", Fallback, 1},
        {"-+.5", Fallback, 2},
        {"++", Fallback, 2},
    });

    char const* end = "unchanged";
    // Null text gives the fallback and sets the end to null as well. The check uses isnan because
    // a NaN never compares equal, not even to itself.
    EXPECT_TRUE(std::isnan(StringStream<double>::Parse(nullptr, &end, std::nan(""))));
    EXPECT_EQ(nullptr, end);
    // The end pointer is optional; passing null must work both when a number is read and when the
    // fallback is returned.
    EXPECT_EQ(1.5, StringStream<double>::Parse("1.5", nullptr, Fallback));
    EXPECT_EQ(Fallback, StringStream<double>::Parse("x", nullptr, Fallback));
}

// Results too large become infinity and results too small become zero, both keeping the sign of
// the text. The two rows near 1.797e308 lie on either side of the point where rounding turns from
// the largest double to infinity. A zero mantissa stays zero whatever the exponent.
TEST(ParseDouble, ReadsExponents)
{
    CheckCases({
        {"1e3", 1000.0, 3},
        {"2.5E-2", 0.025, 6},
        {"5.e3", 5000.0, 4},
        {".e3", 0.0, 3},
        {"-1E+2", -100.0, 5},
        {"1e00005", 1e5, 7},
        {"1e-0", 1.0, 4},
        {"1e308", 1e308, 5},
        {"1e309", Inf, 5},
        {"-1e400", -Inf, 6},
        {"1e-400", 0.0, 6},
        {"-1e-400", -0.0, 7},
        {"0e999", 0.0, 5},
        {"4.9e-324", 4.9406564584124654e-324, 8},
        {"2.4703282292062328e-324", 4.9406564584124654e-324, 23}, // just above half the smallest subnormal
        {"2.4703282292062327e-324", 0.0, 23},
        {"1.7976931348623158e308", std::numeric_limits<double>::max(), 22},
        {"1.7976931348623159e308", Inf, 22},
        {"12345e-32767", 0.0, 12},
    });
}

// The marker and one sign after it are consumed even when no digits follow, so "5e+" gives 5 and
// ends at 3. In "2.5e+-3" reading stops before the second sign, at 5.
TEST(ParseDouble, ExponentMarkerWithoutDigitsKeepsTheMantissa)
{
    CheckCases({
        {"5e", 5.0, 2},
        {"5ex", 5.0, 2},
        {"5e+", 5.0, 3},
        {"-5E-x", -5.0, 4},
        {"2.5e+-3", 2.5, 5},
        {".e", 0.0, 2},
    });
}

// In "1e32768" the digits 3276 are read, and the 8 would pass 32767, so the end is 6. Leading
// zeros count as digits: "1e000012" stops after five of them, at 7, yet the value is still 1e12.
TEST(ParseDouble, ExponentBeyondSixteenBitsStopsReadingButRoundsAsWritten)
{
    // Four exponent digits are always read, a fifth only while the exponent fits 32767; the value is that
    // of the number as written.
    CheckCases({
        {"1e32767", Inf, 7},
        {"1e-32767", 0.0, 8},
        {"1e32768", Inf, 6},
        {"-1e99999", -Inf, 7},
        {"1e-99999", 0.0, 7},
        {"-1e-40000", -0.0, 8},
        {"1e123456", Inf, 7},
        {"0e99999", 0.0, 6},
        {"1e000012", 1e12, 7},
        {"0.000000000000000000000000000000000000001e99999", Inf, 46},
        {"1000000000000000000000000000000e-99999", 0.0, 37},
    });
}

// Digits beyond what 64 bits can hold must still count towards the value and the end position. The
// first two rows, 2^64 - 1 and 2^64, round to the same double.
TEST(ParseDouble, LongIntegerAndFractionPartsAreReadWhole)
{
    CheckCases({
        {"18446744073709551615", 18446744073709551615.0, 20},
        {"18446744073709551616", 18446744073709551616.0, 20},
        {"123456789012345678901", 123456789012345678901.0, 21},
        {"999999999999999999999999", 1e24, 24},
        {"-100000000000000000000", -1e20, 22},
        {"1234567890123456789012345678901234567890e-20", 12345678901234567890.123456789, 44},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1, 57},
        {"1.00000000000000000000000000001x", 1.0, 31},
    });
}

TEST(ParseDouble, RoundsCorrectly)
{
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one below;
    // 9007199254740995 goes to the even one above. A single non-zero digit far behind the full
    // stop breaks the tie, so the long row must round up.
    CheckCases({
        {"0.3", 0.3, 3},
        {"0.1", 0.1, 3},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min(), 23},
        {"9007199254740993", 9007199254740992.0, 16},                        // halfway: to even
        {"9007199254740993.0000000000000000000001", 9007199254740994.0, 39}, // just above halfway
        {"9007199254740995", 9007199254740996.0, 16},
        {"123.456e2", 12345.6, 9},
    });
    // Around the limits of exactly representable digit runs and powers of ten.
    for (char const* mantissa :
         {"1", "3", "9007199254740991", "9007199254740992", "9007199254740993", "1234567890123456789",
          "12345678901234567890", "0.0000000000000000001", "900719925474099.3", "4503599627370497.5"})
    {
        // The range runs past 22 on both sides because 10^22 is the largest power of ten that a
        // double holds exactly.
        for (int exponent = -26; exponent <= 26; ++exponent)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%se%d", mantissa, exponent);
            double expected = 0;
            // from_chars serves as the reference: the standard requires it to give the nearest
            // double.
            std::from_chars(text, text + std::strlen(text), expected);
            ExpectSameBits(expected, StringStream<double>::Parse(text, nullptr, Fallback), text);
        }
    }
    // A decimal written with n digits after the point reads as the double nearest to it.
    for (int i = 0; i < 1000; ++i)
    {
        // For example, i = 500 writes "71.500". The longest text, "142.999", fits with room to
        // spare.
        char text[16];
        std::snprintf(text, sizeof text, "%d.%03d", i / 7, i);
        double expected = 0;
        std::from_chars(text, text + std::strlen(text), expected);
        ExpectSameBits(expected, StringStream<double>::Parse(text, nullptr, Fallback), text);
    }
}

TEST(ParseDouble, ShortestTextOfRandomDoublesReadsBackToTheSameBits)
{
    std::mt19937_64 random(20261217);
    char text[64];
    int checked = 0;
    while (checked < 1000000)
    {
        // Random bits reach every exponent, including subnormal numbers, which random values from
        // a plain range would hardly ever hit.
        double const value = std::bit_cast<double>(random());
        // Infinities and NaNs are skipped since Parse does not read their texts. They are not
        // counted, so a full million finite values is checked.
        if (!std::isfinite(value))
            continue;
        // Without a precision, to_chars writes the shortest text that still identifies the double.
        // It adds no terminating zero, so one character of the buffer is held back for it.
        auto const written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific);
        *written.ptr = 0;
        char const* end = nullptr;
        double const read = StringStream<double>::Parse(text, &end, Fallback);
        if (std::bit_cast<std::uint64_t>(read) != std::bit_cast<std::uint64_t>(value) || end != written.ptr)
        {
            ADD_FAILURE() << "text \"" << text << "\" read as " << read;
            // Stops at the first failure, as a broken parser would otherwise report up to a
            // million of them.
            return;
        }
        ++checked;
    }
}

TEST(ParseDouble, DigitRunsWithAndWithoutAFullStopReadAsFromCharsReadsThem)
{
    // Runs of 1 to 24 digits with a full stop at any place (or none), followed by another character: the
    // short form and the long one meet at 19 digits and at 2^53.
    std::mt19937_64 random(106);
    char text[40];
    for (int i = 0; i < 300000; ++i)
    {
        int const digits = 1 + static_cast<int>(random() % 24);
        // Gives -1 up to digits: 0 puts the full stop before the first digit, and a value equal to
        // digits puts it after the last, which the loop cannot do and the code below it does.
        int const stop = static_cast<int>(random() % (digits + 2)) - 1; // -1: no full stop
        int length = 0;
        if (random() % 3 == 0)
            text[length++] = '-';
        // Becomes 1 when a minus was written and 0 otherwise, so it doubles as the sign flag
        // further down.
        int const first = length;
        for (int d = 0; d < digits; ++d)
        {
            if (d == stop)
                text[length++] = '.';
            // Mostly small leading digits, so that values near 2^53 and 10^19 come up.
            text[length++] = static_cast<char>('0' + random() % (d == 0 && random() % 2 ? 2 : 10));
        }
        if (stop == digits)
            text[length++] = '.';
        int const value_end = length;
        // None of these characters can continue a number, so Parse must stop exactly in front of
        // it.
        text[length++] = ",; x"[random() % 4];
        text[length] = 0;
        double expected = 0;
        auto const read = std::from_chars(text + first, text + value_end, expected);
        // Makes sure the reference itself read the whole run; otherwise its value would be no
        // measure for Parse.
        ASSERT_EQ(read.ptr, text + value_end) << text;
        // The reference starts behind the minus, so the sign is put back here. Negating also turns
        // a run of zeros into the negative zero that Parse must return.
        if (first == 1)
            expected = -expected;
        char const* end = nullptr;
        double const value = StringStream<double>::Parse(text, &end, Fallback);
        if (std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected) || end != text + value_end)
        {
            ADD_FAILURE() << "text \"" << text << "\" read as " << value;
            return;
        }
    }
}

TEST(ParseDouble, DoubleTextOfStringReadsBackToTheSameBits)
{
    // Writes the value with String::append and reads it back. It reports a failure itself and
    // returns the outcome so that the random loop can stop early.
    auto check = [](double value)
    {
        String text;
        text.append(value);
        char const* end = nullptr;
        double const read = StringStream<double>::Parse(text.c_str(), &end, Fallback);
        // Negative zero is written as the integer 0.
        double const expected = value == 0 ? 0.0 : value;
        // Reading must also end at the last character, which shows that Parse understands every
        // form append writes.
        bool const same = std::bit_cast<std::uint64_t>(read) == std::bit_cast<std::uint64_t>(expected) &&
                          end == text.c_str() + text.size();
        if (!same)
            ADD_FAILURE() << "text \"" << text.c_str() << "\" read as " << read;
        return same;
    };

    // Whole numbers written in full, up to 21 digits, around the ends of the 64-bit range and beyond.
    for (double value :
         {9223372036854775807.0, 9223372036854775808.0, 18446744073709551616.0, 1e20, 123456789012345678901.0,
          999999999999999999999.0, 1e21, -1e21, -9.5e20, 4.9e-324, std::numeric_limits<double>::max(),
          std::numeric_limits<double>::min(), -0.0, 1e-7, 1.5e-7, 0.000001, 0.1, 1.0 / 3})
        check(value);
    // Each step grows the value by 37 percent and then moves to the next double, giving about
    // fifty values with varied low bits. The floor matters only at the lower end, where doubles
    // still have fractions.
    for (double value = 1e15; value < 1e22; value = std::nextafter(value * 1.37, Inf))
        check(std::floor(value));

    std::mt19937_64 random(1217);
    int checked = 0;
    while (checked < 1000000)
    {
        double const value = std::bit_cast<double>(random());
        if (!std::isfinite(value))
            continue;
        // The failure has already been reported by the check, so the loop only has to end.
        if (!check(value))
            return;
        ++checked;
    }
}
