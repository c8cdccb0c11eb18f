// The binary layer against zlib used directly.
//
// BinaryFile: a cached write of a file of zlib blocks (1 MiB of text-like data each), then a cached read that
// defers every block and decompresses them with uncompressAll(), against compress2 / uncompress on the same
// blocks with plain stdio (the raw file is synced as BinaryFile's is). Run with OMP_NUM_THREADS=1 for the
// overhead ratio. The uncompressAll() step alone is then timed with teams of 1, 2 and 4 threads.
// KALTO_BENCH_BINARY_MIB sets the uncompressed size (default 1024: a 1 GB-class file). Files live in a fresh
// folder under $TMPDIR (else /tmp).
#include "Base/Compression/CompressionMode.h"
#include "Base/Compression/Compressor.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <omp.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace KALTO;
namespace fs = std::filesystem;

namespace
{
// Uncompressed size of one block, 1,048,576 bytes. ReadRaw() takes it as the output size of each
// frame, since the raw file stores only compressed sizes, so writer and reader must agree on it.
// The namespace blocks below has its own constant of the same name.
constexpr std::size_t BlockSize = std::size_t(1) << 20;

/// Words and numbers, as the arrays of a project file hold them: compresses about 3 to 4 times.
void FillTextLike(std::uint8_t* out, std::size_t size, std::uint32_t seed)
{
    static char const* const words[] = {"vertex ", "layer ",   "offset ", "tool ",  "contour ", "drill ",
                                        "0.125 ",  "12.5000 ", "-3.75 ",  "M03 ",   "G01 X",    "Y",
                                        "\n",      "board ",   "copper ", "route ", "1 ",       "2 "};
    // Unsigned arithmetic wraps modulo 2^32 and the multiplier is odd, so different seeds start
    // from different states; seed 0 starts from 1. The same seed gives the same bytes in each run.
    std::uint32_t state = seed * 2654435761u + 1;
    std::size_t at = 0;
    while (at < size)
    {
        // A linear congruential step. Its low bits repeat after short periods, which is why the
        // word is picked from bit 16 upwards.
        state = state * 1103515245u + 12345u;
        char const* word = words[(state >> 16) % (sizeof words / sizeof *words)];
        for (; *word && at < size; ++word)
            out[at++] = static_cast<std::uint8_t>(*word);
        // About one word in seven is followed by four digits. The bound lets the inner loop write
        // without its own check: for a size of 1,048,576, an offset of 1,048,571 still passes and
        // 1,048,572 does not.
        if ((state >> 8) % 7 == 0 && at + 4 < size)
        {
            // Digits come from overlapping shifts of 0, 3, 6 and 9 bits: a state of 1800 passes
            // the test above (1800 >> 8 is 7) and appends 0583.
            for (int digit = 0; digit < 4; ++digit)
                out[at++] = static_cast<std::uint8_t>('0' + ((state >> (digit * 3)) % 10));
        }
    }
}

struct Data
{
    Data()
    {
        char const* mib = std::getenv("KALTO_BENCH_BINARY_MIB");
        // The shift turns MiB into bytes, so the total is a whole number of blocks: the default
        // 1024 gives 1,073,741,824 bytes and 1024 blocks.
        std::size_t const total = (mib ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
        char const* tmp = std::getenv("TMPDIR");
        // mkdtemp() overwrites the six X characters in place, so the pattern has to be a writable
        // string. A TMPDIR that is not an absolute path is ignored.
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-binary-bench-XXXXXX";
        root = mkdtemp(pattern.data());
        blocks.resize(total / BlockSize);
        for (std::size_t b = 0; b < blocks.size(); ++b)
        {
            blocks[b].setSize(BlockSize);
            // The block index is the seed, so the blocks differ from one another but are the same
            // in each run.
            FillTextLike(blocks[b].data(), BlockSize, static_cast<std::uint32_t>(b));
        }
        // Taken before a benchmark changes the team size; BinaryFileUncompressAll() restores this
        // value when it ends.
        threads = omp_get_max_threads();
    }
    ~Data() { fs::remove_all(root); }

    std::string path(char const* name) const { return (root / name).string(); }
    // Uncompressed bytes. Each throughput here is based on this figure, so the BinaryFile and zlib
    // rates compare directly whatever size their files have.
    std::uint64_t bytes() const { return blocks.size() * BlockSize; }

    fs::path root;
    std::vector<Buffer<std::uint8_t>> blocks;
    int threads = 1;
};

// The data is built on the first call and lives until exit, when its folder is deleted. Benchmarks
// call this ahead of their loops, which keeps the filling out of the timings.
Data& Shared()
{
    static Data data;
    return data;
}

// Blocks are written in order and without a count, so a reader has to ask for as many as
// data.blocks holds. Closing belongs to the timed work.
void WriteBinaryFile(Data& data, std::string const& path)
{
    BinaryFile file{File(path.c_str())};
    file.cachedOpen(false);
    for (auto const& block : data.blocks)
        file.writeCompressed(block, CompressionMode::DEFAULT_COMPRESSION);
    file.close();
}

/// Reads every block deferred; uncompressAll() is left to the caller.
void ReadDeferred(BinaryFile& file, std::vector<Buffer<std::uint8_t>>& out)
{
    // The caller sizes out to the number of blocks written. It must keep both file and out in
    // place, without resizing out, until uncompressAll() has filled the buffers.
    file.cachedOpen(true);
    for (auto& block : out)
    {
        // Set afresh for each block, so each call starts from true whatever the previous one did
        // with the variable.
        bool defer = true;
        file.readCompressed(block, defer);
    }
}

// The same work with zlib and stdio: each block compressed at the default level, framed by its size.
void WriteRaw(Data& data, std::string const& path)
{
    // compressBound() is the worst case for one block, so the same scratch buffer serves all of
    // them, even a block that does not shrink.
    std::vector<std::uint8_t> scratch(compressBound(BlockSize));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    for (auto const& block : data.blocks)
    {
        // In and out value: capacity before the call, compressed length after it. Without the
        // reset, a block would get the previous block's length as its capacity.
        uLongf length = scratch.size();
        compress2(scratch.data(), &length, block.data(), block.size(), Z_DEFAULT_COMPRESSION);
        std::uint32_t const size = static_cast<std::uint32_t>(length);
        std::fwrite(&size, sizeof size, 1, out);
        std::fwrite(scratch.data(), 1, length, out);
    }
    // The order matters: fflush() hands stdio's buffer to the kernel, and only then can fsync()
    // push those bytes to the disk.
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
}

// Loads the whole file first and then walks the frames, each a 4-byte size in native byte order
// followed by that many compressed bytes. out needs at least as many buffers as data.blocks.
void ReadRaw(Data& data, std::string const& path, std::vector<Buffer<std::uint8_t>>& out)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::vector<std::uint8_t> all(fs::file_size(path));
    std::size_t const got = std::fread(all.data(), 1, all.size(), in);
    std::fclose(in);
    std::size_t at = 0;
    for (std::size_t b = 0; b < data.blocks.size() && at + 4 <= got; ++b)
    {
        std::uint32_t size;
        // Frames follow one another without padding, so the size may lie at an unaligned offset;
        // memcpy reads it from there.
        std::memcpy(&size, all.data() + at, sizeof size);
        out[b].setSize(BlockSize);
        uLongf length = BlockSize;
        uncompress(out[b].data(), &length, all.data() + at + 4, size);
        // Skips the size field and the payload: a frame at 0 with 300,000 compressed bytes puts
        // the next one at 300,004.
        at += 4 + size;
    }
}

void BinaryFileCachedWrite(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state)
        WriteBinaryFile(data, data.path("binary.bin"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes()));
    // Tells how many threads OpenMP could use, needed to read the ratio to RawZLibWrite, which
    // compresses on one thread.
    state.counters["threads"] = omp_get_max_threads();
}

void RawZLibWrite(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state)
        WriteRaw(data, data.path("raw.bin"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes()));
}

void BinaryFileCachedReadDeferred(benchmark::State& state)
{
    Data& data = Shared();
    // When a filter leaves out the write benchmark, the file is not there yet. It is then made
    // here, before the timed loop.
    if (!fs::exists(data.path("binary.bin")))
        WriteBinaryFile(data, data.path("binary.bin"));
    for (auto _ : state)
    {
        // Created within the timed loop, as in RawZLibRead(), so both sides pay for allocating and
        // freeing their output.
        std::vector<Buffer<std::uint8_t>> out(data.blocks.size());
        BinaryFile file{File(data.path("binary.bin").c_str())};
        ReadDeferred(file, out);
        file.uncompressAll();
        benchmark::DoNotOptimize(out.back().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes()));
    state.counters["threads"] = omp_get_max_threads();
}

void RawZLibRead(benchmark::State& state)
{
    Data& data = Shared();
    if (!fs::exists(data.path("raw.bin")))
        WriteRaw(data, data.path("raw.bin"));
    for (auto _ : state)
    {
        std::vector<Buffer<std::uint8_t>> out(data.blocks.size());
        ReadRaw(data, data.path("raw.bin"), out);
        benchmark::DoNotOptimize(out.back().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes()));
}

/// uncompressAll() alone, with a team of state.range(0) threads.
void BinaryFileUncompressAll(benchmark::State& state)
{
    Data& data = Shared();
    if (!fs::exists(data.path("binary.bin")))
        WriteBinaryFile(data, data.path("binary.bin"));
    // Sets the team size for the parallel regions that follow, until the call after the loop.
    omp_set_num_threads(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<Buffer<std::uint8_t>> out(data.blocks.size());
        BinaryFile file{File(data.path("binary.bin").c_str())};
        ReadDeferred(file, out);
        state.ResumeTiming();
        file.uncompressAll();
        benchmark::DoNotOptimize(out.back().data());
        state.PauseTiming();
        out.clear(); // freed outside the timed part
        state.ResumeTiming();
    }
    // The setting outlasts this function; left alone, later benchmarks would run with the last
    // team size.
    omp_set_num_threads(data.threads);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes()));
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
}
} // namespace

// Benchmarks run in the order of registration, so the two writes normally leave behind the files
// that the reads open.
BENCHMARK(BinaryFileCachedWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RawZLibWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BinaryFileCachedReadDeferred)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawZLibRead)->Unit(benchmark::kMillisecond)->Iterations(3);
// By default the library bases rates on the main thread's processor time, which misses the work of
// the other team members; wall time shows the gain from more threads.
BENCHMARK(BinaryFileUncompressAll)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Compressed blocks of 64 MiB, text-like and random, through Compressor::CompressData/DecompressData in
// every mode, against compress2/uncompress called directly on the same bytes at the same level. The
// overhead ratio of a mode is its time divided by the direct zlib time of its level.
namespace blocks
{
// 67,108,864 bytes. It must stay a multiple of 8, because the random fill below writes eight bytes
// per step.
constexpr std::size_t BlockSize = 64u << 20;

using Bytes = std::vector<unsigned char>;

// The first call builds both sources, whichever kind is asked for, and they stay in memory until
// exit. Callers get a reference to shared bytes and must not change them.
Bytes const& Data(int kind)
{
    static Bytes const text = []
    {
        static char const* const words[] = {"LINE ",   "12.500 ", "-3.25 ", "layer_top ", "drill\n",
                                            "X0.125 ", "Y7.750 ", "M30\n",  "outline ",   "pad_0402 "};
        Bytes out;
        out.reserve(BlockSize);
        std::mt19937 gen(3);
        // The inner size check cuts the last word short, so the text ends at exactly BlockSize and
        // stays within the reserved memory.
        while (out.size() < BlockSize)
            for (char const* c = words[gen() % 10]; *c && out.size() < BlockSize; ++c)
                out.push_back(static_cast<unsigned char>(*c));
        return out;
    }();
    static Bytes const random = []
    {
        Bytes out(BlockSize);
        std::mt19937_64 gen(5);
        for (std::size_t i = 0; i < BlockSize; i += 8)
        {
            std::uint64_t const v = gen();
            // Lowest byte first by shifting, so the data is the same on machines of either byte
            // order.
            for (int b = 0; b < 8; ++b)
                out[i + b] = static_cast<unsigned char>(v >> (8 * b));
        }
        return out;
    }();
    return kind == 0 ? text : random;
}

// Mode 2 maps to level 1 and mode 5 to level 9; others, such as mode 1, get zlib's default.
int LevelOf(int mode)
{
    return mode == 2 ? 1 : mode == 5 ? 9 : Z_DEFAULT_COMPRESSION;
}

// Backing storage for the string pointers that Block() sets. It has to outlive the block that
// points to it.
struct Table
{
    String data;
    Dictionary<String, std::uint32_t> index;
    Buffer<StringBounds> bounds;
};

// Returns a descriptor that owns nothing: source, payload and table must outlive it. The
// const_cast is there because the field is not const, while source is the shared data, so a block
// used for decompression needs another output buffer first.
BinaryCompressionObject Block(Table& table, int mode, Bytes const& source, Bytes& payload)
{
    BinaryCompressionObject block;
    block.mode = static_cast<CompressionMode>(mode);
    block.uncompressed_data = const_cast<unsigned char*>(source.data());
    block.uncompressed_size = source.size();
    block.element_count = source.size();
    block.compressed_data = payload.data();
    // The starting size depends on the mode: 8 for mode 3, 0 for mode 14, otherwise the full
    // payload. After compression BM_CompressData() reads the stored size from this same field.
    block.compressed_size = mode == 3 ? 8 : mode == 14 ? 0 : payload.size();
    block.string_data = &table.data;
    block.string_index = &table.index;
    block.string_bounds = &table.bounds;
    return block;
}

// Arguments: mode, data kind (0 text, 1 random).
void BM_CompressData(benchmark::State& state)
{
    int const mode = static_cast<int>(state.range(0));
    Bytes const& source = Data(static_cast<int>(state.range(1)));
    Bytes payload(source.size());
    Table table;
    std::uint64_t stored = 0;
    for (auto _ : state)
    {
        // Rebuilt in each pass because compression changes compressed_size; a reused block would
        // start from the previous result.
        BinaryCompressionObject block = Block(table, mode, source, payload);
        Compressor::CompressData(block);
        stored = block.compressed_size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["stored_bytes"] = static_cast<double>(stored);
}

void BM_DecompressData(benchmark::State& state)
{
    int const mode = static_cast<int>(state.range(0));
    Bytes const& source = Data(static_cast<int>(state.range(1)));
    Bytes payload(source.size());
    Table table;
    BinaryCompressionObject block = Block(table, mode, source, payload);
    Compressor::CompressData(block);
    Bytes out(source.size());
    // Redirects the output away from the shared source. Otherwise decompression would overwrite
    // the bytes that the comparison after the loop relies on.
    block.uncompressed_data = out.data();
    for (auto _ : state)
    {
        Compressor::DecompressData(block);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    // Compares the output of the last pass, outside the timing; a mismatch marks the run as
    // failed.
    if (out != source)
        state.SkipWithError("round trip differs");
}

// Arguments: the mode whose level is used, data kind.
void BM_RawCompress2(benchmark::State& state)
{
    Bytes const& source = Data(static_cast<int>(state.range(1)));
    Bytes payload(compressBound(source.size()));
    for (auto _ : state)
    {
        uLongf length = payload.size();
        compress2(payload.data(), &length, source.data(), source.size(), LevelOf(static_cast<int>(state.range(0))));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void BM_RawUncompress(benchmark::State& state)
{
    Bytes const& source = Data(static_cast<int>(state.range(1)));
    Bytes payload(compressBound(source.size()));
    uLongf length = payload.size();
    // Compressed once before the loop. length then holds the compressed size and stays fixed,
    // while produced is reset in each pass because uncompress() overwrites it.
    compress2(payload.data(), &length, source.data(), source.size(), LevelOf(static_cast<int>(state.range(0))));
    Bytes out(source.size());
    for (auto _ : state)
    {
        uLongf produced = out.size();
        uncompress(out.data(), &produced, payload.data(), length);
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// Registers twelve runs per benchmark, the six modes on text and then on random data.
void AllModes(benchmark::internal::Benchmark* b)
{
    for (int kind : {0, 1})
        for (int mode : {0, 1, 2, 5, 3, 14})
            b->Args({mode, kind});
}

// Only the modes that LevelOf() tells apart as levels: default, 1 and 9. Compare runs with equal
// arguments, such as {5, 1} here and in AllModes().
void ZLibLevels(benchmark::internal::Benchmark* b)
{
    for (int kind : {0, 1})
        for (int mode : {1, 2, 5})
            b->Args({mode, kind});
}
} // namespace blocks

// MinTime repeats each case until about a second has been measured, so fast modes get more
// iterations than slow ones.
BENCHMARK(blocks::BM_CompressData)->Apply(blocks::AllModes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(blocks::BM_DecompressData)->Apply(blocks::AllModes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(blocks::BM_RawCompress2)->Apply(blocks::ZLibLevels)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(blocks::BM_RawUncompress)->Apply(blocks::ZLibLevels)->Unit(benchmark::kMillisecond)->MinTime(1.0);
