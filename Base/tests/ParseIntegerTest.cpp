/*
 * Checks how StringStream turns text into integers and floats: the value it returns and the
 * position it reports as the end of what it read. Integer rows go through one checker that parses
 * each text with and without an end pointer, while float rows share a table and pass their own
 * default. Text that gives no usable number yields a default: the largest value for the unsigned
 * types, the smallest for the signed ones, the caller's value for floats. In the integer calls a
 * failed parse therefore looks the same as a text that spells the default.
 */
#include "Base/Text/StringStream.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
// The rows are written as braced lists, so a constant that does not fit T is rejected at compile
// time instead of being wrapped.
template <class T> struct IntegerCase
{
    char const* text;
    T value;
    // Characters from the start of the text to the reported end, an accepted sign included; 0
    // means nothing was taken.
    unsigned consumed;
};

template <class T> void CheckIntegers(std::initializer_list<IntegerCase<T>> cases)
{
    for (IntegerCase<T> const& c : cases)
    {
        char const* end = nullptr;
        EXPECT_EQ(c.value, StringStream<T>::Parse(c.text, &end)) << '"' << c.text << '"';
        EXPECT_EQ(c.consumed, static_cast<unsigned>(end - c.text)) << '"' << c.text << '"';
        EXPECT_EQ(c.value, StringStream<T>::Parse(c.text)) << "without end pointer: " << c.text;
    }
}
} // namespace

TEST(ParseInteger, UnsignedWidths)
{
    // 255 is both a legal value and the default, so 254 is the row that proves parsing works up to
    // the top. 256 overflows, yet its three digits are consumed; a minus sign is not taken at all
    // for an unsigned type.
    CheckIntegers<std::uint8_t>({
        {"0", 0, 1},
        {"254", 254, 3},
        {"255", 255, 3},
        {"256", 255, 3},
        {"0001", 255, 4}, // more digits than the width allows
        {"+7", 7, 2},
        {"-5", 255, 0},
        {"", 255, 0},
        {"x", 255, 0},
    });
    CheckIntegers<std::uint16_t>({{"65534", 65534, 5}, {"65536", 65535, 5}, {"12abc", 12, 2}});
    // In "++5" the first sign is taken and the second stops the parse, so the default comes back
    // with one character consumed.
    CheckIntegers<std::uint32_t>({
        {"4294967294", 4294967294u, 10},
        {"4294967296", 4294967295u, 10},
        {"12345678901", 4294967295u, 11},
        {"-5", 4294967295u, 0},
        {"+5", 5, 2},
        {"++5", 4294967295u, 1},
    });
    CheckIntegers<std::uint64_t>({
        {"18446744073709551614", 18446744073709551614ull, 20},
        {"18446744073709551616", 18446744073709551615ull, 20},
        {"99999999999999999999", 18446744073709551615ull, 20},
        {"123456789012345678901", 18446744073709551615ull, 21},
    });
    CheckIntegers<unsigned long long>({{"42,", 42, 2}});
}

TEST(ParseInteger, SignedWidths)
{
    // -128 comes back for "128" and "-128" alike, as default or as value, so -127 is the lowest
    // result that proves a real parse.
    CheckIntegers<std::int8_t>({{"127", 127, 3}, {"-127", -127, 4}, {"128", -128, 3}, {"-128", -128, 4}});
    CheckIntegers<std::int16_t>({
        {"32767", 32767, 5},
        {"32768", -32768, 5},
        {"-32768", -32768, 6},
        {"-32767", -32767, 6},
        {"+12", 12, 3},
        {"-", -32768, 1},
        {"-+1", -32768, 1},
    });
    CheckIntegers<std::int32_t>({
        {"2147483647", 2147483647, 10},
        {"-2147483647", -2147483647, 11},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), 11},
        {"00000000001", std::numeric_limits<std::int32_t>::min(), 11},
        {"12abc", 12, 2},
        {",7", std::numeric_limits<std::int32_t>::min(), 0},
    });
    CheckIntegers<long long>({
        {"9223372036854775807", 9223372036854775807ll, 19},
        {"-9223372036854775807", -9223372036854775807ll, 20},
        {"9223372036854775808", std::numeric_limits<long long>::min(), 19},
    });
    CheckIntegers<std::int64_t>({{"-0", 0, 2}});
}

TEST(ParseInteger, NullText)
{
    // Starts non-null so that the check below proves Parse overwrites it with null.
    char const* end = "x";
    EXPECT_EQ(std::numeric_limits<int>::min(), StringStream<int>::Parse(nullptr, &end));
    EXPECT_EQ(nullptr, end);
}

namespace
{
struct FloatCase
{
    char const* text;
    float value; // NaN: the default
    unsigned consumed;
};
} // namespace

TEST(ParseFloat, GrammarValuesAndEndPositions)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // A plus may follow a minus but not the reverse: "-+2" parses, "+-1" stops after its plus.
    // 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one. The long row of
    // zeros is 1e-50 times 1e2, or 1e-48, below the smallest float, hence 0.
    FloatCase const cases[] = {
        {"2.5e3", 2500.0f, 5},
        {".5", 0.5f, 2},
        {"-.5", -0.5f, 3},
        {"5.", 5.0f, 2},
        {".", 0.0f, 1},
        {"12abc", 12.0f, 2},
        {"+-1", nan, 1},
        {"-x", nan, 1},
        {"-+2", -2.0f, 3},
        {"", nan, 0},
        {"1e3,4", 1000.0f, 3},
        {"2.5E-2", 0.025f, 6},
        {"0.1", 0.1f, 3},
        {"16777217", 16777216.0f, 8},               // correctly rounded to single precision
        {"0.3333333333333333333", 1.0f / 3.0f, 21}, // digits past the ninth still count
        {"4294967295", 4294967295.0f, 10},
        {"4294967296", nan, 10},    // integer part beyond 32 bits
        {"12345678901.5", nan, 11}, // integer part of 11 digits
        {"2.5e", 2.5f, 4},          // exponent marker without digits keeps the mantissa
        {"2.5e-", 2.5f, 5},
        {"2.5e+x", 2.5f, 5},
        {"1e40", inf, 4},
        {"-1e40", -inf, 5},
        {"1e99999", inf, 6}, // an exponent beyond 16 bits is read as text up to its fourth digit
        {"1e-99999", 0.0f, 7},
        {"0.00000000000000000000000000000000000000000000000001e2", 0.0f, 54},
        {"1e000000000000000005", 1e5f, 7},
        {"1e32767", inf, 7},
        {"1.e2", 100.0f, 4},
    };
    for (FloatCase const& c : cases)
    {
        char const* end = nullptr;
        float const value = StringStream<float>::Parse(c.text, &end, nan);
        // NaN compares unequal even to itself, so rows that expect the default need their own
        // test.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(value)) << '"' << c.text << "\" gave " << value;
        else
            EXPECT_EQ(c.value, value) << '"' << c.text << '"';
        EXPECT_EQ(c.consumed, static_cast<unsigned>(end - c.text)) << '"' << c.text << '"';
    }
}

TEST(ParseFloat, SignOfZeroAndDefault)
{
    float const zero = StringStream<float>::Parse("-0", nullptr, 1.0f);
    EXPECT_EQ(0.0f, zero);
    // -0.0f equals 0.0f in a comparison, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(zero));
    EXPECT_EQ(7.0f, StringStream<float>::Parse("-abc", nullptr, 7.0f)); // the default is not negated
    char const* end = "x";
    EXPECT_EQ(3.0f, StringStream<float>::Parse(nullptr, &end, 3.0f));
    EXPECT_EQ(nullptr, end);
}
