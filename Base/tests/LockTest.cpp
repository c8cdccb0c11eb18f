/*
 * Checks how read and write locks keyed by an address are granted, refused, queued and released
 * across threads. A lock object makes its request when built and gives up its hold when destroyed,
 * so the tests time releases with scopes, optional resets and vector clears. Helper threads act as
 * the other owners: call returns a step's result, while post lets the test go on during a step
 * that may block. Holds are counted per thread, so a lock has to be released on the thread that
 * took it.
 */
#include "Base/Text/UUID.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/RWLock.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/TimeSpan.h"
#include "Base/tests/ThreadTestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace KALTO;
using KALTO::Testing::Actor;
using Clock = std::chrono::steady_clock;

namespace
{
// Free for a thread that holds nothing on it: one write attempt succeeds.
bool FreeForOthers(void const* address)
{
    // The attempt runs on its own thread because the caller may hold the lock itself, and a
    // holder's nested request can be granted. The temporary WLock ends inside the lambda, so a
    // success leaves nothing held.
    Actor other;
    return other.call([address] { return WLock(address, std::uint64_t(0)).isLocked(); });
}

// Waits until a write request on the address is pending: a new reader on a fresh thread is then refused.
void WaitForPendingWriter(void const* address)
{
    // The probe must hold nothing between tries, since a thread that already reads is let in again
    // despite a waiting writer. A refusal would also come from a writer that already has the lock,
    // so callers keep a read lock held on the address meanwhile; then a refusal can be put down to
    // a pending writer.
    Actor probe;
    auto const deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline)
    {
        bool locked = false;
        probe.call([&] { RLock lock(address, locked); });
        if (!locked)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // FAIL records a fatal failure but returns from this helper alone; the calling test carries on
    // with its next line.
    FAIL() << "no writer became pending";
}
} // namespace

TEST(LockTest, NullAddressHoldsNothing)
{
    RLock read(nullptr);
    WLock write(nullptr);
    RLock timedRead(nullptr, std::uint64_t(1000));
    WLock timedWrite(nullptr, std::uint64_t(1000));
    // Starts true and is still true at the end although nothing is held. For a null address the
    // flag therefore doesn't tell whether there is a lock; isLocked does.
    bool locked = true;
    RLock tried(static_cast<void const*>(nullptr), locked);
    EXPECT_FALSE(read.isLocked());
    EXPECT_FALSE(write.isLocked());
    EXPECT_FALSE(timedRead.isLocked());
    EXPECT_FALSE(timedWrite.isLocked());
    EXPECT_FALSE(tried.isLocked());
    EXPECT_TRUE(locked);
}

TEST(LockTest, WriterMayReadAndNestAndAllIsFreeAfterwards)
{
    static int object;
    {
        WLock outer(&object);
        WLock inner(&object);
        RLock read(&object);
        EXPECT_TRUE(read.isLocked());
        // The entry counts per kind: two nested write locks and one read lock by this thread give
        // 2 and 1, so the read inside the write isn't folded into the write count.
        RWLock* lock = RWLock::getEntry(&object);
        EXPECT_EQ(lock->numOfWriteLocksHeld(), 2u);
        EXPECT_EQ(lock->numOfReadLocksHeld(), 1u);
        EXPECT_TRUE(WLock::HasLock(&object));
        EXPECT_FALSE(FreeForOthers(&object));
    }
    // All three holders are gone with the scope, so the totals over all threads must be back to
    // zero. A missed release of one nested lock would show here as a leftover count.
    RWLock* lock = RWLock::getEntry(&object);
    EXPECT_EQ(lock->numOfReadLocks(), 0u);
    EXPECT_EQ(lock->numOfWriteLocks(), 0u);
    EXPECT_TRUE(FreeForOthers(&object));
}

TEST(LockTest, NestedWriteLocksKeepReadersOutUntilTheLastRelease)
{
    static int object;
    // Held in optionals so that each level can be released at a chosen point while the test is
    // still running.
    std::optional<WLock> outer(std::in_place, &object);
    std::optional<WLock> inner(std::in_place, &object);
    Actor reader;
    // Each try runs on the same helper and drops its lock when the lambda returns, so one try
    // can't influence the next. The returned flag is read before that release.
    auto tryRead = [&]
    {
        return reader.call(
            [&]
            {
                bool locked = false;
                RLock lock(&object, locked);
                return locked;
            });
    };
    EXPECT_FALSE(tryRead());
    inner.reset();
    EXPECT_FALSE(tryRead());
    outer.reset();
    EXPECT_TRUE(tryRead());
}

TEST(LockTest, SoleReaderUpgradesAndOtherReadersMakeTheWriterWait)
{
    static int object;
    {
        // This thread is the one reader, so the write request is granted at once on top of its own
        // read lock. Waiting for all readers here would mean waiting for itself.
        RLock read(&object);
        WLock write(&object);
        EXPECT_TRUE(write.isLocked());
    }

    // With other readers the upgrade waits until they have all released.
    Actor other;
    std::optional<RLock> otherRead;
    other.call([&] { otherRead.emplace(&object); });
    Actor upgrader;
    std::optional<RLock> upgraderRead;
    std::atomic<bool> granted{false};
    upgrader.call([&] { upgraderRead.emplace(&object); });
    // Has to be posted, not called: the request blocks until the other reader lets go, and that
    // release comes from this thread further down.
    auto upgraded = upgrader.post(
        [&]
        {
            WLock write(&object);
            granted = true;
        });
    WaitForPendingWriter(&object);
    EXPECT_FALSE(granted.load());
    // Released on the thread that took it, and before the get below, which would otherwise wait
    // for a grant that can't come.
    other.call([&] { otherRead.reset(); });
    upgraded.get();
    EXPECT_TRUE(granted.load());
    upgrader.call([&] { upgraderRead.reset(); });
}

TEST(LockTest, PendingWriterHoldsBackNewReadersButNotReentryOrThePrimaryThread)
{
    static int object;
    // The primary thread ID is shared by the whole process, so it is kept here and put back once
    // the helper has played its part. Otherwise later tests would run with the ID of an ended
    // helper.
    unsigned int const previousPrimary = ThreadFunctions::PrimaryThreadID();
    Actor reader, writer, primary;
    std::vector<RLock> readerLocks;
    reader.call([&] { readerLocks.emplace_back(&object); });
    auto written = writer.post([&] { WLock write(&object); });
    WaitForPendingWriter(&object);

    // A thread that already reads gets another read lock (it could never release otherwise).
    EXPECT_TRUE(reader.call(
        [&]
        {
            bool locked = false;
            RLock again(&object, locked);
            return locked;
        }));

    // The primary thread is never held back by waiting writers.
    primary.call([] { ThreadFunctions::SetPrimaryThreadID(ThreadFunctions::CurrentThreadID()); });
    EXPECT_TRUE(primary.call(
        [&]
        {
            bool locked = false;
            RLock lock(&object, locked);
            return locked;
        }));
    ThreadFunctions::SetPrimaryThreadID(previousPrimary);

    // The read lock keeps the writer waiting, so it must go before the get. Clearing on the
    // reader's thread also leaves the vector empty when it is destroyed on this one.
    reader.call([&] { readerLocks.clear(); });
    written.get();
    EXPECT_TRUE(FreeForOthers(&object));
}

TEST(LockTest, TryingFormsMakeOneAttempt)
{
    static int object;
    Actor holder;
    std::optional<WLock> held;
    holder.call([&] { held.emplace(&object); });

    auto const start = Clock::now();
    WLock write(&object, std::uint64_t(0));
    // Starts true so that the false expected below can come only from the refused request writing
    // to it.
    bool locked = true;
    RLock read(&object, locked);
    EXPECT_FALSE(write.isLocked());
    EXPECT_FALSE(read.isLocked());
    EXPECT_FALSE(locked);
    // Covers both refused requests together; the half second is slack for a slow machine, not a
    // wait the locks are meant to make.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));

    holder.call([&] { held.reset(); });
    RLock free(&object, locked);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(free.isLocked());
}

TEST(LockTest, TimedRequestsWaitTheirWholeTimeoutAgainstAHeldLock)
{
    static int object;
    Actor holder;
    std::optional<WLock> held;
    holder.call([&] { held.emplace(&object); });

    // Longer than the one-second re-check step, so the wait runs in more than one step.
    auto start = Clock::now();
    WLock write(&object, std::uint64_t(1'300'000'000));
    EXPECT_FALSE(write.isLocked());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1300));

    // A negative span waits as long as the positive one.
    start = Clock::now();
    // The span is in seconds: -0.2 has to wait at least 200 milliseconds, while the plain integer
    // timeouts around it are in nanoseconds.
    WLock negative(&object, TimeSpan(-0.2));
    EXPECT_FALSE(negative.isLocked());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));

    start = Clock::now();
    RLock read(&object, std::uint64_t(100'000'000));
    EXPECT_FALSE(read.isLocked());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));

    holder.call([&] { held.reset(); });
}

TEST(LockTest, TimedRequestIsGrantedWhenTheHolderLetsGo)
{
    static int object;
    Actor holder;
    std::optional<WLock> held;
    holder.call([&] { held.emplace(&object); });
    // Posted so that the holder sleeps and releases while this thread is already waiting in its
    // timed request.
    auto released = holder.post(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            held.reset();
        });
    // The 30 seconds are far above the 50 milliseconds until the release, so a slow machine
    // doesn't turn the grant into a timeout.
    WLock write(&object, std::uint64_t(30'000'000'000));
    EXPECT_TRUE(write.isLocked());
    // The grant can arrive while the holder is still inside reset, so its step must finish before
    // the optional is destroyed here.
    released.get();
}

TEST(LockTest, InvalidSpanOnAFreeLockIsGranted)
{
    static int object;
    // NaN gives no usable duration, but a free lock needs no waiting, so the request must still
    // succeed.
    WLock write(&object, TimeSpan(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(write.isLocked());
}

TEST(LockTest, IdentifiersWithTheSameByteSumShareOneLock)
{
    UUID first;
    UUID second;
    // A new UUID doesn't start with zero bytes, as the last check shows, so both are cleared
    // before single bytes are set.
    for (int i = 0; i < 16; ++i)
        first.bytes[i] = second.bytes[i] = 0;
    first.bytes[0] = 2;
    second.bytes[7] = 1;
    second.bytes[15] = 1;
    // The bytes of an identifier are added up and the sum serves as the address: 2 for the first
    // and 1 + 1 = 2 for the second. Locking one therefore locks the other, and a plain pointer of
    // value 2 reaches the same lock.
    WLock write(first);
    Actor other;
    EXPECT_FALSE(other.call(
        [&]
        {
            bool locked = false;
            RLock lock(reinterpret_cast<void const*>(std::uintptr_t(2)), locked);
            return locked;
        }));
    EXPECT_TRUE(WLock::HasLock(second.getUniquePointer()));

    // A default identifier sums to 4080, the highest sum of sixteen bytes, 16 * 255, so each of
    // its bytes is 255.
    RLock unset{UUID()};
    EXPECT_TRUE(RLock::HasLock(reinterpret_cast<void const*>(std::uintptr_t(4080))));
}

TEST(LockTest, HasLockQueriesCreateNoEntryAndTellReadFromWrite)
{
    static int neverLocked;
    EXPECT_FALSE(RLock::HasLock(&neverLocked));
    EXPECT_FALSE(WLock::HasLock(&neverLocked));
    EXPECT_EQ(RWLock::findEntry(&neverLocked), nullptr);

    static int object;
    WLock write(&object);
    RWLock const& lock = *RWLock::getEntry(&object);
    // Under a write lock alone the two RLock queries differ: the one given the RWLock says yes,
    // the one given the address says no. Callers can't swap one for the other.
    EXPECT_TRUE(RLock::HasLock(lock));
    EXPECT_FALSE(RLock::HasLock(&object));
    EXPECT_TRUE(WLock::HasLock(lock));
    // The held counts belong to the asking thread, so another thread sees zero although the lock
    // is taken.
    Actor other;
    EXPECT_EQ(other.call([&] { return lock.numOfReadLocksHeld(); }), 0u);
    EXPECT_EQ(other.call([&] { return lock.numOfWriteLocksHeld(); }), 0u);
}

TEST(LockTest, MovedHolderReleasesOnce)
{
    static int object;
    {
        RLock first(&object);
        // The move hands over the hold instead of adding one, so the count stays 1. When both
        // objects are destroyed, the emptied one must not release a second time.
        RLock second(std::move(first));
        EXPECT_FALSE(first.isLocked());
        EXPECT_TRUE(second.isLocked());
        EXPECT_EQ(RWLock::getEntry(&object)->numOfReadLocks(), 1u);
    }
    EXPECT_EQ(RWLock::getEntry(&object)->numOfReadLocks(), 0u);
}

TEST(LockTest, ReadersAndWritersKeepSharedDataConsistent)
{
    static int object;
    int a = 0;
    int b = 0;
    std::atomic<bool> mismatch{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 500; ++i)
                {
                    // The thread number shifts the writing turns: thread 0 writes at i = 0, 3, 6
                    // and thread 1 at i = 2, 5, 8, so reads and writes overlap between threads.
                    if ((i + t) % 3 == 0)
                    {
                        WLock write(&object);
                        ++a;
                        // Taken while a and b differ by one. If the nested read weakened the write
                        // lock, a reader on another thread could see the half-done step and set
                        // mismatch.
                        RLock nested(&object);
                        ++b;
                    }
                    else
                    {
                        RLock read(&object);
                        if (a != b)
                            mismatch = true;
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(mismatch.load());
    EXPECT_EQ(a, b);
}

// After a run of reads a thread takes its read locks without the lock's mutex; writers must still see them.
TEST(LockTest, ReadersPastTheMutexStillKeepWritersOut)
{
    static int object;
    RWLock* lock = RWLock::getEntry(&object);
    Actor reader, writer;
    std::optional<RLock> held;
    // The second round repeats the run of reads after a writer has been through, so the lock must
    // keep writers out again after that change.
    for (int round = 0; round < 2; ++round)
    {
        reader.call(
            [&]
            {
                for (int i = 0; i < 40; ++i)
                    RLock passing(&object);
                held.emplace(&object);
            });
        // The total sees the helper's one remaining read lock, while the held count for this
        // thread stays 0.
        EXPECT_EQ(lock->numOfReadLocks(), 1u);
        EXPECT_EQ(lock->numOfReadLocksHeld(), 0u);
        EXPECT_FALSE(WLock(&object, std::uint64_t(0)).isLocked());

        std::atomic<bool> granted{false};
        auto written = writer.post(
            [&]
            {
                WLock write(&object);
                granted = true;
            });
        WaitForPendingWriter(&object);
        EXPECT_FALSE(granted.load());
        // The reader may still nest while the writer waits.
        EXPECT_EQ(reader.call(
                      [&]
                      {
                          RLock again(&object);
                          return lock->numOfReadLocksHeld();
                      }),
                  2u);
        reader.call([&] { held.reset(); });
        written.get();
        EXPECT_TRUE(granted.load());
        EXPECT_EQ(lock->numOfReadLocks(), 0u);
    }
    EXPECT_TRUE(FreeForOthers(&object));
}

TEST(LockTest, AThreadReadingManyLocksHoldsEachOfThem)
{
    static int objects[20];
    Actor holder;
    std::vector<RLock> reads;
    holder.call(
        [&]
        {
            for (int& object : objects)
                reads.emplace_back(&object);
            // A second read lock on the last object makes its count 2, both for the holder and in
            // total.
            reads.emplace_back(&objects[19]);
        });
    for (int& object : objects)
        EXPECT_FALSE(FreeForOthers(&object));
    EXPECT_EQ(holder.call([&] { return RWLock::getEntry(&objects[19])->numOfReadLocksHeld(); }), 2u);
    EXPECT_EQ(RWLock::getEntry(&objects[19])->numOfReadLocks(), 2u);
    // The sole reader may still upgrade, whichever way its read locks are counted.
    EXPECT_TRUE(holder.call([&] { return WLock(&objects[0], std::uint64_t(0)).isLocked(); }));
    EXPECT_TRUE(holder.call([&] { return WLock(&objects[19], std::uint64_t(0)).isLocked(); }));
    holder.call([&] { reads.clear(); });
    for (int& object : objects)
        EXPECT_TRUE(FreeForOthers(&object));
}

TEST(LockTest, AThreadThatEndsWhileReadingLeavesTheLockHeld)
{
    static int object;
    // Kept to the end of the process: releasing them on another thread would do nothing anyway.
    static std::vector<RLock> left;
    // The object is static and its read lock stays behind, so a repeated run in one process starts
    // with a count of 1, not 0. The last check therefore compares with this value.
    unsigned int const before = RWLock::getEntry(&object)->numOfReadLocks();
    {
        Actor ending;
        ending.call(
            [&]
            {
                for (int i = 0; i < 40; ++i)
                    RLock passing(&object);
                left.emplace_back(&object);
            });
    }
    EXPECT_FALSE(FreeForOthers(&object));
    // A later thread starts without the ended thread's read locks.
    Actor later;
    EXPECT_EQ(later.call([&] { return RWLock::getEntry(&object)->numOfReadLocksHeld(); }), 0u);
    EXPECT_EQ(RWLock::getEntry(&object)->numOfReadLocks(), before + 1);
}

// Long runs of reads let readers past the mutex; the occasional writer must still never meet one.
TEST(LockTest, RareWritersAmongLongReadRunsKeepSharedDataConsistent)
{
    static int object;
    int a = 0;
    int b = 0;
    std::atomic<bool> mismatch{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // Thread 0 writes at i = 99, 199 and so on up to 1999, which makes 20 writes
                    // with 99 reads before each. The other three threads just read.
                    if (t == 0 && i % 100 == 99)
                    {
                        WLock write(&object);
                        ++a;
                        ++b;
                    }
                    else
                    {
                        RLock read(&object);
                        if (a != b)
                            mismatch = true;
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(mismatch.load());
    EXPECT_EQ(a, 20);
}
