#include "Base/Threads/RWLock.h"

#include "Base/Threads/ConcurrentOperation.h"
#include "Base/Threads/ThreadFunctions.h"

#include <algorithm>
#include <chrono>

namespace KALTO
{
namespace
{
constexpr unsigned int NoWriter = 0xFFFFFFFFu;
// A missed wake-up costs at most this long.
constexpr std::uint64_t RecheckNs = 1'000'000'000;

struct LockRegistry
{
    std::mutex mutex;
    Dictionary<void const*, RWLock*> locks;
};

// Never destroyed: callers keep lock pointers for the life of the process, and threads may still lock
// while it exits.
LockRegistry& Registry()
{
    static LockRegistry* registry = new LockRegistry;
    return *registry;
}

std::uint64_t SteadyNs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Entries are never removed, so a thread may remember the locks it found and skip the process-wide
// registry mutex for addresses it locks again.
struct EntryCache
{
    static constexpr std::size_t Size = 64;
    void const* addresses[Size] = {};
    RWLock* locks[Size] = {};
};

thread_local EntryCache t_entry_cache;

std::size_t CacheSlot(void const* address)
{
    auto const bits = reinterpret_cast<std::uintptr_t>(address);
    return static_cast<std::size_t>((bits >> 4) ^ (bits >> 10)) % EntryCache::Size;
}
} // namespace

RWLock::RWLock() = default;

RWLock::~RWLock() = default;

RWLock* RWLock::getEntry(void const* address)
{
    EntryCache& cache = t_entry_cache;
    std::size_t const slot = CacheSlot(address);
    if (cache.locks[slot] && cache.addresses[slot] == address)
        return cache.locks[slot];
    RWLock* lock = registryEntry(address);
    cache.addresses[slot] = address;
    cache.locks[slot] = lock;
    return lock;
}

RWLock* RWLock::registryEntry(void const* address)
{
    LockRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.locks.find(address);
    if (found != registry.locks.end())
        return found->second;
    RWLock* lock = new RWLock;
    registry.locks.emplace(address, lock);
    return lock;
}

RWLock* RWLock::findEntry(void const* address)
{
    LockRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.locks.find(address);
    return found != registry.locks.end() ? found->second : nullptr;
}

unsigned int RWLock::readLocksOf(unsigned int thread) const
{
    auto found = m_readers.find(thread);
    return found != m_readers.end() ? found->second : 0;
}

bool RWLock::_TryReadLock()
{
    unsigned int const self = ThreadFunctions::CurrentThreadID();
    if (self != m_writer)
    {
        if (m_write_locks != 0)
            return false;
        // Waiting writers hold back new readers, but not a thread that already reads (it could never
        // finish) and not the user-interface thread.
        if (m_pending_writers != 0 && self != ThreadFunctions::PrimaryThreadID() && readLocksOf(self) == 0)
            return false;
    }
    ++m_readers[self];
    ++m_read_locks;
    return true;
}

bool RWLock::_TryWriteLock()
{
    unsigned int const self = ThreadFunctions::CurrentThreadID();
    if (m_writer == NoWriter)
    {
        if (m_read_locks == 0 || readLocksOf(self) == m_read_locks)
            m_writer = self;
        else
            return false;
    }
    if (m_writer != self)
        return false;
    ++m_write_locks;
    return true;
}

void RWLock::wakeWaiters()
{
    if (m_waiters != 0)
        ConcurrentOperation::notifyAll(this);
}

bool RWLock::ReadLock()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!_TryReadLock())
    {
        ++m_waiters;
        ConcurrentOperation::wait(this, RecheckNs, lock);
        --m_waiters;
    }
    return true;
}

bool RWLock::WriteLock()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_pending_writers;
    while (!_TryWriteLock())
    {
        ++m_waiters;
        ConcurrentOperation::wait(this, RecheckNs, lock);
        --m_waiters;
    }
    --m_pending_writers;
    return true;
}

bool RWLock::TryReadLock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return _TryReadLock();
}

bool RWLock::TryWriteLock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return _TryWriteLock();
}

bool RWLock::TryReadLock(std::uint64_t timeout)
{
    if (timeout == 0)
        return TryReadLock();
    return timedRequest(timeout, false);
}

bool RWLock::TryWriteLock(std::uint64_t timeout)
{
    if (timeout == 0)
        return TryWriteLock();
    return timedRequest(timeout, true);
}

bool RWLock::timedRequest(std::uint64_t timeout, bool write)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (write)
        ++m_pending_writers;
    // Elapsed time is compared rather than a deadline computed, so even 2^63 ns cannot overflow.
    std::uint64_t const start = SteadyNs();
    bool granted = write ? _TryWriteLock() : _TryReadLock();
    std::uint64_t left = timeout;
    while (!granted)
    {
        // Whole milliseconds, rounded up: a shorter wait would return at once and spin.
        std::uint64_t const step = std::min(left, RecheckNs);
        ++m_waiters;
        ConcurrentOperation::wait(this, (step + 999'999) / 1'000'000 * 1'000'000, lock);
        --m_waiters;
        std::uint64_t const elapsed = SteadyNs() - start;
        if (elapsed >= timeout)
        {
            granted = write ? _TryWriteLock() : _TryReadLock();
            break;
        }
        left = timeout - elapsed;
        granted = write ? _TryWriteLock() : _TryReadLock();
    }
    if (write)
    {
        --m_pending_writers;
        // Readers held back by this request may go on now.
        if (!granted)
            wakeWaiters();
    }
    return granted;
}

void RWLock::ReadUnlock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    unsigned int const self = ThreadFunctions::CurrentThreadID();
    auto found = m_readers.find(self);
    // Releasing a read lock this thread does not hold would break the counts of every other thread.
    if (found == m_readers.end() || found->second == 0)
        return;
    --found.value();
    --m_read_locks;
    if (m_read_locks == 0 || m_pending_writers != 0)
        wakeWaiters();
}

void RWLock::WriteUnlock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_write_locks == 0)
        return;
    --m_write_locks;
    if (m_write_locks == 0)
    {
        m_writer = NoWriter;
        wakeWaiters();
    }
}

unsigned int RWLock::numOfReadLocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_read_locks;
}

unsigned int RWLock::numOfReadLocksHeld() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return readLocksOf(ThreadFunctions::CurrentThreadID());
}

unsigned int RWLock::numOfWriteLocks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_write_locks;
}

unsigned int RWLock::numOfWriteLocksHeld() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writer == ThreadFunctions::CurrentThreadID() ? m_write_locks : 0;
}
} // namespace KALTO
