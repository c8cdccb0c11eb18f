/*
 * Lets threads sleep on and signal any address through a process-wide table that maps addresses to
 * condition variables. Waiting creates the entry when it is absent, while notifying only looks it
 * up, so a signal sent before anyone waits is not remembered. Callers must therefore change and
 * test their own condition under the mutex they pass to wait.
 */
#include "Base/Threads/ConcurrentOperation.h"

#include "Base/Containers/Dictionary.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>

namespace KALTO
{
namespace
{
// condition_variable_any: the waiters of one address may each pass a different mutex.
using Condition = std::condition_variable_any;

struct ConditionRegistry
{
    std::mutex mutex;
    Dictionary<void*, Condition*> conditions;
};

// Never destroyed: threads still running at exit may wait and signal.
ConditionRegistry& Registry()
{
    static ConditionRegistry* registry = new ConditionRegistry;
    return *registry;
}

// Conditions are allocated one by one and not removed here, so the reference stays good after the
// registry mutex is released. That release matters: a waiter sleeping with the registry locked
// would block every notify.
Condition& FindCondition(void* address)
{
    ConditionRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.conditions.find(address);
    if (found != registry.conditions.end())
        return *found->second;
    Condition* condition = new Condition;
    registry.conditions.emplace(address, condition);
    return *condition;
}

constexpr std::int64_t OneDayMs = 86'400'000;
} // namespace

unsigned int ConcurrentOperation::increment(unsigned int volatile& counter) noexcept
{
    return __atomic_add_fetch(&counter, 1u, __ATOMIC_SEQ_CST);
}

unsigned int ConcurrentOperation::decrement(unsigned int volatile& counter) noexcept
{
    return __atomic_sub_fetch(&counter, 1u, __ATOMIC_SEQ_CST);
}

void ConcurrentOperation::wait(void* address, std::unique_lock<std::mutex>& lock)
{
    FindCondition(address).wait(lock);
}

void ConcurrentOperation::wait(void* address, std::uint64_t timeout, std::unique_lock<std::mutex>& lock)
{
    using Clock = std::chrono::steady_clock;
    Condition& condition = FindCondition(address);
    // The deadline lies on the steady clock, so moving the wall clock neither shortens nor stretches a wait.
    std::int64_t const now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    std::uint64_t const wholeMs = timeout / 1'000'000;
    std::int64_t const maxNs = std::numeric_limits<std::int64_t>::max();
    // Saturates instead of overflowing when the timeout reaches past the clock's range. Otherwise
    // 2,500,000 ns counts as 2 ms, and 999,999 ns as 0, which makes the deadline equal to now.
    std::int64_t const deadline = wholeMs >= static_cast<std::uint64_t>(maxNs - now) / 1'000'000
                                      ? maxNs
                                      : now + static_cast<std::int64_t>(wholeMs) * 1'000'000;
    for (;;)
    {
        std::int64_t const current =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        if (current >= deadline)
            return;
        std::int64_t const left = deadline - current;
        // Rounds up, so 0.4 ms left sleeps for 1 ms; rounding down would spin through zero-length
        // waits. Long waits are cut into slices of at most a day, and the loop starts the next
        // one.
        std::int64_t const leftMs = std::min(left / 1'000'000 + (left % 1'000'000 != 0 ? 1 : 0), OneDayMs);
        // Returns on any wake-up, spurious ones included; only an expired slice goes back to check
        // the deadline.
        if (condition.wait_for(lock, std::chrono::milliseconds(leftMs)) == std::cv_status::no_timeout)
            return;
    }
}

void ConcurrentOperation::notify(void* address)
{
    ConditionRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.conditions.find(address);
    if (found != registry.conditions.end())
        found->second->notify_one();
}

void ConcurrentOperation::notifyAll(void* address)
{
    ConditionRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.conditions.find(address);
    if (found != registry.conditions.end())
        found->second->notify_all();
}
} // namespace KALTO
