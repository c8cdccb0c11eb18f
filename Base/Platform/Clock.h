#pragma once
#include <cstdint>
#include <ctime>

namespace KALTO::Platform
{
/// Nanoseconds of the steady clock (CLOCK_MONOTONIC): never goes back, unrelated to the calendar.
std::int64_t MonotonicNanoseconds();

/// Nanoseconds of the wall clock (CLOCK_REALTIME) since 1970-01-01 00:00:00 UTC.
std::int64_t WallClockNanoseconds();

/// Breaks seconds since 1970 down in the local time zone (TZ, else /etc/localtime). The record is
/// zeroed first and stays zeroed when the platform cannot break the value down.
void BreakDownLocal(std::int64_t seconds, std::tm& result);

/// Breaks seconds since 1970 down in UTC; zeroed as for BreakDownLocal.
void BreakDownUTC(std::int64_t seconds, std::tm& result);

/// Seconds since 1970 of a broken-down local time (mktime: fields out of range are normalised and
/// the record is updated). -1 when the platform cannot represent it.
std::int64_t MakeLocalSeconds(std::tm& record);
} // namespace KALTO::Platform
