#include "Base/Text/StringStreamTime.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace KALTO
{
namespace
{
constexpr char TimeFormat[] = "YYYY/MM/DD HH:mm:ss";

/// Whether the text has a digit at every letter of the format. Texts that do not are refused here, before the
/// time reader throws for them: a bad value in a settings file is common and not worth an exception.
bool FitsFormat(String const& text)
{
    unsigned int const length = sizeof TimeFormat - 1;
    if (text.size() < length)
        return false;
    for (unsigned int i = 0; i < length; ++i)
    {
        bool const letter =
            (TimeFormat[i] >= 'A' && TimeFormat[i] <= 'Z') || (TimeFormat[i] >= 'a' && TimeFormat[i] <= 'z');
        if (letter && (text[i] < '0' || text[i] > '9'))
            return false;
    }
    return true;
}

Time ReadTime(String const& text)
{
    Time time;
    if (!FitsFormat(text))
        return time;
    try
    {
        time.setTimeFromString(text, false, String(TimeFormat));
    }
    catch (Exception const&)
    {
        // Unreadable text is the invalid time; the caller decides what that means.
        return Time();
    }
    return time;
}

constexpr std::uint64_t LargestDuration = std::numeric_limits<std::int64_t>::max();

/// Seconds to nanoseconds, taken from the decimal digits themselves and rounded to the nearest count: a product
/// in double precision can land beside the count (4294967.4 s gave one nanosecond more), so that every cycle of
/// reading and writing moved the value. Counts beyond the range are the largest one of their sign; the smallest
/// count stays reserved for the invalid span.
std::int64_t ReadDuration(char const* text)
{
    char const* end = nullptr;
    // The number reader decides what is a number; the characters it took are then read exactly.
    if (std::isnan(StringStream<double>::Parse(text, &end, std::numeric_limits<double>::quiet_NaN())))
        return TimeSpan::InvalidDuration;
    char const* p = text;
    bool const negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // The value is the integer of all digits (leading zeros dropped) times ten to the power `shift`.
    std::string digits;
    std::int64_t shift = 9;
    bool fraction = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p)
    {
        if (*p == '.')
            fraction = true;
        else
        {
            if (fraction)
                --shift;
            if (!digits.empty() || *p != '0')
                digits.push_back(*p);
        }
    }
    if (p < end)
    {
        ++p;
        bool const below = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        std::int64_t exponent = 0;
        for (; p < end; ++p)
            exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000);
        shift += below ? -exponent : exponent;
    }
    if (digits.empty())
        return 0;
    // Digits that stay in front of the point; one more decides the rounding.
    std::int64_t const whole = static_cast<std::int64_t>(digits.size()) + shift;
    if (whole > 19)
        return negative ? -static_cast<std::int64_t>(LargestDuration) : static_cast<std::int64_t>(LargestDuration);
    std::uint64_t magnitude = 0;
    for (std::int64_t i = 0; i < whole; ++i)
        magnitude = magnitude * 10 + (i < static_cast<std::int64_t>(digits.size()) ? digits[i] - '0' : 0);
    if (whole >= 0 && whole < static_cast<std::int64_t>(digits.size()) && digits[whole] >= '5')
        ++magnitude;
    magnitude = std::min(magnitude, LargestDuration);
    return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

/// Nanoseconds as decimal seconds, every digit exact: whole seconds and the fraction without trailing zeros.
void WriteDuration(std::int64_t duration, String& text)
{
    std::uint64_t const magnitude =
        duration < 0 ? 0 - static_cast<std::uint64_t>(duration) : static_cast<std::uint64_t>(duration);
    if (duration < 0)
        text.append('-');
    text.append(static_cast<unsigned long long>(magnitude / 1'000'000'000));
    std::uint64_t fraction = magnitude % 1'000'000'000;
    if (fraction == 0)
        return;
    char out[10] = {'.'};
    for (int i = 9; i >= 1; --i, fraction /= 10)
        out[i] = static_cast<char>('0' + fraction % 10);
    unsigned int length = 10;
    while (out[length - 1] == '0')
        --length;
    text.append(out, length);
}
} // namespace

void StringStream<Time>::toString(Time const& value, String& text)
{
    text.append(value.toString(false, String(TimeFormat)));
}

void StringStream<Time>::fromString(String const& text, Time& value)
{
    value = ReadTime(text);
}

char const* StringStream<Time>::getValidRegex()
{
    return "[+]?[0-9][0-9]*";
}

void StringStream<TimeSpan>::toString(TimeSpan const& value, String& text)
{
    if (value.start.isValid())
    {
        StringStream<Time>::toString(value.start, text);
        text.append('^');
    }
    if (value.isValid())
        WriteDuration(value.duration, text);
    else
        text.append("NaN");
}

void StringStream<TimeSpan>::fromString(String const& text, TimeSpan& value)
{
    if (text.indexOf('^') == String::npos)
    {
        value.start = Time();
        value.duration = ReadDuration(text.c_str());
        return;
    }
    StringBuffer const pieces = text.splitString('^');
    if (pieces.size() < 2)
        return;
    value.start = ReadTime(pieces[0]);
    value.duration = ReadDuration(pieces[1].c_str());
}

char const* StringStream<TimeSpan>::getValidRegex()
{
    return "([+]?[0-9][0-9]*\\^)?([-+]?([0-9]*)?(\\.)?(([0-9]+)([eE][-+]?[0-9]+)?)|(Invalid)|(nan))";
}
} // namespace KALTO
