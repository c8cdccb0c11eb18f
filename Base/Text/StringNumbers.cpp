// Reformatting of number text into its display form (String::formatNumberString).
#include "Base/Text/String.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace KALTO
{
namespace
{
inline bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// The mantissa is read from at most this many characters of the text.
constexpr std::uint32_t MantissaLimit = 64;
// Exponents beyond this cannot come from a double; they are not expanded into digits.
constexpr std::int64_t ExponentLimit = 4096;

/// The common case of the reformatting without a heap string: plain text "[-]digits[.digits]" shorter than the
/// mantissa limit, no grouping, no padding of digits. Writes what the general reformatting writes into out and
/// answers its length; 0 when the text is of another form (the general reformatting then decides).
std::uint32_t FormatPlainNumber(char const* text, std::uint32_t length, unsigned int minDecimals,
                                unsigned int maxDecimals, char decimalSeparator, char* out, std::uint32_t room)
{
    bool const negative = length > 0 && text[0] == '-';
    std::uint32_t i = negative ? 1 : 0;
    std::uint32_t const integerStart = i;
    while (i < length && isDigit(text[i]))
        ++i;
    std::uint32_t const integerEnd = i;
    std::uint32_t fractionStart = i;
    std::uint32_t fractionEnd = i;
    if (i < length && text[i] == '.')
    {
        fractionStart = ++i;
        while (i < length && isDigit(text[i]))
            ++i;
        fractionEnd = i;
    }
    if (i != length || (integerEnd == integerStart && fractionEnd == fractionStart))
        return 0;
    // Digits: the integer part, then the fraction cut to the shown decimals with the next digit deciding.
    char digits[MantissaLimit + 2];
    std::uint32_t count = 0;
    for (std::uint32_t k = integerStart; k < integerEnd; ++k)
        digits[count++] = text[k];
    std::uint32_t const point = count;
    std::uint32_t fraction = fractionEnd - fractionStart;
    bool carry = false;
    if (fraction > maxDecimals)
    {
        carry = text[fractionStart + maxDecimals] >= '5';
        fraction = maxDecimals;
    }
    for (std::uint32_t k = 0; k < fraction; ++k)
        digits[count++] = text[fractionStart + k];
    for (std::uint32_t k = count; carry && k-- > 0;)
    {
        if (digits[k] == '9')
            digits[k] = '0';
        else
        {
            ++digits[k];
            carry = false;
        }
    }
    // Trailing zeros of the fraction go; leading zeros of the integer too (one stays).
    while (fraction > 0 && digits[point + fraction - 1] == '0')
        --fraction;
    std::uint32_t leading = 0;
    while (leading < point && digits[leading] == '0')
        ++leading;
    bool const nonZero = carry || leading < point || fraction > 0;
    std::uint32_t const decimals = std::max<std::uint32_t>(fraction, minDecimals);
    std::uint64_t const needed = 3ull + point + decimals;
    if (needed > room)
        return 0;
    std::uint32_t n = 0;
    if (negative && nonZero)
        out[n++] = '-';
    if (carry)
    {
        // A carry out of the first digit: every integer digit became a zero behind the new one.
        out[n++] = '1';
        for (std::uint32_t k = 0; k < point; ++k)
            out[n++] = digits[k];
    }
    else if (leading < point)
        for (std::uint32_t k = leading; k < point; ++k)
            out[n++] = digits[k];
    else
        out[n++] = '0';
    if (decimals > 0)
    {
        out[n++] = decimalSeparator;
        for (std::uint32_t k = 0; k < fraction; ++k)
            out[n++] = digits[point + k];
        for (std::uint32_t k = fraction; k < decimals; ++k)
            out[n++] = '0';
    }
    return n;
}
} // namespace

String& String::formatNumberString(bool groupThousands, unsigned int minDecimals, unsigned int maxDecimals,
                                   unsigned int minDigits, char decimalSeparator, char groupSeparator)
{
    if (m_length == 0)
        return *this = "NaN";

    // The exponent: the first 'e' or 'E' ends the mantissa.
    std::uint32_t mantissaEnd = m_length;
    for (std::uint32_t i = 0; i < m_length; ++i)
    {
        if (m_text[i] == 'e' || m_text[i] == 'E')
        {
            mantissaEnd = i;
            break;
        }
    }
    // Without grouping or padding, plain text shorter than the allowed decimals cannot need
    // cutting. Exponent text always needs its point moved.
    if (!groupThousands && minDecimals == 0 && minDigits == 0 && m_length < maxDecimals && mantissaEnd == m_length)
        return *this;
    if (!groupThousands && minDigits == 0 && mantissaEnd == m_length && m_length < MantissaLimit &&
        minDecimals <= MantissaLimit)
    {
        char plain[3 * MantissaLimit + 8];
        std::uint32_t const written =
            FormatPlainNumber(m_text, m_length, minDecimals, maxDecimals, decimalSeparator, plain, sizeof(plain));
        if (written > 0)
        {
            clear();
            return append(plain, written);
        }
    }
    std::int64_t exponent = 0;
    if (mantissaEnd < m_length)
    {
        std::uint32_t p = mantissaEnd + 1;
        bool const negativeExponent = p < m_length && m_text[p] == '-';
        if (p < m_length && (m_text[p] == '-' || m_text[p] == '+'))
            ++p;
        for (; p < m_length; ++p)
        {
            if (!isDigit(m_text[p]))
                return *this = "NaN";
            exponent = std::min<std::int64_t>(exponent * 10 + (m_text[p] - '0'), ExponentLimit + 1);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    bool const negative = m_text[0] == '-';
    if (exponent > ExponentLimit)
        return *this = negative ? "SMALL" : "BIG";

    // The mantissa: integer digits, then fraction digits. Once the fraction holds every digit
    // that can be shown (after the exponent moves the point), the next character decides the
    // rounding and nothing behind it is read.
    std::string digits;
    std::uint32_t integerCount = 0;
    std::int64_t fractionCount = 0;
    bool seenDot = false;
    std::int64_t const shownFraction = static_cast<std::int64_t>(maxDecimals) + exponent;
    for (std::uint32_t i = negative ? 1 : 0; i < mantissaEnd; ++i)
    {
        if (i >= MantissaLimit)
        {
            if (seenDot)
                break;
            return *this = negative ? "SMALL" : "BIG";
        }
        char const c = m_text[i];
        bool const decides = seenDot && shownFraction >= 0 && fractionCount == shownFraction;
        if (decides)
        {
            if (!isDigit(c))
                return *this = "NaN";
            digits.push_back(c);
            ++fractionCount;
            break;
        }
        if (isDigit(c))
        {
            digits.push_back(c);
            if (seenDot)
                ++fractionCount;
            else
                ++integerCount;
        }
        else if (c == ',')
            continue;
        else if (c == '.')
        {
            if (seenDot)
                return *this = "NaN";
            seenDot = true;
        }
        else if ((c == 'I' || c == 'i') && digits.empty() && i + 2 < mantissaEnd && m_text[i + 1] == 'n' &&
                 m_text[i + 2] == 'f')
            return *this = negative ? "-Inf" : "Inf";
        else
            return *this = "NaN";
    }

    // Move the decimal point by the exponent.
    std::int64_t point = static_cast<std::int64_t>(integerCount) + exponent;
    if (point < 0)
    {
        digits = std::string(static_cast<std::size_t>(-point), '0') + digits;
        point = 0;
    }
    if (point > static_cast<std::int64_t>(digits.size()))
        digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    std::string integer = digits.substr(0, static_cast<std::size_t>(point));
    std::string fraction = digits.substr(static_cast<std::size_t>(point));

    // Round on the text: the first cut digit of 5 or more carries upwards.
    if (fraction.size() > maxDecimals)
    {
        bool carry = fraction[maxDecimals] >= '5';
        fraction.resize(maxDecimals);
        for (std::size_t i = fraction.size(); carry && i-- > 0;)
        {
            if (fraction[i] == '9')
                fraction[i] = '0';
            else
            {
                ++fraction[i];
                carry = false;
            }
        }
        for (std::size_t i = integer.size(); carry && i-- > 0;)
        {
            if (integer[i] == '9')
                integer[i] = '0';
            else
            {
                ++integer[i];
                carry = false;
            }
        }
        if (carry)
            integer = '1' + integer;
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::size_t leading = 0;
    while (leading < integer.size() && integer[leading] == '0')
        ++leading;
    bool const nonZero = leading < integer.size() || !fraction.empty();
    integer = leading < integer.size() ? integer.substr(leading) : std::string(1, '0');

    // Layout: decimals shown, then padding to the minimum number of digits.
    std::uint64_t const integerDigits = integer.size();
    std::uint64_t decimals = std::max<std::uint64_t>(fraction.size(), minDecimals);
    std::uint64_t leadingZeros = 0;
    if (integerDigits + decimals < minDigits)
    {
        decimals = std::max<std::uint64_t>(decimals, std::min<std::uint64_t>(maxDecimals, minDigits - integerDigits));
        if (integerDigits + decimals < minDigits)
            leadingZeros = minDigits - integerDigits - decimals;
    }

    std::string out;
    out.reserve(static_cast<std::size_t>(1 + leadingZeros + integerDigits * 4 / 3 + 1 + decimals));
    if (negative && nonZero)
        out.push_back('-');
    out.append(static_cast<std::size_t>(leadingZeros), '0');
    for (std::size_t i = 0; i < integer.size(); ++i)
    {
        if (groupThousands && i > 0 && (integer.size() - i) % 3 == 0)
            out.push_back(groupSeparator);
        out.push_back(integer[i]);
    }
    if (decimals > 0)
    {
        out.push_back(decimalSeparator);
        out.append(fraction);
        out.append(static_cast<std::size_t>(decimals - fraction.size()), '0');
    }
    clear();
    return append(out.data(), static_cast<unsigned int>(out.size()));
}

String& String::appendNumber(double value, unsigned int minDecimals, unsigned int maxDecimals)
{
    // In this range append(double) writes the shortest digits in plain form, as std::to_chars does.
    double const magnitude = std::fabs(value);
    if (std::isfinite(value) && magnitude < 9007199254740992.0 && (magnitude >= 1e-6 || value == 0.0) &&
        minDecimals <= MantissaLimit)
    {
        char shortest[MantissaLimit];
        std::to_chars_result const written =
            std::to_chars(shortest, shortest + sizeof(shortest), value, std::chars_format::fixed);
        if (written.ec == std::errc())
        {
            char plain[3 * MantissaLimit + 8];
            std::uint32_t const length = FormatPlainNumber(shortest, static_cast<std::uint32_t>(written.ptr - shortest),
                                                           minDecimals, maxDecimals, '.', plain, sizeof(plain));
            if (length > 0)
                return append(plain, length);
        }
    }
    return append(NumberString(value, false, minDecimals, maxDecimals));
}
} // namespace KALTO
