#pragma once
#include <cstdint>

namespace KALTO
{
class RWLock;
class UUID;

/// Holds one read lock of the registry lock of an address while it lives. Released on the thread that
/// took it.
class RLock
{
  public:
    /// A null address holds nothing.
    explicit RLock(void const* address);
    /// Keyed by the identifier's byte sum: identifiers with the same sum share one lock.
    explicit RLock(UUID const& id);
    explicit RLock(RWLock& lock);
    /// Waits at most timeout nanoseconds (0: one attempt); holds nothing when that fails.
    RLock(void const* address, std::uint64_t timeout);
    /// One attempt, its result written to locked; a null address holds nothing and leaves locked as it was.
    RLock(void const* address, bool& locked);
    RLock(RLock&& other) noexcept;
    RLock& operator=(RLock&& other) noexcept;
    RLock(RLock const&) = delete;
    RLock& operator=(RLock const&) = delete;
    ~RLock();

    bool isLocked() const noexcept { return m_lock != nullptr; }

    /// The calling thread holds a read lock on the address; creates no registry entry.
    static bool HasLock(void const* address);
    /// The calling thread holds a read lock on the lock, or is its writer.
    static bool HasLock(RWLock const& lock);

  private:
    RWLock* m_lock = nullptr;
};
} // namespace KALTO
