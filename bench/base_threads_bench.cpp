// Cost of the address-keyed lock registry against std::shared_mutex: an uncontended read and write
// pair on one thread, and the same pair on two threads that lock distinct objects or one object.
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"

#include <benchmark/benchmark.h>
#include <mutex>
#include <shared_mutex>

using namespace KALTO;

namespace
{
struct alignas(64) Guarded
{
    std::shared_mutex mutex;
    long value = 0;
};

Guarded s_objects[2];

void LockPair(void const* address, long& value)
{
    {
        RLock read(address);
        benchmark::DoNotOptimize(value);
    }
    {
        WLock write(address);
        ++value;
    }
}

void SharedMutexPair(Guarded& object)
{
    {
        std::shared_lock<std::shared_mutex> read(object.mutex);
        benchmark::DoNotOptimize(object.value);
    }
    {
        std::unique_lock<std::shared_mutex> write(object.mutex);
        ++object.value;
    }
}

void BM_RegistryPair(benchmark::State& state)
{
    Guarded& object = s_objects[0];
    for (auto _ : state)
        LockPair(&object, object.value);
}
BENCHMARK(BM_RegistryPair);

void BM_SharedMutexPair(benchmark::State& state)
{
    Guarded& object = s_objects[0];
    for (auto _ : state)
        SharedMutexPair(object);
}
BENCHMARK(BM_SharedMutexPair);

void BM_RegistryPairDistinctObjects(benchmark::State& state)
{
    Guarded& object = s_objects[state.thread_index() % 2];
    for (auto _ : state)
        LockPair(&object, object.value);
}
BENCHMARK(BM_RegistryPairDistinctObjects)->Threads(2)->UseRealTime();

void BM_SharedMutexPairDistinctObjects(benchmark::State& state)
{
    Guarded& object = s_objects[state.thread_index() % 2];
    for (auto _ : state)
        SharedMutexPair(object);
}
BENCHMARK(BM_SharedMutexPairDistinctObjects)->Threads(2)->UseRealTime();

void BM_RegistryPairOneObject(benchmark::State& state)
{
    Guarded& object = s_objects[0];
    for (auto _ : state)
        LockPair(&object, object.value);
}
BENCHMARK(BM_RegistryPairOneObject)->Threads(2)->UseRealTime();

void BM_SharedMutexPairOneObject(benchmark::State& state)
{
    Guarded& object = s_objects[0];
    for (auto _ : state)
        SharedMutexPair(object);
}
BENCHMARK(BM_SharedMutexPairOneObject)->Threads(2)->UseRealTime();
} // namespace

namespace
{
// A writer after each run of reads: readers pass the lock's mutex after a run of reads, so each such
// write has to shut them out again. Per iteration: the reads and one write.
void BM_RegistryReadRunThenWrite(benchmark::State& state)
{
    Guarded& object = s_objects[0];
    auto const reads = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        for (int i = 0; i < reads; ++i)
        {
            RLock read(&object);
            benchmark::DoNotOptimize(object.value);
        }
        WLock write(&object);
        ++object.value;
    }
}
BENCHMARK(BM_RegistryReadRunThenWrite)->Arg(1)->Arg(32)->Arg(256);
} // namespace
