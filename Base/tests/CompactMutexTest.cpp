#include "Base/Threads/CompactMutex.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace KALTO;

TEST(CompactMutex, ExcludesAndHandsOverBetweenThreads)
{
    CompactMutex mutex;
    EXPECT_EQ(sizeof(mutex), 4u);
    ASSERT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock();

    // A plain counter read and written under the lock only: a lost update shows a hole in the exclusion,
    // and sleepers left behind by an unlock would hang the join.
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    std::lock_guard guard(mutex);
                    counter = counter + 1;
                }
            });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(counter, long(threads) * rounds);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}
