/*
 * Scope guard for write locks: m_lock is set exactly while the object owes one WriteUnlock(). The
 * untimed constructors block until they have the lock, the timed ones set m_lock only after
 * success, and so the destructor and the moves need to test just the pointer.
 */
#include "Base/Threads/WLock.h"

#include "Base/Text/UUID.h"
#include "Base/Threads/RWLock.h"
#include "Base/Time/TimeSpan.h"

#include <utility>

namespace KALTO
{
WLock::WLock(void const* address)
{
    if (!address)
        return;
    m_lock = RWLock::getEntry(address);
    m_lock->WriteLock();
}

WLock::WLock(UUID const& id) : m_lock(RWLock::getEntry(id.getUniquePointer()))
{
    m_lock->WriteLock();
}

WLock::WLock(RWLock& lock) : m_lock(&lock)
{
    m_lock->WriteLock();
}

WLock::WLock(void const* address, std::uint64_t timeout)
{
    if (!address)
        return;
    RWLock* lock = RWLock::getEntry(address);
    if (lock->TryWriteLock(timeout))
        m_lock = lock;
}

WLock::WLock(void const* address, TimeSpan const& span)
{
    if (!address)
        return;
    // The magnitude in unsigned arithmetic: the most negative count (the invalid span) gives 2^63.
    std::int64_t const ns = span.duration;
    std::uint64_t const magnitude = ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
    RWLock* lock = RWLock::getEntry(address);
    if (lock->TryWriteLock(magnitude))
        m_lock = lock;
}

WLock::WLock(WLock&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}

WLock& WLock::operator=(WLock&& other) noexcept
{
    // Without this test a self-move would release the lock and keep the pointer, and the
    // destructor would release it a second time.
    if (this != &other)
    {
        if (m_lock)
            m_lock->WriteUnlock();
        m_lock = std::exchange(other.m_lock, nullptr);
    }
    return *this;
}

WLock::~WLock()
{
    if (m_lock)
        m_lock->WriteUnlock();
}

bool WLock::HasLock(void const* address)
{
    if (!address)
        return false;
    // Looks the entry up with findEntry() instead of getEntry(), so asking leaves the registry as
    // it was.
    RWLock const* lock = RWLock::findEntry(address);
    return lock && lock->numOfWriteLocksHeld() > 0;
}

bool WLock::HasLock(RWLock const& lock)
{
    return lock.numOfWriteLocksHeld() > 0;
}
} // namespace KALTO
