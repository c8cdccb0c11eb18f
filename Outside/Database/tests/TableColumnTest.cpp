/*
 * Pins down how a typed table column converts values on the way in and out, how its row count
 * changes, and which timed changes it records for others to replay. The conversion tests send a
 * value through one cell with Convert, so an expectation covers both a write under the column's
 * type and a read into the requested type. The change tests read changesSince, and Mirror applies
 * that list to a second column to show that the list is enough to follow the source. The last
 * tests fill columns under a caller's time stamp and check what is recorded then and afterwards.
 */
#include "Outside/Database/Tables/TableColumn.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Math/Matrix.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace KALTO;

namespace
{
/// Stores `stored` in row 0 of a one-column of that type and reads it back as V.
template <class V, class S> V Convert(TypeInfo const& type, S const& stored)
{
    // The new column has no rows, so the write to row 0 also creates that row.
    TableColumn column("cells", type);
    EXPECT_TRUE(column.set(0u, stored));
    // Value-initialised because a failed EXPECT does not leave the function: the caller then
    // compares a zero or empty value, not an indeterminate one.
    V out{};
    EXPECT_TRUE(column.get(0u, out));
    return out;
}

// Takes the length from the String itself, and gives gtest a type it can compare and print.
std::string Text(String const& text)
{
    return std::string(text.c_str(), text.size());
}
} // namespace

TEST(TableColumnConversion, IntegersNarrowByLowBitsAndFollowTheStoredSign)
{
    // 200 is 0xC8; the same eight bits read as signed give 200 - 256 = -56. A float target takes
    // the value by the stored unsigned type, so it stays 200.
    EXPECT_EQ((Convert<std::int8_t>(ColumnTypes::UInt8, std::uint8_t(200))), -56);
    EXPECT_EQ((Convert<float>(ColumnTypes::UInt8, std::uint8_t(200))), 200.0f);
    // -2 is 0xFFFE in sixteen bits, which is 65534 unsigned, and its low byte 0xFE is 254. A wider
    // signed target extends the sign and gets -2 back.
    EXPECT_EQ((Convert<std::uint16_t>(ColumnTypes::Int16, std::int16_t(-2))), 65534);
    EXPECT_EQ((Convert<std::uint8_t>(ColumnTypes::Int16, std::int16_t(-2))), 254);
    EXPECT_EQ((Convert<std::int64_t>(ColumnTypes::Int16, std::int16_t(-2))), -2);
    // 4000000000 - 4294967296 = -294967296: the 32 bits are kept and only their reading changes. A
    // double holds the unsigned value exactly.
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::UInt32, std::uint32_t(4000000000u))), -294967296);
    EXPECT_EQ((Convert<double>(ColumnTypes::UInt32, std::uint32_t(4000000000u))), 4e9);
    // The sign is extended to 64 bits before the value is taken as unsigned, so the result is all
    // ones and not 255.
    EXPECT_EQ((Convert<std::uint64_t>(ColumnTypes::Int8, std::int8_t(-1))), std::numeric_limits<std::uint64_t>::max());
    // Writing narrows the same way: an int -1 into a byte column is 255, 300 into a signed byte 44.
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::UInt8, std::int32_t(-1))), 255);
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::Int8, std::uint16_t(300))), 44);
}

TEST(TableColumnConversion, FloatingValuesTruncateTowardZeroThroughSigned32Bit)
{
    // -1.5 truncates to -1, whose low byte is 255. Rounding down would give -2 and so 254.
    EXPECT_EQ((Convert<std::uint8_t>(ColumnTypes::Float, -1.5f)), 255);
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::Double, 3.99)), 3);
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::Double, -3.99)), -3);
    // The unsigned 32-bit target goes through signed 64 bits.
    EXPECT_EQ((Convert<std::uint32_t>(ColumnTypes::Double, -1.0)), 4294967295u);
    // 5000000000 fits signed 64 bits, and its low 32 bits are 5000000000 - 4294967296 = 705032704.
    // A pass through signed 32 bits would have stopped at 2147483647.
    EXPECT_EQ((Convert<std::uint32_t>(ColumnTypes::Double, 5e9)), 705032704u);
    // Written into integer cells by the same rule.
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::Int32, -1.5)), -1);
    // Truncated to -1, stored as the byte 0xFF, and read back from the unsigned cell as 255.
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::UInt8, -1.5f)), 255);
}

TEST(TableColumnConversion, OutOfRangeAndNaNSaturateInsteadOfMisbehaving)
{
    // A plain C++ cast of NaN or of an out-of-range value to an integer is undefined, so the
    // column has to define the results itself: zero for NaN, the nearest limit for the rest.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::Double, nan)), 0);
    EXPECT_EQ((Convert<std::int64_t>(ColumnTypes::Double, 1e300)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ((Convert<std::int64_t>(ColumnTypes::Double, -1e300)), std::numeric_limits<std::int64_t>::min());
    // A negative value stops at zero for the unsigned 64-bit target, whereas the unsigned 32-bit
    // target wraps -1.0 to 4294967295.
    EXPECT_EQ((Convert<std::uint64_t>(ColumnTypes::Double, -5.0)), 0u);
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::Float, 1e20f)), std::numeric_limits<std::int32_t>::max());
    // Through the saturated signed 32-bit value, then its low bits.
    EXPECT_EQ((Convert<std::int16_t>(ColumnTypes::Double, 1e12)), -1);
}

TEST(TableColumnConversion, BoolIsNotZeroAndNaNIsTrue)
{
    EXPECT_TRUE((Convert<bool>(ColumnTypes::Float, -1.5f)));
    // NaN compares unequal to zero and so counts as true. Negative zero compares equal to zero and
    // is false in spite of its sign bit.
    EXPECT_TRUE((Convert<bool>(ColumnTypes::Float, std::numeric_limits<float>::quiet_NaN())));
    EXPECT_FALSE((Convert<bool>(ColumnTypes::Double, -0.0)));
    // Bit 40 lies above the low 32 bits, so narrowing to 32 bits before the test would wrongly
    // give false.
    EXPECT_TRUE((Convert<bool>(ColumnTypes::Int64, std::int64_t(1) << 40)));
    // Writes into a bool cell follow the same rule: NaN and 7 are both stored as true, and a true
    // cell reads as the number 1.
    EXPECT_TRUE((Convert<bool>(ColumnTypes::Bool, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::Float, true)), 1);
    EXPECT_EQ((Convert<double>(ColumnTypes::Bool, std::int32_t(7))), 1.0);
}

TEST(TableColumnConversion, TextIsTheTextOfTheStoredType)
{
    // The stored type decides the format: the float cell prints six decimals, the double cell
    // prints just the digits needed here.
    EXPECT_EQ(Text(Convert<String>(ColumnTypes::Float, 0.5f)), "0.500000");
    EXPECT_EQ(Text(Convert<String>(ColumnTypes::Double, 0.1)), "0.1");
    // The text shows what the cell holds and not what was written: 200 has become -56 in the
    // signed byte, and -2 has become 65534 in the unsigned 16-bit cell.
    EXPECT_EQ(Text(Convert<String>(ColumnTypes::Int8, std::int32_t(200))), "-56");
    EXPECT_EQ(Text(Convert<String>(ColumnTypes::UInt16, std::int32_t(-2))), "65534");
    EXPECT_EQ(Text(Convert<String>(ColumnTypes::Bool, 2.0)), "T");
    // Text is read by the stored type.
    EXPECT_EQ((Convert<double>(ColumnTypes::Float, String("2.5"))), 2.5);
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::Int16, String("-7"))), -7);
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::UInt8, String("255"))), 255);
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::UInt16, String("65535"))), 65535);
    // The word NaN is accepted for an unsigned 16-bit cell and reads back as 65535, the same as
    // the largest ordinary number.
    EXPECT_EQ((Convert<std::int32_t>(ColumnTypes::UInt16, String("NaN"))), 65535);
    // Without its sign, 2147483648 does not fit a signed 32-bit integer, so a parser that reads
    // the digits first and negates afterwards in 32 bits would fail here.
    EXPECT_EQ((Convert<std::int64_t>(ColumnTypes::Int32, String("-2147483648"))), -2147483648ll);
    EXPECT_TRUE(std::isnan(Convert<double>(ColumnTypes::Double, String("NaN"))));
    EXPECT_TRUE((Convert<bool>(ColumnTypes::Bool, String("T"))));
}

TEST(TableColumnConversion, TextThatDoesNotReadLeavesTheCell)
{
    struct Case
    {
        TypeInfo type;
        char const* text;
    };
    // The texts cover words, numbers outside the stored type's range (-129 is one below a signed
    // byte's lowest value, 65536 one above sixteen unsigned bits), a negative number for an
    // unsigned type, an incomplete identifier, and colours with too few components or with one
    // above 255.
    Case const cases[] = {{ColumnTypes::Int32, "abc"},    {ColumnTypes::UInt8, "300"},     {ColumnTypes::Int8, "-129"},
                          {ColumnTypes::Double, "x1"},    {ColumnTypes::Float, ""},        {ColumnTypes::UInt64, "-1"},
                          {ColumnTypes::UInt16, "65536"}, {ColumnTypes::UInt16, "655350"}, {ColumnTypes::UUID, "12-34"},
                          {ColumnTypes::Time, "soon"},    {ColumnTypes::Color, "red"},     {ColumnTypes::Color, "1,2"},
                          {ColumnTypes::Color, "1,2,300"}};
    for (Case const& c : cases)
    {
        // All cases share the same checks, so the trace tells which text failed.
        SCOPED_TRACE(c.text);
        TableColumn column("cells", c.type);
        // The row has to exist beforehand, or there would be no cell value to preserve.
        column.resize(1);
        // A refused write must not move the modified time, since Mirror below, for one, decides by
        // that time whether there is anything to fetch.
        Time const before = column.modifiedTime();
        // Compared in text form because that read works for every type in the list, single numbers
        // and colours alike.
        String cell;
        ASSERT_TRUE(column.get(0u, cell));
        EXPECT_FALSE(column.set(0u, String(c.text)));
        String after;
        ASSERT_TRUE(column.get(0u, after));
        EXPECT_EQ(Text(after), Text(cell));
        EXPECT_EQ(column.modifiedTime(), before);
        // Nor does it grow the column when the row lies past the end.
        EXPECT_FALSE(column.set(3u, String(c.text)));
        EXPECT_EQ(column.size(), 1u);
    }
}

TEST(TableColumnConversion, TextColumnReadsAndWritesTextForms)
{
    TableColumn column("notes", ColumnTypes::Text);
    // Values of other types are kept as their text forms, and each later read parses that text
    // into the type asked for.
    EXPECT_TRUE(column.set(0u, 42));
    EXPECT_TRUE(column.set(1u, true));
    EXPECT_TRUE(column.set(2u, String("3.25")));
    String text;
    ASSERT_TRUE(column.get(0u, text));
    EXPECT_EQ(Text(text), "42");
    // Starts as false so that true can only come from the read.
    bool flag = false;
    ASSERT_TRUE(column.get(1u, flag));
    EXPECT_TRUE(flag);
    double value = 0;
    ASSERT_TRUE(column.get(2u, value));
    EXPECT_EQ(value, 3.25);
    // Not a number: false, the value untouched.
    std::int32_t number = 9;
    column.set(3u, String("none"));
    EXPECT_FALSE(column.get(3u, number));
    EXPECT_EQ(number, 9);
    // A text cell has one component.
    EXPECT_FALSE(column.set(0u, 1u, String("x")));
    EXPECT_FALSE(column.get(0u, 1u, text));
}

TEST(TableColumnAccess, ComponentsAreAddressedWithinTheRow)
{
    // Twelve-byte cells of three four-byte components, so the raw floats of row r start at index 3
    // * r and row 1 begins at values[3].
    TypeInfo const vector3{12, 4, 3, true, false, true};
    TableColumn column("positions", vector3);
    EXPECT_TRUE(column.set(1u, 0u, 1.0));
    EXPECT_TRUE(column.set(1u, 2u, 3.0));
    // Component 3 of row 1 would lie where component 0 of row 2 begins, so it has to be refused
    // and must not grow the column either.
    EXPECT_FALSE(column.set(1u, 3u, 4.0));
    EXPECT_EQ(column.size(), 2u);
    float const* values = static_cast<float const*>(column.rawData());
    EXPECT_EQ(values[3], 1.0f);
    // Component 1 was never written: a row created by a component write has its other components
    // at zero.
    EXPECT_EQ(values[4], 0.0f);
    EXPECT_EQ(values[5], 3.0f);
    double read = -1;
    EXPECT_FALSE(column.get(1u, 3u, read));
    EXPECT_EQ(read, -1);
    // A cell size that is no number width (an identifier) reads as no number.
    TableColumn ids("ids", ColumnTypes::UUID);
    ids.resize(1);
    EXPECT_FALSE(ids.get(0u, read));
    EXPECT_FALSE(ids.set(0u, 1.0));
}

TEST(TableColumnAccess, PastTheEndReadsNothingAndWritesGrow)
{
    TableColumn column("heights", ColumnTypes::Double);
    column.set(0u, 1.0);
    column.set(1u, 2.0);
    // Drops the records of the two setup writes, so the list read below holds just what the write
    // to row 5 adds.
    column.clearUpdates();
    double value = 7;
    EXPECT_FALSE(column.get(2u, value));
    // Adding one to the largest index wraps to zero in 32 bits, so a bound check done on row + 1
    // in that width would let it through.
    EXPECT_FALSE(column.get(std::numeric_limits<std::uint32_t>::max(), value));
    EXPECT_EQ(value, 7);

    EXPECT_TRUE(column.set(5u, 6.0));
    ASSERT_EQ(column.size(), 6u);
    // The rows skipped over by the growing write must read as zero.
    for (std::uint32_t row = 2; row < 5; ++row)
    {
        ASSERT_TRUE(column.get(row, value));
        EXPECT_EQ(value, 0.0);
    }
    Buffer<TableChange> const changes = column.changesSince(Time(0));
    // One growing write leaves two records: the insertion of rows 2 to 5, then a change over the
    // same four rows, although only row 5 was given a value. A replay makes room first and copies
    // values second.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, TableChange::RowsInserted);
    EXPECT_EQ(changes[0].firstRow, 2u);
    EXPECT_EQ(changes[0].rowCount, 4u);
    EXPECT_EQ(changes[1].kind, TableChange::RowsChanged);
    EXPECT_EQ(changes[1].firstRow, 2u);
    EXPECT_EQ(changes[1].rowCount, 4u);
    // The last index cannot be a row: nothing changes.
    EXPECT_FALSE(column.set(std::numeric_limits<std::uint32_t>::max(), 1.0));
    EXPECT_EQ(column.size(), 6u);

    TableColumn texts("names", ColumnTypes::Text);
    String name("kept");
    // A failed read leaves the caller's String as it was.
    EXPECT_FALSE(texts.get(0u, name));
    EXPECT_EQ(Text(name), "kept");
    EXPECT_TRUE(texts.set(2u, String("third")));
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_TRUE(texts.get(1u, name));
    EXPECT_EQ(Text(name), "");
}

TEST(TableColumnAccess, WholeValues)
{
    UUID const id = UUID::CreateUUID("table column");
    TableColumn ids("ids", ColumnTypes::UUID);
    EXPECT_TRUE(ids.set(0u, id));
    UUID read;
    ASSERT_TRUE(ids.get(0u, read));
    EXPECT_EQ(read, id);
    // The identifier's own text, written into another row, has to parse back to the same
    // identifier.
    String text;
    ASSERT_TRUE(ids.get(0u, text));
    EXPECT_TRUE(ids.set(1u, text));
    ASSERT_TRUE(ids.get(1u, read));
    EXPECT_EQ(read, id);

    TableColumn colors("colours", ColumnTypes::Color);
    // The bytes are red 0x0A = 10, green 0xC8 = 200, blue 0x1E = 30 and alpha 0xFF = 255, so
    // component 1 is green.
    EXPECT_TRUE(colors.set(0u, RGBColor::CreateRGBA32BitColor(0x0AC81EFFu)));
    std::int32_t green = 0;
    ASSERT_TRUE(colors.get(0u, 1u, green));
    EXPECT_EQ(green, 200);
    ASSERT_TRUE(colors.get(0u, text));
    EXPECT_EQ(Text(text), "10,200,30,255");
    EXPECT_TRUE(colors.set(1u, String("255,255,254,0")));
    RGBColor color;
    ASSERT_TRUE(colors.get(1u, color));
    EXPECT_EQ(color, RGBColor::CreateRGBA32BitColor(0xFFFFFE00u));
    // Identifiers and colours do not convert into each other in either direction.
    EXPECT_FALSE(colors.set(0u, id));
    EXPECT_FALSE(ids.set(0u, color));

    TableColumn times("times", ColumnTypes::Time);
    // The count is odd and far above 2 to the power 53, so a detour through double would change it
    // and fail the comparisons below.
    Time const when(1'700'000'000'123'456'789ull);
    EXPECT_TRUE(times.set(0u, when));
    Time readTime;
    ASSERT_TRUE(times.get(0u, readTime));
    EXPECT_EQ(readTime, when);
    std::uint64_t count = 0;
    ASSERT_TRUE(times.get(0u, count));
    EXPECT_EQ(count, when.time());

    // Text columns hold the text forms.
    TableColumn texts("texts", ColumnTypes::Text);
    Time const second(1'700'000'000'000'000'000ull);
    EXPECT_TRUE(texts.set(0u, second));
    EXPECT_TRUE(texts.set(1u, id));
    EXPECT_TRUE(texts.set(2u, RGBColor::CreateRGBA32BitColor(0x01020304u)));
    EXPECT_TRUE(texts.set(3u, File(String("/data/project/site.kto"))));
    TranslatedString const label(String("label_id"), String("Label"));
    EXPECT_TRUE(texts.set(4u, label));
    ASSERT_TRUE(texts.get(0u, readTime));
    EXPECT_EQ(readTime, second);
    ASSERT_TRUE(texts.get(1u, read));
    EXPECT_EQ(read, id);
    ASSERT_TRUE(texts.get(2u, color));
    EXPECT_EQ(color, RGBColor::CreateRGBA32BitColor(0x01020304u));
    File file;
    // Reading as a File must succeed too; the path itself is then checked through the text form.
    ASSERT_TRUE(texts.get(3u, file));
    ASSERT_TRUE(texts.get(3u, text));
    EXPECT_EQ(Text(text), "/data/project/site.kto");
    TranslatedString readLabel;
    ASSERT_TRUE(texts.get(4u, readLabel));
    EXPECT_EQ(readLabel, label);
    // Row 1 holds the text of an identifier, which does not parse as a time.
    EXPECT_FALSE(texts.get(1u, readTime));
}

TEST(TableColumnAccess, Matrices)
{
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    // 1.5 and -2.25 are exact in a float, so the way through the float column and back to double
    // loses nothing and can be compared for equality.
    transform[12] = 1.5;
    transform[14] = -2.25;
    TableColumn floats("transforms", ColumnTypes::FloatMatrix4x4);
    EXPECT_TRUE(floats.set(0u, transform));
    Matrix<float, 4, 4> read;
    ASSERT_TRUE(floats.get(0u, read));
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(read[i], static_cast<float>(transform[i])) << i;
    float entry = 0;
    // Component 14 of the cell is entry 14 of the matrix: both use the same index order.
    ASSERT_TRUE(floats.get(0u, 14u, entry));
    EXPECT_EQ(entry, -2.25f);

    TableColumn doubles("transforms", ColumnTypes::DoubleMatrix4x4);
    // The matrix and the column may differ in number width, here float into double; each entry is
    // converted.
    EXPECT_TRUE(doubles.set(0u, read));
    Matrix<double, 4, 4> back;
    ASSERT_TRUE(doubles.get(0u, back));
    EXPECT_EQ(back[12], 1.5);

    // Too few components for a matrix.
    TableColumn small("small", TypeInfo{12, 4, 3, true, false, true});
    EXPECT_FALSE(small.set(0u, transform));
    // The refusal comes before any growth, so the column still has no rows.
    EXPECT_EQ(small.size(), 0u);
    EXPECT_FALSE(TableColumn("text", ColumnTypes::Text).set(0u, transform));
}

TEST(TableColumnRows, InsertResizeAndAddKeepTheRowsInPlace)
{
    TableColumn column("values", ColumnTypes::Int32);
    for (std::int32_t i = 0; i < 4; ++i)
        column.set(static_cast<std::uint32_t>(i), i + 1);
    // Starting from 1 2 3 4, two rows at index 1 give 1 0 0 2 3 4. The insertion at 100 lands at
    // index 6, and addRow returns the index of the row it creates, 7.
    column.insertRows(1, 2);
    column.insertRow(100); // past the end: appended
    EXPECT_EQ(column.addRow(), 7u);
    std::int32_t const expected[] = {1, 0, 0, 2, 3, 4, 0, 0};
    ASSERT_EQ(column.size(), 8u);
    for (std::uint32_t row = 0; row < 8; ++row)
    {
        std::int32_t value = -1;
        ASSERT_TRUE(column.get(row, value));
        EXPECT_EQ(value, expected[row]) << row;
    }
    column.resize(2);
    EXPECT_EQ(column.size(), 2u);
    column.resize(3);
    std::int32_t value = -1;
    ASSERT_TRUE(column.get(2u, value));
    EXPECT_EQ(value, 0);

    TableColumn texts("names", ColumnTypes::Text);
    texts.set(0u, String("a"));
    texts.set(1u, String("b"));
    texts.insertRows(1, 1);
    // The raw data of a text column is an array of String objects, read here after the insertion
    // to see each one in its final place.
    String const* rows = static_cast<String const*>(texts.rawData());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(Text(rows[0]), "a");
    EXPECT_EQ(Text(rows[1]), "");
    EXPECT_EQ(Text(rows[2]), "b");
}

TEST(TableColumnRows, CopyTakesRowsTimeAndChangesButNotThePayload)
{
    TableColumn column("names", ColumnTypes::Text);
    column.set(0u, String("first"));
    column.set(1u, String("second"));
    // The source is asked to compress first, so that the empty block found in the copy says
    // something about copying.
    BinaryCompressionObject shape;
    shape.mode = CompressionMode::DEFAULT_COMPRESSION;
    column.compressIfNeeded(shape);

    TableColumn copy(column);
    EXPECT_EQ(Text(copy.label()), "names");
    EXPECT_EQ(copy.type(), ColumnTypes::Text);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.modifiedTime(), column.modifiedTime());
    EXPECT_TRUE(copy.changesSince(Time(0)) == column.changesSince(Time(0)));
    // Receives the time that goes with the block; without a block it is invalid.
    Time rows;
    EXPECT_EQ(copy.compressedBlock(rows).element_count, 0u);
    EXPECT_FALSE(rows.isValid());

    // Separate rows.
    copy.set(0u, String("changed"));
    String text;
    ASSERT_TRUE(column.get(0u, text));
    EXPECT_EQ(Text(text), "first");
}

TEST(TableColumnChanges, AdjacentRowsExtendTheLastChange)
{
    TableColumn column("values", ColumnTypes::Double);
    // The rows exist up front, so the writes below record changes without insertions.
    column.resize(20);
    column.clearUpdates();
    EXPECT_TRUE(column.changesSince(Time(0)).isEmpty());

    column.set(3u, 1.0);
    Time const first = column.modifiedTime();
    column.set(4u, 1.0);
    column.set(5u, 1.0);
    // The range grows from row 3 to 3..5, and row 2 then extends it at the front to 2..5. The
    // second write to row 4 lies inside and adds no row.
    column.set(2u, 1.0);
    column.set(4u, 1.0);
    Buffer<TableChange> changes = column.changesSince(Time(0));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].firstRow, 2u);
    EXPECT_EQ(changes[0].rowCount, 4u);
    EXPECT_GE(changes[0].time, first);
    EXPECT_EQ(changes[0].time, column.modifiedTime());
    // Re-timed, so a copy that saw the first write is offered the range again.
    EXPECT_EQ(column.changesSince(first).size(), changes[0].time > first ? 1u : 0u);

    // Row 10 touches neither end of 2..5 and so opens a second change.
    column.set(10u, 1.0);
    changes = column.changesSince(Time(0));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].firstRow, 10u);
    EXPECT_TRUE(column.changesSince(column.modifiedTime()).isEmpty());

    // Inserted rows come before the changed rows, which move with the insertion.
    column.insertRows(4, 2);
    changes = column.changesSince(Time(0));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, TableChange::RowsInserted);
    EXPECT_EQ(changes[0].firstRow, 4u);
    EXPECT_EQ(changes[1].firstRow, 2u);
    EXPECT_EQ(changes[1].rowCount, 6u);
    EXPECT_EQ(changes[2].firstRow, 12u);

    // A whole-column change makes every earlier one pointless.
    column.updateAll();
    changes = column.changesSince(Time(0));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, TableChange::WholeColumn);
    EXPECT_EQ(changes[0].rowCount, 22u);
    EXPECT_EQ(changes[0].time, column.modifiedTime());
}

namespace
{
/// A copy brought up to date from its source's changes only, as a graphics buffer does.
struct Mirror
{
    std::unique_ptr<TableColumn> column = std::make_unique<TableColumn>("mirror", ColumnTypes::Double);
    // The time up to which the source's changes have been applied; zero makes the first replay ask
    // for the whole list.
    Time updated{0};
    int fullCopies = 0;

    void replay(TableColumn const& source)
    {
        if (!(updated < source.modifiedTime()))
            return;
        Buffer<TableChange> const changes = source.changesSince(updated);
        // A whole-column change is looked for before anything is applied. The full copy already
        // contains the effect of the other changes, and applying an insertion on top would add its
        // rows twice.
        for (TableChange const& change : changes)
            if (change.kind == TableChange::WholeColumn)
            {
                column = std::make_unique<TableColumn>(source);
                ++fullCopies;
                updated = Time::SystemTime();
                return;
            }
        for (TableChange const& change : changes)
        {
            if (change.kind == TableChange::RowsInserted)
                column->insertRows(change.firstRow, change.rowCount);
            else if (change.kind == TableChange::RowsChanged)
            {
                // By now the insertions have been applied, so a changed range must lie inside the
                // mirror. The sum is taken in 64 bits so that it cannot wrap.
                ASSERT_LE(std::uint64_t(change.firstRow) + change.rowCount, column->size());
                for (std::uint32_t row = change.firstRow; row < change.firstRow + change.rowCount; ++row)
                {
                    double value = 0;
                    // A change names rows but carries no values, so the source's current value is
                    // copied.
                    ASSERT_TRUE(source.get(row, value));
                    column->set(row, value);
                }
            }
        }
        updated = Time::SystemTime();
    }
};

void ExpectSameRows(TableColumn const& a, TableColumn const& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::uint32_t row = 0; row < a.size(); ++row)
    {
        double x = 0, y = 0;
        a.get(row, x);
        b.get(row, y);
        ASSERT_EQ(x, y) << row;
    }
}
} // namespace

TEST(TableColumnChanges, ReplayingTheChangesReproducesTheColumn)
{
    // The fixed seed repeats the same steps on every run, so a failure can be reproduced.
    std::mt19937 random(20);
    TableColumn source("heights", ColumnTypes::Double);
    Mirror mirror;
    for (int step = 0; step < 3000; ++step)
    {
        // Bounds the random rows of this step. The ranges reach past it on purpose: size + 5
        // produces growing writes, size + 1 lets an insertion append, size + 10 lets a resize
        // grow.
        std::uint32_t const size = source.size();
        // About 70 writes, 15 insertions, 2 resizes and 13 replays in a hundred steps, so several
        // edits usually gather between two replays.
        int const what = static_cast<int>(random() % 100);
        if (what < 70)
            source.set(static_cast<std::uint32_t>(random() % (size + 5)), double(step));
        else if (what < 85)
            source.insertRows(static_cast<std::uint32_t>(random() % (size + 1)), 1 + random() % 3);
        else if (what < 87)
            source.resize(static_cast<std::uint32_t>(random() % (size + 10)));
        else
        {
            mirror.replay(source);
            // A fatal assertion inside replay leaves only that function, so the loop has to stop
            // here itself.
            if (HasFatalFailure())
                return;
            ExpectSameRows(*mirror.column, source);
        }
    }
    // Takes in the edits made after the last replay of the loop.
    mirror.replay(source);
    ExpectSameRows(*mirror.column, source);
    // Makes sure the run also went through the full-copy branch.
    EXPECT_GT(mirror.fullCopies, 0);
}

TEST(TableColumnChanges, AListOfScatteredChangesStaysBoundedAndReplayable)
{
    TableColumn source("scattered", ColumnTypes::Double);
    source.resize(10000);
    Mirror mirror;
    // Brings the mirror level first, so the second replay has to catch up on the scattered writes
    // alone.
    mirror.replay(source);
    // Every third row is written, so no two written rows touch and merge: 3334 separate writes
    // meet a list of at most 1024 changes.
    for (std::uint32_t row = 0; row < 10000; row += 3)
        source.set(row, double(row));
    EXPECT_LE(source.changesSince(Time(0)).size(), 1024u);
    mirror.replay(source);
    ExpectSameRows(*mirror.column, source);
}

TEST(TableColumnFill, StampedFillsRecordWhatResizingAndSettingWould)
{
    // A fixed stamp, so that finding it below shows the time came from the argument and not from
    // the clock.
    Time const stamp(1234567);
    // Texts: the rows and the changes of resizing and setting each row, all at the given time.
    for (std::uint32_t const rows : {0u, 1u, 3u})
    {
        SCOPED_TRACE(rows);
        Buffer<String> texts;
        for (std::uint32_t i = 0; i < rows; ++i)
            texts.add(String(i == 1 ? "" : "text with some length"));
        // The reference is built row by row. Its times come from the clock, so only kinds and
        // ranges are compared with it.
        TableColumn set("set", ColumnTypes::Text);
        set.resize(rows);
        for (std::uint32_t i = 0; i < rows; ++i)
            set.set(i, texts[i]);
        TableColumn filled("filled", ColumnTypes::Text);
        // Gives the column six rows and some changes of its own, which the fill has to replace and
        // not add to.
        filled.set(5u, String("replaced"));
        filled.fillTexts(texts.data(), rows, stamp);
        ASSERT_EQ(filled.size(), rows);
        for (std::uint32_t i = 0; i < rows; ++i)
        {
            String a, b;
            EXPECT_TRUE(set.get(i, a) && filled.get(i, b));
            EXPECT_EQ(Text(a), Text(b));
        }
        // Holds for a fill of zero rows as well.
        EXPECT_EQ(filled.modifiedTime(), stamp);
        Buffer<TableChange> const want = set.changesSince(Time(0));
        Buffer<TableChange> const got = filled.changesSince(Time(0));
        ASSERT_EQ(got.size(), want.size());
        for (std::uint32_t c = 0; c < got.size(); ++c)
        {
            EXPECT_EQ(got[c].kind, want[c].kind);
            EXPECT_EQ(got[c].firstRow, want[c].firstRow);
            EXPECT_EQ(got[c].rowCount, want[c].rowCount);
            EXPECT_EQ(got[c].time, stamp);
        }
    }

    // Bytes: a whole-column change at the given time; a fill that is no whole number of rows empties the
    // column, stamped alike.
    TableColumn numbers("numbers", ColumnTypes::UInt32);
    std::uint32_t const values[3] = {7, 8, 9};
    // The callback sizes the byte buffer and writes it; the row count follows from the bytes, here
    // 12 / 4 = 3.
    numbers.fillRows(
        [&](Buffer<std::uint8_t, std::uint64_t>& bytes)
        {
            bytes.setSize(sizeof values);
            std::memcpy(bytes.data(), values, sizeof values);
        },
        stamp);
    std::uint32_t last = 0;
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_TRUE(numbers.get(2u, last));
    EXPECT_EQ(last, 9u);
    EXPECT_EQ(numbers.modifiedTime(), stamp);
    ASSERT_EQ(numbers.changesSince(Time(0)).size(), 1u);
    EXPECT_EQ(numbers.changesSince(Time(0))[0].kind, TableChange::WholeColumn);
    // Differs from the first stamp to show that the failed fill below sets its own. Its five bytes
    // are one four-byte row and one byte over.
    Time const later(7654321);
    EXPECT_THROW(numbers.fillRows([](Buffer<std::uint8_t, std::uint64_t>& bytes) { bytes.setSize(5); }, later),
                 Exception);
    EXPECT_EQ(numbers.size(), 0u);
    EXPECT_EQ(numbers.modifiedTime(), later);

    // Texts go only to a text column, and a refused fill changes nothing.
    String text("kept");
    // The refusal must come before the given text is touched, so the caller still has it after the
    // exception.
    EXPECT_THROW(numbers.fillTexts(&text, 1, stamp), Exception);
    EXPECT_EQ(Text(text), "kept");
    EXPECT_EQ(numbers.modifiedTime(), later);
}

TEST(TableColumnFill, AFilledColumnsWholeChangeStaysFirstWhateverFollows)
{
    Time const stamp(1234567);
    struct Case
    {
        char const* name;
        void (*follow)(TableColumn&);
        // The changes after the whole-column one: kind, first row, row count.
        std::vector<std::array<std::uint32_t, 3>> after;
    };
    // Later changes stand beside the whole-column one and are not absorbed by it, even where they
    // touch rows it already covers.
    Case const cases[] = {
        {"nothing", [](TableColumn&) {}, {}},
        {"a set row", [](TableColumn& c) { c.set(1u, std::uint32_t(5)); }, {{TableChange::RowsChanged, 1, 1}}},
        {"inserted rows", [](TableColumn& c) { c.insertRows(0, 2); }, {{TableChange::RowsInserted, 0, 2}}},
        {"rows written directly", [](TableColumn& c) { c.updateRows(0, 2); }, {{TableChange::RowsChanged, 0, 2}}},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.name);
        TableColumn column("numbers", ColumnTypes::UInt32);
        column.fillRows(
            [](Buffer<std::uint8_t, std::uint64_t>& bytes)
            {
                bytes.setSize(3 * sizeof(std::uint32_t));
                std::memset(bytes.data(), 0, bytes.size());
            },
            stamp);
        // Copied before any further step, so the copy starts from the same single change and must
        // treat what follows just as the original does.
        std::unique_ptr<TableColumn> const copy = std::make_unique<TableColumn>(column);
        for (TableColumn* target : {&column, copy.get()})
        {
            test.follow(*target);
            Buffer<TableChange> const changes = target->changesSince(Time(0));
            ASSERT_EQ(changes.size(), 1 + test.after.size());
            // Still three rows after two more were inserted: the record describes the column as it
            // was filled.
            EXPECT_TRUE((changes[0] == TableChange{stamp, 0, 3, TableChange::WholeColumn}));
            for (std::size_t i = 0; i < test.after.size(); ++i)
            {
                EXPECT_EQ(changes[1 + i].kind, test.after[i][0]);
                EXPECT_EQ(changes[1 + i].firstRow, test.after[i][1]);
                EXPECT_EQ(changes[1 + i].rowCount, test.after[i][2]);
                EXPECT_GT(changes[1 + i].time, stamp);
            }
            // Asking since the stamp itself leaves the fill out and returns what followed.
            EXPECT_EQ(target->changesSince(stamp).size(), test.after.size());
            // Clearing drops the records but must not move the modified time.
            Time const modified = target->modifiedTime();
            target->clearUpdates();
            EXPECT_TRUE(target->changesSince(Time(0)).isEmpty());
            EXPECT_EQ(target->modifiedTime(), modified);
        }
    }
}
