// Unit::convertToString over 10^6 values: metres with thousands separators and up to 3 decimals, feet
// and inches, degrees-minutes-seconds and DDD.MMSS, against std::to_chars with hand-written digit
// grouping of the same values. Also MatrixUnit::convertFromUnit of points with its kept inverse and
// with an inverse computed per call. Each benchmark reports heap allocations (malloc, calloc and
// realloc calls) per call.
#include "Base/Units/MatrixUnit.h"
#include "Base/Units/UnitDefinitions.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
std::atomic<std::uint64_t> g_allocations{0};
} // namespace

// Every heap block of the program (String storage, Buffer, operator new) comes from malloc, calloc or
// realloc: counted here, then served by the C library.
extern "C"
{
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* block, std::size_t size);

    void* malloc(std::size_t size)
    {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size)
    {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        return __libc_calloc(count, size);
    }
    void* realloc(void* block, std::size_t size)
    {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        return __libc_realloc(block, size);
    }
}

namespace
{
using namespace KALTO;

constexpr std::size_t Count = 1000000;

std::vector<double> Values(double low, double high, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> values(Count);
    for (double& v : values)
        v = value(random);
    return values;
}

std::vector<double> const& Lengths()
{
    static std::vector<double> const values = Values(-250000.0, 250000.0, 1);
    return values;
}

std::vector<double> const& Angles()
{
    static std::vector<double> const values = Values(-65536.0, 65536.0, 2);
    return values;
}

/// Runs one call per iteration over the values and reports the heap allocations per call.
template <class Call> void Measure(benchmark::State& state, std::vector<double> const& values, Call call)
{
    std::size_t i = 0;
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        call(values[i]);
        if (++i == values.size())
            i = 0;
    }
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

void ConvertToString(benchmark::State& state, ConstPointer<Unit> const& unit, std::vector<double> const& values,
                     bool thousands, std::uint32_t minDecimals, std::uint32_t maxDecimals)
{
    Measure(state, values,
            [&](double v)
            {
                String text = unit->convertToString(v, thousands, minDecimals, maxDecimals, 0, true, 0);
                benchmark::DoNotOptimize(text.c_str());
            });
}

void MetersText(benchmark::State& state)
{
    ConvertToString(state, UnitDefinitions::Meters(), Lengths(), true, 0, 3);
}

void FeetInchesText(benchmark::State& state)
{
    ConvertToString(state, UnitDefinitions::FeetInches(), Lengths(), false, 0, 2);
}

void DegreesMinutesSecondsText(benchmark::State& state)
{
    ConvertToString(state, UnitDefinitions::DegreesMinutesSeconds(), Angles(), false, 0, 6);
}

void DDDMMSSText(benchmark::State& state)
{
    ConvertToString(state, UnitDefinitions::DDDMMSS(), Angles(), false, 4, 4);
}

/// The baseline: the same metre values as text with up to 3 decimals (trailing zeros dropped), the
/// integer digits grouped by three, and the abbreviation, into a stack buffer.
void ToCharsBaseline(benchmark::State& state)
{
    Measure(state, Lengths(),
            [](double v)
            {
                char digits[64];
                std::to_chars_result const r =
                    std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 3);
                char* end = r.ptr;
                while (end[-1] == '0')
                    --end;
                if (end[-1] == '.')
                    --end;
                char const* start = digits;
                char out[96];
                char* o = out;
                if (*start == '-')
                    *o++ = *start++;
                char const* point = static_cast<char const*>(std::memchr(start, '.', std::size_t(end - start)));
                char const* integerEnd = point ? point : end;
                std::ptrdiff_t const integerDigits = integerEnd - start;
                for (std::ptrdiff_t k = 0; k < integerDigits; ++k)
                {
                    if (k > 0 && (integerDigits - k) % 3 == 0)
                        *o++ = ',';
                    *o++ = start[k];
                }
                for (char const* p = integerEnd; p < end; ++p)
                    *o++ = *p;
                *o++ = 'm';
                *o = 0;
                benchmark::DoNotOptimize(out);
            });
}

MatrixUnit const& TurnedFeet()
{
    static ConstPointer<Unit> const feet = UnitDefinitions::Feet();
    static MatrixUnit const unit(
        String("turned"), TranslatedString("t", "t"),
        Matrix<double, 4, 4>::RotationMatrix(Angle<double>(3000.0), Vector<3, double>(0.6, 0.0, 0.8)), *feet);
    return unit;
}

void MatrixFromUnitKeptInverse(benchmark::State& state)
{
    MatrixUnit const& unit = TurnedFeet();
    Measure(state, Lengths(),
            [&](double v)
            {
                Vertex<3, double> const p = unit.convertFromUnit(Vertex<3, double>(v, 0.5 * v, 10.0));
                benchmark::DoNotOptimize(p);
            });
}

void MatrixFromUnitInverseEachCall(benchmark::State& state)
{
    MatrixUnit const& unit = TurnedFeet();
    Measure(state, Lengths(),
            [&](double v)
            {
                Vertex<3, double> const p = unit.transform.invert() * Vertex<3, double>(v, 0.5 * v, 10.0);
                benchmark::DoNotOptimize(p);
            });
}
} // namespace

BENCHMARK(MetersText);
BENCHMARK(ToCharsBaseline);
BENCHMARK(FeetInchesText);
BENCHMARK(DegreesMinutesSecondsText);
BENCHMARK(DDDMMSSText);
BENCHMARK(MatrixFromUnitKeptInverse);
BENCHMARK(MatrixFromUnitInverseEachCall);
