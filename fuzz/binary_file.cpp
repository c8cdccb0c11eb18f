// Reads arbitrary bytes as a stream of block records, cached and direct, with 32- or 64-bit counts, deferring
// the zlib work or not, then decompresses what was deferred: every record is checked against the data, so
// nothing is read or written outside it, whatever its counts, sizes and modes say.
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

using namespace KALTO;

namespace
{
// The first byte chooses how the rest is read; the second how many blocks (high five bits) and of which
// types, starting where (low three bits).
enum Option : std::uint8_t
{
    CACHED = 1,
    LARGE_COUNTS = 2,
    TABLE_FIRST = 4,
    TABLE_LENGTHS = 8,
    DEFER = 16,
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const path = Fuzzing::ScratchFolder::Path() + "blocks.bin";
    if (size < 2)
        return 0;
    std::uint8_t const options = data[0];
    std::uint8_t const types = data[1];
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    if (size > 2)
        std::fwrite(data + 2, 1, size - 2, out);
    std::fclose(out);

    // Destinations outlive the file: deferred blocks are filled when it closes.
    std::deque<Buffer<std::uint32_t>> numbers;
    std::deque<Buffer<std::uint8_t>> bytes;
    std::deque<Buffer<std::uint64_t>> wide;
    std::deque<String> texts;
    std::deque<Buffer<String>> lists;
    std::uint64_t filled = 0;
    try
    {
        BinaryFile file{File(String(path.c_str()))};
        if (options & CACHED)
            file.cachedOpen(true);
        else
            file.open(true, false);
        file.setUseLargeCompression((options & LARGE_COUNTS) != 0);
        if (options & TABLE_FIRST)
            file.readStringData((options & TABLE_LENGTHS) != 0);
        for (unsigned int i = 0; i < (types >> 3u); ++i)
        {
            bool defer = (options & DEFER) != 0;
            switch (((types & 7u) + i) % 5)
            {
            case 0:
                file.readCompressed(numbers.emplace_back(), defer);
                filled += numbers.back().size() * 4ull;
                break;
            case 1:
                file.readCompressed(bytes.emplace_back(), defer);
                filled += bytes.back().size();
                break;
            case 2:
                file.readCompressed(wide.emplace_back(), defer);
                filled += wide.back().size() * 8ull;
                break;
            case 3:
                file.readCompressed(texts.emplace_back(), defer);
                filled += texts.back().size();
                break;
            default:
                file.readCompressed(lists.emplace_back(), defer);
                break;
            }
        }
        if (!(options & TABLE_FIRST))
            file.readStringData((options & TABLE_LENGTHS) != 0);
        file.uncompressAll();
        file.close();
    }
    catch (Exception const&)
    {
    }
    // Nothing is sized beyond what deflate can give from the bytes there were (each of at most 31 blocks
    // may repeat the whole string table).
    if (filled > 32ull * ((size + 1) * 1032ull + 64))
        std::abort();
    return 0;
}
