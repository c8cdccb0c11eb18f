#pragma once
#include <cstdint>

namespace KALTO
{
class RWLock;
class TimeSpan;
class UUID;

/// Holds one write lock of the registry lock of an address while it lives. Released on the thread that
/// took it.
class WLock
{
  public:
    /// A null address holds nothing.
    explicit WLock(void const* address);
    /// Keyed by the identifier's byte sum: identifiers with the same sum share one lock.
    explicit WLock(UUID const& id);
    explicit WLock(RWLock& lock);
    /// Waits at most timeout nanoseconds (0: one attempt); holds nothing when that fails.
    WLock(void const* address, std::uint64_t timeout);
    /// Waits at most the span's length, whatever its sign; the invalid span waits 2^63 ns.
    WLock(void const* address, TimeSpan const& span);
    WLock(WLock&& other) noexcept;
    WLock& operator=(WLock&& other) noexcept;
    WLock(WLock const&) = delete;
    WLock& operator=(WLock const&) = delete;
    ~WLock();

    bool isLocked() const noexcept { return m_lock != nullptr; }

    /// The calling thread holds the write lock of the address; creates no registry entry.
    static bool HasLock(void const* address);
    static bool HasLock(RWLock const& lock);

  private:
    RWLock* m_lock = nullptr;
};
} // namespace KALTO
