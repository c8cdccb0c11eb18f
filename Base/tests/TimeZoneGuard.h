#pragma once
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>

/// Sets the process time zone for one test and puts the previous one back afterwards. The zone is
/// named as in the zone database; `rule` is the same zone as a POSIX TZ rule, used on machines
/// without the database.
class TimeZoneGuard
{
  public:
    TimeZoneGuard(char const* zone, char const* rule)
    {
        if (char const* previous = std::getenv("TZ"))
            m_previous = previous;
        std::string const file = std::string("/usr/share/zoneinfo/") + zone;
        setenv("TZ", access(file.c_str(), R_OK) == 0 ? zone : rule, 1);
        tzset();
    }
    ~TimeZoneGuard()
    {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneGuard(TimeZoneGuard const&) = delete;
    TimeZoneGuard& operator=(TimeZoneGuard const&) = delete;

  private:
    std::optional<std::string> m_previous;
};

inline TimeZoneGuard UseUTC()
{
    return TimeZoneGuard("UTC", "UTC0");
}

/// Central European time with summer time (+1:00, +2:00 from the last Sunday of March).
inline TimeZoneGuard UseBerlin()
{
    return TimeZoneGuard("Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3");
}

/// +5:45 all year.
inline TimeZoneGuard UseKathmandu()
{
    return TimeZoneGuard("Asia/Kathmandu", "<+0545>-5:45");
}
