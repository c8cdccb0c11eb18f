// Number readers of the text forms: the integer reader of every integer width and the
// single-precision decimal reader.
#include "Base/Text/StringStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <type_traits>

namespace KALTO
{
namespace
{
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// The value a reader of T gives for text it cannot use.
template <class T> constexpr T InvalidInteger()
{
    return std::is_signed_v<T> ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

/// Reads the run of decimal digits at p into a magnitude. The whole run is consumed; false when
/// it has more digits than maxDigits or its value exceeds limit.
bool ReadDigitRun(char const*& p, unsigned maxDigits, std::uint64_t limit, std::uint64_t& magnitude)
{
    magnitude = 0;
    unsigned digits = 0;
    bool fits = true;
    for (; IsDigit(*p); ++p)
    {
        if (!fits)
            continue;
        unsigned const d = static_cast<unsigned>(*p - '0');
        if (++digits > maxDigits || magnitude > (limit - d) / 10)
            fits = false;
        else
            magnitude = magnitude * 10 + d;
    }
    return fits;
}

/// The power of ten of the leading non-zero digit of a decimal number (digits with an optional
/// '.', and exponent digits), saturated; it tells an overflow from an underflow.
long long DecimalMagnitude(char const* mantissa, char const* mantissaEnd, char const* exponent, char const* exponentEnd,
                           bool exponentNegative)
{
    constexpr long long cap = 1000000000;
    long long e = 0;
    for (char const* q = exponent; q && q != exponentEnd; ++q)
        e = std::min(cap, e * 10 + (*q - '0'));
    if (exponentNegative)
        e = -e;
    long long integerDigits = 0;
    for (char const* q = mantissa; q != mantissaEnd && IsDigit(*q); ++q)
        ++integerDigits;
    long long position = integerDigits - 1;
    for (char const* q = mantissa; q != mantissaEnd; ++q)
    {
        if (*q == '.')
            continue;
        if (*q != '0')
            return position + e;
        --position;
    }
    return -cap;
}

template <class T> T ParseInteger(char const* text, char const** end)
{
    static_assert(std::is_integral_v<T>);
    constexpr unsigned maxDigits = std::numeric_limits<T>::digits10 + 1;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max());

    if (!text)
    {
        if (end)
            *end = nullptr;
        return InvalidInteger<T>();
    }
    char const* p = text;
    bool negative = false;
    if (*p == '+')
        ++p;
    else if (*p == '-' && std::is_signed_v<T>)
    {
        negative = true;
        ++p;
    }
    std::uint64_t magnitude = 0;
    bool const ok = IsDigit(*p) && ReadDigitRun(p, maxDigits, limit, magnitude);
    if (end)
        *end = p;
    if (!ok)
        return InvalidInteger<T>();
    // The magnitude is at most the largest positive value, so negating it cannot overflow.
    T const value = static_cast<T>(magnitude);
    if constexpr (std::is_signed_v<T>)
        return negative ? static_cast<T>(-value) : value;
    else
        return value;
}
} // namespace

#define KALTO_INTEGER_PARSE(Type)                                                                                      \
    Type StringStream<Type>::Parse(char const* text, char const** end)                                                 \
    {                                                                                                                  \
        return ParseInteger<Type>(text, end);                                                                          \
    }

KALTO_INTEGER_PARSE(signed char)
KALTO_INTEGER_PARSE(short)
KALTO_INTEGER_PARSE(int)
KALTO_INTEGER_PARSE(long)
KALTO_INTEGER_PARSE(long long)
KALTO_INTEGER_PARSE(unsigned char)
KALTO_INTEGER_PARSE(unsigned short)
KALTO_INTEGER_PARSE(unsigned int)
KALTO_INTEGER_PARSE(unsigned long)
KALTO_INTEGER_PARSE(unsigned long long)
#undef KALTO_INTEGER_PARSE

float StringStream<float>::Parse(char const* text, char const** end, float fallback)
{
    if (!text)
    {
        if (end)
            *end = nullptr;
        return fallback;
    }
    char const* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    char const* mantissa = p;
    if (*p != '.')
    {
        if (*p == '+')
            mantissa = ++p;
        if (!IsDigit(*p))
        {
            if (end)
                *end = p;
            return fallback;
        }
        // The integer part is limited to what an unsigned 32-bit number holds (at most 10 digits).
        std::uint64_t integerPart = 0;
        if (!ReadDigitRun(p, 10, std::numeric_limits<std::uint32_t>::max(), integerPart))
        {
            if (end)
                *end = p;
            return fallback;
        }
    }
    bool hasDigits = p != mantissa;
    if (*p == '.')
    {
        ++p;
        hasDigits = hasDigits || IsDigit(*p);
        while (IsDigit(*p))
            ++p;
    }
    char const* const mantissaEnd = p;
    char const* valueEnd = p;
    char const* exponentDigits = nullptr;
    bool exponentNegative = false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
        {
            exponentNegative = *p == '-';
            ++p;
        }
        // A marker without digits is consumed but leaves the value as read so far. The value comes from
        // the whole digit run; as read text count four digits, a fifth while the exponent fits a signed
        // 16-bit value, and nothing beyond.
        if (IsDigit(*p))
        {
            exponentDigits = p;
            while (IsDigit(*p))
                ++p;
            valueEnd = p;
            if (p - exponentDigits > 4)
            {
                int firstFive = 0;
                for (char const* d = exponentDigits; d < exponentDigits + 5; ++d)
                    firstFive = firstFive * 10 + (*d - '0');
                p = exponentDigits + (firstFive > std::numeric_limits<std::int16_t>::max() ? 4 : 5);
            }
        }
    }
    if (end)
        *end = p;
    if (!hasDigits)
        return negative ? -0.0f : 0.0f;

    // The value of the consumed text is taken correctly rounded and independent of the locale.
    float value = 0.0f;
    auto const result = std::from_chars(mantissa, valueEnd, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        bool const tooLarge = DecimalMagnitude(mantissa, mantissaEnd, exponentDigits,
                                               exponentDigits ? valueEnd : nullptr, exponentNegative) >= 0;
        value = tooLarge ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    return negative ? -value : value;
}
} // namespace KALTO
