/*
 * Checks the text form of each value type that StringStream handles here: what is written, what is
 * read back, and which texts the validating expressions accept. Small helpers wrap the two
 * directions, and ExpectRoundTrip joins them, writing a value, reading the text into a fresh
 * object and comparing with Same. Broad round trips come first; the later tests fix exact texts
 * and the results for unusable input, which for many types is a reserved invalid value rather than
 * an error.
 */
#include "Base/Text/StringStream.h"

#include "Base/Math/Angle.h"
#include "Base/Text/BitFlag.h"
#include "Base/Text/BitReference.h"
#include "Base/Text/InterpolationValues.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <regex>

using namespace KALTO;

namespace
{
template <class T> String Write(T const& value)
{
    String text;
    StringStream<T>::toString(value, text);
    return text;
}

// The starting value lets a test tell a reader that leaves its target alone from one that sets an
// invalid value.
template <class T> T Read(char const* text, T value = T())
{
    StringStream<T>::fromString(String(text), value);
    return value;
}

// Floating-point values are compared byte by byte, so 0.0 and -0.0 count as different, while two
// NaNs count as the same whatever their bits. Angle<double> is unwrapped first, because a NaN
// inside it needs the same treatment.
template <class T> bool Same(T const& a, T const& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
    else if constexpr (std::is_same_v<T, Angle<double>>)
        return Same(a.value(), b.value());
    else
        return a == b;
}

template <class T> void ExpectRoundTrip(T const& value)
{
    String const text = Write(value);
    T back{};
    StringStream<T>::fromString(text, back);
    EXPECT_TRUE(Same(value, back)) << "text \"" << text.c_str() << '"';
}

bool Matches(char const* regex, char const* text)
{
    // regex_match has to cover the whole text, so a valid beginning followed by something else is
    // refused.
    return std::regex_match(text, std::regex(regex));
}
} // namespace

TEST(StringStream, ToStringAppendsToTheText)
{
    String text("a=");
    StringStream<int>::toString(-5, text);
    StringStream<String>::toString(String("|x"), text);
    StringStream<bool>::toString(true, text);
    EXPECT_EQ(String("a=-5|xT"), text);
}

TEST(StringStream, EveryTypeReadsBackWhatItWrote)
{
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    for (bool b : {false, true})
        ExpectRoundTrip(b);
    for (char c : {'\0', 'a', '\xff', ','})
        ExpectRoundTrip(c);
    // The values take one, two and three bytes in UTF-8. 0xD800 and 0xDFFF are lone surrogates,
    // not characters by themselves, yet they must survive as single units.
    for (unsigned v : {0u, 0x41u, 0xE9u, 0x20ACu, 0xD800u, 0xDFFFu, 0xFFFFu})
        ExpectRoundTrip(static_cast<char16_t>(v));
    for (signed char v : {-127, 0, 127, -128})
        ExpectRoundTrip(v);
    // The smallest value is also what reading gives for text that does not fit, as a later test
    // shows, but it must still come back from its own text.
    for (short v : {-32767, 0, 32767, -32768})
        ExpectRoundTrip(v);
    for (int v : {-2147483647, 0, 2147483647, std::numeric_limits<int>::min()})
        ExpectRoundTrip(v);
    for (long long v : {-9223372036854775807LL, 0LL, 9223372036854775807LL, std::numeric_limits<long long>::min()})
    {
        ExpectRoundTrip(v);
        // long has 32 bits on some platforms and 64 on others; where it is narrower the cast cuts
        // the value, and the result still has to read back.
        ExpectRoundTrip(static_cast<long>(v));
    }
    for (unsigned char v : {0, 1, 254, 255})
        ExpectRoundTrip(v);
    for (unsigned short v : {0, 65534, 65535})
        ExpectRoundTrip(v);
    // The largest value stands for "invalid" and is written as NaN, which must lead back to the
    // same number.
    for (unsigned int v : {0u, 4294967294u, 4294967295u})
        ExpectRoundTrip(v);
    for (unsigned long long v : {0ULL, 18446744073709551614ULL, 18446744073709551615ULL})
    {
        ExpectRoundTrip(v);
        ExpectRoundTrip(static_cast<unsigned long>(v));
    }
    auto const inf = std::numeric_limits<double>::infinity();
    for (float v : {0.5f, -2.25f, 0.0f, 123456.0f, std::numeric_limits<float>::quiet_NaN(), float(inf), -float(inf)})
        ExpectRoundTrip(v);
    for (double v :
         {0.5, -0.1, 1e-300, 5e-324, 1.7976931348623157e308, 1e21, 3.141592653589793, 12345678.0, nan, inf, -inf})
        ExpectRoundTrip(v);
    for (double v : {0.25, -1.0e-7, nan})
        ExpectRoundTrip(Angle<double>(v));
    for (int v : {0, -16384, 65535, 1 << 24, Angle<int>::InvalidValue()})
        ExpectRoundTrip(Angle<int>(v));
    ExpectRoundTrip(String("any text, with ^ and \xC3\xA9"));
    ExpectRoundTrip(PasswordString::Encode(String("secret")));
    ExpectRoundTrip(TranslatedString(String("greeting"), String("Hello")));
    ExpectRoundTrip(std::string("narrow"));
    ExpectRoundTrip(std::u16string(u"wide \u00e9\u20ac \U0001F600"));
    ExpectRoundTrip(UUID());
    ExpectRoundTrip(UUID::CreateUUID());
    ExpectRoundTrip(Time());
    ExpectRoundTrip(Time(2024, 1, 2, 3, 4, 5, false));
    ExpectRoundTrip(TimeSpan());
    ExpectRoundTrip(TimeSpan(1.5));
    ExpectRoundTrip(TimeSpan(nan));
    ExpectRoundTrip(TimeSpan(Time(2024, 1, 2, 3, 4, 5, false), Time(2024, 1, 2, 3, 4, 6, false)));
    for (std::uint8_t f : {0, 16, 255})
        ExpectRoundTrip(BitFlag(f));
    for (unsigned v : {0u, 1u, 2u, 3u, 255u})
        ExpectRoundTrip(static_cast<InterpolationValues>(v));
    ExpectRoundTrip(TypeInfo{12, 4, 3, true, false, true});
    ExpectRoundTrip(TypeInfo{4, 1, 4, false, false, false, true, true, true, true});
}

TEST(StringStream, DoublesReadBackThroughTheirShortestText)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i)
    {
        std::uint64_t const bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Whole numbers from 2^64 to 1e21 are written with all their digits, which the reader does not take.
        if (std::isfinite(value) && std::fabs(value) >= 18446744073709551616.0 && std::fabs(value) < 1e21)
            continue;
        // NaN patterns are not filtered out: the range check above skips finite values alone, and
        // Same accepts a NaN with other bits.
        ExpectRoundTrip(value);
    }
}

TEST(StringStream, BoolReadsOnlyOneTAndTrueFirstCharacters)
{
    // Just the first character counts, so "Ttt" is true and " T" with its leading blank is false.
    // Each text is read over the opposite value, so a reader that did nothing would fail.
    for (char const* text : {"1", "T", "t", "true", "Ttt"})
        EXPECT_TRUE(Read<bool>(text, false)) << text;
    for (char const* text : {"", "Y", "yes", "F", "0", " T"})
        EXPECT_FALSE(Read<bool>(text, true)) << text;
    EXPECT_EQ(String("T"), Write(true));
    EXPECT_EQ(String("F"), Write(false));
    TranslatedString display;
    StringStream<bool>::toDisplayString(true, display);
    EXPECT_EQ(String("True"), display.englishTranslation());
    EXPECT_TRUE(display.isTranslatable());
}

TEST(StringStream, IntegerTextsAndInvalidValues)
{
    // For unsigned short and unsigned int the largest value is the invalid one and is written as
    // NaN. unsigned char and unsigned long long write theirs as an ordinary number.
    EXPECT_EQ(String("NaN"), Write<unsigned short>(65535));
    EXPECT_EQ(65535, Read<unsigned short>("NaN"));
    EXPECT_EQ(String("NaN"), Write<unsigned int>(4294967295u));
    EXPECT_EQ(String("255"), Write<unsigned char>(255));
    EXPECT_EQ(String("18446744073709551615"), Write<unsigned long long>(18446744073709551615ULL));
    EXPECT_EQ(String("-32768"), Write<short>(-32768));

    // A negative number, a number one too large and an overlong text all give the invalid value.
    // "00000000001" is refused for its eleven characters, one more than 4294967295 has, although
    // its value is 1. Letters after the digits just end the number.
    EXPECT_EQ(4294967295u, Read<unsigned int>("-5"));
    EXPECT_EQ(5u, Read<unsigned int>("+5"));
    EXPECT_EQ(4294967295u, Read<unsigned int>("4294967296"));
    EXPECT_EQ(4294967295u, Read<unsigned int>("00000000001"));
    EXPECT_EQ(12u, Read<unsigned int>("12abc"));
    EXPECT_EQ(32767, Read<short>("32767"));
    // Signed types use their smallest value as the invalid one, so 32768, one too large for a
    // short, reads as -32768.
    EXPECT_EQ(-32768, Read<short>("32768"));
    EXPECT_EQ(-32768, Read<short>("-32768"));
    EXPECT_EQ(-128, Read<signed char>(""));

    TranslatedString display;
    StringStream<unsigned int>::toDisplayString(42u, display);
    EXPECT_EQ(String("42"), display.translation());
    EXPECT_FALSE(display.isTranslatable());
}

TEST(StringStream, FloatTextIsSixDecimalsInEveryLocale)
{
    // A float gets six fixed decimals and keeps the sign of a NaN, while a double gets its
    // shortest text, 0.5 instead of 0.500000.
    EXPECT_EQ(String("0.500000"), Write(0.5f));
    EXPECT_EQ(String("-1.250000"), Write(-1.25f));
    EXPECT_EQ(String("nan"), Write(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(String("-nan"), Write(-std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(String("0.5"), Write(0.5));
    EXPECT_TRUE(std::isnan(Read<float>("abc", 1.0f)));
    EXPECT_TRUE(std::isnan(Read<double>("", 1.0)));
    EXPECT_EQ(2500.0f, Read<float>("2.5e3"));
    EXPECT_EQ(String("inf"), Write(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), Read<double>("-inf"));

    // Settings written under a comma-decimal locale must read everywhere.
    std::string const previous = std::setlocale(LC_NUMERIC, nullptr);
    // The same locale goes by different names on different systems. setlocale returns null for one
    // that is not installed, which is then skipped, so the test also passes where none of them
    // exists.
    for (char const* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"})
    {
        if (!std::setlocale(LC_NUMERIC, name))
            continue;
        EXPECT_EQ(String("0.500000"), Write(0.5f)) << name;
        EXPECT_EQ(String("0.5"), Write(0.5)) << name;
        EXPECT_EQ(0.5f, Read<float>("0.500000")) << name;
    }
    // The locale belongs to the whole process and would otherwise leak into later tests. It is
    // restored from a std::string copy, because later setlocale calls may overwrite the text
    // behind the returned pointer.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(StringStream, IntegerAnglesTakeNumbersAndRefuseWhatDoesNotFit)
{
    EXPECT_EQ(String("16384"), Write(Angle<int>(16384)));
    // Angles accept floating-point notation and drop the decimals towards zero, so -2.9 becomes -2
    // and not -3.
    EXPECT_EQ(1500, Read<Angle<int>>("1.5e3").value());
    EXPECT_EQ(-2, Read<Angle<int>>("-2.9").value());
    // 3e9 is beyond the int maximum of 2147483647, and 1e40 is beyond the range of a float as
    // well. The valid starting angle of 5 must be replaced in each case, not kept.
    for (char const* text : {"", "x", "3e9", "-3e9", "1e40"})
        EXPECT_FALSE(Read<Angle<int>>(text, Angle<int>(5)).isValid()) << text;
}

TEST(StringStream, CharactersAndUTF16Units)
{
    EXPECT_EQ('a', Read<char>("abc"));
    // Unlike char16_t below, a char is overwritten with zero by the empty text.
    EXPECT_EQ('\0', Read<char>("", 'x'));
    EXPECT_EQ(String("\xE2\x82\xAC"), Write(char16_t(0x20AC)));
    // Three bytes are decoded into one unit, and the text behind them is ignored.
    EXPECT_EQ(char16_t(0x20AC), Read<char16_t>("\xE2\x82\xAC rest"));
    EXPECT_EQ(char16_t('q'), Read<char16_t>("", u'q')); // the empty text changes nothing
    // A sequence cut short by the end of the text is its first byte.
    EXPECT_EQ(char16_t(0xE2), Read<char16_t>("\xE2\x82"));
}

TEST(StringStream, StandardAndPointerStrings)
{
    std::u16string wide(u"x");
    // The last four bytes encode U+1F600, which lies beyond 16 bits and so becomes a surrogate
    // pair.
    StringStream<std::u16string>::fromString(String("a\xC3\xA9\xF0\x9F\x98\x80"), wide);
    EXPECT_EQ(std::u16string(u"xa\u00e9\U0001F600"), wide); // appended, not replaced

    std::unique_ptr<char16_t[]> units;
    {
        char16_t* read = nullptr;
        // Reading into a pointer allocates a new zero-terminated array that belongs to the caller,
        // so the unique_ptr takes it over at once and frees it with delete[].
        StringStream<char16_t*>::fromString(String("ab"), read);
        units.reset(read);
    }
    EXPECT_EQ(u'a', units[0]);
    EXPECT_EQ(u'b', units[1]);
    EXPECT_EQ(u'\0', units[2]);
    EXPECT_EQ(String("ab"), Write<char16_t const*>(units.get()));
    // A null pointer is written as the empty text.
    EXPECT_EQ(String(), Write<char16_t*>(nullptr));

    char const* bytes = nullptr;
    StringStream<char const*>::fromString(String("text"), bytes);
    // Takes ownership of the array; bytes stays usable until the end of the test.
    std::unique_ptr<char const[]> owned(bytes);
    EXPECT_STREQ("text", bytes);
    EXPECT_EQ(String("text"), Write(bytes));
    EXPECT_EQ(String(), Write<char*>(nullptr));
}

TEST(StringStream, TranslatedAndMaskedTextsKeepTheirStoredForm)
{
    TranslatedString const label(String("file_count"), String("Files"));
    // The internal value is written, not the translated text, so the key for translation survives
    // storing.
    EXPECT_EQ(label.internalValue(), Write(label));

    PasswordString const masked = PasswordString::Encode(String("secret"), String("key"));
    // The masked characters are written as they are. Unmasking happens later in decode, which
    // needs the key that was used for encoding.
    EXPECT_EQ(static_cast<String const&>(masked), Write(masked));
    PasswordString read;
    StringStream<PasswordString>::fromString(Write(masked), read); // masked bytes may hold zeros
    EXPECT_EQ(String("secret"), read.decode(String("key")));

    TranslatedString display;
    StringStream<String>::toDisplayString(String("Plain"), display);
    EXPECT_EQ(String("Plain"), display.translation());
}

TEST(StringStream, UUIDText)
{
    UUID id;
    for (unsigned i = 0; i < 16; ++i)
        id.bytes[i] = static_cast<unsigned char>(i * 0x11);
    EXPECT_EQ(String("00112233-4455-6677-8899-aabbccddeeff"), Write(id));
    // What counts is exactly 32 hex digits in either case; hyphens may be absent, trailing or even
    // split a byte.
    EXPECT_EQ(id, Read<UUID>("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(id, Read<UUID>("00112233-4455-6677-8899-AABBCCDDEEFF--"));
    EXPECT_EQ(id, Read<UUID>("-0-0112233445566778899aabbccddeef-f"));
    // Too short by one digit, too long by one, a letter that is no hex digit, and extra text at
    // the end: each gives the empty UUID instead of keeping the id passed in.
    for (char const* text : {"", "00112233445566778899aabbccddeef", "00112233445566778899aabbccddeeff0",
                             "00112233445566778899aabbccddeefg", "00112233445566778899aabbccddeeff x"})
        EXPECT_EQ(UUID(), Read<UUID>(text, id)) << text;
    EXPECT_TRUE(Matches(StringStream<UUID>::getValidRegex(), Write(id).c_str()));
}

TEST(StringStream, BitsAndInterpolation)
{
    std::uint8_t byte = 0;
    // Bit 3 has the value 8, so setting it turns the byte from 0 into 8. Reading writes through
    // the reference into the byte itself.
    BitReference bit(&byte, 3);
    StringStream<BitReference>::fromString(String("t"), bit);
    EXPECT_EQ(8, byte);
    // A bit is written as a full word, where a plain bool gives T or F. As with bool, "yes" reads
    // as false and clears the bit.
    EXPECT_EQ(String("True"), Write(bit));
    StringStream<BitReference>::fromString(String("yes"), bit);
    EXPECT_EQ(0, byte);
    EXPECT_EQ(String("False"), Write(bit));

    EXPECT_EQ(String("16"), Write(BitFlag(16)));
    EXPECT_EQ(255, Read<BitFlag>("x").flags());

    EXPECT_EQ(String("NEAREST_NEIGHBOR"), Write(InterpolationValues::NEAREST_NEIGHBOR));
    EXPECT_EQ(String("BICUBIC"), Write(InterpolationValues::BICUBIC));
    // A value without a name is written as its number. Reading takes names in exact case or
    // numbers: "linear" gives the invalid 255, while "2" gives BICUBIC.
    EXPECT_EQ(String("7"), Write(static_cast<InterpolationValues>(7)));
    EXPECT_EQ(InterpolationValues::LINEAR, Read<InterpolationValues>("LINEAR"));
    EXPECT_EQ(255, static_cast<int>(Read<InterpolationValues>("linear")));
    EXPECT_EQ(InterpolationValues::BICUBIC, Read<InterpolationValues>("2"));
}

TEST(StringStream, ValidatingExpressions)
{
    // Each expression gets one text it must accept and one it must refuse, mostly on either side
    // of a limit. Reserved invalid values are refused, such as 65535 and -128. The long long
    // expression does not check the range: it accepts a number of twenty digits, more than the
    // type can hold.
    struct Case
    {
        char const* regex;
        char const* accepted;
        char const* refused;
    } const cases[] = {
        {StringStream<bool>::getValidRegex(), "TfYn10", "x"},
        {StringStream<unsigned char>::getValidRegex(), "+255", "256"},
        {StringStream<signed char>::getValidRegex(), "-127", "-128"},
        {StringStream<unsigned short>::getValidRegex(), "65534", "65535"},
        {StringStream<short>::getValidRegex(), "-32767", "32768"},
        {StringStream<unsigned int>::getValidRegex(), "4294967294", "4294967295"},
        {StringStream<int>::getValidRegex(), "+2147483647", "2147483648"},
        {StringStream<long long>::getValidRegex(), "-92233720368547758070", "1-"},
        {StringStream<unsigned long long>::getValidRegex(), "+18446744073709551615", "-1"},
        {StringStream<double>::getValidRegex(), "-1.5e-3", "1.5x"},
        {StringStream<float>::getValidRegex(), "nan", "inf"},
        {StringStream<TimeSpan>::getValidRegex(), "1700000000^1.5", "^1.5"},
        {StringStream<char>::getValidRegex(), "a", "ab"},
    };
    for (Case const& c : cases)
    {
        EXPECT_TRUE(Matches(c.regex, c.accepted)) << c.regex << " / " << c.accepted;
        EXPECT_FALSE(Matches(c.regex, c.refused)) << c.regex << " / " << c.refused;
    }
    // The last alternatives spell out the upper limit digit by digit: 65500 to 65529, then 65530
    // to 65534, which leaves out the reserved 65535.
    std::string const u16 = StringStream<unsigned short>::getValidRegex();
    EXPECT_TRUE(u16.ends_with("655[0-2][0-9]|6553[0-4])"));
    std::string const s32 = StringStream<int>::getValidRegex();
    EXPECT_TRUE(s32.ends_with("21474836[0-3][0-9]|214748364[0-7])"));
    // Every value of the 16-bit widths against its expression.
    std::regex const u16Regex(StringStream<unsigned short>::getValidRegex());
    std::regex const s16Regex(StringStream<short>::getValidRegex());
    // Running on to 70000 shows that five-digit numbers beyond the 16-bit range are refused too,
    // not just the first one over the limit.
    for (int v = 0; v <= 70000; ++v)
    {
        std::string const text = std::to_string(v);
        ASSERT_EQ(v <= 65534, std::regex_match(text, u16Regex)) << v;
        ASSERT_EQ(v <= 32767, std::regex_match(text, s16Regex)) << v;
    }
}
