#include "Base/Text/StringStream.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace KALTO
{
namespace
{
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exponent magnitudes are kept up to this bound: far beyond every double, and far beyond the decimal
// exponent of any mantissa that fits in memory, so a saturated value still tells overflow from underflow.
constexpr std::int64_t MaxExponent = std::int64_t(1) << 40;

constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal exponent of the first significant digit of a mantissa (integer digits [intBegin, intEnd),
// fraction digits [fracBegin, fracEnd)); the mantissa is known not to be zero.
std::int64_t LeadingExponent(char const* intBegin, char const* intEnd, char const* fracBegin, char const* fracEnd)
{
    while (intBegin < intEnd && *intBegin == '0')
        ++intBegin;
    if (intBegin < intEnd)
        return std::int64_t(intEnd - intBegin) - 1;
    char const* p = fracBegin;
    while (p < fracEnd && *p == '0')
        ++p;
    return -std::int64_t(p - fracBegin) - 1;
}
} // namespace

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
        if (*p == '+')
            ++p;
        if (!IsDigit(*p))
        {
            if (end)
                *end = p;
            return fallback;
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
        if (p - intBegin == 19)
            break;
    }
    while (IsDigit(*p))
        ++p;
    char const* const intEnd = p;
    char const* fracBegin = p;
    if (*p == '.')
        fracBegin = ++p;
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
    char const* valueEnd = p;

    // The exponent. Its value is taken from the whole digit run; how many of its digits count as read
    // follows the signed 16-bit reader: four digits, a fifth while the value stays within 32767, and a
    // digit beyond that ends the reading.
    std::int64_t exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        bool const exponentNegative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        char const* const expBegin = p;
        while (IsDigit(*p))
        {
            if (exponent < MaxExponent)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        char const* const expEnd = p;
        if (expEnd > expBegin)
        {
            valueEnd = expEnd;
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
    std::int64_t const scale = exponent - (fracEnd - fracBegin);
    if (digitCount <= 19 && digits <= (std::uint64_t(1) << 53) && scale >= -22 && scale <= 22)
    {
        // Both the digits and the power of ten are exact doubles, so one rounding gives the correct result.
        value = scale >= 0 ? double(digits) * PowersOfTen[scale] : double(digits) / PowersOfTen[-scale];
    }
    else if (digitCount > 0)
    {
        auto const result = std::from_chars(intBegin, valueEnd, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range)
        {
            // from_chars leaves the value alone when the rounded result is not a finite non-zero double.
            bool const overflow = LeadingExponent(intBegin, intEnd, fracBegin, fracEnd) + exponent > 0;
            value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    return negative ? -value : value;
}
} // namespace KALTO
