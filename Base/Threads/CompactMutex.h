#pragma once
#include <atomic>
#include <cstdint>

namespace KALTO
{
/// A plain (not re-entrant) mutex of four bytes, for objects that exist by the hundred thousand and hold
/// their lock only for a few reads or writes. Meets the standard Lockable requirements, so std::lock_guard
/// and std::unique_lock take it. Uncontended locking is one compare-exchange and unlocking one exchange;
/// a waiting thread sleeps on the word (futex) instead of spinning.
class CompactMutex
{
  public:
    CompactMutex() noexcept = default;
    CompactMutex(CompactMutex const&) = delete;
    CompactMutex& operator=(CompactMutex const&) = delete;

    void lock() noexcept
    {
        std::uint32_t seen = Free;
        if (m_state.compare_exchange_strong(seen, Held, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        // Contended: mark the word as having sleepers, then sleep until the holder lets go.
        if (seen != Contended)
            seen = m_state.exchange(Contended, std::memory_order_acquire);
        while (seen != Free)
        {
            m_state.wait(Contended, std::memory_order_relaxed);
            seen = m_state.exchange(Contended, std::memory_order_acquire);
        }
    }

    [[nodiscard]] bool try_lock() noexcept
    {
        std::uint32_t seen = Free;
        return m_state.compare_exchange_strong(seen, Held, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void unlock() noexcept
    {
        if (m_state.exchange(Free, std::memory_order_release) == Contended)
            m_state.notify_one();
    }

  private:
    static constexpr std::uint32_t Free = 0;
    static constexpr std::uint32_t Held = 1;
    static constexpr std::uint32_t Contended = 2;
    std::atomic<std::uint32_t> m_state{Free};
};
} // namespace KALTO
