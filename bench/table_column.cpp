// Compression of data columns as the project writer runs it: 32 double columns of 2^18 smooth values each
// (64 MiB), every column compressed by TableColumn::compressIfNeeded with its own copy of one compression
// object in an OpenMP loop, in modes 1 (zlib default level) and 2 (zlib fastest) on teams of 1 and 4
// threads; against zlib's compress2 called on the same bytes one column after another at the same level, and
// once on all of them laid end to end.
// Bytes per second are uncompressed column bytes; the 4-to-1 ratio is the speed-up of the writer's loop.
#include "Base/Compression/BinaryCompressionObject.h"
#include "Base/Compression/CompressionMode.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Math/Bounds.h"
#include "Base/Text/String.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <omp.h>
#include <vector>
#include <zlib.h>

using namespace KALTO;

namespace
{
constexpr std::uint32_t ColumnCount = 32;
constexpr std::uint32_t RowCount = 1u << 18;

struct Columns
{
    std::vector<std::unique_ptr<TableColumn>> columns;

    Columns()
    {
        for (std::uint32_t c = 0; c < ColumnCount; ++c)
        {
            auto column = std::make_unique<TableColumn>(String("column"), ColumnTypes::Double);
            column->resize(RowCount);
            // Smooth values, as measured coordinates and elevations are: a slow trend with a ripple, rounded
            // to millimetres.
            for (std::uint32_t r = 0; r < RowCount; ++r)
            {
                double const x = 0.0005 * r + c;
                column->set(r, std::round((1000.0 * c + 0.25 * r + 3.0 * std::sin(x)) * 1000.0) / 1000.0);
            }
            columns.push_back(std::move(column));
        }
    }

    static std::int64_t bytes() { return std::int64_t(ColumnCount) * RowCount * sizeof(double); }
};

Columns& Data()
{
    static Columns data;
    return data;
}

/// compressIfNeeded on every column; range(0) is the mode, range(1) the team size.
void ColumnCompression(benchmark::State& state)
{
    Columns& data = Data();
    CompressionMode const mode = static_cast<CompressionMode>(state.range(0));
    int const threads = static_cast<int>(state.range(1));
    Dictionary<String, std::uint32_t> index;
    Buffer<StringBounds> bounds;
    String strings;
    BinaryCompressionObject shared;
    shared.mode = mode;
    shared.string_index = &index;
    shared.string_bounds = &bounds;
    shared.string_data = &strings;
    std::uint64_t compressed = 0;
    // CPU seconds of all threads: equal on 1 and 4 threads when nothing but the cores limits the speed-up.
    double processSeconds = 0;
    for (auto _ : state)
    {
        // One changed cell per column, so every column is compressed again.
        state.PauseTiming();
        for (auto& column : data.columns)
            column->set(0u, static_cast<double>(state.iterations()));
        state.ResumeTiming();
        std::clock_t const start = std::clock();
#pragma omp parallel for num_threads(threads) schedule(static)
        for (std::int64_t c = 0; c < std::int64_t(ColumnCount); ++c)
        {
            BinaryCompressionObject copy = shared;
            data.columns[static_cast<std::size_t>(c)]->compressIfNeeded(copy);
        }
        processSeconds += double(std::clock() - start) / CLOCKS_PER_SEC;
    }
    for (auto& column : data.columns)
    {
        Time rows;
        compressed += column->compressedBlock(rows).compressed_size;
    }
    state.SetBytesProcessed(state.iterations() * Columns::bytes());
    state.counters["ratio"] = double(Columns::bytes()) / double(compressed);
    state.counters["all_threads_cpu_ms"] = 1000.0 * processSeconds / double(state.iterations());
}

/// compress2 on the same bytes, one column after another; range(0) is the mode.
void ZLibCompress2(benchmark::State& state)
{
    Columns& data = Data();
    int const level = state.range(0) == 2 ? 1 : Z_DEFAULT_COMPRESSION;
    std::vector<Bytef> destination(compressBound(RowCount * sizeof(double)));
    std::uint64_t compressed = 0;
    for (auto _ : state)
    {
        compressed = 0;
        for (auto& column : data.columns)
        {
            uLongf length = destination.size();
            compress2(destination.data(), &length, static_cast<Bytef const*>(column->rawData()),
                      RowCount * sizeof(double), level);
            compressed += length;
        }
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * Columns::bytes());
    state.counters["ratio"] = double(Columns::bytes()) / double(compressed);
}

/// One compress2 call on all the columns' bytes laid end to end; range(0) is the mode.
void ZLibCompress2Whole(benchmark::State& state)
{
    Columns& data = Data();
    int const level = state.range(0) == 2 ? 1 : Z_DEFAULT_COMPRESSION;
    std::vector<Bytef> source;
    source.reserve(static_cast<std::size_t>(Columns::bytes()));
    for (auto& column : data.columns)
    {
        auto const* bytes = static_cast<Bytef const*>(column->rawData());
        source.insert(source.end(), bytes, bytes + RowCount * sizeof(double));
    }
    std::vector<Bytef> destination(compressBound(source.size()));
    uLongf length = 0;
    for (auto _ : state)
    {
        length = destination.size();
        compress2(destination.data(), &length, source.data(), source.size(), level);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * Columns::bytes());
    state.counters["ratio"] = double(Columns::bytes()) / double(length);
}
} // namespace

BENCHMARK(ColumnCompression)
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({2, 1})
    ->Args({2, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(ZLibCompress2)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ZLibCompress2Whole)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
