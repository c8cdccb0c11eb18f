/*
 * Holds the host-memory buffer to the conversions, row limits and change replay of a TableColumn.
 * The conversion test writes sample values of each value type into every listed stored type, once
 * in the buffer and once in the column, then compares return values, raw bytes and reads. The
 * replay tests feed one source column's edits to the copies and compare rows after each update.
 * The remaining tests fix exact numbers: mapped offsets, row counts after a type change, storage
 * moves. Counters and the byte view on HostBuffer show effects that its return values alone would
 * not.
 */
#include "Base/Colors/RGBColor.h"
#include "Base/Math/Matrix.h"
#include "Base/Text/UUID.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Database/Tables/ColumnTypes.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <tuple>

using namespace KALTO;
using namespace KALTO::GraphicsTesting;

namespace
{
/// Three components of the stored type.
TypeInfo Vector3Of(TypeInfo scalar)
{
    // Starts from the scalar type so its float and sign flags carry over; only size and count
    // change. Float, with 4-byte components, becomes 12 bytes per row.
    TypeInfo type = scalar;
    type.size = 3u * scalar.componentSize;
    type.componentCount = 3;
    return type;
}

// Signed and unsigned integers from 8 to 64 bits, bool and both float widths, so that narrowing,
// widening and sign changes all occur.
std::vector<TypeInfo> StoredTypes()
{
    return {ColumnTypes::Bool,   ColumnTypes::Int8,  ColumnTypes::Int16,  ColumnTypes::Int32,
            ColumnTypes::Int64,  ColumnTypes::UInt8, ColumnTypes::UInt16, ColumnTypes::UInt32,
            ColumnTypes::UInt64, ColumnTypes::Float, ColumnTypes::Double};
}

template <class V> std::vector<V> Samples()
{
    // The samples are picked to leave the range of narrow types: 200 wraps to -56 in a signed
    // byte, and 70000 wraps to 4464 in 16 bits. 1e20 exceeds every 64-bit integer, -3e9 exceeds 32
    // bits, and "word" is text without a number.
    if constexpr (std::is_same_v<V, String>)
        return {String("200"), String("-1.5"), String("nan"), String("word"), String("70000")};
    else if constexpr (std::is_same_v<V, bool>)
        return {true, false};
    else if constexpr (std::is_floating_point_v<V>)
        return {V(200), V(-1.5), std::numeric_limits<V>::quiet_NaN(), V(1e20), V(-3e9), V(0.25)};
    else
        return {V(200), V(-56), std::numeric_limits<V>::max(), std::numeric_limits<V>::min(), V(70000)};
}

template <class V> bool SameValue(V const& a, V const& b)
{
    // NaN compares unequal even to itself, so two NaN results have to be accepted explicitly or
    // matching conversions would fail.
    if constexpr (std::is_floating_point_v<V>)
        return (std::isnan(a) && std::isnan(b)) || a == b;
    else
        return a == b;
}

using ValueTypes = std::tuple<String, double, float, std::int64_t, std::int32_t, std::int16_t, std::int8_t,
                              std::uint64_t, std::uint32_t, std::uint16_t, std::uint8_t, bool>;

/// Reads component 2 of row 1 as every value type from both and compares.
void ExpectSameReads(GraphicsBuffer const& buffer, TableColumn const& column, String const& context)
{
    // Unpacks a default-made tuple and calls the inner lambda once per element through a fold over
    // the comma operator. Only each tag's type is used, not its value.
    std::apply(
        [&](auto... tags)
        {
            (
                [&](auto tag)
                {
                    using R = decltype(tag);
                    // Both results start from the same value, so the comparison below also holds
                    // when both reads are refused, and shows a side that wrote its output despite
                    // failing.
                    R fromBuffer{};
                    R fromColumn{};
                    bool const readBuffer = buffer.get(1, 2u, fromBuffer);
                    bool const readColumn = column.get(1, 2u, fromColumn);
                    EXPECT_EQ(readBuffer, readColumn) << context.c_str();
                    EXPECT_TRUE(SameValue(fromBuffer, fromColumn)) << context.c_str();
                    // The overload without a component must agree as well. In this row the caller
                    // wrote component 2 only.
                    R rowBuffer{};
                    R rowColumn{};
                    EXPECT_EQ(buffer.get(1, rowBuffer), column.get(1, rowColumn)) << context.c_str();
                    EXPECT_TRUE(SameValue(rowBuffer, rowColumn)) << context.c_str();
                }(tags),
                ...);
        },
        ValueTypes{});
}
} // namespace

// Every value type written into and read from every stored type converts as the host column does.
TEST(GraphicsBuffer, ConvertsEveryValueTypeAsAColumnDoes)
{
    for (TypeInfo const& scalar : StoredTypes())
    {
        TypeInfo const type = Vector3Of(scalar);
        std::apply(
            [&](auto... tags)
            {
                (
                    [&](auto tag)
                    {
                        using V = decltype(tag);
                        for (V const& value : Samples<V>())
                        {
                            // A fresh pair for every value, so that bytes left by an earlier
                            // sample cannot hide a write that did nothing.
                            HostBuffer buffer;
                            buffer.setType(type);
                            buffer.setSize(2);
                            TableColumn column(String("reference"), type);
                            column.resize(2);
                            // Names the stored type and the value type in each failure message,
                            // since one assertion serves all combinations.
                            String context("stored size ");
                            context.append(unsigned(type.componentSize));
                            context.append(type.isFloat ? " float" : type.isUnsigned ? " unsigned" : " signed");
                            context.append(" value ");
                            context.append(String(typeid(V).name()));
                            // Agreement is what counts, not success: a sample may be refused, as
                            // long as both sides refuse it.
                            EXPECT_EQ(buffer.set(1, 2u, value), column.set(1, 2u, value)) << context.c_str();
                            EXPECT_EQ(buffer.set(0, value), column.set(0, value)) << context.c_str();
                            // The length has to match before memcmp reads that many bytes from the
                            // column, for instance 2 * 24 = 48 for doubles. A failed ASSERT
                            // returns from the innermost lambda only, so the other value types
                            // still run.
                            ASSERT_EQ(buffer.bytes().size(), std::uint64_t(2) * type.size);
                            EXPECT_EQ(std::memcmp(buffer.bytes().data(), column.rawData(), buffer.bytes().size()), 0)
                                << context.c_str();
                            ExpectSameReads(buffer, column, context);
                        }
                    }(tags),
                    ...);
            },
            ValueTypes{});
    }
}

// Pins conversions to literal results, where the comparison with a column would pass if both sides
// shared the same mistake.
TEST(GraphicsBuffer, ConversionEdgeCases)
{
    HostBuffer buffer;
    buffer.setType(ColumnTypes::UInt8);
    buffer.setSize(1);
    // The byte 200 read as signed is 200 - 256 = -56, while the float read keeps the stored type's
    // unsigned meaning and gives 200.
    ASSERT_TRUE(buffer.set(0, std::uint8_t(200)));
    std::int8_t asSigned = 0;
    float asFloat = 0;
    ASSERT_TRUE(buffer.get(0, asSigned));
    ASSERT_TRUE(buffer.get(0, asFloat));
    EXPECT_EQ(asSigned, -56);
    EXPECT_EQ(asFloat, 200.0f);

    HostBuffer floats;
    floats.setType(ColumnTypes::Float);
    floats.setSize(2);
    // Reading -1.5 as an unsigned byte gives 255, which is -1 in eight bits once the fraction is
    // dropped. As bool, any value other than zero is true, and that includes NaN.
    ASSERT_TRUE(floats.set(0, -1.5f));
    ASSERT_TRUE(floats.set(1, std::numeric_limits<float>::quiet_NaN()));
    std::uint8_t asByte = 0;
    bool asBool = false;
    bool nanBool = false;
    ASSERT_TRUE(floats.get(0, asByte));
    ASSERT_TRUE(floats.get(0, asBool));
    ASSERT_TRUE(floats.get(1, nanBool));
    EXPECT_EQ(asByte, 255);
    EXPECT_TRUE(asBool);
    EXPECT_TRUE(nanBool);
}

// Exactly the value's bytes are mapped: the last component of the last row ends the allocation.
TEST(GraphicsBuffer, MapsExactlyTheValueAndNothingOutsideTheRows)
{
    HostBuffer buffer;
    buffer.setType(Vector3Of(ColumnTypes::Float));
    buffer.setSize(1);
    // One row of three 4-byte floats. Component 2 starts at 2 * 4 = 8 and its 4 bytes end at 12,
    // exactly the end of the allocation.
    ASSERT_EQ(buffer.bytes().size(), 12u);
    EXPECT_TRUE(buffer.set(0, 2u, 1.5f));
    EXPECT_EQ(buffer.lastMapOffset, 8u);
    EXPECT_EQ(buffer.lastMapSize, 4u);
    float read = 0;
    EXPECT_TRUE(buffer.get(0, 2u, read));
    EXPECT_EQ(read, 1.5f);

    // Remembers the mapping count: the refused calls below must be turned down before anything is
    // mapped.
    int const mappings = buffer.mappings;
    double value = 3.0;
    // Row 1 lies past the single row and component 3 past the three components. The text fails
    // because it cannot be converted, although its position is valid.
    EXPECT_FALSE(buffer.set(1, 0u, 2.0));
    EXPECT_FALSE(buffer.get(1, 0u, value));
    EXPECT_FALSE(buffer.set(0, 3u, 2.0));
    EXPECT_FALSE(buffer.get(0, 3u, value));
    EXPECT_FALSE(buffer.set(0, 0u, String("not a number")));
    // Refused reads leave the caller's variable as it was.
    EXPECT_EQ(value, 3.0);
    EXPECT_EQ(buffer.mappings, mappings);
    EXPECT_EQ(buffer.size(), 1u);
    // No direct pointer is offered even though the buffer has a row; values go through the
    // mapping.
    EXPECT_EQ(buffer.rawData(), nullptr);
}

// Whole values reach the device rows through the mapping; a row past the end is refused.
TEST(GraphicsBuffer, MatricesIdentifiersAndColoursGoThroughTheDevice)
{
    HostBuffer matrices;
    matrices.setType(ColumnTypes::FloatMatrix4x4);
    matrices.setSize(1);
    // A double matrix goes into float storage and comes back as float. 12.5 is exact in both, so
    // the checks need no tolerance.
    Matrix<double, 4, 4> matrix = Matrix<double, 4, 4>::Identity();
    matrix(0, 3) = 12.5;
    EXPECT_TRUE(matrices.set(0, matrix));
    EXPECT_FALSE(matrices.set(1, matrix));
    Matrix<float, 4, 4> read;
    EXPECT_TRUE(matrices.get(0, read));
    EXPECT_EQ(read(0, 3), 12.5f);
    float stored = 0;
    // Element (0, 3) is float number 12 = 3 * 4 + 0, so the matrix is stored column by column.
    // Shaders reading the raw bytes depend on that order.
    std::memcpy(&stored, matrices.bytes().data() + 12 * sizeof(float), sizeof(float));
    EXPECT_EQ(stored, 12.5f);
    EXPECT_EQ(matrices.size(), 1u);

    HostBuffer ids;
    ids.setType(ColumnTypes::UUID);
    ids.setSize(1);
    UUID const id = UUID::CreateUUID();
    EXPECT_TRUE(ids.set(0, id));
    EXPECT_FALSE(ids.set(1, id));
    UUID back;
    EXPECT_TRUE(ids.get(0, back));
    EXPECT_EQ(back, id);
    // The identifier is stored as its 16 bytes in unchanged order, not as text.
    EXPECT_EQ(std::memcmp(ids.bytes().data(), id.bytes, 16), 0);
    EXPECT_EQ(ids.size(), 1u);

    HostBuffer colours;
    colours.setType(ColumnTypes::Color);
    colours.setSize(1);
    // Text is converted on the way in: the first number lands in r and the fourth in a.
    EXPECT_TRUE(colours.set(0, String("1,2,3,4")));
    RGBColor colour;
    EXPECT_TRUE(colours.get(0, colour));
    EXPECT_EQ(colour.r, 1);
    EXPECT_EQ(colour.a, 4);
    EXPECT_FALSE(colours.set(3, colour));
}

// Covers two rules about existing storage: a new type reinterprets the same bytes as a different
// number of rows, and a change of host access moves storage only if there is some and the setting
// really differs.
TEST(GraphicsBuffer, TypeChangesKeepTheByteLengthAndHostAccessMovesOnlyStorage)
{
    HostBuffer buffer;
    buffer.setType(Vector3Of(ColumnTypes::Float));
    // 12 rows of 12 bytes make 144 bytes, which is 36 rows once the type is a 4-byte float.
    // Setting the same type again must not rescale the count.
    buffer.setSize(12);
    buffer.setType(ColumnTypes::Float);
    EXPECT_EQ(buffer.size(), 36u);
    EXPECT_EQ(buffer.capacity(), 36u);
    buffer.setType(ColumnTypes::Float);
    EXPECT_EQ(buffer.size(), 36u);

    // Without storage the flag changes but nothing is moved.
    HostBuffer empty;
    empty.setHostAccessible(false, true);
    EXPECT_FALSE(empty.hostAccessible());
    EXPECT_EQ(empty.moves, 0);
    // The first call moves the storage, the repeated one finds nothing to do, and the third moves
    // it back: two moves.
    buffer.setHostAccessible(false, true);
    buffer.setHostAccessible(false, true);
    buffer.setHostAccessible(true, true);
    EXPECT_EQ(buffer.moves, 2);
    EXPECT_TRUE(buffer.hostAccessible());
    EXPECT_EQ(empty.usage(), BufferUsage::Vertex);
    EXPECT_TRUE(empty.ownsDeviceObjects());
}

// Random edits of a source column replayed onto a buffer and onto a host column give the same rows.
TEST(GraphicsBuffer, ReplaysChangesAsAColumnDoes)
{
    TypeInfo const type = Vector3Of(ColumnTypes::Int32);
    // The fixed seed repeats the same edits on each run of a build, and the round and batch in the
    // message locate a failure.
    std::mt19937 random(71);
    for (int round = 0; round < 20; ++round)
    {
        // The source starts with four rows and both copies start empty. The copies then live
        // through all twelve batches, so later updates build on earlier ones.
        TableColumn source(String("source"), type);
        source.resize(4);
        TableColumn reference(String("reference"), type);
        HostBuffer buffer;
        buffer.setType(type);
        for (int batch = 0; batch < 12; ++batch)
        {
            // Several edits pile up before each update, so the replay has to handle mixed changes
            // in their order.
            int const edits = 1 + int(random() % 5);
            for (int e = 0; e < edits; ++e)
            {
                // Values 0 to 5 set one component, 6 to 8 insert one to three rows, and 9 resizes
                // to 0 to 7 rows. When the source is empty, 0 to 5 insert instead, which also
                // avoids a modulo by zero.
                unsigned const what = random() % 10;
                std::uint32_t const rows = source.size();
                if (what < 6 && rows > 0)
                    source.set(std::uint32_t(random() % rows), std::uint32_t(random() % 3), std::int32_t(random()));
                else if (what < 9)
                    source.insertRows(std::uint32_t(random() % (rows + 1)), 1 + std::uint32_t(random() % 3));
                else
                    source.resize(std::uint32_t(random() % 8));
            }
            buffer.updateFrom(source);
            reference.updateFrom(source);
            ASSERT_EQ(buffer.size(), reference.size());
            ASSERT_EQ(buffer.size(), source.size());
            // A resize can leave no rows, and then there are no bytes to compare.
            if (buffer.size() > 0)
            {
                ASSERT_EQ(
                    std::memcmp(buffer.bytes().data(), reference.rawData(), std::uint64_t(buffer.size()) * type.size),
                    0)
                    << "round " << round << " batch " << batch;
            }
        }
    }
}

// Shows what happens when the buffer no longer matches the state its recorded time stands for: a
// range that does not fit is not applied and stays pending until a whole copy brings it in.
TEST(GraphicsBuffer, ReplayStopsAtARangePastItsRowsAndWholeChangesCopyAll)
{
    TypeInfo const type = ColumnTypes::Int32;
    TableColumn source(String("source"), type);
    source.resize(5);
    HostBuffer buffer;
    buffer.setType(type);
    buffer.updateFrom(source);
    ASSERT_EQ(buffer.size(), 5u);

    // The device copy lost rows: the changed range now lies past its end.
    buffer.setSize(2);
    // Taken after the shrink, so that only the update below could alter it.
    Time const synced = buffer.modifiedTime();
    source.set(4, std::int32_t(9));
    buffer.updateFrom(source);
    // The time must not advance past a change that was not applied; otherwise the next update
    // would take the buffer as current and row 4 would stay lost.
    EXPECT_EQ(buffer.modifiedTime(), synced);
    EXPECT_EQ(source.changesSince(buffer.modifiedTime()).size(), 1u);

    // Any whole-column change copies everything, whatever else changed.
    source.set(0, std::int32_t(1));
    // The resize is the whole-column change here, placed between two single-value edits.
    source.resize(6);
    source.set(5, std::int32_t(6));
    buffer.updateFrom(source);
    ASSERT_EQ(buffer.size(), 6u);
    // Row 5 holds the edit made after the resize. Row 4 holds the 9 that the earlier update had
    // left out.
    std::int32_t last = 0;
    std::int32_t fifth = 0;
    EXPECT_TRUE(buffer.get(5, last));
    EXPECT_TRUE(buffer.get(4, fifth));
    EXPECT_EQ(last, 6);
    EXPECT_EQ(fifth, 9);
    EXPECT_GT(buffer.modifiedTime(), synced);
}
