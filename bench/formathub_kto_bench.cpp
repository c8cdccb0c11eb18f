// Project files: a project of 10^6 vertices over 16 meshes (double positions, float normals, colours and
// triangle indices as columns). Saved with KTOFactory::writeFile (DEFAULT_COMPRESSION) against compress2 of
// the same column bytes plus one write of the result; opened with readFile against uncompress of the same
// payloads; the column compression alone on 1, 2 and 4 threads; and the auto-save form (no compression,
// no trees), with the longest wait of a writer for the lookup's lock while it runs. Bytes per second are
// uncompressed column bytes throughout. A project of many small objects (10^5 models, each with a geometry of
// a few vertices) is opened and saved against zlib inflating and deflating (level 6) the same bytes, the file
// as written without compression, on one thread and on four, with the peak resident size of the open.
#include "Base/Compression/BinaryCompressionObject.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Design/Objects/Geometry.h"
#include "bench/ZlibColumns.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <omp.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace KALTO;

namespace
{
constexpr std::uint32_t Meshes = 16;
constexpr std::uint32_t Side = 250; // 62 500 vertices per mesh, 10^6 in all
constexpr TypeInfo Double3{24, 8, 3, true, false, true};
constexpr TypeInfo Float3{12, 4, 3, true, false, true};

struct Data
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("Survey")};
    Buffer<TableColumn*> columns;
    std::int64_t bytes = 0;
    std::string path;
    std::vector<std::vector<std::uint8_t>> zlib;

    Data()
    {
        scene.setType("project");
        for (std::uint32_t m = 0; m < Meshes; ++m)
        {
            Geometry geometry = scene.createChild().createChildGeometry();
            geometry.setGeometryType(GeometryType::TRIANGLES);
            geometry.setVertexSize(Side * Side);
            auto* positions =
                static_cast<double*>(geometry.createVertexProperty(VertexProperty::POSITION, Double3).rawData()) +
                3 * std::size_t(geometry.vertexOffset());
            auto* normals =
                static_cast<float*>(geometry.createVertexProperty(VertexProperty::NORMAL, Float3).rawData()) +
                3 * std::size_t(geometry.vertexOffset());
            auto* colours = static_cast<std::uint8_t*>(
                                geometry.createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color).rawData()) +
                            4 * std::size_t(geometry.vertexOffset());
            for (std::uint32_t y = 0; y < Side; ++y)
                for (std::uint32_t x = 0; x < Side; ++x)
                {
                    std::uint32_t const v = y * Side + x;
                    double const gx = x + m * Side, gy = y;
                    double const z = std::round((2.0 * std::sin(gx * 0.01) + std::cos(gy * 0.013)) * 1000.0) / 1000.0;
                    positions[3 * v] = 500000.0 + gx * 0.5;
                    positions[3 * v + 1] = 4200000.0 + gy * 0.5;
                    positions[3 * v + 2] = 120.0 + z;
                    normals[3 * v] = float(-0.02 * std::cos(gx * 0.01));
                    normals[3 * v + 1] = float(0.013 * std::sin(gy * 0.013));
                    normals[3 * v + 2] = 1.0f;
                    colours[4 * v] = std::uint8_t(100 + z * 20);
                    colours[4 * v + 1] = std::uint8_t(140 + z * 10);
                    colours[4 * v + 2] = 90;
                    colours[4 * v + 3] = 255;
                }
            std::uint32_t const triangles = 2 * (Side - 1) * (Side - 1);
            Buffer<std::uint32_t> indices;
            indices.setSize(3 * triangles);
            auto* index = indices.data();
            for (std::uint32_t y = 0; y + 1 < Side; ++y)
                for (std::uint32_t x = 0; x + 1 < Side; ++x)
                {
                    std::uint32_t const v = y * Side + x;
                    std::uint32_t const quad[6] = {v, v + 1, v + Side + 1, v, v + Side + 1, v + Side};
                    std::memcpy(index, quad, sizeof quad);
                    index += 6;
                }
            geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, indices);
        }
        lookup.addScene(scene, false);
        scene.record()->writeMetaDataToColumn();
        scene.record()->fetchDataColumns(columns);
        touch();
        for (TableColumn* column : columns)
            bytes += std::int64_t(column->size()) * ((column->type() == ColumnTypes::Text) ? 0 : column->type().size);
        char name[] = "/tmp/kalto-kto-bench-XXXXXX";
        int const fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path = name;
    }
    ~Data() { std::remove(path.c_str()); }

    /// Marks every column changed, so the next save compresses it again.
    void touch()
    {
        for (TableColumn* column : columns)
            column->updateAll();
    }

    bool save(CompressionMode mode, bool auto_save)
    {
        FactoryParameters parameters(File(path.c_str()), KTOFactory::KTOFormat(), "default");
        parameters.lookup = &lookup;
        parameters.ids = {scene.uuid()};
        parameters.options.compression_mode = mode;
        parameters.options.is_auto_save = auto_save;
        return KTOFactory::DefaultFactory().writeFile(parameters);
    }
};

Data& TheData()
{
    static Data data;
    return data;
}

void BM_KTOSave(benchmark::State& state)
{
    Data& data = TheData();
    omp_set_num_threads(1);
    for (auto _ : state)
    {
        state.PauseTiming();
        data.touch();
        state.ResumeTiming();
        data.save(CompressionMode::DEFAULT_COMPRESSION, false);
    }
    state.counters["file_MB"] = double(File(data.path.c_str()).fileSize()) / 1e6;
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_KTOSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ZLibSave(benchmark::State& state)
{
    Data& data = TheData();
    data.zlib.assign(data.columns.size(), {});
    for (auto _ : state)
    {
        Bench::DeflateColumns(data.columns, data.zlib);
        std::FILE* stream = std::fopen(data.path.c_str(), "wb");
        for (auto const& out : data.zlib)
            std::fwrite(out.data(), 1, out.size(), stream);
        std::fclose(stream);
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_ZLibSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_KTOOpen(benchmark::State& state)
{
    Data& data = TheData();
    data.touch();
    data.save(CompressionMode::DEFAULT_COMPRESSION, false);
    omp_set_num_threads(1);
    for (auto _ : state)
    {
        DesignObjectLookup lookup;
        FactoryParameters parameters(File(data.path.c_str()), KTOFactory::KTOFormat(), "default");
        parameters.lookup = &lookup;
        KTOFactory::DefaultFactory().readFile(parameters);
        state.PauseTiming();
        lookup.clearAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_KTOOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ZLibOpen(benchmark::State& state)
{
    Data& data = TheData();
    if (data.zlib.empty())
        return;
    for (auto _ : state)
    {
        // Like a reader, into fresh storage for every column.
        std::vector<std::unique_ptr<std::uint8_t[]>> targets;
        for (std::uint32_t c = 0; c < data.columns.size(); ++c)
        {
            TableColumn const& column = *data.columns[c];
            if (column.type() == ColumnTypes::Text)
                continue;
            uLongf size = uLongf(column.size()) * column.type().size;
            targets.emplace_back(new std::uint8_t[size]);
            uncompress(targets.back().get(), &size, data.zlib[c].data(), data.zlib[c].size());
        }
        benchmark::DoNotOptimize(targets.data());
        state.PauseTiming();
        targets.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_ZLibOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ColumnCompression(benchmark::State& state)
{
    Data& data = TheData();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    BinaryFile file{File(data.path.c_str())};
    for (auto _ : state)
    {
        state.PauseTiming();
        data.touch();
        BinaryCompressionObject shared = file.createCompressionObject();
        shared.mode = CompressionMode::DEFAULT_COMPRESSION;
        std::int64_t const count = data.columns.size();
        state.ResumeTiming();
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < count; ++i)
        {
            BinaryCompressionObject copy = shared;
            data.columns[std::uint32_t(i)]->compressIfNeeded(copy);
        }
    }
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_ColumnCompression)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AutoSave(benchmark::State& state)
{
    Data& data = TheData();
    omp_set_num_threads(1);
    double longest_wait = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        data.touch();
        std::atomic<bool> done{false};
        // A writer asking for the lock over and over: its longest wait is how long the save holds the lock.
        std::thread writer(
            [&]
            {
                while (!done.load())
                {
                    auto const start = std::chrono::steady_clock::now();
                    {
                        WLock const lock = data.lookup.writeLock();
                    }
                    double const waited =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                    longest_wait = std::max(longest_wait, waited);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        state.ResumeTiming();
        data.save(CompressionMode::NO_COMPRESSION, true);
        state.PauseTiming();
        done = true;
        writer.join();
        state.ResumeTiming();
    }
    state.counters["lock_wait_max_ms"] = longest_wait;
    state.SetBytesProcessed(state.iterations() * data.bytes);
}
BENCHMARK(BM_AutoSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
/// The save and open goals as ratios, each pair timed back to back so that the load of a shared machine
/// weighs on both sides alike: zlib time ÷ project file time (≥ 0.8 is the goal), on the given number of
/// threads: the project file on an OpenMP team of that size, zlib's columns shared out over a team as large.
void BM_Ratios(benchmark::State& state)
{
    Data& data = TheData();
    int const threads = static_cast<int>(state.range(0));
    omp_set_num_threads(threads);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b)
    { return std::chrono::duration<double, std::milli>(b - a).count(); };
    double kto_save = 0, zlib_save = 0, kto_open = 0, zlib_open = 0;
    for (auto _ : state)
    {
        data.touch();
        auto t0 = Clock::now();
        data.save(CompressionMode::DEFAULT_COMPRESSION, false);
        auto t1 = Clock::now();
        data.zlib.assign(data.columns.size(), {});
        if (threads == 1)
            Bench::DeflateColumns(data.columns, data.zlib);
        else
        {
            std::int64_t const count = data.columns.size();
#pragma omp parallel for schedule(dynamic)
            for (std::int64_t c = 0; c < count; ++c)
            {
                Buffer<TableColumn*> one;
                one.add(data.columns[static_cast<std::uint32_t>(c)]);
                std::vector<std::vector<std::uint8_t>> out;
                Bench::DeflateColumns(one, out);
                data.zlib[static_cast<std::size_t>(c)] = std::move(out[0]);
            }
        }
        std::string const raw = data.path + ".zlib";
        std::FILE* stream = std::fopen(raw.c_str(), "wb");
        for (auto const& out : data.zlib)
            std::fwrite(out.data(), 1, out.size(), stream);
        std::fclose(stream);
        std::remove(raw.c_str());
        auto t2 = Clock::now();
        {
            DesignObjectLookup lookup;
            FactoryParameters parameters(File(data.path.c_str()), KTOFactory::KTOFormat(), "default");
            parameters.lookup = &lookup;
            auto t3 = Clock::now();
            KTOFactory::DefaultFactory().readFile(parameters);
            kto_open += ms(t3, Clock::now());
            lookup.clearAll();
        }
        auto t4 = Clock::now();
        {
            std::int64_t const count = data.columns.size();
            std::vector<std::unique_ptr<std::uint8_t[]>> targets(static_cast<std::size_t>(count));
#pragma omp parallel for schedule(dynamic) if (threads > 1)
            for (std::int64_t c = 0; c < count; ++c)
            {
                TableColumn const& column = *data.columns[static_cast<std::uint32_t>(c)];
                if (column.type() == ColumnTypes::Text)
                    continue;
                uLongf size = uLongf(column.size()) * column.type().size;
                targets[static_cast<std::size_t>(c)].reset(new std::uint8_t[size]);
                uncompress(targets[static_cast<std::size_t>(c)].get(), &size, data.zlib[c].data(), data.zlib[c].size());
            }
            zlib_open += ms(t4, Clock::now());
        }
        kto_save += ms(t0, t1);
        zlib_save += ms(t1, t2);
    }
    state.counters["save_ratio"] = zlib_save / kto_save;
    state.counters["open_ratio"] = zlib_open / kto_open;
    double const n = double(state.iterations());
    state.counters["kto_save_ms"] = kto_save / n;
    state.counters["zlib_save_ms"] = zlib_save / n;
    state.counters["kto_open_ms"] = kto_open / n;
    state.counters["zlib_open_ms"] = zlib_open / n;
}
BENCHMARK(BM_Ratios)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// 10^5 models under one scene, each with a geometry of four vertices (positions, colours) and two triangles.
struct SmallObjects
{
    static constexpr std::uint32_t Models = 100000;
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("Parcels")};
    std::string path;
    std::vector<std::uint8_t> raw;  // the project written without compression
    std::vector<std::uint8_t> zlib; // raw deflated at level 6

    SmallObjects()
    {
        scene.setType("project");
        for (std::uint32_t m = 0; m < Models; ++m)
        {
            Model model = scene.createChild();
            Geometry geometry = model.createChildGeometry();
            geometry.setGeometryType(GeometryType::TRIANGLES);
            geometry.setVertexSize(4);
            auto* positions =
                static_cast<double*>(geometry.createVertexProperty(VertexProperty::POSITION, Double3).rawData()) +
                3 * std::size_t(geometry.vertexOffset());
            auto* colours = static_cast<std::uint8_t*>(
                                geometry.createVertexProperty(VertexProperty::COLOR, ColumnTypes::Color).rawData()) +
                            4 * std::size_t(geometry.vertexOffset());
            double const x = 500000.0 + (m % 400) * 25.0, y = 4200000.0 + (m / 400) * 25.0;
            double const corners[4][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
            for (std::uint32_t v = 0; v < 4; ++v)
            {
                positions[3 * v] = x + corners[v][0];
                positions[3 * v + 1] = y + corners[v][1];
                positions[3 * v + 2] = 120.0 + (m % 17);
                colours[4 * v] = std::uint8_t(m);
                colours[4 * v + 1] = 140;
                colours[4 * v + 2] = 90;
                colours[4 * v + 3] = 255;
            }
            geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2, 0, 2, 3});
        }
        lookup.addScene(scene, false);
        char name[] = "/tmp/kalto-kto-small-XXXXXX";
        int const fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path = name;
        save(CompressionMode::NO_COMPRESSION);
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        raw.resize(File(path.c_str()).fileSize());
        if (stream)
        {
            raw.resize(std::fread(raw.data(), 1, raw.size(), stream));
            std::fclose(stream);
        }
        zlib.resize(compressBound(raw.size()));
        uLongf length = zlib.size();
        compress2(zlib.data(), &length, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION);
        zlib.resize(length);
    }
    ~SmallObjects() { std::remove(path.c_str()); }

    bool save(CompressionMode mode)
    {
        FactoryParameters parameters(File(path.c_str()), KTOFactory::KTOFormat(), "default");
        parameters.lookup = &lookup;
        parameters.ids = {scene.uuid()};
        parameters.options.compression_mode = mode;
        return KTOFactory::DefaultFactory().writeFile(parameters);
    }
    /// Reads the file into the target (timed by the caller); emptying it afterwards is left to the caller.
    static std::int64_t open(std::string const& from, DesignObjectLookup& target)
    {
        FactoryParameters parameters(File(from.c_str()), KTOFactory::KTOFormat(), "default");
        parameters.lookup = &target;
        KTOFactory::DefaultFactory().readFile(parameters);
        return target.getRootObjectIDs(true).size();
    }
};

SmallObjects& TheSmallObjects()
{
    static SmallObjects data;
    return data;
}

/// A field of /proc/self/status in MB ("VmRSS:", "VmHWM:").
double StatusMB(char const* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kb = 0;
    std::size_t const length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0)
            kb = std::atof(line + length);
    std::fclose(status);
    return kb / 1024.0;
}

/// Restarts the peak resident size from the present one. Memory freed by an earlier run goes back to the
/// system first: left resident, the next open would reuse it and show no growth at all.
void ResetPeakResident()
{
    malloc_trim(0);
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

/// Open and save of the small-object project, each timed back to back with its zlib peer on the same bytes:
/// zlib time ÷ project file time (open ≥ 0.2, save ≥ 0.8 are the goals), on the given number of threads.
void BM_SmallObjectsRatios(benchmark::State& state)
{
    SmallObjects& data = TheSmallObjects();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b)
    { return std::chrono::duration<double, std::milli>(b - a).count(); };
    double kto_save = 0, zlib_save = 0, kto_open = 0, zlib_open = 0;
    std::int64_t objects = 0;
    double open_peak = 0;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        data.save(CompressionMode::DEFAULT_COMPRESSION);
        auto t1 = Clock::now();
        {
            std::vector<std::uint8_t> out(compressBound(data.raw.size()));
            uLongf length = out.size();
            compress2(out.data(), &length, data.raw.data(), data.raw.size(), Z_DEFAULT_COMPRESSION);
            std::FILE* stream = std::fopen((data.path + ".zlib").c_str(), "wb");
            std::fwrite(out.data(), 1, length, stream);
            std::fclose(stream);
            std::remove((data.path + ".zlib").c_str());
        }
        auto const t1b = Clock::now();
        auto target = std::make_unique<DesignObjectLookup>();
        ResetPeakResident();
        double const resident = StatusMB("VmRSS:");
        auto t2 = Clock::now();
        objects = SmallObjects::open(data.path, *target);
        auto t3 = Clock::now();
        open_peak = std::max(open_peak, StatusMB("VmHWM:") - resident);
        target->clearAll();
        target.reset();
        auto const t3b = Clock::now(); // the emptying is not timed
        {
            std::unique_ptr<std::uint8_t[]> target(new std::uint8_t[data.raw.size()]);
            uLongf size = data.raw.size();
            uncompress(target.get(), &size, data.zlib.data(), data.zlib.size());
            benchmark::DoNotOptimize(target.get());
        }
        auto t4 = Clock::now();
        kto_save += ms(t0, t1);
        zlib_save += ms(t1, t1b);
        kto_open += ms(t2, t3);
        zlib_open += ms(t3b, t4);
    }
    double const n = double(state.iterations());
    state.counters["save_ratio"] = zlib_save / kto_save;
    state.counters["open_ratio"] = zlib_open / kto_open;
    state.counters["kto_save_ms"] = kto_save / n;
    state.counters["zlib_save_ms"] = zlib_save / n;
    state.counters["kto_open_ms"] = kto_open / n;
    state.counters["zlib_open_ms"] = zlib_open / n;
    state.counters["file_MB"] = double(File(data.path.c_str()).fileSize()) / 1e6;
    state.counters["zlib_MB"] = double(data.zlib.size()) / 1e6;
    state.counters["raw_MB"] = double(data.raw.size()) / 1e6;
    state.counters["scenes"] = double(objects);
    // What the open added to the resident size at its peak (goal: at most 4 × raw_MB), and that ratio.
    state.counters["open_peak_MB"] = open_peak;
    state.counters["peak_ratio"] = open_peak / (double(data.raw.size()) / 1e6);
}
BENCHMARK(BM_SmallObjectsRatios)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The open alone, for profiling: the small-object project as saved with the default compression.
void BM_SmallObjectsOpen(benchmark::State& state)
{
    SmallObjects& data = TheSmallObjects();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    data.save(CompressionMode::DEFAULT_COMPRESSION);
    for (auto _ : state)
    {
        auto target = std::make_unique<DesignObjectLookup>();
        benchmark::DoNotOptimize(SmallObjects::open(data.path, *target));
        state.PauseTiming();
        target->clearAll();
        target.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SmallObjectsOpen)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// Closing the opened project alone: the lookup emptied and let go, as when a user closes the project or
/// opens another (the open is not timed).
void BM_SmallObjectsClose(benchmark::State& state)
{
    SmallObjects& data = TheSmallObjects();
    omp_set_num_threads(1);
    data.save(CompressionMode::DEFAULT_COMPRESSION);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto target = std::make_unique<DesignObjectLookup>();
        benchmark::DoNotOptimize(SmallObjects::open(data.path, *target));
        state.ResumeTiming();
        target->clearAll();
        target.reset();
    }
}
BENCHMARK(BM_SmallObjectsClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The save alone, for profiling.
void BM_SmallObjectsSave(benchmark::State& state)
{
    SmallObjects& data = TheSmallObjects();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    for (auto _ : state)
        data.save(CompressionMode::DEFAULT_COMPRESSION);
}
BENCHMARK(BM_SmallObjectsSave)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The scene's design body alone, as the project's save wrote its columns, read back: the part of the open
/// spent in the body reader, apart from tidying up and registering the scene.
void BM_SmallObjectsBody(benchmark::State& state)
{
    SmallObjects& data = TheSmallObjects();
    data.save(CompressionMode::DEFAULT_COMPRESSION); // keeps the compressed columns the body reuses
    std::string const body = data.path + ".body";
    std::uint64_t table = 0;
    {
        BinaryFile file{File(body.c_str())};
        file.cachedOpen(false);
        data.scene.record()->mapToFile(file, CompressionMode::DEFAULT_COMPRESSION);
        data.scene.record()->mapTreeToFile(file, CompressionMode::DEFAULT_COMPRESSION);
        table = file.position();
        file.writeStringData(CompressionMode::DEFAULT_COMPRESSION);
        file.close();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        BinaryFile file{File(body.c_str())};
        file.cachedOpen(true);
        file.seek(table);
        file.readStringData(true);
        file.seek(0);
        state.ResumeTiming();
        DesignObjectBase::Pointer root = DesignObjectBase::Adopt(new DesignObjectBase(file, 1, nullptr));
        root->mapTreesFromFile(file, 1);
        file.uncompressAll();
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    std::remove(body.c_str());
}
BENCHMARK(BM_SmallObjectsBody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
} // namespace
