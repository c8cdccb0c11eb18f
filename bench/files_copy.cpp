// The copy engine against std::filesystem::copy: one 1 GB file, and a tree of 50 000 small files
// in 100 folders. Source and copies live in a fresh folder under $TMPDIR (else /tmp).
#include "Base/Platform/CopyEngine.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using KALTO::Platform::CopyEngine;

namespace
{
// Times the copying of one large file and of a folder tree, each with CopyEngine and with
// std::filesystem. The first benchmark to call Data() builds the sources, outside the timed loop,
// and the others reuse them unchanged. Each iteration writes one copy beside its source and
// deletes it with the clock stopped, so every copy starts without an existing target.
constexpr std::size_t LargeSize = std::size_t(1) << 30;
constexpr int Folders = 100;
constexpr int FilesPerFolder = 500;

struct Scratch
{
    Scratch()
    {
        char const* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of the
        // string.
        root = mkdtemp(pattern.data());
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + i / 977);
        {
            // The scope closes the stream, so the file is fully written before any copy reads it.
            // LargeSize is a multiple of the block, so 1024 writes give exactly 1 GiB.
            std::ofstream out(root / "large.bin", std::ios::binary);
            for (std::size_t done = 0; done < LargeSize; done += block.size())
                out.write(block.data(), std::streamsize(block.size()));
        }
        std::string const small(1024, 's');
        for (int d = 0; d < Folders; ++d)
        {
            fs::path const folder = root / "tree" / ("folder" + std::to_string(d));
            fs::create_directories(folder);
            for (int f = 0; f < FilesPerFolder; ++f)
                std::ofstream(folder / ("file" + std::to_string(f) + ".txt"), std::ios::binary) << small;
        }
    }
    // Runs at process exit, since the only instance is the static in Data(), and removes the
    // sources with any copy left behind.
    ~Scratch() { fs::remove_all(root); }

    fs::path root;
};

Scratch& Data()
{
    static Scratch scratch;
    return scratch;
}

void CopyEngineLargeFile(benchmark::State& state)
{
    fs::path const root = Data().root;
    for (auto _ : state)
    {
        // The target is passed as a folder and a new name, and 0 means success; fs::copy below
        // throws on failure instead.
        if (CopyEngine::Copy((root / "large.bin").string(), root.string(), "large.copy", nullptr) != 0)
            state.SkipWithError("copy failed");
        state.PauseTiming();
        fs::remove(root / "large.copy");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(LargeSize));
}

void StdFilesystemLargeFile(benchmark::State& state)
{
    fs::path const root = Data().root;
    for (auto _ : state)
    {
        fs::copy(root / "large.bin", root / "large.copy", fs::copy_options::overwrite_existing);
        state.PauseTiming();
        fs::remove(root / "large.copy");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(LargeSize));
}

void CopyEngineTree(benchmark::State& state)
{
    fs::path const root = Data().root;
    for (auto _ : state)
    {
        if (CopyEngine::Copy((root / "tree").string(), root.string(), "tree.copy", nullptr) != 0)
            state.SkipWithError("copy failed");
        state.PauseTiming();
        fs::remove_all(root / "tree.copy");
        state.ResumeTiming();
    }
    // The cast comes first, so the product is computed in 64 bits: three iterations count 150,000
    // files.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * Folders * FilesPerFolder);
}

void StdFilesystemTree(benchmark::State& state)
{
    fs::path const root = Data().root;
    for (auto _ : state)
    {
        // Without recursive, the files inside the 100 folders would not be copied.
        fs::copy(root / "tree", root / "tree.copy", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        state.PauseTiming();
        fs::remove_all(root / "tree.copy");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * Folders * FilesPerFolder);
}
} // namespace

// A fixed count keeps the library from choosing its own, so each benchmark makes three copies.
BENCHMARK(CopyEngineLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StdFilesystemLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyEngineTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StdFilesystemTree)->Unit(benchmark::kMillisecond)->Iterations(3);
