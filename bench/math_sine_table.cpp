// Table sine and cosine of integer angles against the maths library on the same angles in radians.
#include "Base/Math/Angle.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
std::vector<int> const& Angles()
{
    static std::vector<int> const angles = []
    {
        // The fixed seed gives both benchmarks and repeated runs the same angles.
        std::mt19937 random(42);
        // A full turn is 65 536 steps, as the conversion in LibrarySineCosine shows, so the range
        // covers about three turns each way and includes negative angles.
        std::uniform_int_distribution<int> value(-200000, 200000);
        std::vector<int> v(4096);
        for (int& a : v)
            a = value(random);
        return v;
    }();
    return angles;
}

void TableSineCosine(benchmark::State& state)
{
    std::vector<int> const& angles = Angles();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int a : angles)
        {
            KALTO::Angle<int> const angle(a);
            sum += angle.sin() + angle.cos();
        }
        // Keeps the sum in use; otherwise the compiler could drop the loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(angles.size()));
}
BENCHMARK(TableSineCosine);

void LibrarySineCosine(benchmark::State& state)
{
    std::vector<int> const& angles = Angles();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int a : angles)
        {
            // 32 768 steps are half a turn, so a = 16 384 gives pi / 2. This conversion is part of
            // the measured time.
            double const r = a * std::numbers::pi / 32768.0;
            sum += std::sin(r) + std::cos(r);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(angles.size()));
}
BENCHMARK(LibrarySineCosine);
} // namespace
