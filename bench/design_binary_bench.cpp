// Design trees in project files: one scene of 10^6 vertices (double positions, float normals, colours) and
// 2·10^6 triangles. Its data columns compressed with TableColumn::compressIfNeeded (mode 1) in an OpenMP loop
// on 1 and 4 threads; the body and trees mapped into a cached BinaryFile; the body read back (constructor,
// mapTreesFromFile, uncompressAll) on 1 and 4 threads; a second save of the unchanged scene; against zlib's
// compress2 and uncompress of the same column bytes on one thread (each read also timed back to back with
// uncompress, as uncompress_ratio). Bytes per second are uncompressed column bytes throughout.
#include "Base/Compression/BinaryCompressionObject.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"
#include "bench/ZlibColumns.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <omp.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace KALTO;

namespace
{
// Edge length of the square vertex grid. Vertex v lies in row v / Side and column v % Side.
constexpr std::uint32_t Side = 1000; // 10^6 vertices
// The first three numbers are the bytes per row, the bytes per component and the component count:
// 24 = 3 * 8 here and 12 = 3 * 4 below.
constexpr TypeInfo Double3{24, 8, 3, true, false, true};
constexpr TypeInfo Float3{12, 4, 3, true, false, true};

// The input shared by the benchmarks. The columns are raw pointers into the scene's record, so
// they are valid only as long as the scene lives.
struct Data
{
    Scene scene{TranslatedString("Survey")};
    Buffer<TableColumn*> columns;
    std::int64_t bytes = 0;
    std::string path;
    // Runs parallel to columns: entry c is the deflated form of column c. It is empty until the
    // first zlib case fills it.
    std::vector<std::vector<std::uint8_t>> zlib;

    Data()
    {
        Geometry geometry = scene.createChild().createChildGeometry();
        geometry.setGeometryType(GeometryType::TRIANGLES);
        std::uint32_t const vertices = Side * Side;
        // The vertex count is set before the columns are created, because the loop below writes
        // through raw pointers up to vertex 999,999.
        geometry.setVertexSize(vertices);
        auto* positions =
            static_cast<double*>(geometry.createVertexProperty(VertexProperty::POSITION, Double3).rawData());
        auto* normals = static_cast<float*>(geometry.createVertexProperty(VertexProperty::NORMAL, Float3).rawData());
        auto* colours = static_cast<std::uint8_t*>(
            geometry.createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color).rawData());
        for (std::uint32_t y = 0; y < Side; ++y)
            for (std::uint32_t x = 0; x < Side; ++x)
            {
                std::uint32_t const v = y * Side + x;
                // A height wave between -3 and 3, rounded to three decimals. At x = 0, y = 0 it is
                // 1.0, which gives the position height 121, red 120 and green 150. Red stays
                // within 40 to 160 and green within 110 to 170, so the casts to a byte do not
                // overflow.
                double const z = std::round((2.0 * std::sin(x * 0.01) + std::cos(y * 0.013)) * 1000.0) / 1000.0;
                positions[3 * v] = 500000.0 + x * 0.5;
                positions[3 * v + 1] = 4200000.0 + y * 0.5;
                positions[3 * v + 2] = 120.0 + z;
                // The first two components are the negated slopes of the wave per grid step, and
                // the third is fixed at 1.
                normals[3 * v] = float(-0.02 * std::cos(x * 0.01));
                normals[3 * v + 1] = float(0.013 * std::sin(y * 0.013));
                normals[3 * v + 2] = 1.0f;
                colours[4 * v] = std::uint8_t(100 + z * 20);
                colours[4 * v + 1] = std::uint8_t(140 + z * 10);
                colours[4 * v + 2] = 90;
                colours[4 * v + 3] = 255;
            }
        // The values were written through raw pointers, past the columns' own methods, so the
        // columns are told that their rows changed.
        for (VertexProperty const property : {VertexProperty::POSITION, VertexProperty::NORMAL, VertexProperty::COLOR})
            geometry.column(property).updateAll();
        // One cell fewer than vertices in each direction: 2 * 999 * 999 = 1,996,002 triangles, or
        // 5,988,006 indices.
        std::uint32_t const triangles = 2 * (Side - 1) * (Side - 1); // just under 2·10^6
        Buffer<std::uint32_t> indices;
        indices.setSize(3 * triangles);
        auto* index = indices.data();
        for (std::uint32_t y = 0; y + 1 < Side; ++y)
            for (std::uint32_t x = 0; x + 1 < Side; ++x)
            {
                std::uint32_t const v = y * Side + x;
                // Splits the cell along the diagonal from v to v + Side + 1. Cell 0 becomes the
                // triangles 0, 1, 1001 and 0, 1001, 1000.
                std::uint32_t const quad[6] = {v, v + 1, v + Side + 1, v, v + Side + 1, v + Side};
                std::memcpy(index, quad, sizeof quad);
                index += 6;
            }
        geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, indices);
        // The metadata goes into its column before the columns are fetched and their sizes are
        // added up.
        scene.record()->writeMetaDataToColumn();
        scene.record()->fetchDataColumns(columns);
        // Text columns count as zero bytes, since the zlib peers skip them too. Both sides then
        // report their speed over the same total.
        for (TableColumn* column : columns)
            bytes += std::int64_t(column->size()) * ((column->type() == ColumnTypes::Text) ? 0 : column->type().size);
        // mkstemp replaces the X characters in place and creates the file. Only the name is
        // needed, so the descriptor is closed and the benchmarks open the path themselves.
        char name[] = "/tmp/kalto-design-bench-XXXXXX";
        int const fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path = name;
    }
    ~Data() { std::remove(path.c_str()); }
};

// Built on first use by whichever benchmark runs first. The callers fetch it ahead of their timing
// loops, so the building is not measured.
Data& TheData()
{
    static Data data;
    return data;
}

// Compresses the columns in parallel, using the thread count last set through OpenMP. The static
// schedule divides the columns by number and not by size, so threads can get unequal amounts of
// bytes.
void Compress(BinaryFile& file, CompressionMode mode)
{
    Data& data = TheData();
    BinaryCompressionObject shared = file.createCompressionObject();
    shared.mode = mode;
    std::int64_t const count = data.columns.size();
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < count; ++i)
    {
        // Each column works on its own copy, so the threads do not write to one shared compression
        // object.
        BinaryCompressionObject copy = shared;
        data.columns[i]->compressIfNeeded(copy);
    }
}

// Writes the body first and then the trees. BM_ReadBody reads them back in this same order,
// constructor first and mapTreesFromFile second.
void WriteScene(BinaryFile& file)
{
    DesignObjectBase& root = *TheData().scene.record();
    root.mapToFile(file);
    root.mapTreeToFile(file, CompressionMode::DEFAULT_COMPRESSION);
}

void BM_CompressColumns(benchmark::State& state)
{
    Data& data = TheData();
    // This setting outlasts the benchmark and applies to later parallel regions started from this
    // thread.
    omp_set_num_threads(static_cast<int>(state.range(0)));
    BinaryFile file{File(data.path.c_str())};
    for (auto _ : state)
    {
        state.PauseTiming();
        // Marks the columns as changed again. Otherwise compressIfNeeded would find the blocks of
        // the previous pass and do nothing.
        for (TableColumn* column : data.columns)
            column->updateAll();
        state.ResumeTiming();
        Compress(file, CompressionMode::DEFAULT_COMPRESSION);
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_CompressColumns)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SecondSaveCompressesNothing(benchmark::State& state)
{
    Data& data = TheData();
    BinaryFile file{File(data.path.c_str())};
    // This untimed pass does the real compression, so the timed ones measure just the check for
    // changes. The bytes reported are still the full column bytes, though none are compressed.
    Compress(file, CompressionMode::DEFAULT_COMPRESSION);
    for (auto _ : state)
        Compress(file, CompressionMode::DEFAULT_COMPRESSION);
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_SecondSaveCompressesNothing)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MapToFile(benchmark::State& state)
{
    Data& data = TheData();
    {
        // Compressed in a scope of its own, so that this file object is gone before the loop opens
        // the same path. The timed part then writes blocks that are ready.
        BinaryFile file{File(data.path.c_str())};
        Compress(file, CompressionMode::DEFAULT_COMPRESSION);
    }
    for (auto _ : state)
    {
        BinaryFile file{File(data.path.c_str())};
        file.cachedOpen(false);
        WriteScene(file);
        benchmark::DoNotOptimize(file.cachedData().data());
        // Closing is left out, so the time covers opening the file and mapping the scene into its
        // cache.
        state.PauseTiming();
        file.close();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_MapToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Each number column deflated by compress2 into data.zlib.
void ZLibCompressColumns(Data& data)
{
    data.zlib.assign(data.columns.size(), {});
    Bench::DeflateColumns(data.columns, data.zlib);
}

/// The zlib payloads the uncompress peers inflate, made here when the compress2 case did not run before.
void EnsureZLibPayloads(Data& data)
{
    // The payload list is sized for the text columns as well, so equal sizes mean that it has been
    // filled.
    if (data.zlib.size() != data.columns.size())
        ZLibCompressColumns(data);
}

/// The zlib peer of a read: every payload inflated by uncompress into fresh memory, as a reader's columns are.
void ZLibUncompressColumns(Data const& data)
{
    for (std::uint32_t c = 0; c < data.columns.size(); ++c)
    {
        TableColumn const& column = *data.columns[c];
        if (column.type() == ColumnTypes::Text || data.zlib.size() <= c)
            continue;
        // uncompress takes the room available in length and overwrites it with the bytes produced,
        // so it is computed anew for each column.
        uLongf length = uLongf(column.size()) * column.type().size;
        std::unique_ptr<Bytef[]> target(new Bytef[length]);
        uncompress(target.get(), &length, data.zlib[c].data(), data.zlib[c].size());
        benchmark::DoNotOptimize(target.get());
    }
}

// Writes the file once, then reads it in each pass and times the zlib peer right after, so both
// run under like conditions.
void BM_ReadBody(benchmark::State& state)
{
    Data& data = TheData();
    std::uint64_t table = 0;
    {
        BinaryFile file{File(data.path.c_str())};
        file.cachedOpen(false);
        Compress(file, CompressionMode::DEFAULT_COMPRESSION);
        WriteScene(file);
        // The string table follows the body in the file, but the reader needs it first. Its
        // position is kept so that each pass can seek there, load the strings and return to 0 for
        // the body.
        table = file.position();
        file.writeStringData(CompressionMode::DEFAULT_COMPRESSION);
        file.close();
    }
    EnsureZLibPayloads(data);
    omp_set_num_threads(static_cast<int>(state.range(0)));
    double mapping = 0, inflating = 0, peer = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        BinaryFile file{File(data.path.c_str())};
        file.cachedOpen(true);
        file.seek(table);
        file.readStringData(true);
        file.seek(0);
        state.ResumeTiming();
        // The benchmark's own timer gives one total, so separate clocks split the read into
        // mapping and inflating.
        auto const start = std::chrono::steady_clock::now();
        DesignObjectBase::Pointer root = DesignObjectBase::Adopt(new DesignObjectBase(file, 1, nullptr));
        root->mapTreesFromFile(file, 1);
        auto const mapped = std::chrono::steady_clock::now();
        // The file stays open up to here, because the mapping has left blocks queued on it.
        file.uncompressAll();
        mapping += std::chrono::duration<double, std::milli>(mapped - start).count();
        inflating += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mapped).count();
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        // The tree is released while timing is paused, and before the peer allocates its own
        // buffers.
        root.reset();
        // The peer back to back with the read, on one thread, untimed by the benchmark itself.
        auto const peer_start = std::chrono::steady_clock::now();
        ZLibUncompressColumns(data);
        peer += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - peer_start).count();
        state.ResumeTiming();
    }
    // uncompress time ÷ read time (goal: at least 0.8 on one thread).
    state.counters["uncompress_ms"] = peer / double(state.iterations());
    // Both sums cover the same passes, so no division by iterations is needed. With 80 ms for the
    // peer, 20 ms mapping and 80 ms inflating the ratio is 0.8; above 1 the read is the faster
    // one.
    state.counters["uncompress_ratio"] = peer / (mapping + inflating);
    // Where the time goes: the body mapped (blocks queued), then the deferred blocks inflated.
    double payload = 0;
    for (TableColumn* column : data.columns)
    {
        Time rows;
        payload += double(column->compressedBlock(rows).compressed_size);
    }
    state.counters["payload_MB"] = payload / 1e6;
    state.counters["map_ms"] = mapping / double(state.iterations());
    state.counters["inflate_ms"] = inflating / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_ReadBody)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZLibCompress2(benchmark::State& state)
{
    Data& data = TheData();
    for (auto _ : state)
        ZLibCompressColumns(data);
    double zlib = 0;
    // Each pass replaces the payloads, so this adds up the last pass alone.
    for (auto const& out : data.zlib)
        zlib += double(out.size());
    state.counters["payload_MB"] = zlib / 1e6;
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_ZLibCompress2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZLibUncompress(benchmark::State& state)
{
    Data& data = TheData();
    EnsureZLibPayloads(data);
    // One buffer serves all columns and passes. It keeps its capacity, but resize clears the bytes
    // it grows by: going from 4,000,000 to 24,000,000 bytes clears 20,000,000. The fresh variant
    // below allocates for each column instead.
    std::vector<std::uint8_t> target;
    for (auto _ : state)
    {
        for (std::uint32_t c = 0; c < data.columns.size(); ++c)
        {
            TableColumn const& column = *data.columns[c];
            if ((column.type() == ColumnTypes::Text) || data.zlib.size() <= c)
                continue;
            uLongf length = uLongf(column.size()) * column.type().size;
            target.resize(length);
            uncompress(target.data(), &length, data.zlib[c].data(), data.zlib[c].size());
        }
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_ZLibUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same into fresh memory each time, as a reader's columns are.
void BM_ZLibUncompressFresh(benchmark::State& state)
{
    Data& data = TheData();
    EnsureZLibPayloads(data);
    for (auto _ : state)
        ZLibUncompressColumns(data);
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_ZLibUncompressFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
