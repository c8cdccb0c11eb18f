#include "Base/Threads/RWLock.h"

#include "Base/Threads/ConcurrentOperation.h"
#include "Base/Threads/ThreadFunctions.h"

#include <algorithm>
#include <chrono>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define KALTO_RWLOCK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALTO_RWLOCK_TSAN 1
#endif
#endif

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

// The read locks one thread holds, a slot per lock. Only the owning thread writes a slot; writers of
// other threads read them. Records are never freed: a thread that ends gives its record to the next one.
struct alignas(64) ReaderRecord
{
    static constexpr int Slots = 8;
    std::atomic<RWLock const*> locks[Slots] = {};
    std::atomic<unsigned int> counts[Slots] = {};
    std::atomic<bool> in_use{false};
    ReaderRecord* next = nullptr;
};

std::atomic<ReaderRecord*> g_reader_records{nullptr};

ReaderRecord* ClaimReaderRecord()
{
    for (ReaderRecord* record = g_reader_records.load(std::memory_order_acquire); record; record = record->next)
    {
        bool expected = false;
        if (!record->in_use.load(std::memory_order_relaxed) &&
            record->in_use.compare_exchange_strong(expected, true, std::memory_order_acquire))
            return record;
    }
    auto* record = new ReaderRecord;
    record->in_use.store(true, std::memory_order_relaxed);
    record->next = g_reader_records.load(std::memory_order_relaxed);
    while (!g_reader_records.compare_exchange_weak(record->next, record, std::memory_order_release,
                                                   std::memory_order_relaxed))
    {
    }
    return record;
}

// Plain pointer for the fast path; the owner object only registers the hand-back at thread exit.
// Initial-exec: read on every lock, and the library is linked, not loaded later.
thread_local ReaderRecord* t_reader_record __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool t_reader_record_handed_back = false;

// Hands the record back when its thread ends. Locks still read then stay held, as they would have if the
// thread had lived on, so such a record is not passed on.
struct ReaderRecordOwner
{
    ReaderRecord* record = nullptr;
    ~ReaderRecordOwner()
    {
        t_reader_record = nullptr;
        t_reader_record_handed_back = true;
        for (auto const& lock : record->locks)
            if (lock.load(std::memory_order_relaxed))
                return;
        record->in_use.store(false, std::memory_order_release);
    }
};

ReaderRecord& OwnReaderRecord()
{
    if (!t_reader_record)
    {
        // Locks taken by destructors of other thread-locals after the hand-back get a record of their own,
        // kept for good.
        if (t_reader_record_handed_back)
            t_reader_record = ClaimReaderRecord();
        else
        {
            thread_local ReaderRecordOwner owner;
            owner.record = ClaimReaderRecord();
            t_reader_record = owner.record;
        }
    }
    return *t_reader_record;
}

#if defined(KALTO_RWLOCK_TSAN)
// The race checker cannot see the writer's process-wide barrier; every slot access is sequentially
// consistent there instead.
constexpr std::memory_order SlotOrder = std::memory_order_seq_cst;
bool AsymmetricReaderFences()
{
    return false;
}
#else
constexpr std::memory_order SlotOrder = std::memory_order_release;
// Fast readers order their slot before their look at the lock's fast flag with a compiler barrier only; a writer that
// shuts them out makes every thread of the process pass a full barrier instead. Without that service
// readers pay a full fence.
bool AsymmetricReaderFences()
{
    static bool const registered = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return registered;
}
#endif

void ReaderStoreLoadFence(bool fast)
{
#if !defined(KALTO_RWLOCK_TSAN)
    if (fast && AsymmetricReaderFences())
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
#else
    (void)fast;
#endif
}

void WriterBarrier()
{
#if !defined(KALTO_RWLOCK_TSAN)
    if (AsymmetricReaderFences())
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

// Slow reads in a row without a writer after which readers take the fast path again.
constexpr unsigned int FastAfterSlowReads = 16;

int OwnSlotOf(ReaderRecord const& record, RWLock const* lock)
{
    for (int i = 0; i < ReaderRecord::Slots; ++i)
        if (record.locks[i].load(std::memory_order_relaxed) == lock)
            return i;
    return -1;
}

// Publishes a first read lock in a free slot; -1 when all are taken.
int TakeReaderSlot(ReaderRecord& record, RWLock const* lock)
{
    int const slot = OwnSlotOf(record, nullptr);
    if (slot < 0)
        return -1;
    record.counts[slot].store(1, std::memory_order_relaxed);
    record.locks[slot].store(lock, SlotOrder);
    return slot;
}

void ClearReaderSlot(ReaderRecord& record, int slot)
{
    record.counts[slot].store(0, std::memory_order_relaxed);
    record.locks[slot].store(nullptr, SlotOrder);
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
    unsigned int held = found != m_readers.end() ? found->second : 0;
    if (thread == ThreadFunctions::CurrentThreadID() && t_reader_record)
    {
        int const slot = OwnSlotOf(*t_reader_record, this);
        if (slot >= 0)
            held += t_reader_record->counts[slot].load(std::memory_order_relaxed);
    }
    return held;
}

bool RWLock::otherThreadsRead(unsigned int self)
{
    if (m_read_locks != 0)
    {
        auto found = m_readers.find(self);
        if (m_read_locks != (found != m_readers.end() ? found->second : 0))
            return true;
    }
    // Slots name this lock only after readers were let past the mutex; once a search finds none at all,
    // later writers need not search until they are let past again.
    if (!m_slot_readers_possible.load(std::memory_order_relaxed))
        return false;
    bool any = false;
    for (ReaderRecord* record = g_reader_records.load(std::memory_order_acquire); record; record = record->next)
    {
        for (auto const& lock : record->locks)
        {
            if (lock.load(std::memory_order_seq_cst) != this)
                continue;
            if (record != t_reader_record)
                return true;
            any = true;
        }
    }
    m_slot_readers_possible.store(any, std::memory_order_relaxed);
    return false;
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
        // Once fast readers are shut out, no reader can appear unseen while the slots are searched.
        m_slow_reads = 0;
        if (m_fast_readers.load(std::memory_order_relaxed))
        {
            m_fast_readers.store(false, std::memory_order_seq_cst);
            WriterBarrier();
        }
        if (otherThreadsRead(self))
            return false;
        m_writer = self;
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
    // Without slot readers everything goes through the mutex, as it does between writes.
    if (!m_slot_readers_possible.load(std::memory_order_relaxed))
        return slowReadLock();
    ReaderRecord& record = OwnReaderRecord();
    // A thread that already reads may always read again: no other thread can be writing.
    int const held = OwnSlotOf(record, this);
    if (held >= 0)
    {
        record.counts[held].store(record.counts[held].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    if (m_fast_readers.load(std::memory_order_acquire))
    {
        int const slot = TakeReaderSlot(record, this);
        if (slot >= 0)
        {
            ReaderStoreLoadFence(true);
            if (m_fast_readers.load(std::memory_order_seq_cst))
                return true;
            // A writer came meanwhile and may be waiting for this slot: withdraw and queue properly.
            ClearReaderSlot(record, slot);
        }
    }
    return slowReadLock();
}

bool RWLock::slowReadLock()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    wakeWaiters();
    while (!_TryReadLock())
    {
        ++m_waiters;
        ConcurrentOperation::wait(this, RecheckNs, lock);
        --m_waiters;
    }
    // Reads without writers in between: let readers pass the mutex again.
    if (m_writer == NoWriter && m_pending_writers == 0 && !m_fast_readers.load(std::memory_order_relaxed) &&
        ++m_slow_reads >= FastAfterSlowReads)
    {
        m_slot_readers_possible.store(true, std::memory_order_relaxed);
        m_fast_readers.store(true, std::memory_order_seq_cst);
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
    ReaderRecord& record = OwnReaderRecord();
    int const held = OwnSlotOf(record, this);
    if (held >= 0)
    {
        record.counts[held].store(record.counts[held].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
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
    {
        ++m_pending_writers;
    }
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
    ReaderRecord* const record = m_slot_readers_possible.load(std::memory_order_relaxed) ? t_reader_record : nullptr;
    if (record)
    {
        int const slot = OwnSlotOf(*record, this);
        if (slot >= 0)
        {
            unsigned int const left = record->counts[slot].load(std::memory_order_relaxed) - 1;
            if (left != 0)
            {
                record->counts[slot].store(left, std::memory_order_relaxed);
                return;
            }
            ClearReaderSlot(*record, slot);
            // A writer that shut fast readers out may be waiting for this slot to empty.
            ReaderStoreLoadFence(true);
            if (!m_fast_readers.load(std::memory_order_seq_cst))
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                wakeWaiters();
            }
            return;
        }
    }
    slowReadUnlock();
}

void RWLock::slowReadUnlock()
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
    unsigned int total = m_read_locks;
    for (ReaderRecord* record = g_reader_records.load(std::memory_order_acquire); record; record = record->next)
        for (int i = 0; i < ReaderRecord::Slots; ++i)
            if (record->locks[i].load(std::memory_order_acquire) == this)
                total += record->counts[i].load(std::memory_order_relaxed);
    return total;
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
