// String::append(double) against std::to_chars (shortest form) for the same values.
#include "Base/Text/String.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cmath>
#include <random>
#include <vector>

using namespace KALTO;

namespace
{
/// Values of every kind the system writes: fractions, whole numbers, small and large magnitudes.
std::vector<double> const& Values()
{
    // Built once, on the first call, from a fixed seed, so both benchmarks format the same 4,096
    // numbers.
    static std::vector<double> const values = []
    {
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<double> v;
        for (int i = 0; i < 4096; ++i)
        {
            // The remainder 0 to 59 becomes an exponent from -30 to 29.
            double const magnitude = std::pow(10.0, static_cast<int>(random() % 60) - 30);
            double x = unit(random) * magnitude;
            // Every eighth value becomes a whole number, which is 0 when the magnitude is tiny.
            // These indices are even, so the sign change below passes them by.
            if (i % 8 == 0)
                x = std::round(x * 1000.0);
            v.push_back(i % 2 ? -x : x);
        }
        return v;
    }();
    return values;
}

void BM_StringAppendDouble(benchmark::State& state)
{
    std::vector<double> const& values = Values();
    String text;
    std::size_t i = 0;
    for (auto _ : state)
    {
        text.clear();
        // The mask wraps the index from 4095 to 0, which works because the number of values is a
        // power of two.
        text.append(values[i++ & 4095]);
        benchmark::DoNotOptimize(text.c_str());
    }
}

void BM_ToChars(benchmark::State& state)
{
    std::vector<double> const& values = Values();
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state)
    {
        // Writes no terminating zero; r.ptr marks the end of the text. The shortest form of a
        // double fits easily in 64 characters.
        auto const r = std::to_chars(buffer, buffer + sizeof(buffer), values[i++ & 4095]);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::DoNotOptimize(buffer);
    }
}
} // namespace

BENCHMARK(BM_StringAppendDouble);
BENCHMARK(BM_ToChars);
