/*
 * Checks atomic counters and a wait/notify pair that is keyed by an address instead of a condition
 * variable object. Waiters pass a lock they hold; it is released while they sleep and held again
 * on return. Because a wait may end without a notify, the waiting threads loop on a condition of
 * their own. Timed waits take nanoseconds.
 */
#include "Base/Threads/ConcurrentOperation.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace KALTO;
using Clock = std::chrono::steady_clock;

// The result must be the value after the change, and stepping below 0 gives 4294967295 instead of
// stopping.
TEST(ConcurrentOperationTest, CountersWrapAndReturnTheNewValue)
{
    struct Case
    {
        unsigned int start;
        bool up;
        unsigned int expected;
    };
    for (Case const& c : {Case{0, true, 1}, Case{1, false, 0}, Case{0, false, 4294967295u}, Case{4294967295u, true, 0}})
    {
        unsigned int volatile counter = c.start;
        unsigned int const result =
            c.up ? ConcurrentOperation::increment(counter) : ConcurrentOperation::decrement(counter);
        EXPECT_EQ(result, c.expected) << c.start;
        EXPECT_EQ(counter, c.expected);
    }
}

TEST(ConcurrentOperationTest, CountersAreAtomicAcrossThreads)
{
    // volatile alone does not make updates atomic, so the operations must. Each round adds a net
    // 1: 4 threads * 10000 rounds = 40000.
    unsigned int volatile counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&counter]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    ConcurrentOperation::increment(counter);
                    ConcurrentOperation::increment(counter);
                    ConcurrentOperation::decrement(counter);
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000u);
}

TEST(ConcurrentOperationTest, NotifyWithoutWaitersDoesNothing)
{
    static int unused;
    ConcurrentOperation::notify(&unused);
    ConcurrentOperation::notifyAll(&unused);
}

TEST(ConcurrentOperationTest, TimedWaitBelowOneMillisecondReturnsAtOnce)
{
    static int address;
    std::mutex mutex;
    std::unique_lock<std::mutex> lock(mutex);
    auto const start = Clock::now();
    // One nanosecond short of a millisecond. The 500 ms bound leaves room for a slow machine.
    ConcurrentOperation::wait(&address, 999'999, lock);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(lock.owns_lock());
}

TEST(ConcurrentOperationTest, TimedWaitThatNobodyEndsLastsItsTimeout)
{
    static int address;
    std::mutex mutex;
    std::unique_lock<std::mutex> lock(mutex);
    auto const start = Clock::now();
    // 150'000'000 ns is 150 ms.
    ConcurrentOperation::wait(&address, 150'000'000, lock);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_TRUE(lock.owns_lock());
}

TEST(ConcurrentOperationTest, NotifyWakesWaitersWhateverMutexTheyPassed)
{
    static int address;
    constexpr int count = 3;
    // Each waiter has its own mutex, so only the shared address can connect them to the notify.
    std::mutex mutexes[count];
    std::atomic<int> ready{0};
    std::atomic<int> generation{0};
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < count; ++i)
        waiters.emplace_back(
            [&, i]
            {
                std::unique_lock<std::mutex> lock(mutexes[i]);
                // Must be read before ready is raised. Otherwise the main thread could store 1
                // first, and this waiter would take 1 as the old value and wait forever.
                int const seen = generation.load();
                ready.fetch_add(1);
                while (generation.load() == seen)
                    ConcurrentOperation::wait(&address, lock);
                woken.fetch_add(1);
            });
    while (ready.load() < count)
        std::this_thread::yield();
    // Taking each waiter's mutex once makes sure it sleeps (it releases the mutex only inside the wait).
    for (auto& mutex : mutexes)
        std::lock_guard<std::mutex> guard(mutex);

    // The store must precede the notify, or a woken waiter would see the old value and sleep
    // again.
    generation.store(1);
    ConcurrentOperation::notify(&address);
    auto const deadline = Clock::now() + std::chrono::seconds(10);
    while (woken.load() < 1 && Clock::now() < deadline)
        std::this_thread::yield();
    // At least one, not exactly one, because spurious wake-ups may let others through.
    EXPECT_GE(woken.load(), 1);

    // Repeated: a waiter back from a spurious wake-up may be between its check and its next wait.
    while (woken.load() < count)
    {
        ConcurrentOperation::notifyAll(&address);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), count);
}
