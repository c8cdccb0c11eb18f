/*
 * Turns plain value types into text and back, and supplies regular expressions describing the text
 * forms. Writers append to the String they are given, while readers take the whole String and
 * store into a reference. Floating-point text goes through StringStream<double>::Parse, which
 * tries exact arithmetic on short inputs before it falls back on std::from_chars; ReadNumber adds
 * the infinities on top of it. The UTF-16 readers share ToUTF16 for decoding. The readers for raw
 * pointers allocate with new[] and leave the array to the caller.
 */
#include "Base/Text/StringStream.h"

#include "Base/Math/Angle.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Text/UUID.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace KALTO
{
namespace
{
// False for the terminating zero as well, which is what stops the unbounded digit scans in Parse
// at the end of the text.
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exponent magnitudes are kept up to this bound: far beyond every double, and far beyond the decimal
// exponent of any mantissa that fits in memory, so a saturated value still tells overflow from underflow.
constexpr std::int64_t MaxExponent = std::int64_t(1) << 40;

// 1e22 is the last power of ten that a double holds exactly, so the table ends there. The limits
// of 22 in Parse keep the index inside the table and must change together with it.
constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal exponent of the first significant digit of a mantissa (integer digits [intBegin, intEnd),
// fraction digits [fracBegin, fracEnd)); the mantissa is known not to be zero.
std::int64_t LeadingExponent(char const* intBegin, char const* intEnd, char const* fracBegin, char const* fracEnd)
{
    // Leading zeros carry no magnitude: "00120" shrinks to "120".
    while (intBegin < intEnd && *intBegin == '0')
        ++intBegin;
    // Three digits left, as in "120", give exponent 2, since 120 is 1.2e2.
    if (intBegin < intEnd)
        return std::int64_t(intEnd - intBegin) - 1;
    char const* p = fracBegin;
    while (p < fracEnd && *p == '0')
        ++p;
    // For "0.005" two zeros are skipped, which gives -2 - 1 = -3, matching 5e-3.
    return -std::int64_t(p - fracBegin) - 1;
}
} // namespace

// Reads the number at the start of a zero-terminated text and ignores what follows it. The
// fallback is returned for a null text, or when neither a digit nor a '.' follows the sign. A '.'
// without digits around it reads as zero instead. When end is given, it receives the place where
// reading stopped.
double StringStream<double>::Parse(char const* text, char const** end, double fallback)
{
    if (!text)
    {
        if (end)
            *end = nullptr;
        return fallback;
    }

    char const* p = text;
    bool const negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (*p != '.')
    {
        // One '+' may follow the first sign, so "-+5" reads as -5.
        if (*p == '+')
            ++p;
        if (!IsDigit(*p))
        {
            // The signs are already skipped here, so for "-x" end points at the 'x' and not at the
            // start of the text.
            if (end)
                *end = p;
            return fallback;
        }
    }

    // The common short form first: at most 19 digits in all, with or without a fraction, and no exponent.
    // Digits are taken two at a time, which halves the chain of multiplications.
    {
        // Works on its own pointer, so that p still marks the first mantissa character if this
        // form does not apply and the full reading has to start over.
        char const* q = p;
        std::uint64_t digits = 0;
        // q[1] is looked at only after q[0] proved to be a digit, so the pair test cannot step
        // past the terminator.
        while (IsDigit(q[0]) && IsDigit(q[1]))
        {
            digits = digits * 100 + unsigned(q[0] - '0') * 10 + unsigned(q[1] - '0');
            q += 2;
        }
        if (IsDigit(*q))
            digits = digits * 10 + unsigned(*q++ - '0');
        // A longer run of integer digits has wrapped the unsigned accumulator by now. That does no
        // harm, because the tests for integers <= 19 below reject the result.
        std::ptrdiff_t const integers = q - p;
        std::ptrdiff_t fractions = 0;
        if (*q == '.' && integers <= 19)
        {
            char const* const fraction = ++q;
            // A pair is taken only while at most 17 digits are in, so the total cannot exceed 19.
            // Nineteen digits stay below 10^19 and therefore fit in 64 bits.
            while (IsDigit(q[0]) && IsDigit(q[1]) && q - fraction + integers <= 17)
            {
                digits = digits * 100 + unsigned(q[0] - '0') * 10 + unsigned(q[1] - '0');
                q += 2;
            }
            while (IsDigit(*q) && q - fraction + integers < 19)
                digits = digits * 10 + unsigned(*q++ - '0');
            fractions = q - fraction;
        }
        // A digit still waiting at q means more than 19 digits, and an 'e' means an exponent; both
        // go to the full reading. Up to 2^53 the integer converts to double exactly, so the
        // division below is the single rounding step.
        if (integers + fractions > 0 && integers <= 19 && !IsDigit(*q) && *q != 'e' && *q != 'E' &&
            digits <= (std::uint64_t(1) << 53) && fractions <= 22)
        {
            if (end)
                *end = q;
            // "3.25" arrives as digits 325 with two fraction digits, and 325 / 100 gives 3.25.
            double const value = double(digits) / PowersOfTen[fractions];
            return negative ? -value : value;
        }
    }

    // The mantissa: all integer digits, then an optional '.' with all fraction digits. The first 19 digits
    // are also gathered as an integer for the exact short path below.
    std::uint64_t digits = 0;
    char const* const intBegin = p;
    while (IsDigit(*p))
    {
        digits = digits * 10 + unsigned(*p - '0');
        ++p;
        // Nineteen digits is the largest count that cannot overflow the accumulator. The loop
        // after this one steps over the remaining integer digits without using them.
        if (p - intBegin == 19)
            break;
    }
    while (IsDigit(*p))
        ++p;
    char const* const intEnd = p;
    char const* fracBegin = p;
    if (*p == '.')
        fracBegin = ++p;
    // The fraction fills whatever the integer part left of the 19 places: after "123." up to 16
    // fraction digits are added. Leading zeros take up places too.
    if (intEnd - intBegin < 19)
    {
        char const* const last = fracBegin + (19 - (intEnd - intBegin));
        while (p < last && IsDigit(*p))
        {
            digits = digits * 10 + unsigned(*p - '0');
            ++p;
        }
    }
    while (IsDigit(*p))
        ++p;
    char const* const fracEnd = p;
    // Two ends are tracked from here on: valueEnd bounds the text that std::from_chars converts,
    // while p becomes the end reported to the caller. They can differ once an exponent is read.
    char const* valueEnd = p;

    // The exponent. Its value is taken from the whole digit run; how many of its digits count as read
    // follows the signed 16-bit reader: four digits, a fifth while the value stays within 32767, and a
    // digit beyond that ends the reading.
    std::int64_t exponent = 0;
    // An 'e' without digits behind it changes no value, as valueEnd stays before it, but p has
    // moved past it and its sign. "1e" therefore gives 1 with end behind the 'e'.
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        bool const exponentNegative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        char const* const expBegin = p;
        while (IsDigit(*p))
        {
            // The test comes before the multiplication, so the value stays below about ten times
            // MaxExponent and cannot overflow 64 bits. Further digits are still consumed.
            if (exponent < MaxExponent)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        char const* const expEnd = p;
        if (expEnd > expBegin)
        {
            valueEnd = expEnd;
            // Only the reported end is adjusted here, never the value. For "1e32768" the first
            // five digits exceed 32767, so end points at the final '8', yet the conversion still
            // uses the exponent 32768. For "1e00012" the five digits make 1, and end lies behind
            // the fifth.
            if (expEnd - expBegin > 4)
            {
                int firstFive = 0;
                for (char const* d = expBegin; d < expBegin + 5; ++d)
                    firstFive = firstFive * 10 + (*d - '0');
                if (firstFive > std::numeric_limits<std::int16_t>::max())
                    p = expBegin + 4;
                else
                    p = expBegin + 5;
            }
            if (exponentNegative)
                exponent = -exponent;
        }
    }
    if (end)
        *end = p;

    double value = 0.0;
    std::int64_t const digitCount = (intEnd - intBegin) + (fracEnd - fracBegin);
    // Moves the point behind the last fraction digit: "1.25e3" has digits 125 and scale 3 - 2 = 1,
    // so the value is 125 * 10 = 1250.
    std::int64_t const scale = exponent - (fracEnd - fracBegin);
    // The digit count must be tested along with the digits, because beyond 19 the accumulator
    // holds only the first part of the mantissa.
    if (digitCount <= 19 && digits <= (std::uint64_t(1) << 53) && scale >= -22 && scale <= 22)
    {
        // Both the digits and the power of ten are exact doubles, so one rounding gives the correct result.
        value = scale >= 0 ? double(digits) * PowersOfTen[scale] : double(digits) / PowersOfTen[-scale];
    }
    else if (digitCount > 0)
    {
        // The range begins behind the sign, since std::from_chars accepts no leading '+' and the
        // sign is applied at the end. It rounds correctly and does not depend on the locale.
        auto const result = std::from_chars(intBegin, valueEnd, value, std::chars_format::general);
        // A mantissa of zeros converts to zero without a range error, so LeadingExponent is called
        // only when there is a significant digit to find. "1e400" gives 0 + 400 and becomes
        // infinity, "1e-400" becomes zero.
        if (result.ec == std::errc::result_out_of_range)
        {
            // from_chars leaves the value alone when the rounded result is not a finite non-zero double.
            bool const overflow = LeadingExponent(intBegin, intEnd, fracBegin, fracEnd) + exponent > 0;
            value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    // Negating the finished value keeps the sign of zero: "-0" reads as -0.0.
    return negative ? -value : value;
}

// --- Text forms of the plain value types ----------------------------------------------------------------------

namespace
{
constexpr char AnyText[] = ".*";
// Every piece of the first alternative is optional, so it also matches an empty text. "Invalid"
// and "nan" hold no number for ReadNumber and come out as NaN.
constexpr char NumberRegex[] = "[-+]?([0-9]*)?(\\.)?(([0-9]+)?([eE][-+]?[0-9]+)?)?|(Invalid)|(nan)";

// Only the first character counts, so "T", "true" and "1" all read as true.
bool ReadsTrue(String const& text)
{
    char const c = text.first();
    return c == '1' || c == 'T' || c == 't';
}

/// Appends one code point as UTF-16 units (a surrogate pair beyond U+FFFF).
void AppendUTF16(std::u16string& out, char32_t code)
{
    // U+1F600 leaves 0xF600 after the subtraction; its upper ten bits, 0x3D, give 0xD83D and its
    // lower ten bits, 0x200, give 0xDE00.
    if (code >= 0x10000)
    {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
    else
        out.push_back(static_cast<char16_t>(code));
}

/// The text as UTF-16: each UTF-8 character as String::UTF8toUTF16 decodes it, except that a well-formed
/// four-byte sequence keeps its whole code point as a surrogate pair instead of only its low 16 bits.
std::u16string ToUTF16(String const& text)
{
    std::u16string out;
    char const* const bytes = text.c_str();
    unsigned int position = 0;
    // The loop moves forward only through UTF8toUTF16, which advances position past the character
    // it decoded.
    while (position < text.size())
    {
        unsigned int const start = position;
        char16_t const unit = String::UTF8toUTF16(bytes, position);
        auto const* p = reinterpret_cast<unsigned char const*>(bytes) + start;
        // The length is tested first, so the three following bytes are looked at only when the
        // decoder consumed four. Each of them must have the continuation form 10xxxxxx.
        if (position - start == 4 && p[0] >= 0xF0 && p[0] <= 0xF4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
            (p[3] & 0xC0) == 0x80)
        {
            // Three bits from the first byte and six from each of the others make up the 21-bit
            // code point.
            char32_t const code = (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                  (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            // The lower bound turns away four-byte forms of values that need fewer bytes, the
            // upper one values beyond Unicode. Both keep the unit the decoder gave.
            if (code >= 0x10000 && code <= 0x10FFFF)
            {
                AppendUTF16(out, code);
                // Skips the push below; otherwise the decoder's unit would follow the surrogate
                // pair.
                continue;
            }
        }
        out.push_back(unit);
    }
    return out;
}

/// The number at the start of the text, NaN when there is none. The infinities are read in the forms the
/// writers give them ("inf" from the float form, "Infinity" from the double form, each with an optional sign),
/// so that an infinite value reads back as itself instead of as the invalid value.
double ReadNumber(String const& text)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    char const* p = text.c_str();
    double const value = StringStream<double>::Parse(p, nullptr, nan);
    // Digits never produce NaN, so NaN here means that Parse found no number at all.
    if (!std::isnan(value))
        return value;
    bool const negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Only the beginning is compared, and case matters: "inf" matches with anything behind it,
    // "INF" does not.
    if (std::strncmp(p, "inf", 3) == 0 || std::strncmp(p, "Infinity", 8) == 0)
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return nan;
}

// Gives -1 for a character that is not a hexadecimal digit; both letter cases are accepted.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

void StringStream<double>::toString(double const& value, String& text)
{
    text.append(value);
}

void StringStream<double>::fromString(String const& text, double& value)
{
    value = ReadNumber(text);
}

char const* StringStream<double>::getValidRegex()
{
    return NumberRegex;
}

void StringStream<float>::toString(float const& value, String& text)
{
    // The runtime's "%f" follows LC_NUMERIC, which the GUI sets from the environment; stored text must not.
    char buffer[64];
    // The largest float has 39 integer digits; with a sign, the point and six decimals that makes
    // 47 characters, so the buffer always suffices and the error code needs no test. 0.5 is
    // written as "0.500000".
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    text.append(buffer, static_cast<unsigned int>(result.ptr - buffer));
}

void StringStream<float>::fromString(String const& text, float& value)
{
    value = Parse(text.c_str(), nullptr, std::numeric_limits<float>::quiet_NaN());
    // A NaN sends the text to ReadNumber, which also knows the infinities. Infinity and NaN both
    // survive the narrowing to float.
    if (std::isnan(value))
        value = static_cast<float>(ReadNumber(text));
}

char const* StringStream<float>::getValidRegex()
{
    return NumberRegex;
}

// Defines the three members for integer types that need no special text for any value. The type is
// pasted in as it stands, so names of several words such as "long long" work.
#define KALTO_INTEGER_FORM(Type, Regex)                                                                                \
    void StringStream<Type>::toString(Type const& value, String& text)                                                 \
    {                                                                                                                  \
        text.append(value);                                                                                            \
    }                                                                                                                  \
    void StringStream<Type>::fromString(String const& text, Type& value)                                               \
    {                                                                                                                  \
        value = Parse(text.c_str());                                                                                   \
    }                                                                                                                  \
    char const* StringStream<Type>::getValidRegex()                                                                    \
    {                                                                                                                  \
        return Regex;                                                                                                  \
    }
// The expressions for the narrower types spell out the range by digits: for short, 3276[0-7] is
// the last step and ends at 32767. They have no form for leading zeros as in "007". Those for
// long, long long and their unsigned forms accept digit runs of any length and do not check the
// range.
KALTO_INTEGER_FORM(signed char, "[-+]?([0-9]|[1-8][0-9]|9[0-9]|1[01][0-9]|12[0-7])")
KALTO_INTEGER_FORM(short, "[-+]?([0-9]|[1-9][0-9]|[1-9][0-9]{2}|[1-9][0-9]{3}|[1-2][0-9]{4}|3[0-1][0-9]{3}|"
                          "32[0-6][0-9]{2}|327[0-5][0-9]|3276[0-7])")
KALTO_INTEGER_FORM(int, "[-+]?([0-9]|[1-9][0-9]|[1-9][0-9]{2}|[1-9][0-9]{3}|[1-9][0-9]{4}|[1-9][0-9]{5}|"
                        "[1-9][0-9]{6}|[1-9][0-9]{7}|[1-9][0-9]{8}|1[0-9]{9}|20[0-9]{8}|21[0-3][0-9]{7}|"
                        "214[0-6][0-9]{6}|2147[0-3][0-9]{5}|21474[0-7][0-9]{4}|214748[0-2][0-9]{3}|"
                        "2147483[0-5][0-9]{2}|21474836[0-3][0-9]|214748364[0-7])")
KALTO_INTEGER_FORM(long, "[-+]?[0-9][0-9]*")
KALTO_INTEGER_FORM(long long, "[-+]?[0-9][0-9]*")
KALTO_INTEGER_FORM(unsigned char, "[+]?([0-9]|[1-8][0-9]|9[0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])")
KALTO_INTEGER_FORM(unsigned long, "[+]?[0-9][0-9]*")
KALTO_INTEGER_FORM(unsigned long long, "[+]?[0-9][0-9]*")
#undef KALTO_INTEGER_FORM

// The 16- and 32-bit unsigned forms write their invalid (largest) value as "NaN", which reads back as it, and
// their expressions stop one below it.
void StringStream<unsigned short>::toString(unsigned short const& value, String& text)
{
    if (value == std::numeric_limits<unsigned short>::max())
        text.append("NaN");
    else
        text.append(value);
}

void StringStream<unsigned short>::fromString(String const& text, unsigned short& value)
{
    value = Parse(text.c_str());
}

char const* StringStream<unsigned short>::getValidRegex()
{
    return "[+]?([0-9]|[1-9][0-9]|[1-9][0-9]{2}|[1-9][0-9]{3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|"
           "655[0-2][0-9]|6553[0-4])";
}

void StringStream<unsigned int>::toString(unsigned int const& value, String& text)
{
    if (value == std::numeric_limits<unsigned int>::max())
        text.append("NaN");
    else
        text.append(value);
}

void StringStream<unsigned int>::fromString(String const& text, unsigned int& value)
{
    value = Parse(text.c_str());
}

void StringStream<unsigned int>::toDisplayString(unsigned int const& value, TranslatedString& display)
{
    // Formats through the String constructor and not through toString above, so the branch for the
    // largest value plays no part here.
    display = TranslatedString(String(), String(value));
}

char const* StringStream<unsigned int>::getValidRegex()
{
    return "[+]?([0-9]|[1-9][0-9]|[1-9][0-9]{2}|[1-9][0-9]{3}|[1-9][0-9]{4}|[1-9][0-9]{5}|[1-9][0-9]{6}|"
           "[1-9][0-9]{7}|[1-9][0-9]{8}|[1-3][0-9]{9}|4[0-1][0-9]{8}|42[0-8][0-9]{7}|429[0-3][0-9]{6}|"
           "4294[0-8][0-9]{5}|42949[0-5][0-9]{4}|429496[0-6][0-9]{3}|4294967[0-1][0-9]{2}|42949672[0-8][0-9]|"
           "429496729[0-4])";
}

void StringStream<bool>::toString(bool const& value, String& text)
{
    text.append(value ? 'T' : 'F');
}

void StringStream<bool>::fromString(String const& text, bool& value)
{
    value = ReadsTrue(text);
}

void StringStream<bool>::toDisplayString(bool const& value, TranslatedString& display)
{
    // The display uses whole words where toString writes one letter. Both begin with 'T' or 'F',
    // so ReadsTrue understands either.
    String const word(value ? "True" : "False");
    display = TranslatedString(Translator::DefaultLabel(word), word);
}

char const* StringStream<bool>::getValidRegex()
{
    return "[TFtfYNyn10]+";
}

void StringStream<char>::toString(char const& value, String& text)
{
    text.append(value);
}

void StringStream<char>::fromString(String const& text, char& value)
{
    // Characters behind the first are ignored.
    value = text.first();
}

char const* StringStream<char>::getValidRegex()
{
    return ".";
}

void StringStream<char16_t>::toString(char16_t const& value, String& text)
{
    text.appendAsUTF8(value);
}

void StringStream<char16_t>::fromString(String const& text, char16_t& value)
{
    // An empty text leaves the value as it was, so the caller's initial value acts as the default.
    if (text.isEmpty())
        return;
    unsigned int position = 0;
    // Decodes just the first character. A single unit has no room for a surrogate pair, unlike the
    // strings built by ToUTF16.
    value = String::UTF8toUTF16(text.c_str(), position);
}

char const* StringStream<char16_t>::getValidRegex()
{
    return ".";
}

void StringStream<Angle<double>>::toString(Angle<double> const& value, String& text)
{
    text.append(value.value());
}

void StringStream<Angle<double>>::fromString(String const& text, Angle<double>& value)
{
    // A text without a number gives an angle holding NaN.
    value = Angle<double>(ReadNumber(text));
}

char const* StringStream<Angle<double>>::getValidRegex()
{
    return NumberRegex;
}

void StringStream<Angle<int>>::toString(Angle<int> const& value, String& text)
{
    text.append(value.value());
}

void StringStream<Angle<int>>::fromString(String const& text, Angle<int>& value)
{
    // NaN as the fallback makes a text without a number end in the Invalid branch. The cast cuts
    // towards zero, so 12.7 units become 12.
    float const units = StringStream<float>::Parse(text.c_str(), nullptr, std::numeric_limits<float>::quiet_NaN());
    // Only floats within [-2^31, 2^31) convert; NaN fails both tests.
    if (units >= -2147483648.0f && units < 2147483648.0f)
        value = Angle<int>(static_cast<int>(units));
    else
        value = Angle<int>::Invalid();
}

char const* StringStream<Angle<int>>::getValidRegex()
{
    return NumberRegex;
}

void StringStream<String>::toString(String const& value, String& text)
{
    text.append(value);
}

void StringStream<String>::fromString(String const& text, String& value)
{
    value = text;
}

void StringStream<String>::toDisplayString(String const& value, TranslatedString& display)
{
    display = TranslatedString(value);
}

char const* StringStream<String>::getValidRegex()
{
    return AnyText;
}

void StringStream<TranslatedString>::toString(TranslatedString const& value, String& text)
{
    // Writes the internal value alone, and fromString builds the object from that single text.
    text.append(value.internalValue());
}

void StringStream<TranslatedString>::fromString(String const& text, TranslatedString& value)
{
    value = TranslatedString(text);
}

char const* StringStream<TranslatedString>::getValidRegex()
{
    return AnyText;
}

void StringStream<PasswordString>::toString(PasswordString const& value, String& text)
{
    text.append(value);
}

void StringStream<PasswordString>::fromString(String const& text, PasswordString& value)
{
    value = PasswordString(text);
}

char const* StringStream<PasswordString>::getValidRegex()
{
    return AnyText;
}

void StringStream<std::string>::toString(std::string const& value, String& text)
{
    // The length is passed along, so the end is not determined by searching for a zero byte.
    text.append(value.data(), static_cast<unsigned int>(value.size()));
}

void StringStream<std::string>::fromString(String const& text, std::string& value)
{
    value.assign(text.c_str(), text.size());
}

char const* StringStream<std::string>::getValidRegex()
{
    return AnyText;
}

void StringStream<std::u16string>::toString(std::u16string const& value, String& text)
{
    // Only a pointer is passed, so the conversion has no length to go by and relies on the
    // terminating zero unit.
    text.addUTF16AsUTF8(value.c_str());
}

void StringStream<std::u16string>::fromString(String const& text, std::u16string& value)
{
    // Appends to what value already holds; a caller that wants only this text passes in an empty
    // string.
    value += ToUTF16(text);
}

char const* StringStream<std::u16string>::getValidRegex()
{
    return AnyText;
}

void StringStream<char*>::toString(char* const& value, String& text)
{
    text.append(value);
}

void StringStream<char*>::fromString(String const& text, char*& value)
{
    // The caller owns the new array and releases it with delete[]. The previous pointer is
    // overwritten without being freed. The extra byte holds the terminator, which the copy below
    // takes from c_str().
    value = new char[text.size() + 1];
    std::memcpy(value, text.c_str(), text.size() + 1);
}

char const* StringStream<char*>::getValidRegex()
{
    return AnyText;
}

void StringStream<char const*>::toString(char const* const& value, String& text)
{
    text.append(value);
}

void StringStream<char const*>::fromString(String const& text, char const*& value)
{
    // A char const* cannot bind to the char*& parameter, hence the local pointer. Ownership passes
    // to the caller as in the char* form.
    char* copy = nullptr;
    StringStream<char*>::fromString(text, copy);
    value = copy;
}

char const* StringStream<char const*>::getValidRegex()
{
    return AnyText;
}

void StringStream<char16_t*>::toString(char16_t* const& value, String& text)
{
    // A null pointer appends nothing.
    if (value)
        text.addUTF16AsUTF8(value);
}

void StringStream<char16_t*>::fromString(String const& text, char16_t*& value)
{
    std::u16string const units = ToUTF16(text);
    // Allocated in UTF-16 units including the terminator, whereas the copy below counts bytes and
    // so multiplies by the unit size. The caller owns the array.
    value = new char16_t[units.size() + 1];
    std::memcpy(value, units.c_str(), (units.size() + 1) * sizeof(char16_t));
}

char const* StringStream<char16_t*>::getValidRegex()
{
    return AnyText;
}

void StringStream<char16_t const*>::toString(char16_t const* const& value, String& text)
{
    if (value)
        text.addUTF16AsUTF8(value);
}

void StringStream<char16_t const*>::fromString(String const& text, char16_t const*& value)
{
    // Goes through a writable local pointer for the same reason as the char const* form, and the
    // caller again owns the array.
    char16_t* copy = nullptr;
    StringStream<char16_t*>::fromString(text, copy);
    value = copy;
}

char const* StringStream<char16_t const*>::getValidRegex()
{
    return AnyText;
}

void StringStream<UUID>::toString(UUID const& value, String& text)
{
    static constexpr char Digits[] = "0123456789abcdef";
    // Exactly 32 hexadecimal digits and four dashes. There is no terminator, which is why the
    // length goes to append.
    char out[36];
    unsigned int n = 0;
    for (unsigned int i = 0; i < 16; ++i)
    {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[n++] = '-';
        out[n++] = Digits[value.bytes[i] >> 4];
        out[n++] = Digits[value.bytes[i] & 0xF];
    }
    text.append(out, n);
}

void StringStream<UUID>::fromString(String const& text, UUID& value)
{
    // Digits are gathered in a local, so a text that fails halfway leaves no partly read value
    // behind.
    UUID read;
    unsigned int digits = 0;
    for (char const c : text)
    {
        // Dashes are skipped wherever they stand, so 32 digits without any dash read as well. The
        // expression below is stricter and wants them in their usual places.
        if (c == '-')
            continue;
        int const digit = HexValue(c);
        // The count is tested before the store, because a 33rd digit would index byte 16, one past
        // the end.
        if (digit < 0 || digits == 32)
        {
            value = UUID();
            return;
        }
        unsigned char& byte = read.bytes[digits / 2];
        // The first digit of a pair sets the upper half and clears the lower, the second fills the
        // lower: "a7" makes 0xA0, then 0xA7.
        byte = (digits % 2 == 0) ? static_cast<unsigned char>(digit << 4)
                                 : static_cast<unsigned char>(byte | static_cast<unsigned char>(digit));
        ++digits;
    }
    // Fewer than 32 digits, including an empty text, give the same default UUID as a wrong
    // character.
    value = digits == 32 ? read : UUID();
}

char const* StringStream<UUID>::getValidRegex()
{
    return "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}";
}
} // namespace KALTO
