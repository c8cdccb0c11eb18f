#pragma once
#include "Base/Time/Time.h"

#include <cstdint>

namespace KALTO
{
class String;

/// A length of time: signed nanoseconds, with the Time at which it starts (the invalid time when the
/// span stands alone). The most negative count is the invalid span.
class TimeSpan
{
  public:
    static constexpr std::int64_t InvalidDuration = INT64_MIN;

    /// Zero length, standing alone.
    constexpr TimeSpan() = default;
    /// Standing alone; the seconds are truncated toward zero to nanoseconds. NaN gives the invalid span;
    /// lengths beyond the 64-bit range are held at its ends.
    explicit TimeSpan(double seconds);
    /// From start to end: the duration is end - start.
    constexpr TimeSpan(Time const& startTime, Time const& endTime)
        : start(startTime), duration(static_cast<std::int64_t>(endTime.time() - startTime.time()))
    {
    }

    constexpr bool isValid() const { return duration != InvalidDuration; }
    /// The length in seconds and in milliseconds; NaN for the invalid span.
    double seconds() const;
    double milliseconds() const;

    /// start + duration.
    Time endTime() const;
    /// True when the signed distance of t from the start is below the duration (times before the start
    /// are contained too).
    bool contains(Time const& t) const;
    /// The share of the span that has passed at t; with `clamp` limited to 0 ... 1.
    double elapsedPercent(Time t, bool clamp) const;
    /// Local calendar dates passed from the start (24-hour periods when the span stands alone).
    std::int64_t elapsedDays() const;
    /// Local calendar months passed from the start (30-day periods when the span stands alone).
    std::int64_t elapsedMonths() const;
    /// The duration written with letter tokens, e.g. "hhh:mm:ss.fff"; the invalid span writes "NaN".
    String getTimeString(String const& format) const;

    constexpr bool operator==(TimeSpan const&) const = default;

    Time start;
    std::int64_t duration = 0;
};

/// The span from b to a.
constexpr TimeSpan operator-(Time const& a, Time const& b)
{
    return TimeSpan(b, a);
}

constexpr Time operator+(Time const& t, TimeSpan const& s)
{
    return Time(t.time() + static_cast<std::uint64_t>(s.duration));
}

constexpr Time operator-(Time const& t, TimeSpan const& s)
{
    return Time(t.time() - static_cast<std::uint64_t>(s.duration));
}

inline Time& operator+=(Time& t, TimeSpan const& s)
{
    t = t + s;
    return t;
}

inline Time& operator-=(Time& t, TimeSpan const& s)
{
    t = t - s;
    return t;
}

/// Sums and differences keep the start of the left operand and wrap in 64 bits.
constexpr TimeSpan operator+(TimeSpan a, TimeSpan const& b)
{
    a.duration =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(a.duration) + static_cast<std::uint64_t>(b.duration));
    return a;
}

constexpr TimeSpan operator-(TimeSpan a, TimeSpan const& b)
{
    a.duration =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(a.duration) - static_cast<std::uint64_t>(b.duration));
    return a;
}

/// The ratio of two spans.
inline double operator/(TimeSpan const& a, TimeSpan const& b)
{
    return static_cast<double>(a.duration) / static_cast<double>(b.duration);
}
} // namespace KALTO
