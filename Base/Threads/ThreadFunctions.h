#pragma once
#include <cstdint>
#include <functional>

namespace KALTO
{
class String;
class TimeSpan;

/// Static thread services that need no Thread object: thread ids, the primary (user-interface)
/// thread, names, sleeping and keeping the machine awake.
class ThreadFunctions
{
  public:
    /// The operating system's id of the calling thread.
    static unsigned int CurrentThreadID() noexcept;

    static unsigned int PrimaryThreadID() noexcept;
    static void SetPrimaryThreadID(unsigned int id) noexcept;
    /// True when the calling thread is the primary thread.
    static bool IsPrimaryThread() noexcept;

    static String CurrentThreadName();
    static void SetCurrentThreadName(String const& name);

    /// Sleeps for the span in whole milliseconds (the fraction is dropped); zero, negative and invalid
    /// spans return at once.
    static void RequestSleep(TimeSpan const& span);
    /// Sleeps until the steady clock has advanced by the milliseconds. 0 and values with the top bit set
    /// (negative counts) return at once.
    static void RequestSleep(std::uint64_t milliseconds);

    /// Asks that the machine and the display stay awake (true) or may sleep again (false). Calls the
    /// handler set with SetNoSleepHandler; without one nothing happens.
    static void RequestNoSleep(bool keepAwake);
    /// Installs the platform's keep-awake handler (the desktop layer holds an idle inhibitor with it).
    /// An empty function removes it.
    static void SetNoSleepHandler(std::function<void(bool)> handler);

    /// All bits set: no thread.
    static constexpr unsigned int NoThread = 0xFFFFFFFFu;
};
} // namespace KALTO
