/*
 * Offers thread services as static functions over two pieces of shared state: the primary thread's
 * id in an atomic and the keep-awake handler behind a mutex. Names and ids are passed on to Thread
 * and the platform. Both sleep forms end in one loop that measures against the steady clock.
 */
#include "Base/Threads/ThreadFunctions.h"

#include "Base/Platform/ThreadNaming.h"
#include "Base/Text/String.h"
#include "Base/Threads/Thread.h"
#include "Base/Time/TimeSpan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace KALTO
{
namespace
{
// Holds NoThread until SetPrimaryThreadID() runs. Relaxed access is enough because the id
// publishes no other data.
std::atomic<unsigned int> s_primary_thread_id{ThreadFunctions::NoThread};

std::mutex s_no_sleep_mutex;
std::function<void(bool)> s_no_sleep_handler;

constexpr std::int64_t OneDayMs = 86'400'000;

std::int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

unsigned int ThreadFunctions::CurrentThreadID() noexcept
{
    return Platform::CurrentThreadId();
}

unsigned int ThreadFunctions::PrimaryThreadID() noexcept
{
    return s_primary_thread_id.load(std::memory_order_relaxed);
}

void ThreadFunctions::SetPrimaryThreadID(unsigned int id) noexcept
{
    s_primary_thread_id.store(id, std::memory_order_relaxed);
}

bool ThreadFunctions::IsPrimaryThread() noexcept
{
    return CurrentThreadID() == PrimaryThreadID();
}

String ThreadFunctions::CurrentThreadName()
{
    return Thread::CurrentThreadName();
}

void ThreadFunctions::SetCurrentThreadName(String const& name)
{
    Thread::SetCurrentThreadName(name);
}

void ThreadFunctions::RequestSleep(TimeSpan const& span)
{
    double const milliseconds = static_cast<double>(span.duration) / 1'000'000'000.0 * 1000.0;
    // Zero, negative and invalid spans sleep not at all; the fraction of a millisecond is dropped.
    if (!(milliseconds >= 1.0))
        return;
    if (milliseconds >= 9.2e18)
        RequestSleep(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    else
        RequestSleep(static_cast<std::uint64_t>(milliseconds));
}

void ThreadFunctions::RequestSleep(std::uint64_t milliseconds)
{
    if (milliseconds == 0 || (milliseconds >> 63) != 0)
        return;
    std::int64_t const maxNs = std::numeric_limits<std::int64_t>::max();
    std::int64_t const start = SteadyNs();
    // Compares in milliseconds before multiplying, so a huge request ends at the largest deadline
    // instead of overflowing.
    std::int64_t const deadline = milliseconds >= static_cast<std::uint64_t>(maxNs - start) / 1'000'000
                                      ? maxNs
                                      : start + static_cast<std::int64_t>(milliseconds) * 1'000'000;
    for (;;)
    {
        std::int64_t const now = SteadyNs();
        if (now >= deadline)
            return;
        std::int64_t const left = deadline - now;
        // A remainder is rounded up: 300,000 ns left becomes 1 ms, where 0 ms would make the loop
        // spin. One sleep lasts at most a day; the loop then reads the clock again.
        std::int64_t const leftMs = std::min(left / 1'000'000 + (left % 1'000'000 != 0 ? 1 : 0), OneDayMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(leftMs));
    }
}

void ThreadFunctions::RequestNoSleep(bool keepAwake)
{
    // The handler is copied under the mutex and called outside it, so it may itself call
    // SetNoSleepHandler() without deadlock. A call that has already copied a handler still runs it
    // after its removal.
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> guard(s_no_sleep_mutex);
        handler = s_no_sleep_handler;
    }
    if (handler)
        handler(keepAwake);
}

void ThreadFunctions::SetNoSleepHandler(std::function<void(bool)> handler)
{
    std::lock_guard<std::mutex> guard(s_no_sleep_mutex);
    s_no_sleep_handler = std::move(handler);
}
} // namespace KALTO
