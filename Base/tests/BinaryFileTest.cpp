/*
 * Tests binary files, from raw values up to compressed blocks, the shared string table and
 * deferred decompression. A file is worked on either through a copy in memory, which reaches the
 * disk at close(), or directly through a stream, and block counts take 32 or 64 bits; the fixture
 * runs a test body in a chosen combination. Readers must use the writer's width and order of
 * values. Strings stored by reference need the string table read before them. Deferred blocks are
 * filled by uncompressAll() or close(), so their buffers must still exist then.
 */
#include "Base/Files/BinaryFile.h"

#include "Base/Compression/Compressor.h"
#include "Base/Errors/FileException.h"
#include "Base/Platform/FileSystem.h"
#include "FileTestSupport.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// Takes the mode as the number found in a record's mode byte: 0 is a raw payload, 1 a zlib stream,
// 3 a range in the string table and 14 a reference to one of its strings.
CompressionMode Mode(int value)
{
    return static_cast<CompressionMode>(value);
}

/// The two ways a file is worked on, and the two widths of block counts.
struct Way
{
    // True keeps the whole content in memory; false works on the stream directly.
    bool cached;
    // True writes counts and sizes in 64 bits instead of 32.
    bool large;
};
// Tests pick entries 0 and 2, cached and direct with 32-bit counts, by index, so the order must
// stay.
std::vector<Way> const AllWays = {{true, false}, {true, true}, {false, false}, {false, true}};

std::string Describe(Way const& way)
{
    return std::string(way.cached ? "cached" : "direct") + (way.large ? ", large counts" : "");
}

class BinaryFileTest : public ::testing::Test
{
  protected:
    std::string path(char const* name = "data.bin") const { return m_dir / name; }

    /// Writes through a BinaryFile opened the given way and returns the bytes on disk.
    std::string writeWith(Way const& way, std::function<void(BinaryFile&)> const& body, char const* name = "data.bin")
    {
        BinaryFile file{File(path(name).c_str())};
        if (way.cached)
            file.cachedOpen(false);
        else
            file.open(false, false);
        // The width is not recorded in the file, so a reader has to be given the same setting as
        // the writer.
        file.setUseLargeCompression(way.large);
        body(file);
        // Has to come before the bytes are read back, as a cached writer puts nothing on disk
        // until it is closed.
        file.close();
        return ReadText(path(name));
    }

    void readWith(Way const& way, std::function<void(BinaryFile&)> const& body, char const* name = "data.bin")
    {
        BinaryFile file{File(path(name).c_str())};
        if (way.cached)
            file.cachedOpen(true);
        else
            file.open(true, false);
        file.setUseLargeCompression(way.large);
        body(file);
        // Closing also decompresses blocks the body left deferred, so buffers used by the body
        // must outlive this call.
        file.close();
    }

    ScratchFolder m_dir;
};

/// What a call threw: "file <kind>" for a FileException, the English message of any other Exception.
std::string ErrorOf(std::function<void()> const& call)
{
    try
    {
        call();
    }
    catch (FileException const& e)
    {
        return "file " + std::to_string(e.type());
    }
    catch (Exception const& e)
    {
        return e.message().englishTranslation().c_str();
    }
    // Lets a comparison with an expected error fail when nothing was thrown.
    return "none";
}

// Copies the value as it lies in memory, so the result is little-endian on a little-endian
// machine: 0x01020304 gives 04 03 02 01.
std::string Le32(std::uint32_t v)
{
    return std::string(reinterpret_cast<char const*>(&v), 4);
}

std::string Le64(std::uint64_t v)
{
    return std::string(reinterpret_cast<char const*>(&v), 8);
}

/// A record with 32-bit counts: count, size, mode byte and payload.
std::string Record(std::uint32_t count, std::uint32_t size, int mode, std::string const& payload = "")
{
    // The size is taken as given, so a test can write a wrong one. A correct one counts the mode
    // byte as well: abc stored raw has size 4.
    return Le32(count) + Le32(size) + static_cast<char>(mode) + payload;
}

// Values repeat after 251 entries, so long blocks shrink well under compression, and the seed
// shifts them so that blocks differ. Seed 0 starts with 0, 7, 14.
Buffer<std::uint32_t> Pattern(std::uint32_t count, std::uint32_t seed)
{
    Buffer<std::uint32_t> values;
    for (std::uint32_t i = 0; i < count; ++i)
        values.add((i * 7u + seed) % 251u);
    return values;
}

template <class B> bool Same(B const& a, B const& b)
{
    // Comparing sizes first keeps b[i] in range.
    if (a.size() != b.size())
        return false;
    for (typename B::index_type i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
} // namespace

TEST_F(BinaryFileTest, RawValuesAndTextsReadBackInBothModes)
{
    for (Way const& way : {AllWays[0], AllWays[2]})
    {
        SCOPED_TRACE(Describe(way));
        std::string const bytes = writeWith(way,
                                            [](BinaryFile& f)
                                            {
                                                f.write<std::uint32_t>(0x01020304u);
                                                f.write<double>(2.5);
                                                // The text is brought to the given length: abc is
                                                // filled up with five fill characters, and the ten
                                                // digits on the next line are cut to eight.
                                                f.writeRawData(String("abc"), 8, '\0');
                                                f.writeRawData(String("0123456789"), 8, '\0');
                                                f.writeRawData(String("x"), 3, '#');
                                                f.writeRawData(String("line"), 4, 0);
                                                f.write<char>('\n');
                                                f.writeRawData(String("tail"), 4, 0);
                                            });
        // 2.5 is 0x4004000000000000 as a double, so its low zero bytes come first and 04 40 last.
        EXPECT_EQ(bytes, Le32(0x01020304u) + std::string("\0\0\0\0\0\0\x04\x40", 8) + std::string("abc\0\0\0\0\0", 8) +
                             "01234567x##line\ntail");
        readWith(way,
                 [](BinaryFile& f)
                 {
                     EXPECT_EQ(f.read<std::uint32_t>(), 0x01020304u);
                     EXPECT_EQ(f.read<double>(), 2.5);
                     EXPECT_EQ(f.readData(8), String("abc\0\0\0\0\0", 8));
                     char buffer[16];
                     EXPECT_EQ(f.readData(buffer, 8), 8u);
                     EXPECT_EQ(std::string(buffer, 8), "01234567");
                     String text("=");
                     // Appends to the text up to the delimiter and consumes that one delimiter; of
                     // the two # one is left for the next read.
                     f.readString(text, '#');
                     EXPECT_EQ(text, String("=x"));
                     EXPECT_EQ(f.readString(buffer, '\n'), 5u); // "#line"
                     EXPECT_STREQ(buffer, "#line");
                     // Asking for more than remains gives what is there, the last byte included.
                     EXPECT_EQ(f.readData(buffer, 10), 4u);
                     EXPECT_EQ(std::string(buffer, 4), "tail");
                     EXPECT_EQ(f.readData(3), String());
                     f.readString(text, '#'); // at the end: nothing, no error
                     EXPECT_EQ(text, String("=x"));
                 });
    }
}

TEST_F(BinaryFileTest, CachedWritesOverwriteAndFillGapsWithZeros)
{
    // Writing starts again at offset 2 and runs up to 8, then the seek to 12 leaves offsets 8 to
    // 11 as zeros before the last byte, 13 bytes in all.
    std::string const bytes = writeWith({true, false},
                                        [](BinaryFile& f)
                                        {
                                            f.writeRawData(String("abcdef"), 6, 0);
                                            f.seek(2);
                                            f.writeRawData(String("XYZWVU"), 6, 0); // overwrites and runs past the end
                                            f.seek(12);
                                            f.write<std::uint8_t>(7);
                                            EXPECT_EQ(f.position(), 13u);
                                            EXPECT_EQ(f.fileSize(), 13u);
                                        });
    EXPECT_EQ(bytes, std::string("abXYZWVU\0\0\0\0\x07", 13));
}

TEST_F(BinaryFileTest, PercentIsAFractionOfTheSize)
{
    WriteText(path(), "abcd");
    readWith({true, false},
             [](BinaryFile& f)
             {
                 EXPECT_FLOAT_EQ(f.percent(), 0.0f);
                 f.read<std::uint16_t>();
                 EXPECT_FLOAT_EQ(f.percent(), 0.5f);
                 f.read<std::uint16_t>();
                 EXPECT_FLOAT_EQ(f.percent(), 1.0f);
                 EXPECT_TRUE(f.isFinished());
             });
    WriteText(path("empty.bin"), "");
    // With a size of zero the fraction is 0/0, so a caller showing progress gets NaN.
    readWith(
        {true, false}, [](BinaryFile& f) { EXPECT_TRUE(std::isnan(f.percent())); }, "empty.bin");
}

TEST_F(BinaryFileTest, BlockRecordLayout)
{
    std::string random(1000, '\0');
    std::uint32_t state = 12345;
    for (char& c : random)
    {
        // A fixed start value makes the same bytes on each run. The byte is taken from the high
        // bits because the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    for (Way const& way : AllWays)
    {
        SCOPED_TRACE(Describe(way));
        // An empty block is nothing but its count, without a size or a mode byte.
        std::string const zero = way.large ? Le64(0) : Le32(0);
        std::string const bytes =
            writeWith(way,
                      [&](BinaryFile& f)
                      {
                          f.writeCompressed(Buffer<std::uint32_t>(), Mode(1));
                          f.writeCompressed(String(), Mode(5));
                          f.writeCompressed(String(random.c_str(), 1000), Mode(1)); // does not shrink: stored raw
                          f.writeCompressed(String("a longer text of thirty-two byte"), Mode(14));
                      });
        // 1000 characters and the mode byte make a size of 1001. The mode on disk is 0 although 1
        // was asked for, since the writer stores raw what would not get smaller.
        std::string const count = way.large ? Le64(1000) : Le32(1000);
        std::string const size = way.large ? Le64(1001) : Le32(1001);
        // A reference keeps the text's length, 32, as its count and has no payload after the mode
        // byte.
        std::string const reference = way.large ? Le64(32) + Le64(1) : Le32(32) + Le32(1);
        EXPECT_EQ(bytes, zero + zero + count + size + '\0' + random + reference + '\x0e');

        readWith(way,
                 [&](BinaryFile& f)
                 {
                     BinaryCompressionObject table = f.createCompressionObject();
                     // This file has no stored table, so the text is put into the reader's table
                     // by hand to give the reference something to point at.
                     Compressor::AddString(table, String("a longer text of thirty-two byte"));
                     // Both destinations start filled, to show that an empty record clears them.
                     Buffer<std::uint32_t> empty = Pattern(3, 0);
                     String text("old");
                     bool defer = true;
                     f.readCompressed(empty, defer);
                     f.readCompressed(text, defer);
                     EXPECT_EQ(empty.size(), 0u);
                     EXPECT_EQ(text, String());
                     EXPECT_EQ(f.position(), 2 * zero.size());
                     f.readCompressed(text, defer);
                     EXPECT_EQ(std::string(text.c_str(), text.size()), random);
                     f.readCompressed(text, defer);
                     EXPECT_EQ(text, String("a longer text of thirty-two byte"));
                     EXPECT_EQ(f.position(), bytes.size());
                 });
    }
}

TEST_F(BinaryFileTest, BlocksRoundTripInEveryModeWithTheStringTable)
{
    Buffer<std::uint32_t> const numbers = Pattern(5000, 3);
    // The middle value needs 40 bits, so handling the elements as 32 bits would lose part of it.
    Buffer<std::uint64_t> const wide = {1, 0xFFFFFFFFFFull, 42};
    Buffer<String> const texts = {String("alpha"), String(), String("beta"), String("alpha")};
    String const text("a text that comes twice");
    for (Way const& way : AllWays)
    {
        for (int mode : {0, 1, 2, 3, 5, 14})
        {
            SCOPED_TRACE(Describe(way) + ", mode " + std::to_string(mode));
            writeWith(way,
                      [&](BinaryFile& f)
                      {
                          f.write<std::uint64_t>(0); // where the string table lies
                          f.writeCompressed(numbers, Mode(mode));
                          f.writeCompressed(text, Mode(mode));
                          f.writeCompressed(texts, Mode(mode));
                          f.writeCompressed(wide, Mode(mode));
                          f.writeCompressed(text, Mode(mode));
                          // The table's place is known only after the blocks are written, so it
                          // goes into the eight bytes reserved at the start.
                          std::uint64_t const table = f.position();
                          // Must follow the last string, since writing strings in a table mode
                          // adds to the table.
                          f.writeStringData(Mode(mode)); // string modes store the table raw
                          f.seek(0);
                          f.write<std::uint64_t>(table);
                      });
            readWith(way,
                     [&](BinaryFile& f)
                     {
                         // The table is read first, as modes 3 and 14 store just a place in it;
                         // then reading resumes after the eight reserved bytes.
                         f.seek(f.read<std::uint64_t>());
                         f.readStringData(true);
                         f.seek(8);
                         Buffer<std::uint32_t> numbersRead;
                         Buffer<std::uint64_t> wideRead;
                         Buffer<String> textsRead;
                         String textRead, againRead;
                         bool defer = true;
                         f.readCompressed(numbersRead, defer);
                         // The flag goes in as a wish and comes back telling whether the block was
                         // really deferred, so it is set again before the next block.
                         defer = true;
                         f.readCompressed(textRead, defer);
                         f.readCompressed(textsRead, defer);
                         defer = true;
                         f.readCompressed(wideRead, defer);
                         defer = true;
                         f.readCompressed(againRead, defer);
                         // Until this call a deferred buffer has its size but not its values.
                         f.uncompressAll();
                         EXPECT_TRUE(Same(numbersRead, numbers));
                         EXPECT_EQ(textRead, text);
                         EXPECT_EQ(againRead, text);
                         EXPECT_TRUE(Same(textsRead, texts));
                         EXPECT_TRUE(Same(wideRead, wide));
                     });
        }
    }
}

TEST_F(BinaryFileTest, TheStringTableIsRebuiltFromItsLengths)
{
    writeWith({true, false},
              [](BinaryFile& f)
              {
                  f.writeCompressed(String("ab"), Mode(14));
                  f.writeCompressed(String("cde"), Mode(3));
                  f.writeCompressed(String("ab"), Mode(14)); // kept once
                  f.writeStringData(Mode(1));
              });
    readWith({true, false},
             [](BinaryFile& f)
             {
                 bool defer = false;
                 String skipped;
                 // A reference takes 4 + 4 + 1 = 9 bytes; a range adds two 32-bit numbers and
                 // takes 17, so the table begins at 35.
                 f.seek(9 + 17 + 9); // past the three records: two references and one range
                 f.readStringData(true);
                 EXPECT_EQ(f.stringData(), String("abcde"));
                 // Two entries, as the second ab reuses the first. Each runs from its minimum up
                 // to but not including its maximum: 0 to 2 and 2 to 5.
                 ASSERT_EQ(f.stringBounds().size(), 2u);
                 EXPECT_EQ(f.stringBounds()[0].minimum()[0], 0u);
                 EXPECT_EQ(f.stringBounds()[0].maximum()[0], 2u);
                 EXPECT_EQ(f.stringBounds()[1].minimum()[0], 2u);
                 EXPECT_EQ(f.stringBounds()[1].maximum()[0], 5u);
                 f.seek(0);
                 f.readCompressed(skipped, defer);
                 EXPECT_EQ(skipped, String("ab"));
                 f.readCompressed(skipped, defer);
                 EXPECT_EQ(skipped, String("cde"));
             });
}

TEST_F(BinaryFileTest, DeferredBlocksWaitForUncompressAllOrClose)
{
    Buffer<std::uint32_t> const numbers = Pattern(20000, 1);
    std::uint64_t table = 0;
    writeWith({true, false},
              [&](BinaryFile& f)
              {
                  f.writeCompressed(numbers, Mode(1));
                  f.writeCompressed(numbers, Mode(0));
                  f.writeCompressed(String("text"), Mode(3));
                  f.writeCompressed(numbers, Mode(2));
                  table = f.position();
                  f.writeStringData(Mode(0));
              });
    // Declared outside the reader's scope because close() still writes into them.
    Buffer<std::uint32_t> zlib, raw, later;
    String text;
    {
        BinaryFile f{File(path().c_str())};
        f.cachedOpen(true);
        f.seek(table);
        f.readStringData(true);
        f.seek(0);
        bool defer = true;
        f.readCompressed(zlib, defer);
        EXPECT_TRUE(defer);
        EXPECT_EQ(zlib.size(), numbers.size()); // sized, not yet filled
        EXPECT_EQ(f.deferredCount(), 1u);
        f.readCompressed(raw, defer);
        EXPECT_FALSE(defer); // copied at once
        EXPECT_TRUE(Same(raw, numbers));
        defer = true;
        f.readCompressed(text, defer);
        EXPECT_FALSE(defer);
        EXPECT_EQ(text, String("text"));
        defer = true;
        f.readCompressed(later, defer);
        EXPECT_EQ(f.deferredCount(), 2u);
        // Fills just the first queued block and takes it off the queue.
        f.uncompressSections(0, 1);
        EXPECT_EQ(f.deferredCount(), 1u);
        EXPECT_TRUE(Same(zlib, numbers));
        f.close(); // decompresses the rest
        EXPECT_EQ(f.deferredCount(), 0u);
        EXPECT_TRUE(Same(later, numbers));
    }
}

TEST_F(BinaryFileTest, ReleasingTheCacheFinishesDeferredBlocksAndFreesTheContent)
{
    Buffer<std::uint32_t> const numbers = Pattern(20000, 3);
    writeWith({true, false}, [&](BinaryFile& f) { f.writeCompressed(numbers, Mode(1)); });
    BinaryFile f{File(path().c_str())};
    f.cachedOpen(true);
    Buffer<std::uint32_t> read;
    bool defer = true;
    f.readCompressed(read, defer);
    ASSERT_EQ(f.deferredCount(), 1u);
    // The compressed bytes lie in the cached content, so queued blocks have to be finished before
    // it is freed.
    f.releaseCachedData();
    EXPECT_EQ(f.deferredCount(), 0u);
    EXPECT_TRUE(Same(read, numbers));
    EXPECT_EQ(f.cachedData().capacity(), 0u);
    f.close(); // already closed: nothing more happens
}

TEST_F(BinaryFileTest, DiscardedDeferredBlocksAreNeverFilled)
{
    Buffer<std::uint32_t> const numbers = Pattern(20000, 1);
    writeWith({true, false},
              [&](BinaryFile& f)
              {
                  for (int i = 0; i < 3; ++i)
                      f.writeCompressed(numbers, Mode(1));
              });
    BinaryFile f{File(path().c_str())};
    f.cachedOpen(true);
    Buffer<std::uint32_t> kept;
    bool defer = true;
    f.readCompressed(kept, defer);
    ASSERT_TRUE(defer);
    {
        // Destinations that go away before the queue runs: the reader drops them first.
        Buffer<std::uint32_t> dropped_a, dropped_b;
        f.readCompressed(dropped_a, defer);
        f.readCompressed(dropped_b, defer);
        ASSERT_EQ(f.deferredCount(), 3u);
        // Keeps the first entry and drops the rest. It must run before the closing brace destroys
        // the two buffers, or uncompressAll() would write into freed memory.
        f.discardDeferred(1);
        EXPECT_EQ(f.deferredCount(), 1u);
    }
    f.discardDeferred(5); // past the end: nothing
    EXPECT_EQ(f.deferredCount(), 1u);
    f.uncompressAll();
    EXPECT_TRUE(Same(kept, numbers));
    f.discardDeferred(0);
    EXPECT_EQ(f.deferredCount(), 0u);
    f.close();
}

TEST_F(BinaryFileTest, ParallelDecompressionEqualsTheSerialOne)
{
    std::vector<Buffer<std::uint32_t>> blocks;
    // Sizes and seeds differ per block, and the modes alternate below, so a result put in the
    // wrong buffer would be noticed.
    for (std::uint32_t b = 0; b < 64; ++b)
        blocks.push_back(Pattern(16384 + b * 13, b));
    writeWith({true, true},
              [&](BinaryFile& f)
              {
                  for (std::uint32_t b = 0; b < blocks.size(); ++b)
                      f.writeCompressed(blocks[b], Mode(b % 2 ? 5 : 1));
              });
    // Sized before reading, so no buffer moves while a queued block refers to it.
    std::vector<Buffer<std::uint32_t>> serial(blocks.size()), parallel(blocks.size());
    readWith({true, true},
             [&](BinaryFile& f)
             {
                 for (auto& block : serial)
                 {
                     bool defer = false;
                     f.readCompressed(block, defer);
                 }
             });
    readWith({true, true},
             [&](BinaryFile& f)
             {
                 for (auto& block : parallel)
                 {
                     bool defer = true;
                     f.readCompressed(block, defer);
                 }
                 EXPECT_EQ(f.deferredCount(), blocks.size());
                 f.uncompressAll();
             });
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        EXPECT_TRUE(Same(serial[b], blocks[b])) << b;
        EXPECT_TRUE(Same(parallel[b], serial[b])) << b;
    }
}

TEST_F(BinaryFileTest, AFailingDeferredBlockThrowsAfterTheLoop)
{
    std::string bytes = writeWith({true, false},
                                  [&](BinaryFile& f)
                                  {
                                      for (int b = 0; b < 8; ++b)
                                          f.writeCompressed(Pattern(4096, b), Mode(1));
                                  });
    // Damage the payload of the third block.
    std::size_t at = 0;
    // A record is 8 bytes of count and size followed by size bytes, the mode byte among them, so
    // this walks to the start of the third one.
    for (int b = 0; b < 2; ++b)
    {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, sizeof size);
        at += 8 + size;
    }
    // 9 bytes of header precede the payload; 20 more lead past the two-byte zlib header into the
    // compressed data.
    bytes[at + 9 + 20] ^= 0x5A;
    WriteText(path(), bytes);
    std::vector<Buffer<std::uint32_t>> read(8);
    readWith({true, false},
             [&](BinaryFile& f)
             {
                 for (auto& block : read)
                 {
                     bool defer = true;
                     f.readCompressed(block, defer);
                 }
                 // One bad block does not stop the others, and the queue is empty afterwards, so
                 // the close() in readWith() does not fail a second time.
                 EXPECT_EQ(ErrorOf([&] { f.uncompressAll(); }), "Library Zip Data Error");
                 EXPECT_EQ(f.deferredCount(), 0u);
             });
    EXPECT_TRUE(Same(read[7], Pattern(4096, 7))); // the others were still filled
}

TEST_F(BinaryFileTest, DamagedRecordsThrowBeforeAnythingIsSized)
{
    std::string const data = "Library Zip Data Error";
    std::string const invalid = "file " + std::to_string(FileException::INVALID_FILE);
    // A valid zlib record of 10 values, to be altered.
    std::string const zlib =
        writeWith({true, false}, [](BinaryFile& f) { f.writeCompressed(Pattern(10, 0), Mode(1)); });
    std::string longer = zlib;
    // Byte 0 is the low byte of the count, so this turns 10 values into 100.
    longer[0] = 100; // claims more values than the stream gives
    struct Case
    {
        char const* what;
        std::string bytes;
        std::string error;
    };
    // A record with parts missing or cut off gives INVALID_FILE; one that is complete but makes no
    // sense gives the data error. Raw count 2 needs 8 bytes and finds 4. A one-byte stream cannot
    // hold 4,000,000 bytes, as deflate expands roughly a thousandfold at most. Mode 14 has no
    // payload, so its size of 6 does not make that record a cut-off one.
    std::vector<Case> const cases = {
        {"count without size", Le32(1), invalid},
        {"size without mode", Le32(1) + Le32(5), invalid},
        {"payload past the end", Record(1, 5, 0, "ab"), invalid},
        {"size of zero", Record(1, 0, 0), invalid},
        {"raw payload of another size", Record(2, 5, 0, "abcd"), data},
        {"more than deflate can give", Record(1000000, 2, 1, "x"), data},
        {"stream shorter than the block", longer, data},
        {"string index outside the table", Record(1, 6, 14), data},
        {"string range outside the table", Record(1, 9, 3, Le32(0) + Le32(100)), data},
        {"mode without a payload", Record(1, 5, 4, "abcd"), data},
        {"unnamed mode", Record(1, 5, 77, "abcd"), data},
    };
    for (Case const& c : cases)
    {
        WriteText(path(), c.bytes);
        // The records above have 32-bit counts, so they are read in the two ways that expect them.
        for (Way const& way : {AllWays[0], AllWays[2]})
        {
            SCOPED_TRACE(std::string(c.what) + ", " + Describe(way));
            readWith(way,
                     [&](BinaryFile& f)
                     {
                         Buffer<std::uint32_t> values;
                         bool defer = false;
                         EXPECT_EQ(ErrorOf([&] { f.readCompressed(values, defer); }), c.error);
                     });
        }
    }
    // Counts beyond what the destination can index, and raw values past the end.
    WriteText(path(), Le64(0x100000000ull) + Le64(5) + '\0' + "abcd");
    // The count is 2 to the power of 32; cut to 32 bits it would be 0 and pass for an empty block.
    readWith({true, true},
             [&](BinaryFile& f)
             {
                 Buffer<std::uint32_t> values;
                 bool defer = false;
                 EXPECT_EQ(ErrorOf([&] { f.readCompressed(values, defer); }), invalid);
             });
    WriteText(path(), "abc");
    for (Way const& way : {AllWays[0], AllWays[2]})
        readWith(way, [&](BinaryFile& f) { EXPECT_EQ(ErrorOf([&] { f.read<std::uint32_t>(); }), invalid); });
}

// A text list is a record of lengths and then one of characters, while a string table holds the
// characters first. In both cases here the lengths ask for more than there is: 5 of 3, and 2 + 2
// of 3.
TEST_F(BinaryFileTest, TextListsAndTablesMustAddUp)
{
    std::string const invalid = "file " + std::to_string(FileException::INVALID_FILE);
    // Lengths [5] for the three characters "abc".
    WriteText(path(), Record(1, 5, 0, Le32(5)) + Record(3, 4, 0, "abc"));
    for (Way const& way : {AllWays[0], AllWays[2]})
    {
        SCOPED_TRACE(Describe(way));
        readWith(way,
                 [&](BinaryFile& f)
                 {
                     Buffer<String> texts;
                     bool defer = true;
                     EXPECT_EQ(ErrorOf([&] { f.readCompressed(texts, defer); }), invalid);
                 });
        // A string table whose lengths (2 + 2) overrun its data "abc".
        WriteText(path("table.bin"), Record(3, 4, 0, "abc") + Record(2, 9, 0, Le32(2) + Le32(2)));
        readWith(
            way, [&](BinaryFile& f) { EXPECT_EQ(ErrorOf([&] { f.readStringData(true); }), invalid); }, "table.bin");
    }
}

TEST_F(BinaryFileTest, CopyingWhileBlocksAreDeferredThrows)
{
    writeWith({true, false},
              [](BinaryFile& f)
              {
                  f.write<std::uint32_t>(9);
                  f.writeCompressed(Pattern(5000, 0), Mode(1));
              });
    BinaryFile reader{File(path().c_str())};
    reader.cachedOpen(true);
    EXPECT_EQ(reader.read<std::uint32_t>(), 9u);
    Buffer<std::uint32_t> values;
    bool defer = true;
    reader.readCompressed(values, defer);
    ASSERT_EQ(reader.deferredCount(), 1u);
    // A queued block is bound to a buffer of the caller; a copied queue would fill the same buffer
    // twice, so copying and assigning are refused until the queue is empty.
    EXPECT_THROW(BinaryFile copy(reader), Exception);
    BinaryFile assigned{File(path("other.bin").c_str())};
    EXPECT_THROW(assigned = reader, Exception);
    reader.uncompressAll();
    BinaryFile copy(reader);
    EXPECT_EQ(copy.position(), reader.position());
    EXPECT_EQ(copy.cachedData().size(), reader.cachedData().size());
    EXPECT_TRUE(copy.isFinished());
    EXPECT_TRUE(Same(values, Pattern(5000, 0)));
}

TEST_F(BinaryFileTest, ACachedWriterReplacesTheFileWholeOrNotAtAll)
{
    WriteText(path(), "original");
    {
        BinaryFile file{File(path().c_str())};
        file.cachedOpen(false);
        file.writeRawData(String("replacement"), 11, 0);
        EXPECT_EQ(ReadText(path()), "original"); // nothing is written before close()
        // Makes the step that flushes the new content to disk fail with EIO, so close() breaks off
        // before the old file is replaced.
        Platform::SetSyncHook([](int) { return EIO; });
        EXPECT_EQ(ErrorOf([&] { file.close(); }), "file 0");
        // The hook is global; left in place, it would make later writes in this process fail too.
        Platform::SetSyncHook(nullptr);
        EXPECT_EQ(ReadText(path()), "original");
        // The failed attempt must not leave its temporary file behind.
        EXPECT_EQ(Testing::CountTemporaries(m_dir.path()), 0);
    } // the destructor does not try again
    EXPECT_EQ(ReadText(path()), "original");
    {
        BinaryFile file{File(path().c_str())};
        file.cachedOpen(false);
        file.writeRawData(String("replacement"), 11, 0);
        file.close();
        EXPECT_EQ(ReadText(path()), "replacement");
        // With the file gone, a second write by the destructor would be visible as a new file.
        std::remove(path().c_str());
    } // closed once: the destructor writes nothing again
    EXPECT_FALSE(Testing::Exists(path()));
    {
        BinaryFile file{File(path("sub/made.bin").c_str())};
        file.cachedOpen(false);
        file.write<std::uint8_t>(1);
    } // closing on destruction writes the file, its folder made
    EXPECT_EQ(ReadText(path("sub/made.bin")), "\x01");
}

TEST_F(BinaryFileTest, DirectWritesThatFailThrow)
{
    // On Linux this device fails each write with a full-disk error; other systems may not have it.
    if (!Testing::Exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    {
        BinaryFile file{File("/dev/full")};
        file.open(false, false);
        // One megabyte does not fit the stream's buffer, so the error shows in the write itself
        // and not just at close().
        EXPECT_EQ(ErrorOf([&] { file.writeRawData(String(1u << 20, 'x'), 1u << 20, 0); }), "file 0");
    }
    BinaryFile file{File("/dev/full")};
    file.open(false, false);
    file.write<std::uint32_t>(1); // buffered: the failure shows when the stream is flushed
    EXPECT_EQ(ErrorOf([&] { file.close(); }), "file 0");
}

TEST_F(BinaryFileTest, AWriteThatThrowsHalfWayLeavesTheOldFileByteForByte)
{
    // A file as a project save leaves it: a header, blocks and the string table.
    Buffer<std::uint32_t> const numbers = Pattern(5000, 3);
    // version fills the first four bytes, so a save that got through would change the file. With
    // fail set, the exception comes after part of the content has been written.
    auto save = [&](BinaryFile& f, std::uint32_t version, bool fail)
    {
        f.write<std::uint32_t>(version);
        f.writeCompressed(numbers, Mode(1));
        f.writeCompressed(String("scene one"), Mode(3));
        if (fail)
            throw std::runtime_error("cannot save this object");
        f.writeCompressed(numbers, Mode(2));
        f.writeStringData(Mode(0));
    };
    std::string const old = writeWith({true, false}, [&](BinaryFile& f) { save(f, 1, false); });
    ASSERT_GT(old.size(), 8u);

    struct Case
    {
        char const* name;
        std::function<void(BinaryFile&)> open;
    };
    // The first way holds the content in memory, the second streams it into a temporary file;
    // neither touches the target before close().
    Case const cases[] = {
        {"cached", [](BinaryFile& f) { f.cachedOpen(false); }},
        {"temporary", [](BinaryFile& f) { f.open(false, true); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            BinaryFile file{File(path().c_str())};
            c.open(file);
            // The exception skips close(), so the destructor runs during unwinding and must drop
            // the half-written content.
            save(file, 2, true);
            file.close();
        }
        catch (std::runtime_error const&)
        {
        }
        EXPECT_EQ(ReadText(path()), old);
        EXPECT_EQ(Testing::CountTemporaries(m_dir.path()), 0);

        // discard() does the same when nothing is thrown.
        {
            BinaryFile file{File(path().c_str())};
            c.open(file);
            save(file, 3, false);
            // Drops the pending content, so neither close() nor the destructor replaces the file.
            file.discard();
            file.close(); // nothing left to write
        }
        EXPECT_EQ(ReadText(path()), old);
        EXPECT_EQ(Testing::CountTemporaries(m_dir.path()), 0);
    }

    // A writer made while another exception is in flight still writes when its own scope ends normally.
    try
    {
        // Its destructor runs while the exception thrown below unwinds the stack. A writer that
        // merely asked whether an exception is in flight would drop this file; it has to tell
        // whether one was added since it was made.
        struct SavesOnUnwind
        {
            std::string target;
            ~SavesOnUnwind()
            {
                BinaryFile file{File(target.c_str())};
                file.cachedOpen(false);
                file.write<std::uint32_t>(7);
            }
        } saver{path("late.bin")};
        throw std::runtime_error("unwinding");
    }
    catch (std::runtime_error const&)
    {
    }
    EXPECT_EQ(ReadText(path("late.bin")), std::string("\x07\0\0\0", 4));
}

TEST_F(BinaryFileTest, DeferredBlocksWhoseBuffersAreGoneAreNeverDecompressed)
{
    Buffer<std::uint32_t> const numbers = Pattern(20000, 5);
    writeWith({true, false},
              [&](BinaryFile& f)
              {
                  f.writeCompressed(numbers, Mode(1));
                  f.writeCompressed(numbers, Mode(1));
              });
    Buffer<std::uint32_t> first, second;
    {
        BinaryFile f{File(path().c_str())};
        f.cachedOpen(true);
        bool defer = true;
        f.readCompressed(first, defer);
        f.readCompressed(second, defer);
        ASSERT_EQ(f.deferredCount(), 2u);
        // The buffer already has its full size; the marker bytes show whether anything is written
        // into it later.
        std::memset(first.data(), 0xAB, first.size() * sizeof(std::uint32_t));
        f.discardDeferred();
        EXPECT_EQ(f.deferredCount(), 0u);
        f.close();
        EXPECT_EQ(first[0], 0xABABABABu); // left as it was
    }
    // Unwinding drops them as well (a reader's buffers usually die in the same unwinding); here the buffer
    // outlives the file, so it shows whether the file still filled it.
    Buffer<std::uint32_t> kept;
    try
    {
        BinaryFile f{File(path().c_str())};
        f.cachedOpen(true);
        bool defer = true;
        f.readCompressed(kept, defer);
        ASSERT_EQ(f.deferredCount(), 1u);
        std::memset(kept.data(), 0xCD, kept.size() * sizeof(std::uint32_t));
        // Destroys the file without close(). Unlike a normal end of scope, this must not
        // decompress the queue.
        throw std::runtime_error("read failed");
    }
    catch (std::runtime_error const&)
    {
    }
    // The size was set when the record was read, so it holds although the values never came.
    ASSERT_EQ(kept.size(), numbers.size());
    EXPECT_EQ(kept[0], 0xCDCDCDCDu);
}
