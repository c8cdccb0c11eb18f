/*
 * Keeps a point in time as a count of nanoseconds since 1970 and converts it to and from calendar
 * fields and text. Reading goes through breakDown() into a std::tm; writing goes back through
 * convertToSeconds() and countOf(), which turn a failed or oversized result into the invalid time.
 * UTC fields become seconds by arithmetic here unless a hook is installed, local ones through the
 * platform. SystemTime() adds a shared offset to the monotonic clock and keeps its results from
 * running backwards across threads. The text parsers match text and format position by position.
 */
#include "Base/Time/Time.h"

#include "Base/Errors/Exception.h"
#include "Base/Errors/TimeFormatException.h"
#include "Base/Platform/Clock.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Time/TimeFormatWriter.h"

#include <atomic>
#include <climits>
#include <string>
#include <string_view>

namespace KALTO
{
static_assert(sizeof(time_t) == 8, "calendar conversions need a 64-bit time_t");

namespace
{
constexpr std::uint64_t NanosecondsPerSecond = 1'000'000'000;
constexpr std::uint64_t FailedSeconds = UINT64_MAX;
// Largest whole-second count whose nanoseconds, sub-second part included, stay below the invalid time.
constexpr std::uint64_t LargestSeconds = (UINT64_MAX - (NanosecondsPerSecond - 1)) / NanosecondsPerSecond;
// Marks a clock without an offset; the first SystemTime() call replaces it unless SetSystemTime()
// ran earlier.
constexpr std::int64_t NoClockOffset = INT64_MIN;
// Five seconds in nanoseconds. SystemTime() smooths over a step back of up to this much without a
// report.
constexpr std::int64_t ClockReportThreshold = 5'000'000'000;

// System clock state. Plain atomics so that the clock works from static initialisers too.
std::atomic<std::int64_t> s_clockOffset{NoClockOffset};
// The largest count SystemTime() has handed out. It only grows, even when SetSystemTime() moves
// the clock back.
std::atomic<std::uint64_t> s_lastSystemTime{0};
// Set while the callback runs, so a SystemTime() call made inside it, or on another thread
// meanwhile, does not report again.
std::atomic<bool> s_reportingClockError{false};

// A function-local object, like the two hooks below, is constructed on first use and so can be
// reached from static initialisers whatever their order.
std::function<void(Exception const&)>& clockErrorCallback()
{
    static std::function<void(Exception const&)> callback;
    return callback;
}

std::function<std::uint64_t(std::tm const&)>& makeUTCFromLocalHook()
{
    static std::function<std::uint64_t(std::tm const&)> hook;
    return hook;
}

std::function<std::uint64_t(std::tm const&)>& makeLocalFromUTCHook()
{
    static std::function<std::uint64_t(std::tm const&)> hook;
    return hook;
}

TranslatedString translated(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

TranslatedString translated(char const* id, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(id), english);
}

String numberText(std::int64_t value)
{
    std::string const text = TimeFormatWriter::Number(value);
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

[[noreturn]] void throwTimeFormatError(TranslatedString const& message)
{
    throw Exception(translated("Time Format Error"), message, true);
}

/// Seconds since 1970 of a broken-down time in the chosen zone; FailedSeconds when the platform cannot
/// represent it or it lies before 1970 (glibc answers negative counts there).
std::uint64_t convertToSeconds(std::tm& record, bool local)
{
    // Without a hook this branch throws for a month outside 0-11 or a year before 1970, so callers
    // meet either an exception or FailedSeconds.
    if (!local)
        return Time::MakeUTCFromLocal(record);
    // The platform decides about summer time; a fixed flag would put summer readings one hour off.
    record.tm_isdst = -1;
    std::int64_t const seconds = Platform::MakeLocalSeconds(record);
    return seconds < 0 ? FailedSeconds : static_cast<std::uint64_t>(seconds);
}

/// The count of a conversion result and a sub-second part; the invalid time when the conversion failed
/// or the result does not fit.
std::uint64_t countOf(std::uint64_t seconds, std::uint64_t subSecond)
{
    // The second test keeps the multiplication from wrapping: the largest count accepted is
    // 18446744072, and with 999999999 ns added it still fits in 64 bits.
    if (seconds == FailedSeconds || seconds > LargestSeconds)
        return Time::InvalidValue;
    return seconds * NanosecondsPerSecond + subSecond;
}

int clampedField(std::int64_t value)
{
    // Only the upper end needs a check: the lowest value passed in is the year 100 less 1900,
    // which is -1800.
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

/// Adds a digit to a field read from text, saturating instead of overflowing on absurdly long runs.
void accumulate(std::int64_t& field, char digit)
{
    // Testing before the multiplication bounds the field at 21474836469, which 64 bits hold
    // easily; clampedField() later brings it down to INT_MAX.
    if (field < INT_MAX)
        field = field * 10 + (digit - '0');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Replaces every occurrence of `name`, ignoring ASCII case, by `value`.
void replaceIgnoringCase(std::string& text, std::string_view name, std::string_view value)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    // The scan moves past each replacement, so inserted digits are not searched again. The name
    // must not be empty: it would match without advancing.
    while (i < text.size())
    {
        bool match = i + name.size() <= text.size();
        for (std::size_t k = 0; match && k < name.size(); ++k)
            match = lowerAscii(text[i + k]) == lowerAscii(name[k]);
        if (match)
        {
            result.append(value);
            i += name.size();
        }
        else
            result.push_back(text[i++]);
    }
    text.swap(result);
}

void replaceAll(std::string& text, std::string_view token, std::string_view value)
{
    std::size_t position = 0;
    while ((position = text.find(token, position)) != std::string::npos)
    {
        text.replace(position, token.size(), value);
        // Stepping over the inserted value ends the loop even when the value contains the token.
        position += value.size();
    }
}

/// Two-digit years: the nearest century that does not put the year more than 50 years ahead.
std::int64_t fullYear(std::int64_t year, bool local)
{
    // With 2024 as the current year, 74 gives 2074 and 75 gives 1975, since 2075 lies more than 50
    // years ahead. The test is on the number, not on the digits written, so "0024" gives 2024 as
    // well.
    if (year >= 100)
        return year;
    std::int64_t const currentYear = Time::SystemTime().year(local);
    return 2000 + year > currentYear + 50 ? 1900 + year : 2000 + year;
}

/// Calendar fields read digit by digit from a text; each starts at 0 whatever the time held before.
struct ReadFields
{
    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    /// The field a format token fills, or null for other characters.
    std::int64_t* fieldFor(char token)
    {
        // Case separates the month (M) from the minute (m), while H and h both fill the hour as
        // read, with no shift for the afternoon. Lower-case d is no field, so weekday tokens are
        // passed over.
        switch (token)
        {
        case 'Y':
            return &year;
        case 'M':
            return &month;
        case 'D':
            return &day;
        case 'H':
        case 'h':
            return &hour;
        case 'm':
            return &minute;
        case 's':
            return &second;
        default:
            return nullptr;
        }
    }

    // std::tm counts years from 1900 and months from 0, hence the two shifts. A day such as 45 is
    // not rejected here; the conversion that follows deals with it.
    std::tm record(bool local) const
    {
        std::tm result{};
        result.tm_year = clampedField(fullYear(year, local) - 1900);
        result.tm_mon = clampedField(month) - 1;
        result.tm_mday = clampedField(day);
        result.tm_hour = clampedField(hour);
        result.tm_min = clampedField(minute);
        result.tm_sec = clampedField(second);
        result.tm_isdst = -1;
        return result;
    }
};

// Indexed by tm_wday, where Sunday is 0; the month tables are indexed by tm_mon, where January is
// 0.
constexpr char const* WeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr char const* WeekdayShortNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr char const* MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
constexpr char const* MonthShortNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days before the first of each month in a common year; MakeLocalFromUTC() adds the leap days
// separately.
constexpr int DaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
} // namespace

// ---- construction and the system clock ----

Time::Time(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second, bool local)
{
    std::tm record{};
    record.tm_sec = static_cast<int>(second);
    record.tm_min = static_cast<int>(minute);
    record.tm_hour = static_cast<int>(hour);
    record.tm_mday = static_cast<int>(day);
    // A month of 0 wraps in unsigned arithmetic and arrives as -1, which the UTC conversion
    // rejects with an exception when no hook is set.
    record.tm_mon = static_cast<int>(month - 1u);
    record.tm_year = static_cast<int>(year - 1900u);
    m_time = countOf(convertToSeconds(record, local), 0);
}

// Adds the stored offset to the monotonic clock and publishes the result by compare-and-swap. The
// offset is taken from the wall clock just once, so later changes to the wall clock have no effect
// here; SetSystemTime() is the way to move this clock.
Time Time::SystemTime()
{
    std::int64_t const monotonic = Platform::MonotonicNanoseconds();
    std::int64_t offset = s_clockOffset.load(std::memory_order_acquire);
    if (offset == NoClockOffset)
    {
        std::int64_t const taken = Platform::WallClockNanoseconds() - monotonic;
        // The first thread anchors the clock; a thread that lost the race takes the winner's offset.
        if (s_clockOffset.compare_exchange_strong(offset, taken, std::memory_order_acq_rel))
            offset = taken;
    }
    std::uint64_t const now = static_cast<std::uint64_t>(monotonic) + static_cast<std::uint64_t>(offset);

    std::uint64_t last = s_lastSystemTime.load(std::memory_order_acquire);
    bool reportTried = false;
    for (;;)
    {
        std::uint64_t result = now;
        // Being slightly behind is normal when another thread has published a later reading in the
        // meantime. Only a gap above the threshold is treated as a clock moved back.
        if (now < last)
        {
            if (!reportTried)
            {
                reportTried = true;
                auto const& callback = clockErrorCallback();
                std::int64_t const behind = static_cast<std::int64_t>(last - now);
                if (callback && behind > ClockReportThreshold &&
                    !s_reportingClockError.exchange(true, std::memory_order_acq_rel))
                {
                    // Clearing the flag in a destructor releases it even when the callback throws;
                    // otherwise no further report would ever be made.
                    struct ReportingFlag
                    {
                        ~ReportingFlag() { s_reportingClockError.store(false, std::memory_order_release); }
                    } const reporting;
                    TranslatedString message = translated(
                        "backwards_clock_error",
                        "System clock has been moved back [time] seconds. Note this may cause issues withing the "
                        "software");
                    message.replace("[time]", numberText(static_cast<std::uint32_t>(static_cast<std::uint64_t>(behind) /
                                                                                    NanosecondsPerSecond)));
                    callback(Exception(translated("System Clock Modified"), message, false));
                    // The callback may have read the clock itself and other threads went on
                    // meanwhile, so the last result is loaded again before a count is chosen.
                    last = s_lastSystemTime.load(std::memory_order_acquire);
                    continue;
                }
            }
            // Creeps forward until the clock has caught up: with last at 1000 and now at 400 the
            // result is 1001.
            result = last + 1;
        }
        // Reached with equal values only when now is exactly the last count. Nothing needs
        // publishing, so two calls can return the same time.
        if (result == last)
            return Time(result);
        // A failed swap puts the current count into last and the loop decides anew. The weak form
        // may also fail without cause, which costs one more round.
        if (s_lastSystemTime.compare_exchange_weak(last, result, std::memory_order_acq_rel, std::memory_order_acquire))
            return Time(result);
    }
}

void Time::SetSystemTime(Time const& now)
{
    // The subtraction is done unsigned, so a time below the monotonic reading gives a negative
    // offset. s_lastSystemTime is left alone: after a step back SystemTime() continues from its
    // last result.
    std::int64_t const monotonic = Platform::MonotonicNanoseconds();
    s_clockOffset.store(static_cast<std::int64_t>(now.m_time - static_cast<std::uint64_t>(monotonic)),
                        std::memory_order_release);
}

// Install it before other threads read the clock: SystemTime() calls through a reference to this
// object without a lock. An empty function turns the reports off.
void Time::SetClockErrorCallback(std::function<void(Exception const&)> const& callback)
{
    clockErrorCallback() = callback;
}

// The hook replaces the whole conversion in MakeUTCFromLocal(). When it is used to set a time, a
// result of UINT64_MAX means failure and gives the invalid time.
void Time::SetMakeUTCFromLocalFunction(std::function<std::uint64_t(std::tm const&)> const& function)
{
    makeUTCFromLocalHook() = function;
}

// This hook also affects MakeUTCFromLocal(), which calls MakeLocalFromUTC() for its first result
// and for its check.
void Time::SetMakeLocalFromUTCFunction(std::function<std::uint64_t(std::tm const&)> const& function)
{
    makeLocalFromUTCHook() = function;
}

// ---- calendar conversions ----

std::uint64_t Time::MakeLocalFromUTC(std::tm const& record)
{
    if (auto const& hook = makeLocalFromUTCHook())
        return hook(record);
    // The cast makes a negative month huge, so one comparison covers both ends. The month has to
    // be in range because it indexes DaysBeforeMonth.
    if (static_cast<unsigned>(record.tm_mon) > 11)
    {
        TranslatedString message =
            translated("tm_invalid_month_struct", "tm struct is invalid, month [month_number] is greater than 12");
        message.replace("[month_number]", numberText(record.tm_mon));
        throwTimeFormatError(message);
    }
    if (record.tm_year < 70)
    {
        TranslatedString message = translated("tm_invalid_year_struct",
                                              "tm struct is invalid, year [year_number] is less than base [base_year]");
        message.replace("[year_number]", numberText(record.tm_year));
        message.replace("[base_year]", numberText(70));
        throwTimeFormatError(message);
    }
    std::int64_t const month = record.tm_mon;
    std::int64_t const year = static_cast<std::int64_t>(record.tm_year) + 1900;
    // January and February precede the leap day, so they count leap days up to the previous year.
    // For 1 March 2000 this gives 5 + 500 - 20 - 477 = 8 leap days, and 30 * 365 + 8 + 59 = 11017
    // days in all.
    std::int64_t const leapYear = month < 2 ? year - 1 : year;
    // 477 leap days lie before 1970.
    std::int64_t const days = (year - 1970) * 365 + (leapYear / 400 + leapYear / 4 - leapYear / 100 - 477) +
                              DaysBeforeMonth[month] + record.tm_mday - 1;
    // Day, hour, minute and second are not range-checked, so an excess carries over: 31 April
    // counts as 1 May. Day 0 of January 1970 comes out negative and fails.
    std::int64_t const seconds = ((days * 24 + record.tm_hour) * 60 + record.tm_min) * 60 + record.tm_sec;
    return seconds < 0 ? FailedSeconds : static_cast<std::uint64_t>(seconds);
}

// Converts the record, breaks the result down and converts it again as a check. Without hooks and
// with seconds in 0-59 both counts agree and the first is returned.
std::uint64_t Time::MakeUTCFromLocal(std::tm const& record)
{
    if (auto const& hook = makeUTCFromLocalHook())
        return hook(record);
    std::uint64_t const a = MakeLocalFromUTC(record);
    if (a == FailedSeconds)
        return FailedSeconds;
    int const second = record.tm_sec;
    std::tm roundTrip;
    Platform::BreakDownUTC(static_cast<std::int64_t>(a), roundTrip);
    std::uint64_t const b = MakeLocalFromUTC(roundTrip);
    if (b == FailedSeconds)
        return FailedSeconds;
    if (b >= a && roundTrip.tm_sec == second)
        return a;

    // The round trip disagrees (a seconds field outside 0-59, or a hook offset from UTC): correct by the
    // difference it showed and look for the neighbour that keeps the seconds field.
    std::int64_t const c = 2 * static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
    // The first candidate undoes a constant shift: if the hook takes 3600 off a true count of
    // 10000, a is 6400, b is 2800 and c is 12800 - 2800 = 10000. The neighbours are tried only
    // when the seconds field still differs.
    std::int64_t const candidates[] = {c, c + 2, c - 2, c + 1, c - 1};
    // Stands when no candidate matches. Without hooks, a seconds field of 60 makes c the start of
    // the next minute, and c - 1 is second 59 of the minute asked for.
    std::int64_t result = second < 60 ? c : c - 1;
    for (std::int64_t const candidate : candidates)
    {
        std::tm broken;
        Platform::BreakDownUTC(candidate, broken);
        if (broken.tm_sec == second)
        {
            result = candidate;
            break;
        }
    }
    return result < 0 ? FailedSeconds : static_cast<std::uint64_t>(result);
}

void Time::breakDown(bool local, std::tm& result) const
{
    std::int64_t const seconds = static_cast<std::int64_t>(m_time / NanosecondsPerSecond);
    if (local)
        Platform::BreakDownLocal(seconds, result);
    else
        Platform::BreakDownUTC(seconds, result);
}

// ---- fields ----

std::uint16_t Time::year(bool local) const
{
    std::tm record;
    breakDown(local, record);
    return static_cast<std::uint16_t>(record.tm_year + 1900);
}

Time::Month Time::month(bool local) const
{
    std::tm record;
    breakDown(local, record);
    return static_cast<Month>(record.tm_mon + 1);
}

std::uint8_t Time::monthDay(bool local) const
{
    std::tm record;
    breakDown(local, record);
    return static_cast<std::uint8_t>(record.tm_mday);
}

// tm_yday starts at 0, so 1 January is day 1 and 31 December is day 365 or 366.
std::uint16_t Time::yearDay(bool local) const
{
    std::tm record;
    breakDown(local, record);
    return static_cast<std::uint16_t>(record.tm_yday + 1);
}

std::uint8_t Time::hour(bool local) const
{
    std::tm record;
    breakDown(local, record);
    return static_cast<std::uint8_t>(record.tm_hour);
}

std::uint8_t Time::minute(bool local) const
{
    std::tm record;
    breakDown(local, record);
    return static_cast<std::uint8_t>(record.tm_min);
}

std::uint8_t Time::second(bool local) const
{
    std::tm record;
    breakDown(local, record);
    return static_cast<std::uint8_t>(record.tm_sec);
}

// Cuts instead of rounding: a sub-second part of 234567890 ns gives 234.
std::uint16_t Time::millisecond() const
{
    return static_cast<std::uint16_t>(m_time % NanosecondsPerSecond / 1'000'000);
}

// Breaks the time down, replaces one field and converts back, carrying the sub-second part over
// unchanged. The count is assigned last, so a conversion that throws leaves the time as it was.
void Time::setField(bool local, int std::tm::*field, int value, bool startOfYear)
{
    std::tm record;
    breakDown(local, record);
    record.*field = value;
    if (startOfYear)
        record.tm_mon = 0;
    m_time = countOf(convertToSeconds(record, local), m_time % NanosecondsPerSecond);
}

void Time::setYear(std::uint16_t const& year, bool local)
{
    setField(local, &std::tm::tm_year, static_cast<int>(year) - 1900);
}

// The day is kept, so it can run over in a shorter month: in UTC, 31 January set to February of a
// common year becomes 3 March.
void Time::setMonth(Month const& month, bool local)
{
    setField(local, &std::tm::tm_mon, static_cast<int>(month) - 1);
}

void Time::setMonthDay(std::uint8_t const& day, bool local)
{
    setField(local, &std::tm::tm_mday, day);
}

// Day 60 becomes 1 March in a common year and 29 February in a leap year.
void Time::setDayOfYear(std::uint16_t const& day, bool local)
{
    // Day n of January is normalised into the right month by the conversion.
    setField(local, &std::tm::tm_mday, day, true);
}

void Time::setHour(std::uint8_t const& hour, bool local)
{
    setField(local, &std::tm::tm_hour, hour);
}

void Time::setMinute(std::uint8_t const& minute, bool local)
{
    setField(local, &std::tm::tm_min, minute);
}

void Time::setSecond(std::uint8_t const& second, bool local)
{
    setField(local, &std::tm::tm_sec, second);
}

void Time::setMillisecond(std::uint16_t const& millisecond)
{
    // Replaces the whole sub-second part, microseconds and nanoseconds included. A value above 999
    // carries into the seconds: 1500 adds one and a half seconds to the full second.
    m_time = m_time - m_time % NanosecondsPerSecond + static_cast<std::uint64_t>(millisecond) * 1'000'000;
}

double Time::julianDay(bool local) const
{
    double seconds = static_cast<double>(m_time / NanosecondsPerSecond);
    if (local)
    {
        std::tm record;
        breakDown(true, record);
        // tm_gmtoff is the zone's distance east of UTC in seconds, summer time included, so the
        // sum counts local wall time.
        seconds += static_cast<double>(record.tm_gmtoff);
    }
    // 2440587.5 is the Julian day of midnight UTC on 1 January 1970; the half is there because
    // Julian days begin at noon.
    return seconds / 86400.0 + 2440587.5;
}

// Counts leap days up to the local date by the rule of MakeLocalFromUTC(): before March the
// current year does not count yet. January 1970 gives 477.
std::uint64_t Time::leapYearConstant() const
{
    std::tm record;
    breakDown(true, record);
    std::int64_t const year = static_cast<std::int64_t>(record.tm_year) + 1900 - (record.tm_mon < 2 ? 1 : 0);
    return static_cast<std::uint64_t>(year / 400 + year / 4 - year / 100);
}

// Numbers the local days without gaps, so two values can be subtracted: 31 December 1970 gives
// 719892 and 1 January 1971 gives 719893.
std::uint64_t Time::daysConstant() const
{
    std::tm record;
    breakDown(true, record);
    std::int64_t const year = static_cast<std::int64_t>(record.tm_year) + 1900;
    // Leap days of the years before this one; this year's 29 February is in the day of the year.
    std::int64_t const before = year - 1;
    std::int64_t const leapDays = before / 4 - before / 100 + before / 400;
    return static_cast<std::uint64_t>(year * 365 + leapDays + record.tm_yday + 1);
}

// Numbers the local months without gaps across years: December 2023 gives 24287 and January 2024
// gives 24288.
std::uint64_t Time::monthsConstant() const
{
    std::tm record;
    breakDown(true, record);
    std::int64_t const year = static_cast<std::int64_t>(record.tm_year) + 1900;
    return static_cast<std::uint64_t>(year * 12 + record.tm_mon);
}

// ---- text forms ----

String Time::toString(bool local, String const& format) const
{
    if (!isValid())
        return String("NaN");
    std::tm record;
    breakDown(local, record);

    TimeFormatWriter writer(format.c_str(), format.size());
    std::string const fraction = [this]
    {
        std::string digits = TimeFormatWriter::Number(static_cast<std::int64_t>(m_time % NanosecondsPerSecond));
        // Leading zeros keep each digit at its decimal place: 5000000 ns becomes 005000000, and
        // fff then writes 005.
        digits.insert(0, 9 - digits.size(), '0');
        return digits;
    }();
    // Goes from the longest run to the shortest, so that fff is not taken for three single tokens.
    for (std::size_t digits = 7; digits >= 1; --digits)
        writer.replace(std::string(digits, 'f'), std::string_view(fraction).substr(0, digits));

    writer.replace("ss", TimeFormatWriter::Number(record.tm_sec, true));
    writer.replace("s", TimeFormatWriter::Number(record.tm_sec));
    writer.replace("mm", TimeFormatWriter::Number(record.tm_min, true));
    writer.replace("m", TimeFormatWriter::Number(record.tm_min));
    // Hours 0 and 12 are both written as 12, and 13 as 1.
    int const hour12 = record.tm_hour % 12 == 0 ? 12 : record.tm_hour % 12;
    writer.replace("hh", TimeFormatWriter::Number(hour12, true));
    writer.replace("h", TimeFormatWriter::Number(hour12));
    writer.replace("HH", TimeFormatWriter::Number(record.tm_hour, true));
    writer.replace("H", TimeFormatWriter::Number(record.tm_hour));

    // Of the day and of the month tokens only the first one found is written.
    bool const weekdayKnown = record.tm_wday >= 0 && record.tm_wday <= 6;
    if (writer.contains("dddd"))
        writer.replace("dddd", weekdayKnown ? WeekdayNames[record.tm_wday] : "Error");
    else if (writer.contains("ddd"))
        writer.replace("ddd", weekdayKnown ? WeekdayShortNames[record.tm_wday] : "ERROR");
    else if (!writer.replace("DD", TimeFormatWriter::Number(record.tm_mday, true)))
        writer.replace("D", TimeFormatWriter::Number(record.tm_mday));

    bool const monthKnown = record.tm_mon >= 0 && record.tm_mon <= 11;
    if (writer.contains("MMMM"))
    {
        if (monthKnown)
            writer.replace("MMMM", MonthNames[record.tm_mon]);
    }
    else if (writer.contains("MMM"))
    {
        if (monthKnown)
            writer.replace("MMM", MonthShortNames[record.tm_mon]);
    }
    else if (!writer.replace("MM", TimeFormatWriter::Number(record.tm_mon + 1, true)))
        writer.replace("M", TimeFormatWriter::Number(record.tm_mon + 1));

    writer.replace("YYYY", TimeFormatWriter::Number(static_cast<std::int64_t>(record.tm_year) + 1900, true));
    // tm_year counts from 1900, so 2024 is held as 124 and the remainder gives 24.
    writer.replace("YY", TimeFormatWriter::Number(record.tm_year % 100, true));
    return writer.result();
}

Time::Time(String const& text, bool local, String const& format)
{
    setTimeFromString(text, local, format);
}

void Time::setTimeFromString(String const& text, bool local, String const& format)
{
    std::string_view const textView(text.c_str(), text.size());
    std::string_view const formatView(format.c_str(), format.size());
    if (textView == "NaN")
        return;
    // The length is compared before month names are rewritten. Longer text is accepted, and what
    // lies beyond the format is not read as a field.
    if (textView.size() < formatView.size())
    {
        TranslatedString message = translated(
            "invalid_time_length", "Time string, \"[string]\" has invalid length. Expected: [format_string]");
        message.replace("[string]", text);
        message.replace("[format_string]", format);
        throw TimeFormatException(text, format, message);
    }
    if (formatView == "ISO")
    {
        // Longest form first: "2024-05-01T10:30" has 16 characters, is too short for the first
        // form and is read by the second.
        for (char const* isoFormat : {"YYYY-MM-DDTHH:mm:ss", "YYYY-MM-DDTHH:mm", "YYYY-MM-DD"})
        {
            try
            {
                *this = Time(text, local, String(isoFormat));
                return;
            }
            catch (...)
            {
                // The next, shorter form is tried.
            }
        }
    }

    std::string textCopy(textView);
    std::string formatCopy(formatView);
    bool const names = formatCopy.find("MMM") != std::string::npos || formatCopy.find("ddd") != std::string::npos;
    if (names)
    {
        // Names become two-digit numbers so that text and format line up again. Full names go
        // before short ones, because "Mar" taken out of "March" would leave "03ch".
        for (int m = 0; m < 12; ++m)
            replaceIgnoringCase(textCopy, MonthNames[m], TimeFormatWriter::Number(m + 1, true));
        for (int m = 0; m < 12; ++m)
            replaceIgnoringCase(textCopy, MonthShortNames[m], TimeFormatWriter::Number(m + 1, true));
        // MMMM has to go first: replacing MMM inside it would leave MM and a stray M, one digit
        // too many.
        replaceAll(formatCopy, "MMMM", "MM");
        replaceAll(formatCopy, "MMM", "MM");
    }

    // Read into fields that start at 0 whatever this time holds: the year and month rules below assume it.
    ReadFields fields;
    for (std::size_t i = 0; i < formatCopy.size(); ++i)
    {
        std::int64_t* const field = fields.fieldFor(formatCopy[i]);
        if (!field)
            continue;
        // The text can end before the format does; the zero character then fails the digit test
        // and is reported with its position.
        char c = i < textCopy.size() ? textCopy[i] : '\0';
        // With names in the format a space counts as a zero, so " 5 Mar 2024" is read by "DD MMM
        // YYYY" as day 5.
        if (names && c == ' ')
            c = '0';
        if (!isDigit(c))
            throw TimeFormatException(text, format, static_cast<std::int32_t>(i));
        accumulate(*field, c);
    }

    std::tm record = fields.record(local);
    m_time = countOf(convertToSeconds(record, local), 0);
}

Time::Time(char const* text, bool local, String const& format)
{
    std::string_view const formatView(format.c_str(), format.size());
    ReadFields fields;
    std::uint64_t fraction = 0;
    unsigned fractionDigits = 0;
    // Once the terminating zero is met, later positions lie beyond the text and are never read.
    bool ended = text == nullptr;
    for (std::size_t i = 0; i < formatView.size(); ++i)
    {
        // The length is not checked beforehand, so text that ends early throws only if a field or
        // fraction token falls beyond its end. A null text counts as ended from the start.
        char const c = ended ? '\0' : text[i];
        if (c == '\0')
            ended = true;
        std::int64_t* const field = fields.fieldFor(formatView[i]);
        if (!field && formatView[i] != 'f')
            continue;
        if (!isDigit(c))
            throw TimeFormatException(String(text ? text : ""), format, static_cast<std::int32_t>(i));
        if (field)
            accumulate(*field, c);
        else
        {
            // Digits below the nanosecond cannot change the count; they are checked but not kept.
            if (fractionDigits < 18)
                fraction = fraction * 10 + static_cast<std::uint64_t>(c - '0');
            ++fractionDigits;
        }
    }

    std::tm record = fields.record(local);
    m_time = countOf(convertToSeconds(record, local), 0);

    // Adding to the invalid time would turn it into some other count, so the fraction is applied
    // to a valid one only.
    if (fractionDigits > 0 && isValid())
    {
        // Scales the kept digits to nanoseconds: a single 5 is multiplied up to 500000000, while
        // twelve digits are divided by 1000. Eighteen digits still fit in 64 bits.
        unsigned const kept = fractionDigits < 18 ? fractionDigits : 18;
        std::uint64_t nanoseconds = fraction;
        for (unsigned k = kept; k < 9; ++k)
            nanoseconds *= 10;
        for (unsigned k = 9; k < kept; ++k)
            nanoseconds /= 10;
        m_time += nanoseconds;
    }
}
} // namespace KALTO
