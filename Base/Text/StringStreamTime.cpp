#include "Base/Text/StringStreamTime.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

/// Seconds to nanoseconds, rounded to the nearest count: the written seconds are the nanoseconds divided by
/// 1e9, so truncating the product would turn a value such as 1.000000001 s into one nanosecond less.
std::int64_t ReadDuration(char const* text)
{
    double const seconds = StringStream<double>::Parse(text, nullptr, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(seconds))
        return TimeSpan::InvalidDuration;
    double const nanoseconds = std::round(seconds * 1e9);
    // 2^63 is the first double beyond the range; the smallest count stays reserved for the invalid span.
    if (nanoseconds >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (nanoseconds <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min() + 1;
    return static_cast<std::int64_t>(nanoseconds);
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
        text.append(static_cast<double>(value.duration) / 1e9);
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
