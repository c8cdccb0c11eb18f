#pragma once
#include <cstdint>
#include <mutex>

namespace KALTO
{
/// Atomic counters and waiting on addresses: any object can be waited for and signalled by its
/// address, without a condition member of its own. Conditions are made on the first wait on an
/// address and live as long as the process.
class ConcurrentOperation
{
  public:
    ConcurrentOperation() = default;
    ConcurrentOperation(ConcurrentOperation const&) = default;
    ConcurrentOperation& operator=(ConcurrentOperation const&) { return *this; }
    ConcurrentOperation& operator=(ConcurrentOperation&&) { return *this; }

    /// Atomically adds 1; returns the new value.
    static unsigned int increment(unsigned int volatile& counter) noexcept;
    /// Atomically subtracts 1 (wrapping below 0); returns the new value.
    static unsigned int decrement(unsigned int volatile& counter) noexcept;

    /// Sleeps on the condition of the address once, releasing the caller's lock meanwhile. Wake-ups may be
    /// spurious: callers re-check their condition in a loop.
    static void wait(void* address, std::unique_lock<std::mutex>& lock);
    /// As wait(), but returns at the latest when the timeout (nanoseconds, counted in whole milliseconds on
    /// the steady clock) has passed. Below one millisecond it returns at once.
    static void wait(void* address, std::uint64_t timeout, std::unique_lock<std::mutex>& lock);

    /// Wakes one thread sleeping on the address; nothing when nobody ever waited on it.
    static void notify(void* address);
    /// Wakes every thread sleeping on the address.
    static void notifyAll(void* address);
};
} // namespace KALTO
