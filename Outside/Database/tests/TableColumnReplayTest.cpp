/*
 * Checks that updateFrom brings one column level with another by replaying the changes the source
 * recorded after the copy's modification time, and that it copies everything where replay is not
 * enough. RemoteRowsColumn stands in for a column without host memory, to show that matrices,
 * identifiers, addRow and updateFrom work through the virtual operations alone. The last test
 * covers the number conversions that cells share.
 */
#include "Base/Math/Matrix.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Database/Tables/ValueConversion.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace KALTO;

namespace
{
/// A column whose rows live outside the host copy (as in device memory): only the virtual row and component
/// operations reach them, and the base's own row storage stays empty.
class RemoteRowsColumn : public TableColumn
{
  public:
    using TableColumn::TableColumn;

    // Raw cells, row after row. The length must stay count * type().size, so resize and insertRows
    // change both members together.
    std::vector<std::uint8_t> rows;
    std::uint32_t count = 0;

    std::uint32_t size() const override { return count; }
    void resize(std::uint32_t n) override
    {
        // The row count is widened before multiplying, so a large column does not overflow 32
        // bits.
        rows.resize(std::size_t(n) * type().size);
        count = n;
        recordChange(TableChange::WholeColumn, 0, n);
    }
    void insertRows(std::uint32_t at, std::uint32_t n) override
    {
        // A position past the end is moved to the end before it is used, so the recorded change
        // names the place where the rows really went. With 4 rows, inserting at 10 records an
        // insertion at 4.
        if (at > count)
            at = count;
        rows.insert(rows.begin() + std::ptrdiff_t(at) * type().size, std::size_t(n) * type().size, 0);
        count += n;
        recordChange(TableChange::RowsInserted, at, n);
    }
    // Null tells callers there is no host copy, which leaves get and set as the way to the rows.
    void* rawData() override { return nullptr; }
    void const* rawData() const override { return nullptr; }

// Defines one set and get pair per value type. The component is checked before anything grows, so
// a bad one leaves the column unchanged: in a 64-byte cell of 4-byte components, 15 passes and 16
// fails. A set past the end first adds the rows in between, so setting row 2 of an empty column
// records an insertion of 3 rows and then a change of row 2. A get past the end returns false.
#define KALTO_REMOTE_VALUE(V)                                                                                          \
    bool set(std::uint32_t row, std::uint32_t component, V const& value) override                                      \
    {                                                                                                                  \
        if ((component + 1) * type().componentSize > type().size)                                                      \
            return false;                                                                                              \
        if (row >= count)                                                                                              \
            insertRows(count, row + 1 - count);                                                                        \
        bool const written = WriteComponent(cellAt(row, component), type(), value);                                    \
        recordChange(TableChange::RowsChanged, row, 1);                                                                \
        return written;                                                                                                \
    }                                                                                                                  \
    bool get(std::uint32_t row, std::uint32_t component, V& out) const override                                        \
    {                                                                                                                  \
        if (row >= count || (component + 1) * type().componentSize > type().size)                                      \
            return false;                                                                                              \
        return ReadComponent(const_cast<RemoteRowsColumn*>(this)->cellAt(row, component), type(), out);                \
    }
    // Declaring these overloads hides the base's other get and set functions, so the using lines
    // after the list bring back those for matrices and identifiers.
    KALTO_REMOTE_VALUE(double)
    KALTO_REMOTE_VALUE(float)
    KALTO_REMOTE_VALUE(std::int64_t)
    KALTO_REMOTE_VALUE(std::int32_t)
    KALTO_REMOTE_VALUE(std::int16_t)
    KALTO_REMOTE_VALUE(std::int8_t)
    KALTO_REMOTE_VALUE(std::uint64_t)
    KALTO_REMOTE_VALUE(std::uint32_t)
    KALTO_REMOTE_VALUE(std::uint16_t)
    KALTO_REMOTE_VALUE(std::uint8_t)
    KALTO_REMOTE_VALUE(bool)
#undef KALTO_REMOTE_VALUE
    using TableColumn::get;
    using TableColumn::set;

  private:
    // Does no range check; callers do that first. The pointer is invalid once rows grows, which is
    // why set inserts rows before asking for the cell.
    std::uint8_t* cellAt(std::uint32_t row, std::uint32_t component)
    {
        return rows.data() + std::size_t(row) * type().size + std::size_t(component) * type().componentSize;
    }
};

// Gives an empty vector when the column exposes no raw data, whatever its size.
std::vector<std::uint8_t> Bytes(TableColumn const& column)
{
    auto const* data = static_cast<std::uint8_t const*>(column.rawData());
    std::size_t const n = std::size_t(column.size()) * column.type().size;
    return data ? std::vector<std::uint8_t>(data, data + n) : std::vector<std::uint8_t>();
}
} // namespace

TEST(TableColumnReplay, CopyFollowsInsertionsAndChangedRowsByteForByte)
{
    TableColumn source("x", ColumnTypes::Float);
    TableColumn copy("x", ColumnTypes::Float);
    source.resize(4);
    for (std::uint32_t r = 0; r < 4; ++r)
        source.set(r, float(r));
    copy.updateFrom(source);
    EXPECT_EQ(Bytes(copy), Bytes(source));

    // Each step: a few edits, then the copy is brought level.
    source.set(1u, 10.0f);
    copy.updateFrom(source);
    EXPECT_EQ(Bytes(copy), Bytes(source));

    // The order of these edits matters in the replay. Inserting 3 rows at 2 moves the old rows 2
    // and 3 to 5 and 6, so the later change of row 3 hits a new row. addRow then returns 7, which
    // makes 8 rows.
    source.insertRows(2, 3);
    source.set(3u, 33.0f);
    source.set(0u, -1.0f);
    std::uint32_t const added = source.addRow();
    source.set(added, 99.0f);
    copy.updateFrom(source);
    EXPECT_EQ(copy.size(), 8u);
    EXPECT_EQ(Bytes(copy), Bytes(source));

    // Inserting at the end is recorded as inserted rows, replayed without a whole copy.
    source.insertRows(source.size(), 2);
    // Must be asked before updateFrom, which moves the copy's time forward and so would leave
    // nothing to list.
    Buffer<TableChange> const recent = source.changesSince(copy.modifiedTime());
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].kind, TableChange::RowsInserted);
    copy.updateFrom(source);
    EXPECT_EQ(Bytes(copy), Bytes(source));

    // Nothing new: the copy stays as it is.
    Time const level = copy.modifiedTime();
    copy.updateFrom(source);
    EXPECT_EQ(copy.modifiedTime(), level);
}

TEST(TableColumnReplay, WholeColumnChangeCopiesEverythingAndAChainFollows)
{
    TableColumn source("t", ColumnTypes::Text);
    TableColumn first("t", ColumnTypes::Text);
    TableColumn second("t", ColumnTypes::Text);
    source.set(0u, String("a"));
    source.set(2u, String("c"));
    first.updateFrom(source);
    // The second column follows the first and never sees the source, so updateFrom must leave the
    // first with changes and times that another column can follow in turn.
    second.updateFrom(first);
    source.resize(5);
    source.set(4u, String("e"));
    first.updateFrom(source);
    second.updateFrom(first);
    for (TableColumn const* column : {&first, &second})
    {
        ASSERT_EQ(column->size(), 5u);
        String text;
        EXPECT_TRUE(column->get(0u, text));
        EXPECT_EQ(text, String("a"));
        EXPECT_TRUE(column->get(4u, text));
        EXPECT_EQ(text, String("e"));
    }
}

TEST(TableColumnReplay, ChangedRangePastTheEndStopsAndKeepsTheTime)
{
    TableColumn source("x", ColumnTypes::UInt32);
    TableColumn copy("x", ColumnTypes::UInt32);
    source.resize(2);
    copy.updateFrom(source);
    // The copy lost rows behind the source's back: the replay cannot place row 1.
    copy.resize(1);
    // Has to come after the copy's resize: only a change later than the copy's time is replayed.
    source.set(1u, std::uint32_t(7));
    Time const before = copy.modifiedTime();
    copy.updateFrom(source);
    EXPECT_EQ(copy.modifiedTime(), before);
    // With the time kept back, the unplaced change still counts as pending, so the copy is not
    // mistaken for being level.
    EXPECT_FALSE(source.changesSince(copy.modifiedTime()).isEmpty());
}

TEST(TableColumnReplay, MatrixIdentifierAndAddRowReachRowsThatLiveElsewhere)
{
    RemoteRowsColumn matrices("m", ColumnTypes::FloatMatrix4x4);
    Matrix<double, 4, 4> m;
    // Halves are exact in both float and double, so the values can be compared for equality after
    // the conversion.
    for (unsigned int i = 0; i < 16; ++i)
        m.data()[i] = double(i) + 0.5;
    ASSERT_TRUE(matrices.set(2u, m));
    EXPECT_EQ(matrices.size(), 3u);
    // Three rows exist, yet no raw data is visible, so the matrix can only have gone through the
    // component operations.
    EXPECT_EQ(Bytes(matrices).size(), 0u);
    Matrix<float, 4, 4> read;
    ASSERT_TRUE(matrices.get(2u, read));
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(read.data()[i], float(i) + 0.5f);
    EXPECT_FALSE(matrices.get(3u, read));
    EXPECT_EQ(matrices.addRow(), 3u);
    EXPECT_EQ(matrices.size(), 4u);

    RemoteRowsColumn ids("id", TypeInfo{16, 1, 16, true, true});
    UUID const id = UUID::CreateUUID();
    ASSERT_TRUE(ids.set(0u, id));
    UUID back;
    ASSERT_TRUE(ids.get(0u, back));
    EXPECT_EQ(back, id);

    // A plain column mirrors the remote one through its accessors.
    TableColumn plain("m", ColumnTypes::FloatMatrix4x4);
    // The source's raw pointer is null, so copying memory is not possible and each value has to be
    // read with get.
    plain.updateFrom(matrices);
    Matrix<float, 4, 4> copied;
    ASSERT_TRUE(plain.get(2u, copied));
    EXPECT_EQ(copied.data()[15], 15.5f);
    EXPECT_EQ(plain.size(), 4u);
}

TEST(TableColumnReplay, FloatToIntegerSaturatesAndNaNGivesZero)
{
    using ValueConversion::Convert;
    // 1e20 lies far above 2^31, so Truncate returns the largest value, 2147483647, before a cast
    // that would be undefined.
    EXPECT_EQ((Convert<std::int32_t>(1e20)), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ((Convert<std::int32_t>(-1e20)), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ((Convert<std::int64_t>(std::nan(""))), 0);
    // Unsigned 32-bit targets are truncated as 64-bit signed first, so -1.0 becomes -1 and then
    // wraps to 2^32 - 1 instead of stopping at 0.
    EXPECT_EQ((Convert<std::uint32_t>(-1.0)), 4294967295u);
}
