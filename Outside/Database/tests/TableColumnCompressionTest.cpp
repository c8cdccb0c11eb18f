/*
 * Checks that the payload a column compresses and keeps for itself, once written to a file, equals
 * byte for byte what the file's own block writers produce, and reads back as the same rows. The
 * usual path is compressIfNeeded, then compressedBlock, then writeCompression, with finish and
 * openForReading framing the blocks so that the string table is loaded before a block is decoded.
 * Further tests pin down when a kept payload is reused or replaced, how long a held copy stays
 * valid, and what happens when several threads compress at once.
 */
#include "Base/Compression/CompressionMode.h"
#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Threads/RWLock.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
// Kept as a plain number and cast to CompressionMode where it is used.
constexpr std::uint8_t StringIndexMode = 14;

// Each value is the offset plus a whole number of eighths, which a double holds exactly for the
// small whole offsets used here. Row 0 gives the offset itself; row 100 with offset 3 gives
// round(841.47) / 8 + 3 = 108.125. The sine repeats about every 628 rows, so longer columns
// contain recurring values.
std::unique_ptr<TableColumn> DoubleColumn(std::uint32_t rows, double offset)
{
    auto column = std::make_unique<TableColumn>("values", ColumnTypes::Double);
    column->resize(rows);
    for (std::uint32_t row = 0; row < rows; ++row)
        column->set(row, offset + std::round(std::sin(row * 0.01) * 1000.0) / 8.0);
    return column;
}

// Texts repeat on purpose: the prefix depends on row % 7 and the number on row % 13, so there are
// at most 26 different texts and the pattern restarts after 91 rows. Row 3 is "3", row 4 is
// "Borehole 4", and row 17 is "4" because 17 % 7 is 3 and 17 % 13 is 4.
std::unique_ptr<TableColumn> TextColumn(std::uint32_t rows)
{
    auto column = std::make_unique<TableColumn>("names", ColumnTypes::Text);
    for (std::uint32_t row = 0; row < rows; ++row)
        column->set(row, String(row % 7 == 3 ? "" : "Borehole ") + String(row % 13));
    return column;
}

// Valid for a text column only, since the raw data is read as an array of String. An empty column
// gives an empty buffer without touching the pointer.
Buffer<String> TextsOf(TableColumn const& column)
{
    Buffer<String> texts;
    String const* rows = static_cast<String const*>(column.rawData());
    for (std::uint32_t row = 0; row < column.size(); ++row)
        texts.add(rows[row]);
    return texts;
}

/// Files of blocks: an 8-byte offset of the string table, the blocks, then the string table.
class CompressedColumns : public ::testing::Test
{
  protected:
    // Must stay the first member: the three variables below take their values from its path, and
    // members are destroyed in reverse order, so the folder outlives them.
    Testing::ScratchFolder folder;
    ScopedVariable home{"HOME", folder.path().c_str()};
    ScopedVariable config{"XDG_CONFIG_HOME", (folder / "config").c_str()};
    ScopedVariable data{"XDG_DATA_HOME", (folder / "data").c_str()};

    String path(char const* name) const { return String((folder / name).c_str()); }

    /// Writes each column's kept payload (compressing first when `compress`).
    void writeColumns(String const& name, std::vector<TableColumn*> const& columns, CompressionMode mode, bool compress)
    {
        BinaryFile file{File(name)};
        file.cachedOpen(false);
        // Reserves the first 8 bytes for the string table's offset, which is unknown until the
        // blocks are written; finish fills it in.
        file.write<std::uint64_t>(0);
        // Taken from this file rather than built from nothing, because string modes need the
        // string table of the file that will hold the block.
        BinaryCompressionObject shared = file.createCompressionObject();
        shared.mode = mode;
        for (TableColumn* column : columns)
        {
            if (compress)
            {
                // A fresh copy for each column, so nothing set in it while compressing one column
                // carries over to the next.
                BinaryCompressionObject copy = shared;
                column->compressIfNeeded(copy);
            }
            // Receives the modification time of the rows the payload was made from. If it equals
            // the column's own time, the payload is not stale.
            Time rows;
            BinaryCompressionObject block = column->compressedBlock(rows);
            EXPECT_EQ(rows, column->modifiedTime());
            file.writeCompression(block);
        }
        finish(file);
    }

    /// The same rows written by the binary file's own block writers.
    void writeReference(String const& name, std::vector<TableColumn*> const& columns, CompressionMode mode)
    {
        // Follows the same layout and column order as writeColumns, so that the two files can be
        // compared as a whole.
        BinaryFile file{File(name)};
        file.cachedOpen(false);
        file.write<std::uint64_t>(0);
        for (TableColumn* column : columns)
        {
            if (column->type() == ColumnTypes::Text)
                file.writeCompressed(TextsOf(*column), mode);
            else
            {
                // Columns that are not text must hold doubles here, as their bytes are copied
                // straight into a buffer of double.
                Buffer<double> values;
                values.setSize(column->size());
                // An empty column may have no data pointer, and memcpy must not be given a null
                // one even for zero bytes.
                if (column->size() > 0)
                    std::memcpy(values.data(), column->rawData(), column->size() * sizeof(double));
                file.writeCompressed(values, mode);
            }
        }
        finish(file);
    }

    // The string table goes last because its content is complete only when no further block can
    // add texts. Its start is noted before writing it, then stored at offset 0; with no blocks at
    // all that value would be 8.
    static void finish(BinaryFile& file)
    {
        std::uint64_t const strings = file.position();
        file.writeStringData(CompressionMode::DEFAULT_COMPRESSION);
        file.seek(0);
        file.write<std::uint64_t>(strings);
        file.close();
    }

    /// Opens a file written above with its string table loaded, positioned at the first block.
    static void openForReading(BinaryFile& file)
    {
        file.cachedOpen(true);
        std::uint64_t const strings = file.read<std::uint64_t>();
        // This is byte 8, just past the offset. The position is remembered because loading the
        // string table moves the file to its far end.
        std::uint64_t const blocks = file.position();
        file.seek(strings);
        file.readStringData(true);
        file.seek(blocks);
    }

    // Reads the next block and moves the file on, so calls must follow the order in which the
    // columns were written. Comparing bytes is stricter than comparing values: 0.0 and -0.0 would
    // count as different. The size is asserted first so that memcmp stays inside both arrays.
    static void expectSameDoubles(BinaryFile& file, TableColumn const& column)
    {
        Buffer<double> values;
        bool defer = false;
        file.readCompressed(values, defer);
        ASSERT_EQ(values.size(), column.size());
        if (column.size() > 0)
        {
            EXPECT_EQ(std::memcmp(values.data(), column.rawData(), column.size() * sizeof(double)), 0);
        }
    }

    static void expectSameTexts(BinaryFile& file, TableColumn const& column)
    {
        Buffer<String> texts;
        bool defer = false;
        file.readCompressed(texts, defer);
        EXPECT_TRUE(texts == TextsOf(column));
    }
};

CompressionMode const AllModes[] = {CompressionMode::NO_COMPRESSION,
                                    CompressionMode::DEFAULT_COMPRESSION,
                                    CompressionMode::BEST_SPEED,
                                    CompressionMode::STRING_COMPRESSION,
                                    CompressionMode::NUMBER_COMPRESSION,
                                    CompressionMode::BEST_COMPRESSION,
                                    static_cast<CompressionMode>(StringIndexMode)};
} // namespace

TEST_F(CompressedColumns, EveryModeReadsBackAndMatchesTheFilesOwnWriter)
{
    auto numbers = DoubleColumn(5000, 3.0);
    auto texts = TextColumn(300);
    // Empty columns must still write a block each. Without one, the reads below would run on into
    // whatever follows in the file.
    auto empty = std::make_unique<TableColumn>("empty", ColumnTypes::Double);
    auto emptyTexts = std::make_unique<TableColumn>("empty", ColumnTypes::Text);
    std::vector<TableColumn*> const columns = {numbers.get(), texts.get(), empty.get(), emptyTexts.get()};
    for (CompressionMode const mode : AllModes)
    {
        SCOPED_TRACE(static_cast<int>(mode));
        String const name = path("columns.bin");
        String const reference = path("reference.bin");
        // The columns are not rebuilt between modes, so from the second mode on each already keeps
        // a payload in the previous mode, which must not be written again.
        writeColumns(name, columns, mode, true);
        writeReference(reference, columns, mode);
        EXPECT_EQ(Testing::ReadText(name.c_str()), Testing::ReadText(reference.c_str()));

        BinaryFile file{File(name)};
        openForReading(file);
        expectSameDoubles(file, *numbers);
        expectSameTexts(file, *texts);
        expectSameDoubles(file, *empty);
        expectSameTexts(file, *emptyTexts);
        file.close();
    }
}

TEST_F(CompressedColumns, APayloadIsKeptUntilTheRowsOrTheModeChange)
{
    auto column = DoubleColumn(4000, 0.0);
    BinaryCompressionObject shape;
    shape.mode = CompressionMode::DEFAULT_COMPRESSION;
    column->compressIfNeeded(shape);
    Time rows;
    // The address serves as the mark of reuse: while rows and mode stay the same, a second
    // compressIfNeeded must leave this very buffer in place.
    void const* const first = column->compressedBlock(rows).compressed_data;
    EXPECT_EQ(rows, column->modifiedTime());

    column->compressIfNeeded(shape);
    EXPECT_EQ(column->compressedBlock(rows).compressed_data, first);

    column->set(7u, 1.0);
    EXPECT_NE(rows, column->modifiedTime()); // the kept payload is older than the rows now
    column->compressIfNeeded(shape);
    BinaryCompressionObject block = column->compressedBlock(rows);
    EXPECT_EQ(rows, column->modifiedTime());

    // The rows are unchanged now and only the mode differs, which alone must replace the payload.
    // Stored without compression, 4000 doubles take exactly 32000 bytes.
    shape.mode = CompressionMode::NO_COMPRESSION;
    column->compressIfNeeded(shape);
    block = column->compressedBlock(rows);
    EXPECT_EQ(block.mode, CompressionMode::NO_COMPRESSION);
    EXPECT_EQ(block.compressed_size, 4000u * sizeof(double));
}

TEST_F(CompressedColumns, AKeptCopyOutlivesItsReplacementAndLeavesNoLockBehind)
{
    auto column = DoubleColumn(3000, 2.0);
    BinaryCompressionObject shape;
    shape.mode = CompressionMode::DEFAULT_COMPRESSION;
    column->compressIfNeeded(shape);
    std::shared_ptr<TableColumn::CompressedRows const> const held = column->compressedRows();
    ASSERT_TRUE(held);
    // A separate snapshot of the held payload, taken before the column changes, to compare with
    // afterwards.
    std::vector<std::uint8_t> const bytes(static_cast<std::uint8_t const*>(held->block.compressed_data),
                                          static_cast<std::uint8_t const*>(held->block.compressed_data) +
                                              held->block.compressed_size);
    column->set(5u, 9.0);
    column->compressIfNeeded(shape);
    // Because held keeps the old object alive, the new one cannot be given the same address, so
    // differing pointers prove a replacement.
    EXPECT_NE(column->compressedRows(), held);
    // The copy a writer holds is untouched by the new one.
    EXPECT_EQ(std::memcmp(held->block.compressed_data, bytes.data(), bytes.size()), 0);
    // Saves of many small columns must not leave one process-wide lock per column.
    EXPECT_EQ(RWLock::findEntry(column.get()), nullptr);
}

TEST_F(CompressedColumns, StringModesGoThroughEachFilesOwnTable)
{
    // The same unchanged column written into two files: each file's string table must hold its texts.
    auto texts = TextColumn(50);
    std::vector<TableColumn*> const columns = {texts.get()};
    for (CompressionMode const mode :
         {CompressionMode::STRING_COMPRESSION, static_cast<CompressionMode>(StringIndexMode)})
    {
        for (char const* name : {"first.bin", "second.bin"})
        {
            // For the second file neither rows nor mode have changed, which elsewhere means the
            // kept payload is reused. Here that payload would refer to the first file's string
            // table, so reading the second file back shows whether its own table was filled.
            writeColumns(path(name), columns, mode, true);
            BinaryFile file{File(path(name))};
            openForReading(file);
            expectSameTexts(file, *texts);
            file.close();
        }
    }
}

TEST_F(CompressedColumns, ManyColumnsCompressedOnFourThreadsAtOnce)
{
    for (CompressionMode const mode : AllModes)
    {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<std::unique_ptr<TableColumn>> owned;
        std::vector<TableColumn*> columns;
        for (std::uint32_t i = 0; i < 32; ++i)
        {
            // Every fourth column is text, with 203 to 231 rows; the others hold 3000 to 3510
            // doubles.
            owned.push_back(i % 4 == 3 ? TextColumn(200 + i) : DoubleColumn(3000 + 17 * i, i));
            columns.push_back(owned.back().get());
        }
        String const name = path("parallel.bin");
        BinaryFile file{File(name)};
        file.cachedOpen(false);
        file.write<std::uint64_t>(0);
        BinaryCompressionObject shared = file.createCompressionObject();
        shared.mode = mode;
        std::vector<std::thread> threads;
        for (std::uint32_t t = 0; t < 4; ++t)
            threads.emplace_back(
                [&, t]
                {
                    // Stepping by 4 from t gives each thread its own columns, so no column is
                    // compressed by two threads. It also means thread 3 gets the eight text
                    // columns and threads 0 to 2 the number columns.
                    for (std::uint32_t i = t; i < columns.size(); i += 4)
                    {
                        BinaryCompressionObject copy = shared;
                        columns[i]->compressIfNeeded(copy);
                    }
                });
        // All threads must finish before the file is written. The blocks then go out from one
        // thread in column order, the order the reading loop relies on.
        for (std::thread& thread : threads)
            thread.join();
        for (TableColumn* column : columns)
        {
            Time rows;
            BinaryCompressionObject block = column->compressedBlock(rows);
            file.writeCompression(block);
        }
        finish(file);

        BinaryFile reader{File(name)};
        openForReading(reader);
        for (TableColumn* column : columns)
        {
            if (column->type() == ColumnTypes::Text)
                expectSameTexts(reader, *column);
            else
                expectSameDoubles(reader, *column);
        }
        reader.close();
    }
}

TEST_F(CompressedColumns, TwoSavesMayCompressAndWriteOneColumnAtOnce)
{
    auto column = DoubleColumn(20000, 1.0);
    std::vector<std::thread> saves;
    // Sized before the threads start, so each thread assigns only to its own element and the outer
    // vector never moves.
    std::vector<std::vector<std::uint8_t>> written(2);
    for (int save = 0; save < 2; ++save)
        saves.emplace_back(
            [&, save]
            {
                BinaryCompressionObject shape;
                // The two threads ask for different modes, so each keeps making the other's
                // payload out of date.
                shape.mode = save == 0 ? CompressionMode::DEFAULT_COMPRESSION : CompressionMode::BEST_SPEED;
                for (int round = 0; round < 20; ++round)
                {
                    column->compressIfNeeded(shape);
                    // A writer holds the kept copy while it copies the payload out.
                    std::shared_ptr<TableColumn::CompressedRows const> const kept = column->compressedRows();
                    // The other thread may have replaced the payload since the call above, so this
                    // can be in either mode. The decoding below therefore takes the mode from the
                    // block itself and not from shape.
                    ASSERT_TRUE(kept);
                    BinaryCompressionObject block = kept->block;
                    auto const* bytes = static_cast<std::uint8_t const*>(block.compressed_data);
                    written[save].assign(bytes, bytes + block.compressed_size);
                    // Keeps the block's mode and sizes but points it at this thread's own buffers,
                    // so decoding tests the bytes that were copied out. For 20000 rows the output
                    // is 160000 bytes.
                    BinaryCompressionObject check = block;
                    std::vector<double> values(block.element_count);
                    check.uncompressed_data = values.data();
                    check.uncompressed_size = values.size() * sizeof(double);
                    check.compressed_data = written[save].data();
                    Compressor::DecompressData(check);
                    ASSERT_EQ(std::memcmp(values.data(), column->rawData(), check.uncompressed_size), 0);
                }
            });
    for (std::thread& save : saves)
        save.join();
}
