/*
 * Reads the system clocks as nanosecond counts and converts between seconds since 1970 and
 * broken-down calendar records. Both local conversions load the time zone first; the UTC one needs
 * no zone.
 */
#include "Base/Platform/Clock.h"

#include <time.h>

namespace KALTO::Platform
{
namespace
{
// The zone is read once, before the first conversion; tests that change TZ call tzset() themselves.
struct ZoneInitialiser
{
    ZoneInitialiser() { tzset(); }
};

void ensureZone()
{
    // A function-local static is constructed once, even when several threads make the first call
    // together.
    static ZoneInitialiser const initialiser;
    (void)initialiser;
}

std::int64_t readClock(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // 2 s and 5 ns give 2'000'000'005.
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
} // namespace

std::int64_t MonotonicNanoseconds()
{
    return readClock(CLOCK_MONOTONIC);
}

std::int64_t WallClockNanoseconds()
{
    return readClock(CLOCK_REALTIME);
}

void BreakDownLocal(std::int64_t seconds, std::tm& result)
{
    ensureZone();
    result = std::tm{};
    time_t const value = static_cast<time_t>(seconds);
    // Filled separately so that a failed conversion leaves the result zeroed.
    std::tm broken{};
    if (localtime_r(&value, &broken))
        result = broken;
}

void BreakDownUTC(std::int64_t seconds, std::tm& result)
{
    result = std::tm{};
    time_t const value = static_cast<time_t>(seconds);
    std::tm broken{};
    if (gmtime_r(&value, &broken))
        result = broken;
}

std::int64_t MakeLocalSeconds(std::tm& record)
{
    ensureZone();
    return static_cast<std::int64_t>(mktime(&record));
}
} // namespace KALTO::Platform
