#pragma once
#include <compare>
#include <cstdint>
#include <ctime>
#include <functional>

namespace KALTO
{
class Exception;
class String;

/// A point in time: an unsigned count of nanoseconds since 1970-01-01 00:00:00 UTC. The value with all
/// bits set is the invalid time (written "NaN"). Every calendar operation takes a flag `local`: true for
/// the machine's time zone, false for UTC.
class Time
{
  public:
    enum Month : std::uint8_t
    {
        January = 1,
        February,
        March,
        April,
        May,
        June,
        July,
        August,
        September,
        October,
        November,
        December
    };

    static constexpr std::uint64_t InvalidValue = UINT64_MAX;

    /// The invalid time.
    constexpr Time() = default;
    constexpr explicit Time(std::uint64_t nanoseconds) : m_time(nanoseconds) {}
    /// The time of a calendar date and clock reading; month 1-12, sub-second part 0. Local fields out of
    /// range are normalised; the UTC form throws "Time Format Error" for a month above 12 or a year
    /// before 1970. A date that cannot be represented gives the invalid time.
    Time(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second, bool local);
    /// Reads the text in the format (see setTimeFromString), starting from the invalid time.
    Time(String const& text, bool local, String const& format);
    /// Fixed-position reader for texts inside longer lines: every token position of the format must hold
    /// a digit; the fraction tokens `f` are read too. Never reads past the text's terminating zero.
    /// Throws TimeFormatException at the first position that is not a digit.
    Time(char const* text, bool local, String const& format);

    /// The current time: a steady clock anchored to the wall clock at its first reading. Never earlier
    /// than any result returned before, on any thread.
    static Time SystemTime();
    /// Re-anchors the system clock so that it reads `now` at this instant.
    static void SetSystemTime(Time const& now);
    /// Told (with a "System Clock Modified" exception) when the system clock was moved back by more
    /// than 5 s. Install before other threads read the clock.
    static void SetClockErrorCallback(std::function<void(Exception const&)> const& callback);
    /// Replaces the whole UTC conversion of a broken-down time (seconds since 1970).
    static void SetMakeUTCFromLocalFunction(std::function<std::uint64_t(std::tm const&)> const& function);
    /// Replaces the arithmetic step of the UTC conversion.
    static void SetMakeLocalFromUTCFunction(std::function<std::uint64_t(std::tm const&)> const& function);
    /// Seconds since 1970 of a broken-down UTC time; all bits set when it lies before 1970. Throws
    /// "Time Format Error" for a month outside 0-11 or a year before 1970.
    static std::uint64_t MakeUTCFromLocal(std::tm const& record);
    /// The arithmetic conversion under MakeUTCFromLocal: fields out of range add their multiples.
    static std::uint64_t MakeLocalFromUTC(std::tm const& record);

    std::uint16_t year(bool local) const;
    Month month(bool local) const;
    std::uint8_t monthDay(bool local) const;
    /// Day of the year counted from 1.
    std::uint16_t yearDay(bool local) const;
    std::uint8_t hour(bool local) const;
    std::uint8_t minute(bool local) const;
    std::uint8_t second(bool local) const;
    std::uint16_t millisecond() const;

    void setYear(std::uint16_t const& year, bool local);
    void setMonth(Month const& month, bool local);
    void setMonthDay(std::uint8_t const& day, bool local);
    /// Day 1 is 1 January.
    void setDayOfYear(std::uint16_t const& day, bool local);
    void setHour(std::uint8_t const& hour, bool local);
    void setMinute(std::uint8_t const& minute, bool local);
    void setSecond(std::uint8_t const& second, bool local);
    /// The sub-second part becomes that many milliseconds; the digits below them become 0.
    void setMillisecond(std::uint16_t const& millisecond);
    void setTime(std::uint64_t const& nanoseconds) { m_time = nanoseconds; }

    /// The nanosecond count.
    constexpr std::uint64_t time() const { return m_time; }
    constexpr bool isValid() const { return m_time != InvalidValue; }
    /// Whole seconds since 1970.
    std::uint64_t unixTime() const { return m_time / 1'000'000'000; }
    double julianDay(bool local) const;

    /// Counts in local time whose differences are elapsed calendar days and months.
    std::uint64_t leapYearConstant() const;
    std::uint64_t daysConstant() const;
    std::uint64_t monthsConstant() const;

    /// The text of the time in a format of letter tokens; the invalid time writes "NaN".
    String toString(bool local, String const& format) const;
    /// Reads a text in a format of letter tokens into this time; "NaN" leaves it unchanged, "ISO" as
    /// format tries "YYYY-MM-DDTHH:mm:ss", "YYYY-MM-DDTHH:mm" and "YYYY-MM-DD". Throws
    /// TimeFormatException (this time unchanged) for a text shorter than the format or a non-digit at a
    /// token position.
    void setTimeFromString(String const& text, bool local, String const& format);

    constexpr bool operator==(Time const&) const = default;
    constexpr auto operator<=>(Time const&) const = default;

  private:
    void breakDown(bool local, std::tm& result) const;
    void setField(bool local, int std::tm::*field, int value, bool startOfYear = false);

    std::uint64_t m_time = InvalidValue;
};
} // namespace KALTO
