/*
 * Checks that a table can declare columns first and give each its storage on first access, at an
 * address that then stays put. The find method looks without creating and gives null where there
 * is no storage, while get and the index operator create it, or throw for an undeclared column.
 * The copy and move tests compare these addresses to tell duplicated storage from storage handed
 * over.
 */
#include "Outside/Database/Tables/Table.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/String.h"
#include "Outside/Database/Tables/ColumnTypes.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

TEST(Table, DeclaredColumnsGetStorageOnFirstUse)
{
    Table table;
    EXPECT_EQ(table.addColumn("name", ColumnTypes::Text), 0u);
    EXPECT_EQ(table.addColumn("hidden", ColumnTypes::Bool), 1u);
    EXPECT_EQ(table.columnCount(), 2u);
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_EQ(table.find(1), nullptr);
    EXPECT_EQ(table.find(2), nullptr);

    TableColumn& hidden = table[1];
    EXPECT_EQ(std::string(hidden.label().c_str()), "hidden");
    EXPECT_EQ(hidden.type(), ColumnTypes::Bool);
    EXPECT_EQ(hidden.size(), 0u);
    EXPECT_EQ(table.find(1), &hidden);
    EXPECT_EQ(table.find(0), nullptr);
    // The same storage every time.
    hidden.set(3u, true);
    EXPECT_EQ(&table.get(1), &hidden);
    EXPECT_EQ(table.get(1).size(), 4u);
    // Adding columns moves no column.
    for (int i = 0; i < 50; ++i)
        table.addColumn(String("extra"), ColumnTypes::Double);
    EXPECT_EQ(&table.get(1), &hidden);
}

TEST(Table, AnUnknownColumnIsAnError)
{
    Table table;
    table.addColumn("name", ColumnTypes::Text);
    // With one column declared, index 1 is the first that does not exist.
    EXPECT_THROW((void)table.get(1), Exception);
    EXPECT_THROW((void)table[7], Exception);
    EXPECT_EQ(table.columnCount(), 1u);
}

TEST(Table, CopiesAreDeep)
{
    Table table;
    table.addColumn("name", ColumnTypes::Text);
    table.addColumn("elevation", ColumnTypes::Double);
    table[0].set(0u, String("pit"));

    Table copy(table);
    ASSERT_NE(copy.find(0), nullptr);
    EXPECT_NE(copy.find(0), table.find(0));
    // A column without storage in the source has none in the copy either.
    EXPECT_EQ(copy.find(1), nullptr);
    copy[0].set(0u, String("dump"));
    String text;
    ASSERT_TRUE(table[0].get(0u, text));
    EXPECT_EQ(std::string(text.c_str()), "pit");

    Table assigned;
    assigned.addColumn("other", ColumnTypes::Int32);
    assigned = copy;
    EXPECT_EQ(assigned.columnCount(), 2u);
    ASSERT_TRUE(assigned[0].get(0u, text));
    EXPECT_EQ(std::string(text.c_str()), "dump");
    // Self-assignment must not drop the columns before they are copied.
    assigned = assigned;
    EXPECT_EQ(assigned.columnCount(), 2u);
}

TEST(Table, MovesHandOverTheStorage)
{
    Table table;
    table.addColumn("name", ColumnTypes::Text);
    table.addColumn("elevation", ColumnTypes::Double);
    table[1].set(0u, 12.5);
    // The same address after the moves proves that nothing was copied.
    TableColumn const* const elevation = table.find(1);

    Table moved(std::move(table));
    EXPECT_EQ(moved.find(1), elevation);
    EXPECT_EQ(moved.columnCount(), 2u);

    // The target's own columns go; the source's come over unchanged.
    Table target;
    target.addColumn("other", ColumnTypes::Int32);
    target[0].set(0u, std::int32_t(3));
    target = std::move(moved);
    EXPECT_EQ(target.find(1), elevation);
    // The storage that the target had at index 0 is gone, and the source never created any there.
    // The index operator below creates it from the declaration that was moved in.
    EXPECT_EQ(target.find(0), nullptr);
    double value = 0;
    ASSERT_TRUE(target[1].get(0u, value));
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(std::string(target[0].label().c_str()), "name");
}
