/*
 * Holds a read lock on an RWLock for the lifetime of an object, finding the lock by address, by
 * identifier or directly. A non-null m_lock means one read lock is owed back, which the destructor
 * or a move assignment releases. A null address takes no lock.
 */
#include "Base/Threads/RLock.h"

#include "Base/Text/UUID.h"
#include "Base/Threads/RWLock.h"
#include "Base/Threads/ThreadFunctions.h"

#include <utility>

namespace KALTO
{
RLock::RLock(void const* address)
{
    if (!address)
        return;
    m_lock = RWLock::getEntry(address);
    m_lock->ReadLock();
}

RLock::RLock(UUID const& id) : m_lock(RWLock::getEntry(id.getUniquePointer()))
{
    m_lock->ReadLock();
}

RLock::RLock(RWLock& lock) : m_lock(&lock)
{
    m_lock->ReadLock();
}

RLock::RLock(void const* address, std::uint64_t timeout)
{
    if (!address)
        return;
    // m_lock is set only after success, so a timed-out attempt leaves nothing for the destructor
    // to unlock.
    RWLock* lock = RWLock::getEntry(address);
    if (lock->TryReadLock(timeout))
        m_lock = lock;
}

RLock::RLock(void const* address, bool& locked)
{
    if (!address)
        return;
    RWLock* lock = RWLock::getEntry(address);
    locked = lock->TryReadLock();
    if (locked)
        m_lock = lock;
}

RLock::RLock(RLock&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}

RLock& RLock::operator=(RLock&& other) noexcept
{
    // Without this test, self-assignment would release the lock yet keep the pointer, and the
    // destructor would release it again.
    if (this != &other)
    {
        if (m_lock)
            m_lock->ReadUnlock();
        m_lock = std::exchange(other.m_lock, nullptr);
    }
    return *this;
}

RLock::~RLock()
{
    if (m_lock)
        m_lock->ReadUnlock();
}

bool RLock::HasLock(void const* address)
{
    if (!address)
        return false;
    RWLock const* lock = RWLock::findEntry(address);
    return lock && lock->numOfReadLocksHeld() > 0;
}

bool RLock::HasLock(RWLock const& lock)
{
    return lock.numOfReadLocksHeld() > 0 || lock.numOfWriteLocksHeld() > 0;
}
} // namespace KALTO
