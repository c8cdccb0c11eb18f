#pragma once
#include "Base/Containers/Dictionary.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace KALTO
{
/// The reader/writer lock of one guarded address. Re-entrant per thread: the writer may also read and
/// write again, a sole reader may upgrade to writing. Waiting writers are preferred over new readers,
/// except for threads that already read this lock and for the primary thread. Blocked requests re-check
/// at least once a second. Locks are found by address through getEntry() and live as long as the process.
/// After a run of reads without writers, read locks are counted in reader slots of the calling thread:
/// taking and releasing one then touches no memory shared with other readers. A writer shuts readers
/// out of the slots again and looks through every thread's slots.
class RWLock
{
  public:
    RWLock();
    ~RWLock();
    RWLock(RWLock const&) = delete;
    RWLock& operator=(RWLock const&) = delete;

    /// The lock of the address, made on first use; never null. Any address value is a key, null included.
    static RWLock* getEntry(void const* address);
    /// The lock of the address when it has one, else null; makes none.
    static RWLock* findEntry(void const* address);

    bool ReadLock();
    bool WriteLock();
    bool TryReadLock();
    /// One attempt; does not count as a waiting writer.
    bool TryWriteLock();
    /// Waits at most timeout nanoseconds; 0 makes one attempt.
    bool TryReadLock(std::uint64_t timeout);
    /// Waits at most timeout nanoseconds, counted as a waiting writer meanwhile; 0 makes one attempt.
    bool TryWriteLock(std::uint64_t timeout);
    /// Releases one read lock of the calling thread.
    void ReadUnlock();
    /// Releases one nested write lock.
    void WriteUnlock();

    unsigned int numOfReadLocks() const;
    unsigned int numOfReadLocksHeld() const;
    unsigned int numOfWriteLocks() const;
    unsigned int numOfWriteLocksHeld() const;

  private:
    friend class RLock;
    friend class WLock;

    static RWLock* registryEntry(void const* address);
    bool _TryReadLock();
    bool _TryWriteLock();
    bool timedRequest(std::uint64_t timeout, bool write);
    void wakeWaiters();
    unsigned int readLocksOf(unsigned int thread) const;
    bool otherThreadsRead(unsigned int self);
    bool slowReadLock();
    void slowReadUnlock();

    // Read locks taken through the mutex, by thread; m_read_locks is their sum.
    Dictionary<unsigned int, unsigned int> m_readers;
    mutable std::mutex m_mutex;
    unsigned int m_writer = 0xFFFFFFFFu;
    unsigned int m_read_locks = 0;
    unsigned int m_write_locks = 0;
    unsigned int m_pending_writers = 0;
    // Threads asleep on this lock; releases only signal when someone waits.
    unsigned int m_waiters = 0;
    // Readers may take their slot without the mutex. Cleared by each writer before it searches the slots
    // (so it stays clear while a writer waits or holds), set again after a run of reads without writers.
    std::atomic<bool> m_fast_readers{false};
    unsigned int m_slow_reads = 0;
    // Some thread may hold a read lock in a slot; cleared by a writer that finds none.
    std::atomic<bool> m_slot_readers_possible{false};
};
} // namespace KALTO
