/*
 * Holds a length as a count of nanoseconds and derives seconds, shares, calendar counts and
 * formatted text from it. With a valid start, elapsed days and months are differences of the
 * local-time constants of Time at both ends; without one they are fixed periods. getTimeString
 * hands the format to a TimeFormatWriter, where the order of the replacements decides the result.
 */
#include "Base/Time/TimeSpan.h"

#include "Base/Text/String.h"
#include "Base/Time/TimeFormatWriter.h"

#include <cmath>
#include <limits>
#include <string>

namespace KALTO
{
namespace
{
constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t NanosecondsPerDay = 86'400 * NanosecondsPerSecond;
constexpr std::int64_t NanosecondsPerMonth = 30 * NanosecondsPerDay;
} // namespace

TimeSpan::TimeSpan(double seconds)
{
    if (std::isnan(seconds))
    {
        duration = InvalidDuration;
        return;
    }
    // The range tests have to come before the cast, because converting a double outside the 64-bit
    // range to an integer is undefined.
    double const nanoseconds = std::trunc(seconds * 1e9);
    // 2^63 is the first double beyond the range; the smallest count is kept for the invalid span.
    if (nanoseconds >= 9223372036854775808.0)
        duration = std::numeric_limits<std::int64_t>::max();
    else if (nanoseconds <= -9223372036854775808.0)
        duration = std::numeric_limits<std::int64_t>::min() + 1;
    else
        duration = static_cast<std::int64_t>(nanoseconds);
}

double TimeSpan::seconds() const
{
    if (!isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(duration) / 1e9;
}

double TimeSpan::milliseconds() const
{
    if (!isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(duration) / 1e6;
}

Time TimeSpan::endTime() const
{
    return start + *this;
}

bool TimeSpan::contains(Time const& t) const
{
    // The unsigned difference wraps and the cast restores its sign, so a time 5 ns before the
    // start gives -5. The end itself is not contained.
    return static_cast<std::int64_t>(t.time() - start.time()) < duration;
}

double TimeSpan::elapsedPercent(Time t, bool clamp) const
{
    // Without clamp, a span of zero length gives an infinity, or NaN at the start itself.
    double share =
        static_cast<double>(static_cast<std::int64_t>(t.time() - start.time())) / static_cast<double>(duration);
    if (clamp)
    {
        // An empty span has passed from its start on (0 / 0 included).
        if (share < 0.0)
            share = 0.0;
        else if (!(share <= 1.0))
            share = 1.0;
    }
    return share;
}

std::int64_t TimeSpan::elapsedDays() const
{
    if (!isValid())
        return InvalidDuration;
    if (!start.isValid())
        return duration / NanosecondsPerDay;
    // Counts changes of date, not periods of 24 hours: from 23:00 to 01:00 the next day is 1,
    // although two hours have passed.
    return static_cast<std::int64_t>(endTime().daysConstant() - start.daysConstant());
}

std::int64_t TimeSpan::elapsedMonths() const
{
    if (!isValid())
        return InvalidDuration;
    if (!start.isValid())
        return duration / NanosecondsPerMonth;
    return static_cast<std::int64_t>(endTime().monthsConstant() - start.monthsConstant());
}

String TimeSpan::getTimeString(String const& format) const
{
    if (!isValid())
        return String("NaN");
    TimeFormatWriter writer(format.c_str(), format.size());

    // The fraction digits are those of the magnitude, so a negative span shows its own fraction.
    std::uint64_t const magnitude =
        duration < 0 ? 0 - static_cast<std::uint64_t>(duration) : static_cast<std::uint64_t>(duration);
    std::string fraction = TimeFormatWriter::Number(static_cast<std::int64_t>(magnitude % NanosecondsPerSecond));
    // Leading zeros are part of the fraction: 5 ms is 5000000, padded to "005000000", so "fff"
    // writes "005".
    fraction.insert(0, 9 - fraction.size(), '0');
    // The longest run goes first, or a single "f" would match each letter of "fff" and repeat the
    // first digit. Digits beyond the run are cut off, not rounded.
    for (std::size_t digits = 7; digits >= 1; --digits)
        writer.replace(std::string(digits, 'f'), std::string_view(fraction).substr(0, digits));

    // Division truncates toward zero, so each nonzero part of a negative span carries its own
    // minus sign: -90 s has minute -1 and second -30.
    std::int64_t const s = duration / NanosecondsPerSecond;
    // Three letters write the running total, fewer letters the rest within the next larger unit:
    // 3725 s gives "sss" 3725, "mmm" 62, "hh" 01, "mm" 02 and "ss" 05.
    writer.replace("sss", TimeFormatWriter::Number(s));
    writer.replace("ss", TimeFormatWriter::Number(s % 60, true));
    writer.replace("s", TimeFormatWriter::Number(s % 60));
    writer.replace("mmm", TimeFormatWriter::Number(s / 60, true));
    writer.replace("mm", TimeFormatWriter::Number(s / 60 % 60, true));
    writer.replace("m", TimeFormatWriter::Number(s / 60 % 60));
    // Only the hour tokens ignore case; "m" and "M" must stay apart as minute and month.
    writer.replace("hhh", TimeFormatWriter::Number(s / 3600, true), true);
    writer.replace("hh", TimeFormatWriter::Number(s / 3600 % 24, true), true);
    writer.replace("h", TimeFormatWriter::Number(s / 3600 % 24), true);

    // The calendar counts are only worked out when the format asks for them.
    if (writer.contains("D"))
    {
        std::int64_t const days = elapsedDays();
        writer.replace("DDD", TimeFormatWriter::Number(days, true));
        // The rest is taken over a fixed 365 days whatever the year: 400 days write "DDD" as 400
        // and "DD" as 35.
        writer.replace("DD", TimeFormatWriter::Number(days % 365, true));
        writer.replace("D", TimeFormatWriter::Number(days % 365));
    }
    if (writer.contains("M") || writer.contains("Y"))
    {
        std::int64_t const months = elapsedMonths();
        writer.replace("MMM", TimeFormatWriter::Number(months, true));
        writer.replace("MM", TimeFormatWriter::Number(months % 12, true));
        writer.replace("M", TimeFormatWriter::Number(months % 12));
        // Years are whole groups of twelve elapsed months, not a calendar year: 14 months write
        // "YYYY" as 01 and "MM" as 02.
        writer.replace("YYYY", TimeFormatWriter::Number(months / 12, true));
        writer.replace("YY", TimeFormatWriter::Number(months / 12, true));
    }
    return writer.result();
}
} // namespace KALTO
