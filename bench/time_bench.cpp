// The system clock against the platform's wall clock: Time::SystemTime sits under every log stamp.
#include "Base/Time/Time.h"

#include <benchmark/benchmark.h>
#include <ctime>

namespace
{
void SystemTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KALTO::Time::SystemTime());
}
BENCHMARK(SystemTime)->Threads(1)->Threads(2)->UseRealTime();

void ClockGettimeRealtime(benchmark::State& state)
{
    for (auto _ : state)
    {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(ClockGettimeRealtime)->Threads(1)->Threads(2)->UseRealTime();
} // namespace
