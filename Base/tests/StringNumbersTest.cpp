/*
 * Fixes how a double becomes text and how number text is then rounded, padded and grouped. Tables
 * pair single inputs with their exact output, while loops over pseudo-random values compare two
 * routes to the same result, such as the written text read back by strtod, or appending in place
 * against building a new string. The generators start from constants, so a failure repeats on the
 * next run. The tests share no state and can run in any order.
 */
#include "Base/Text/String.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
std::string textOf(double value)
{
    String s;
    s.append(value);
    return std::string(s.c_str(), s.size());
}
} // namespace

TEST(StringNumbers, DoubleText)
{
    struct Case
    {
        double value;
        char const* text;
    };
    // Plain notation is expected from 1e-6 to just below 1e21 and an exponent outside that range:
    // 1.5e20 is written out, 1e21 is not. Negative zero loses its sign. -2^63, which still fits a
    // signed 64-bit integer, shows its exact digits, while +2^63 does not fit and shows sixteen
    // shortest digits and three zeros.
    Case const cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-2.5, "-2.5"},
        {3.0, "3"},
        {-0.0, "0"},
        {1e18, "1000000000000000000"},
        {1.5e20, "150000000000000000000"},
        {0.00123, "0.00123"},
        {1e-6, "0.000001"},
        {123.456, "123.456"},
        {1e-30, "1e-30"},
        {1.25e-20, "1.25e-20"},
        {1e21, "1e+21"},
        {1.2345678912e25, "1.2345678912e+25"},
        // Every digit is kept beyond 1e21 as well, so the text reads back to the same value.
        {std::ldexp(1.0, 70), "1.1805916207174113e+21"},
        {9223372036854775808.0, "9223372036854776000"}, // shortest digits, then zeros
        {-9223372036854775808.0, "-9223372036854775808"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(textOf(c.value), c.text) << c.text;
}

TEST(StringNumbers, RandomDoublesReadBackExactly)
{
    std::mt19937_64 random(20261217);
    int checked = 0;
    String text;
    for (int i = 0; i < 1000000; ++i)
    {
        // Random bits instead of random numbers spread the values over the whole exponent range,
        // subnormal numbers included.
        std::uint64_t const bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        // Infinity and NaN share one exponent out of 2048, so about 490 of the million patterns
        // are dropped here and the count at the end stays well above 990000.
        if (!std::isfinite(value))
            continue;
        text.clear();
        text.append(value);
        double const back = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(back, value) << text.c_str();
        ++checked;
    }
    EXPECT_GT(checked, 990000);
}

TEST(StringNumbers, FormatNumberString)
{
    struct Case
    {
        char const* text;
        bool group;
        // minDigits counts digits on both sides of the point, but not the sign. Missing ones are
        // added as decimals up to maxDecimals, then as leading zeros: 12 with a maximum of 1 and
        // minDigits 5 gets one decimal and two zeros in front, 0012.0.
        unsigned minDecimals, maxDecimals, minDigits;
        char const* expected;
    };
    // Rounding works on the decimal digits with halves going away from zero: 2.5 becomes 3 and
    // -1.25 becomes -1.3. The sign goes when nothing but zeros remains, so -0.001 gives 0.00.
    // Group separators before the point are skipped on input, but the comma in "1.5," makes the
    // text unreadable.
    Case const cases[] = {
        {"3.14159", false, 2, 2, 0, "3.14"},
        {"2.5", false, 0, 0, 0, "3"},
        {"9.995", false, 2, 2, 0, "10.00"},
        {"1234567.5", true, 1, 1, 0, "1,234,567.5"},
        {"-0", false, 0, 0, 0, "0"},
        {"-0.001", false, 2, 2, 0, "0.00"},
        {"-1.25", false, 1, 1, 0, "-1.3"},
        {"999.96", false, 1, 1, 0, "1000.0"},
        {"3.1", false, 3, 5, 0, "3.100"},
        {"3.10000", false, 0, 4, 0, "3.1"},
        {"5", false, 0, 0, 2, "05"},
        {"1.5", false, 0, 3, 4, "1.500"},
        {"12", false, 0, 1, 5, "0012.0"},
        {"1,234.5", false, 1, 1, 0, "1234.5"},
        {"0012.5", false, 1, 1, 0, "12.5"},
        {"3.14159xyz", false, 2, 2, 0, "3.14"}, // nothing behind the deciding digit is read
        // Rounding into a number that had no integer digit keeps sign and padding.
        {"0.5", false, 0, 0, 0, "1"},
        {"-0.5", false, 0, 0, 0, "-1"},
        {"-0.5", false, 0, 0, 3, "-001"},
        // Exponent texts move the decimal point.
        {"1.5e+25", true, 0, 0, 0, "15,000,000,000,000,000,000,000,000"},
        {"1.23456e+2", false, 2, 2, 0, "123.46"},
        {"1.2e2", false, 2, 2, 0, "120.00"},
        {"1.5e-7", false, 8, 8, 0, "0.00000015"},
        {"1.5e-7", false, 2, 2, 0, "0.00"},
        {"-1.5e-7", false, 2, 2, 0, "0.00"},
        {"-9.6e-1", false, 0, 0, 0, "-1"},
        // Text that cannot be read.
        {"", false, 2, 2, 0, "NaN"},
        {"abc", false, 2, 2, 0, "NaN"},
        {"1.2.3", false, 2, 2, 0, "NaN"},
        {"+5", false, 2, 2, 0, "NaN"},
        {"1e+x", false, 2, 2, 0, "NaN"},
        {"1.5,", false, 1, 1, 0, "NaN"},
        {"NaN", false, 2, 2, 0, "NaN"},
        {"Infinity", false, 2, 2, 0, "Inf"},
        {"-Infinity", false, 2, 2, 0, "-Inf"},
        {"1e+99999", false, 0, 0, 0, "BIG"},
        {"-1e+99999", false, 0, 0, 0, "SMALL"},
    };
    for (Case const& c : cases)
    {
        String s(c.text);
        // The text is rewritten in place, hence a fresh String for each case.
        s.formatNumberString(c.group, c.minDecimals, c.maxDecimals, c.minDigits, '.', ',');
        EXPECT_EQ(std::string(s.c_str(), s.size()), c.expected)
            << '"' << c.text << "\" " << c.group << ' ' << c.minDecimals << ' ' << c.maxDecimals << ' ' << c.minDigits;
    }
}

TEST(StringNumbers, FormatNumberStringLongMantissa)
{
    // Seventy digits are more than the reader takes. Without a point, dropping the rest would
    // change the magnitude, so a word that tells the sign replaces the number.
    String big(std::string(70, '7').c_str());
    EXPECT_EQ(big.formatNumberString(0u), "BIG");
    String small(("-" + std::string(70, '7')).c_str());
    EXPECT_EQ(small.formatNumberString(0u), "SMALL");
    // With a point the reading simply stops at the limit.
    String fraction(("1." + std::string(70, '1')).c_str());
    // A maximum of 80 decimals cuts nothing here, so the 62 that remain of 70 come from the
    // reading limit: with the leading 1 and the point they make 64 characters.
    EXPECT_EQ(fraction.formatNumberString(false, 1, 80, 0, '.', ','), ("1." + std::string(62, '1')).c_str());
}

TEST(StringNumbers, FormatNumberStringShortcutAndOverloads)
{
    // Nothing to cut, group or pad: the text stays as it is.
    EXPECT_EQ(String("3.14159").formatNumberString(false, 0, 10, 0, '.', ','), "3.14159");
    // An exponent rules the shortcut out, even with room for all decimals, because the point still
    // has to move.
    EXPECT_EQ(String("1.5e-7").formatNumberString(false, 0, 10, 0, '.', ','), "0.00000015");
    EXPECT_EQ(String("3.14159").formatNumberString(2u), "3.14");
    EXPECT_EQ(String("1234.5").formatNumberString(true, 1u), "1,234.5");
    EXPECT_EQ(String("1234.5").formatNumberString(true, 1, 1, 0, ',', '.'), "1.234,5");
}

TEST(StringNumbers, NumberString)
{
    EXPECT_EQ(String::NumberString(1234.5678, true, 2, 2), "1,234.57");
    EXPECT_EQ(String::NumberString(-0.004, false, 2, 2), "0.00");
    // The sum is 0.30000000000000004; it rounds to 0.300, and the minimum of 0 lets the trailing
    // zeros go.
    EXPECT_EQ(String::NumberString(0.1 + 0.2, false, 0, 3), "0.3");
    // The digits come from the shortest text with its point moved, so the result ends in 300000
    // where the exact 2^70 ends in 303424.
    EXPECT_EQ(String::NumberString(std::ldexp(1.0, 70), false, 0, 0), "1180591620717411300000");
    EXPECT_EQ(String::NumberString(2.5e-7, false, 0, 8), "0.00000025");
    EXPECT_EQ(String::NumberString(std::numeric_limits<double>::quiet_NaN(), false, 2, 2), "NaN");
    EXPECT_EQ(String::NumberString(-std::numeric_limits<double>::infinity(), false, 2, 2), "-Inf");
}

// Plain number texts take a short way through the reformatting: it gives what the general way gives (below a
// thousand grouping changes nothing, and grouped texts go the general way), carries included.
TEST(StringNumbers, FormatNumberStringPlainTextsAsTheGeneralWay)
{
    EXPECT_EQ(String("99.96").formatNumberString(false, 1, 1, 0, '.', ','), "100.0");
    EXPECT_EQ(String("-0.0004").formatNumberString(false, 0, 3, 0, '.', ','), "0");
    EXPECT_EQ(String("-9.9995").formatNumberString(false, 3, 3, 0, '.', ','), "-10.000");
    EXPECT_EQ(String("4300012.375").formatNumberString(false, 3, 3, 0, '.', ','), "4300012.375");
    EXPECT_EQ(String("007.50").formatNumberString(false, 0, 5, 0, ',', '.'), "7,5");
    std::uint64_t state = 12345;
    auto next = [&state]()
    {
        // The step relies on unsigned overflow wrapping modulo 2^64. The low bits of such a
        // generator repeat after short periods, so the lowest 11 are shifted out.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    for (int i = 0; i < 20000; ++i)
    {
        double const value = (double(next() % 2000000) - 1000000.0) / std::pow(10.0, double(next() % 7)) / 1.001;
        // The bound leaves room for a carry: 999.96 could round up to 1000.0, where grouping adds
        // a separator and the two texts would rightly differ.
        if (std::abs(value) >= 999.0)
            continue;
        unsigned const min = static_cast<unsigned>(next() % 4);
        unsigned const max = min + static_cast<unsigned>(next() % 6);
        String plain;
        plain.append(value);
        // Copied before plain is rewritten, so both ways start from the same text.
        String grouped = plain;
        plain.formatNumberString(false, min, max, 0, '.', ',');
        grouped.formatNumberString(true, min, max, 0, '.', ',');
        ASSERT_EQ(plain, grouped) << value << " " << min << " " << max;
    }
}

// A number appended in place is the text NumberString gives, over the plain range and beyond it.
TEST(StringNumbers, AppendNumberAsNumberString)
{
    std::uint64_t state = 987654321;
    auto next = [&state]()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    // Chosen around the edges: 9.99e-7 and 1e21 lie where the text turns to an exponent, and
    // 9007199254740993 has no double of its own and is stored as 9007199254740992.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-6,
                                  9.99e-7,
                                  4300012.375,
                                  -512345.125,
                                  9007199254740991.0,
                                  9007199254740993.0,
                                  1e21,
                                  123456789.987654321,
                                  std::nan(""),
                                  -1.0 / 0.0};
    for (int i = 0; i < 20000; ++i)
        values.push_back((double(next() % 2000000001) - 1e9) * std::pow(10.0, double(next() % 24) - 14.0) / 3.0);
    for (double const value : values)
        for (unsigned const min : {0u, 2u, 3u})
            for (unsigned const max : {min, min + 4u, 4294967294u})
            {
                // The prefix shows that appending leaves earlier text alone.
                String appended("x,");
                appended.appendNumber(value, min, max);
                String const expected = String("x,") + String::NumberString(value, false, min, max);
                ASSERT_EQ(appended, expected) << value << " " << min << " " << max;
            }
}
