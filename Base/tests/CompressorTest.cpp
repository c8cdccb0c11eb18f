/*
 * Drives the compressor through full round trips, damaged input and undersized buffers, and checks
 * the texts of its modes and of its errors. A helper points a block at source and destination
 * memory and compresses it; the block then carries the stored mode and size that decompression
 * reads back. Modes 3 and 14 keep their text in a shared string table instead of the payload, so
 * their blocks must be linked to one. Test data comes from fixed seeds, which makes each run see
 * the same bytes. Several tests compare with zlib's own output, so the streams stay readable by
 * other zlib users.
 */
#include "Base/Compression/Compressor.h"

#include "Base/Application/Module.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

using namespace KALTO;

namespace
{
using Bytes = std::vector<unsigned char>;

/// A string table as a file keeps it.
struct Table
{
    String data;
    Dictionary<String, std::uint32_t> index;
    Buffer<StringBounds> bounds;

    // The block only points at the three members, so the table must outlive it. Blocks made from
    // one table share its texts, and several tests depend on that.
    BinaryCompressionObject block(CompressionMode mode)
    {
        BinaryCompressionObject b;
        b.mode = mode;
        b.string_data = &data;
        b.string_index = &index;
        b.string_bounds = &bounds;
        return b;
    }
};

// Builds exactly n bytes by joining randomly chosen words, cutting the last one short when n is
// reached. The few repeated words make the result shrink well under deflate, and the fixed seed
// makes it the same on each call.
Bytes TextLike(std::size_t n)
{
    // The modulus 7 in the loop must match the number of words here; a larger one would read past
    // the array.
    static char const* const words[] = {"alpha ", "beta ", "gamma\n", "delta ", "42.5 ", "layer_", "0x1F "};
    Bytes out;
    std::mt19937 gen(7);
    while (out.size() < n)
        for (char const* c = words[gen() % 7]; *c && out.size() < n; ++c)
            out.push_back(static_cast<unsigned char>(*c));
    return out;
}

// Takes the low byte of each generator value. Such noise does not deflate to fewer bytes than it
// had, which is what pushes the zlib modes into their raw fallback.
Bytes Random(std::size_t n)
{
    Bytes out(n);
    std::mt19937 gen(11);
    for (auto& b : out)
        b = static_cast<unsigned char>(gen());
    return out;
}

/// Compresses the source in the mode into a destination of the capacity the mode asks for.
Bytes Compress(BinaryCompressionObject& block, Bytes const& source)
{
    std::uint8_t const m = static_cast<std::uint8_t>(block.mode);
    // Mode 3 writes two 32-bit offsets, hence 8 bytes, and mode 14 writes no payload. The other
    // modes get just the source size, so a deflate stream that would be longer cannot fit and the
    // data is stored raw.
    Bytes payload(m == 3 ? 8 : m == 14 ? 0 : source.size());
    // The block's pointer is not const, so a const source needs the cast.
    block.uncompressed_data = const_cast<unsigned char*>(source.data());
    block.uncompressed_size = source.size();
    block.element_count = source.size();
    block.compressed_data = payload.data();
    block.compressed_size = payload.size();
    Compressor::CompressData(block);
    // For mode 14 compressed_size holds the index of the text, not a byte count, so it must not
    // size the payload. For the other modes the resize only shrinks, so the vector keeps its
    // memory and block.compressed_data stays valid, even after the return.
    if (static_cast<std::uint8_t>(block.mode) != 14)
        payload.resize(block.compressed_size);
    return payload;
}

// Takes the block by value, so the caller's block keeps its pointers and sizes. The mode must be
// the one left by compression, which may have become 0 through the raw fallback.
Bytes Decompress(BinaryCompressionObject block, Bytes& payload, std::uint64_t size)
{
    // The 0xCD fill makes bytes that decompression failed to write differ from the expected data.
    Bytes out(size, 0xCD);
    block.uncompressed_data = out.data();
    block.uncompressed_size = size;
    // A mode 14 block still carries its text index in compressed_size; writing the empty payload's
    // size over it would make it refer to index 0.
    if (static_cast<std::uint8_t>(block.mode) != 14)
    {
        block.compressed_data = payload.data();
        block.compressed_size = payload.size();
    }
    Compressor::DecompressData(block);
    return out;
}

/// The English message of the "Compression Error" the call throws; empty when it throws nothing.
template <class F> std::string CompressionError(F&& call)
{
    try
    {
        call();
    }
    catch (Exception const& e)
    {
        // These checks run for each error a test provokes: the title must carry its default
        // translation label, and the stack trace must be filled in. An exception of another type
        // is not caught here and fails the test.
        EXPECT_EQ(std::string(e.title().englishTranslation().c_str()), "Compression Error");
        EXPECT_EQ(e.title().translationID(), Translator::DefaultLabel("Compression Error"));
        EXPECT_FALSE(e.stackTrace().isEmpty());
        return e.message().englishTranslation().c_str();
    }
    // Callers compare with "" to state that a call must succeed.
    return {};
}

// Lets the case tables use plain numbers, including 14 and 200, which have no text name.
CompressionMode Mode(int value)
{
    return static_cast<CompressionMode>(value);
}
} // namespace

// Random data ends in stored mode 0 for each zlib mode, since its stream does not fit the
// source-sized destination. Modes 4 and 9 are also stored raw, even for text.
TEST(Compressor, EveryModeRoundTripsTextAndRandomData)
{
    struct Case
    {
        int mode;
        bool random;
        int storedMode; // after the raw fallback
        bool shrinks;
    } const cases[] = {
        {0, false, 0, false}, {1, false, 1, true},   {2, false, 2, true},  {5, false, 5, true},
        {3, false, 3, true},  {14, false, 14, true}, {0, true, 0, false},  {1, true, 0, false},
        {2, true, 0, false},  {5, true, 0, false},   {4, false, 0, false}, {9, false, 0, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // A fresh table for each case keeps texts of earlier cases from influencing the indexes
        // and ranges of this one.
        Table table;
        Bytes const source = c.random ? Random(5000) : TextLike(5000);
        BinaryCompressionObject block = table.block(Mode(c.mode));
        Bytes payload = Compress(block, source);
        EXPECT_EQ(static_cast<int>(block.mode), c.storedMode);
        if (c.storedMode == 0)
        {
            EXPECT_EQ(block.compressed_size, source.size());
            EXPECT_EQ(payload, source);
        }
        // Mode 14 is left out because its compressed_size is an index: 0 here, for the first text
        // of a fresh table, which would pass without proving anything.
        if (c.shrinks && c.mode != 14)
        {
            EXPECT_LT(block.compressed_size, source.size());
        }
        EXPECT_EQ(Decompress(block, payload, source.size()), source);
    }
}

TEST(Compressor, ZLibStreamsOfEverySizeReadBackAndTheirChecksumsAreChecked)
{
    // Sizes around the checksum's sixteen-byte steps and its reduction every 5552 bytes; bytes of every value,
    // all at the largest, and text.
    Bytes const random = Random(70000);
    Bytes const text = TextLike(70000);
    // 11105 is 2 * 5552 + 1, one byte beyond the second reduction.
    for (std::size_t const size : {1u, 15u, 16u, 17u, 5551u, 5552u, 5553u, 11105u, 70000u})
        for (int pattern = 0; pattern < 3; ++pattern)
        {
            SCOPED_TRACE(std::to_string(size) + " bytes, pattern " + std::to_string(pattern));
            Bytes const source = pattern == 0   ? Bytes(random.begin(), random.begin() + std::ptrdiff_t(size))
                                 : pattern == 1 ? Bytes(size, 0xFF)
                                                : Bytes(text.begin(), text.begin() + std::ptrdiff_t(size));
            // compressBound gives the worst-case length, so compress2 cannot run out of room. The
            // length variable goes in as capacity and comes back as the bytes written.
            Bytes stream(compressBound(uLong(size)));
            uLongf length = stream.size();
            ASSERT_EQ(compress2(stream.data(), &length, source.data(), uLong(size), Z_DEFAULT_COMPRESSION), Z_OK);
            stream.resize(length);
            BinaryCompressionObject block;
            block.mode = CompressionMode::DEFAULT_COMPRESSION;
            EXPECT_EQ(Decompress(block, stream, size), source);
            // A zlib stream ends with a four-byte Adler-32 checksum. Flipping one bit in each of
            // those bytes in turn leaves the deflate data whole, so only the checksum comparison
            // can refuse the stream.
            for (std::size_t back = 1; back <= 4; ++back)
            {
                Bytes damaged = stream;
                damaged[damaged.size() - back] ^= 0x01;
                EXPECT_EQ(CompressionError([&] { Decompress(block, damaged, size); }), "Library Zip Data Error");
            }
        }
}

TEST(Compressor, ZLibLevelsGiveStandardStreams)
{
    Bytes const source = TextLike(20000);
    // The zlib header names a 32 KiB window and the level class: fastest, default, best.
    struct Case
    {
        int mode;
        unsigned char flags;
    } const cases[] = {{2, 0x01}, {1, 0x9C}, {5, 0xDA}};
    for (Case const& c : cases)
    {
        BinaryCompressionObject block;
        block.mode = Mode(c.mode);
        Bytes payload = Compress(block, source);
        ASSERT_GE(payload.size(), 2u);
        // The two header bytes read as a big-endian number must be a multiple of 31: 0x7801 is 31
        // * 991, 0x789C is 31 * 996 and 0x78DA is 31 * 998. The flags byte therefore follows from
        // the level class.
        EXPECT_EQ(payload[0], 0x78);
        EXPECT_EQ(payload[1], c.flags) << c.mode;
        std::uint64_t size = source.size();
        Bytes out(size);
        EXPECT_EQ(Compressor::ZLibDecompress(payload.data(), out.data(), payload.size(), size), 0);
        EXPECT_EQ(out, source);
    }
}

TEST(Compressor, BlockAfterBlockGivesTheStreamsOfCompress2)
{
    // One thread runs block after block of mixed sizes and levels, with damaged blocks between: each stream
    // is byte for byte compress2's, and each reads back whole.
    Bytes damaged;
    // Mode 1 comes twice, so the default level also runs right after level 9 and after a damaged
    // block; settings or state left over from either would change its bytes.
    for (std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(100), std::size_t(4096), std::size_t(70000)})
        for (int mode : {1, 2, 5, 1})
        {
            SCOPED_TRACE(std::to_string(n) + " bytes, mode " + std::to_string(mode));
            // Sizes 1 and 7 are odd and get noise; 100, 4096 and 70000 get text.
            Bytes const source = n % 2 ? Random(n) : TextLike(n);
            int const level = mode == 2 ? 1 : mode == 5 ? 9 : Z_DEFAULT_COMPRESSION;
            Bytes expected(compressBound(source.size()));
            uLongf length = expected.size();
            ASSERT_EQ(Z_OK, compress2(expected.data(), &length, source.data(), source.size(), level));
            expected.resize(length);
            BinaryCompressionObject block;
            block.mode = Mode(mode);
            Bytes payload = Compress(block, source);
            // A stream longer than its source does not fit and is stored raw, so there is nothing
            // to compare. One byte is such a case: the zlib header and checksum alone take six.
            if (expected.size() <= source.size())
            {
                EXPECT_EQ(expected, payload);
            }
            EXPECT_EQ(source, Decompress(block, payload, source.size()));
            // Raw payloads are not cut here, and the length test makes sure that something remains
            // after three bytes go.
            if (payload.size() > 4 && static_cast<std::uint8_t>(block.mode) != 0)
            {
                damaged = payload;
                // Removing three of the four checksum bytes leaves the deflate data complete, so
                // the reader must notice the missing end even though it could produce all the
                // output.
                damaged.resize(damaged.size() - 3);
                EXPECT_THROW(Decompress(block, damaged, source.size()), Exception);
            }
        }
}

// Deflate cannot expand a byte to more than 1032, and the payload check refuses sizes beyond that.
// Eight MiB of zeros come close to the limit, needing at least 8129 bytes, and must still pass.
TEST(Compressor, TheDensestStreamsStayReadable)
{
    Bytes const zeros(8u << 20, 0);
    for (int mode : {1, 2, 5})
    {
        BinaryCompressionObject block;
        block.mode = Mode(mode);
        Bytes payload = Compress(block, zeros);
        // The block can be checked as Compress left it, since its pointer still refers to the
        // payload's memory and its sizes are set.
        EXPECT_NO_THROW(Compressor::CheckPayload(block)) << mode << ": " << payload.size();
        EXPECT_EQ(Decompress(block, payload, zeros.size()), zeros);
    }
}

TEST(Compressor, StringTableKeepsEachTextOnce)
{
    Table table;
    Bytes const first = {'a', 'b', 'c'};
    Bytes const second = {'x', 'y'};
    BinaryCompressionObject a = table.block(CompressionMode::STRING_COMPRESSION);
    BinaryCompressionObject b = table.block(CompressionMode::STRING_COMPRESSION);
    BinaryCompressionObject c = table.block(Mode(14));
    BinaryCompressionObject d = table.block(Mode(14));
    Bytes const pa = Compress(a, first);
    Bytes const pb = Compress(b, first);
    Compress(c, second);
    Compress(d, first);
    EXPECT_EQ(pa, pb);
    // Start 0 and end 3 as little-endian 32-bit numbers. The second block has the same range
    // because "abc" was found again instead of appended.
    EXPECT_EQ(pa, (Bytes{0, 0, 0, 0, 3, 0, 0, 0}));
    // In mode 14 the size field receives the index: "xy" is the second text, so 1, and "abc" is
    // the first, so 0.
    EXPECT_EQ(c.compressed_size, 1u);
    EXPECT_EQ(d.compressed_size, 0u);
    EXPECT_EQ(std::string(table.data.c_str()), "abcxy");
    ASSERT_EQ(table.bounds.size(), 2u);

    CompressedStringInfo const again = Compressor::AddString(a, "xy");
    EXPECT_EQ(again.index, 1u);
    EXPECT_EQ(again.start, 3u);
    EXPECT_EQ(again.end, 5u);
    EXPECT_EQ(Compressor::GetStringLength(a, 1), 2u);
    // The texts lie back to back as "abcxy" with no separator, so a reader must take the length
    // along with the pointer.
    EXPECT_EQ(std::string(Compressor::GetString(a, 1), 2), "xy");
    EXPECT_EQ(Compressor::GetString(a, table.bounds[1]), Compressor::GetString(a, 1));
    // Index 2 is one past the last text; the lookups answer with null and 0 instead of throwing.
    EXPECT_EQ(Compressor::GetString(a, 2), nullptr);
    EXPECT_EQ(Compressor::GetStringLength(a, 2), 0u);
}

// Four threads each add fifty different texts four times over without a lock of their own, so
// AddString must do the locking. Which index a text gets may vary from run to run, but the threads
// must agree on it.
TEST(Compressor, ThreadsAddingToOneTableAgree)
{
    Table table;
    std::vector<std::thread> threads;
    // Sized before the threads start, so the outer vector does not move and each thread appends
    // only to its own element.
    std::vector<std::vector<CompressedStringInfo>> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                BinaryCompressionObject block = table.block(Mode(14));
                for (int i = 0; i < 200; ++i)
                    results[t].push_back(Compressor::AddString(block, String(i % 50)));
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(table.bounds.size(), 50u);
    for (int t = 1; t < 4; ++t)
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(results[t][i].index, results[0][i].index);
    BinaryCompressionObject block = table.block(Mode(14));
    // Reads each text through its bounds and looks it up again, which shows that the index and the
    // bounds describe the same texts.
    for (std::uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(table.index.at(String(Compressor::GetString(block, i), Compressor::GetStringLength(block, i))), i);
}

TEST(Compressor, DamagedPayloadsThrowAndNeverOverrun)
{
    Bytes const source = TextLike(3000);
    BinaryCompressionObject zipped;
    zipped.mode = CompressionMode::DEFAULT_COMPRESSION;
    Bytes const stream = Compress(zipped, source);

    Table table;
    BinaryCompressionObject text = table.block(CompressionMode::STRING_COMPRESSION);
    Bytes const range = Compress(text, Bytes{'h', 'e', 'l', 'l', 'o'});

    struct Case
    {
        char const* what;
        int mode;
        Bytes payload;
        std::uint64_t size;
        char const* message;
        bool beforeAllocation; // refused from the sizes alone
    };
    Bytes corrupt = stream;
    corrupt[stream.size() / 2] ^= 0x55;
    Bytes truncated(stream.begin(), stream.end() - 10);
    // The saved range is start 0, end 5, as "hello" is the table's only text.
    Bytes farRange = range;
    farRange[0] = 4; // start 4: five bytes would run past "hello"
    char const* const data = "Library Zip Data Error";
    // Two bytes can deflate to at most 2 * 1032 = 2064 bytes, so 2065 is refused from the sizes
    // alone. 0x100000000 is the first size that does not fit 32 bits and has its own message.
    std::vector<Case> const cases = {
        {"flipped bits", 1, corrupt, source.size(), data, false},
        {"cut stream", 1, truncated, source.size(), data, false},
        {"stream longer than the block", 1, stream, source.size() - 1, data, false},
        {"stream shorter than the block", 2, stream, source.size() + 1, data, false},
        {"not a stream", 2, Bytes(64, 0xFF), 64, data, false},
        {"more than deflate can give", 5, Bytes(2), 2 * 1032 + 1, data, true},
        {"raw payload of another size", 0, Bytes(10), 11, data, true},
        {"range past the string data", 3, farRange, 5, data, true},
        {"short range payload", 3, Bytes(4), 1, data, true},
        {"unknown index", 14, Bytes(), 1, data, true},
        {"mode without a payload", 4, Bytes(8), 8, data, true},
        {"unnamed mode", 200, Bytes(8), 8, data, true},
        {"block of 4 GiB", 1, stream, 0x100000000ull, "Library Zip Buffer Error", true},
    };
    for (Case c : cases)
    {
        SCOPED_TRACE(c.what);
        BinaryCompressionObject block = table.block(Mode(c.mode));
        block.compressed_data = c.payload.data();
        // Mode 14 reads this as an index; 7 is unknown because the table holds one text, at index
        // 0.
        block.compressed_size = c.mode == 14 ? 7 : c.payload.size();
        block.uncompressed_size = c.size;
        // The check runs before a destination is set, so it can be used ahead of allocating one.
        // Damage visible only inside the stream must pass here and be caught by DecompressData
        // below.
        EXPECT_EQ(CompressionError([&] { Compressor::CheckPayload(block); }), c.beforeAllocation ? c.message : "");
        // Cases refused early get an empty destination, so DecompressData must throw before it
        // writes; this also avoids allocating 4 GiB.
        Bytes out(c.beforeAllocation ? 0 : c.size);
        block.uncompressed_data = out.data();
        EXPECT_EQ(CompressionError([&] { Compressor::DecompressData(block); }), c.message);
    }
}

TEST(Compressor, CompressionRefusesDestinationsTooSmall)
{
    Table table;
    Bytes const source = Random(100);
    struct Case
    {
        int mode;
        // Each capacity is below the need: 100 bytes for raw storage in modes 0 and 4, 8 bytes for
        // the range in mode 3. In mode 1 neither a stream of the noise nor its raw copy fits in
        // 50.
        std::uint64_t capacity;
    } const cases[] = {{0, 99}, {1, 50}, {4, 10}, {3, 7}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Sixteen marked bytes follow the stated capacity, so a write past it is seen without
        // leaving the allocation.
        Bytes destination(c.capacity + 16, 0xAB);
        BinaryCompressionObject block = table.block(Mode(c.mode));
        block.uncompressed_data = const_cast<unsigned char*>(source.data());
        block.uncompressed_size = source.size();
        block.compressed_data = destination.data();
        block.compressed_size = c.capacity;
        EXPECT_EQ(CompressionError([&] { Compressor::CompressData(block); }), "Library Zip Buffer Error");
        for (std::size_t i = c.capacity; i < destination.size(); ++i)
            ASSERT_EQ(destination[i], 0xAB) << "written past the capacity";
    }
    // Without a linked table there is nowhere to put a text, which gives a different message from
    // a lack of room.
    BinaryCompressionObject unlinked;
    unlinked.mode = Mode(14);
    EXPECT_EQ(CompressionError([&] { Compressor::AddString(unlinked, "x"); }), "Library Zip Stream Error");
}

TEST(Compressor, PlainZLibBuffers)
{
    Bytes const text = TextLike(4000);
    Bytes const noise = Random(4000);
    Bytes out(4000);
    std::uint64_t size = out.size();
    EXPECT_EQ(Compressor::ZLibCompress(out.data(), text.data(), size, text.size()), 0);
    EXPECT_LT(size, text.size());
    Bytes back(4000);
    std::uint64_t backSize = back.size();
    EXPECT_EQ(Compressor::ZLibDecompress(out.data(), back.data(), size, backSize), 0);
    EXPECT_EQ(backSize, text.size());
    EXPECT_EQ(back, text);

    // Noise does not shrink: copied unchanged, zlib's code returned.
    size = out.size();
    // -5 is zlib's Z_BUF_ERROR. Here it comes with a complete raw copy, so a caller must look at
    // the size as well as the code to know what the destination holds.
    EXPECT_EQ(Compressor::ZLibCompress(out.data(), noise.data(), size, noise.size()), -5);
    EXPECT_EQ(size, noise.size());
    EXPECT_EQ(out, noise);

    // A destination that cannot hold the copy gets nothing past its capacity.
    Bytes small(200, 0xAB);
    size = 100;
    EXPECT_EQ(Compressor::ZLibCompress(small.data(), noise.data(), size, noise.size()), -5);
    // The size stays at the capacity of 100, not 4000, which tells this outcome from the copy
    // above.
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(Bytes(small.begin() + 100, small.end()), Bytes(100, 0xAB));

    Bytes garbage(50, 0x13);
    backSize = back.size();
    EXPECT_LT(Compressor::ZLibDecompress(garbage.data(), back.data(), garbage.size(), backSize), 0);
}

// Copying a block shares the chain behind it instead of cloning it: the copy raises the count of
// the first link to 2, and its end brings it back to 1.
TEST(Compressor, ChainedBlocksAreSharedByCopies)
{
    BinaryCompressionObject first;
    first.chained_block.reset(new BinaryCompressionObject);
    first.chained_block->chained_block.reset(new BinaryCompressionObject);
    {
        BinaryCompressionObject copy = first;
        EXPECT_EQ(copy.chained_block.get(), first.chained_block.get());
        EXPECT_EQ(first.chained_block.useCount(), 2);
    }
    EXPECT_EQ(first.chained_block.useCount(), 1);
    EXPECT_EQ(first.chained_block->chained_block.useCount(), 1);
}

TEST(CompressionMode, TextForms)
{
    struct Case
    {
        int mode;
        char const* name;
        char const* display;
    } const cases[] = {
        {0, "NO_COMPRESSION", "No Compression"},
        {1, "DEFAULT_COMPRESSION", "Default Compression"},
        {2, "BEST_SPEED", "Best Speed"},
        {3, "STRING_COMPRESSION", "String Compression"},
        {4, "NUMBER_COMPRESSION", "Number Compression"},
        {5, "BEST_COMPRESSION", "Best Compression"},
        {14, "14", nullptr},
        {200, "200", nullptr},
    };
    for (Case const& c : cases)
    {
        // The leading "x" shows that toString appends to the text instead of replacing it.
        String text("x");
        StringStream<CompressionMode>::toString(Mode(c.mode), text);
        EXPECT_EQ(std::string(text.c_str()), std::string("x") + c.name);
        // Starts from a value outside the table, so a fromString that leaves its target alone is
        // noticed.
        CompressionMode back = Mode(99);
        StringStream<CompressionMode>::fromString(c.name, back);
        EXPECT_EQ(static_cast<int>(back), c.mode);
        // Modes without a display name must leave the target as it was, hence the marker text.
        TranslatedString display("kept");
        StringStream<CompressionMode>::toDisplayString(Mode(c.mode), display);
        if (c.display)
        {
            EXPECT_EQ(std::string(display.englishTranslation().c_str()), c.display);
            EXPECT_EQ(display.translationID(), Translator::DefaultLabel(c.display));
        }
        else
            EXPECT_EQ(std::string(display.translation().c_str()), "kept");
    }
    struct Read
    {
        char const* text;
        // Names are read in any letter case and numbers may carry a plus sign. Words, the empty
        // text and numbers above 255 all give 255, so 256 does not wrap to 0.
        int mode;
    } const reads[] = {{"best_speed", 2}, {"Best_Compression", 5}, {"+3", 3}, {"word", 255}, {"", 255}, {"256", 255},
                       {"1234", 255}};
    for (Read const& r : reads)
    {
        CompressionMode value = Mode(0);
        StringStream<CompressionMode>::fromString(r.text, value);
        EXPECT_EQ(static_cast<int>(value), r.mode) << r.text;
    }
}

TEST(Compressor, ZLibModuleDescribesTheLinkedLibrary)
{
    Module const module = Compressor::ZLibModule();
    EXPECT_EQ(std::string(module.name.c_str()), "ZLib");
    EXPECT_EQ(std::string(module.display_name.translation().c_str()), "ZLib");
    EXPECT_EQ(std::string(module.description.translationID().c_str()), "zlib_module_description");
    EXPECT_EQ(std::string(module.description.englishTranslation().c_str()),
              "The functions in this module allow compression and decompression, using the zlib library");
    // Ties the reported version to the zlib header this test was built with.
    EXPECT_EQ(std::string(module.version.c_str()), ZLIB_VERSION);
    EXPECT_NE(std::string(module.license.c_str()).find("Jean-loup Gailly and Mark Adler"), std::string::npos);
    EXPECT_EQ(std::string(module.icon.c_str()), "Images/zlib_logo");
    EXPECT_EQ(std::string(module.website.c_str()), "https://zlib.net/");
    EXPECT_EQ(module.type, Module::e_library);
    // A module that only describes a library does not count as valid, even with all these fields
    // filled in.
    EXPECT_FALSE(module.isValid());
}
