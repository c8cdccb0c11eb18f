// Bulk typed writes into a graphics buffer: every source type into every element type agrees with a host column
// of that element type written value by value, the edge values convert by the column's rules, and nothing is
// written outside what the storage holds.
#include "Modules/KALTOGraphics/core/Buffers/TypedTransfer.h"

#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Database/Tables/ColumnTypes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace KALTO::GraphicsTesting
{
namespace
{
// Integer widths from 1 to 8 bytes in both signs, plus the two floating point types. A pairing is
// compared with the column only if its element type is listed here.
TypeInfo const TransferElementTypes[] = {
    ColumnTypes::UInt8,  ColumnTypes::Int8,  ColumnTypes::UInt16, ColumnTypes::Int16,  ColumnTypes::Float,
    ColumnTypes::UInt32, ColumnTypes::Int32, ColumnTypes::Double, ColumnTypes::UInt64, ColumnTypes::Int64};

// Writes the values into a buffer and into a host column of its element type, and compares the bytes.
template <class T> void ExpectTransferAgreesWithColumn(std::vector<T> const& values)
{
    for (TypeInfo const& element : TransferElementTypes)
    {
        // A fresh buffer for each element type, so neither the type nor the bytes of the previous
        // round can leak into the comparison.
        HostBuffer buffer;
        buffer.setType(element);
        buffer.setSize(static_cast<std::uint32_t>(values.size()));
        // Read after setType and setSize, so the difference counts only what setValues maps: once
        // for the whole batch, not once per value.
        int const before = buffer.mappings;
        setValues(buffer, values.data(), static_cast<std::uint32_t>(values.size()));
        EXPECT_EQ(buffer.mappings, before + 1);

        // The column converts one value at a time through set and serves as the reference, so the
        // test holds no expected numbers of its own. A change in the column's rules moves the
        // expectation with it.
        TableColumn column(String("Reference"), element);
        column.resize(static_cast<std::uint32_t>(values.size()));
        for (std::uint32_t i = 0; i < values.size(); ++i)
            column.set(i, values[i]);
        // Has to stop the helper on a mismatch, because memcmp below reads this many bytes from
        // both sides. Fourteen doubles into a 2-byte element give 28 bytes.
        ASSERT_EQ(buffer.bytes().size(), std::uint64_t(values.size()) * element.size);
        // Bytes are compared rather than values, so a NaN, which is unequal to itself, can still
        // match, and 0.0 and -0.0 count as different.
        EXPECT_EQ(std::memcmp(buffer.bytes().data(), column.rawData(), buffer.bytes().size()), 0)
            << "source of " << sizeof(T) << " bytes into element of " << element.size << " bytes, float "
            << element.isFloat << ", unsigned " << element.isUnsigned;
    }
}

// Reads one element through memcpy, which needs no alignment of the byte storage. The stride is
// the distance between slots in bytes: index 1 with stride 16 starts at byte 16. There is no
// bounds check, so the caller must stay inside the storage.
template <class S> S LoadTransferred(HostBuffer const& buffer, std::uint32_t index, std::uint32_t stride = sizeof(S))
{
    S value;
    std::memcpy(&value, buffer.bytes().data() + std::uint64_t(index) * stride, sizeof(S));
    return value;
}
} // namespace

TEST(TypedTransferTest, EverySourceIntoEveryElementTypeAgreesWithAHostColumn)
{
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The large values sit on the integer limits: 9.2233720368547758e18 is 2^63, one past the
    // signed 64-bit maximum, and 1.8446744073709552e19 is 2^64, one past the unsigned one. 1.0e19
    // lies between them and fits only the unsigned type.
    ExpectTransferAgreesWithColumn<double>({0.0, -1.7, 2.9, 300.5, -129.0, 65535.0, 3.0e9, -3.0e9,
                                            9.2233720368547758e18, 1.8446744073709552e19, 1.0e19, nan, inf, -inf});
    ExpectTransferAgreesWithColumn<float>(
        {0.0f, -1.7f, 2.9f, 300.5f, -1.0f, 3.0e9f, 9.2233720e18f, float(nan), float(inf), float(-inf)});
    ExpectTransferAgreesWithColumn<std::uint64_t>(
        {0, 300, 65535, 4294967295ull, 9223372036854775808ull, 18446744073709551615ull});
    // The 64-bit maximum has more digits than a float or double can hold, so these rows also
    // compare how both sides round.
    ExpectTransferAgreesWithColumn<std::int64_t>(
        {0, -1, -129, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()});
    ExpectTransferAgreesWithColumn<std::uint32_t>({0, 300, 65535, 4294967295u});
    ExpectTransferAgreesWithColumn<std::int32_t>({0, -1, -129, std::numeric_limits<std::int32_t>::min()});
    ExpectTransferAgreesWithColumn<std::uint16_t>({0, 255, 65535});
    ExpectTransferAgreesWithColumn<std::int16_t>({0, -1, -32768, 32767});
    ExpectTransferAgreesWithColumn<std::uint8_t>({0, 1, 255});
    ExpectTransferAgreesWithColumn<std::int8_t>({0, -1, -128, 127});
}

TEST(TypedTransferTest, EdgeValuesSlotsAndRefusals)
{
    HostBuffer buffer;
    // A 2-byte element with the float flag takes integers.
    TypeInfo half = ColumnTypes::Int16;
    half.isFloat = true;
    buffer.setType(half);
    buffer.setSize(1);
    float const oneAndHalf = 1.5f;
    setValues(buffer, &oneAndHalf, 1);
    // The fraction is cut off, giving the integer 1. Stored as a half-precision float, 1.5 would
    // read back here as 0x3E00, which is 15872.
    EXPECT_EQ(LoadTransferred<std::int16_t>(buffer, 0), 1);

    buffer.releaseDeviceBuffer();
    buffer.setType(ColumnTypes::UInt32);
    buffer.setSize(3);
    float const floats[] = {-1.0f, 3.0e9f, std::numeric_limits<float>::quiet_NaN()};
    setValues(buffer, floats, 3);
    // Negative input wraps instead of stopping at zero: -1 becomes 2^32 - 1. The next value,
    // 3.0e9, is above the signed 32-bit maximum of 2147483647 and must still arrive exactly, and
    // NaN becomes 0.
    EXPECT_EQ(LoadTransferred<std::uint32_t>(buffer, 0), 4294967295u);
    EXPECT_EQ(LoadTransferred<std::uint32_t>(buffer, 1), 3000000000u);
    EXPECT_EQ(LoadTransferred<std::uint32_t>(buffer, 2), 0u);

    buffer.releaseDeviceBuffer();
    buffer.setType(ColumnTypes::UInt64);
    buffer.setSize(2);
    // Both values lie above the signed 64-bit maximum, so a conversion that went through a signed
    // integer could not represent them.
    double const doubles[] = {1.0e19, 9223372036854775808.0};
    setValues(buffer, doubles, 2);
    EXPECT_EQ(LoadTransferred<std::uint64_t>(buffer, 0), 10000000000000000000ull);
    EXPECT_EQ(LoadTransferred<std::uint64_t>(buffer, 1), 9223372036854775808ull);

    buffer.releaseDeviceBuffer();
    buffer.setType(ColumnTypes::UInt16);
    buffer.setSize(1);
    std::int8_t const lowest = -128;
    setValues(buffer, &lowest, 1);
    // The sign is extended before the value is stored as unsigned: the byte 0x80 becomes 0xFF80.
    // Zero extension would give 0x0080.
    EXPECT_EQ(LoadTransferred<std::uint16_t>(buffer, 0), 0xFF80);

    buffer.releaseDeviceBuffer();
    buffer.setType(ColumnTypes::Float);
    buffer.setSize(1);
    std::uint64_t const largest = 18446744073709551615ull;
    setValues(buffer, &largest, 1);
    // 2^64 - 1 has no exact float; the nearest one is 2^64, which is also what the literal rounds
    // to.
    EXPECT_EQ(LoadTransferred<float>(buffer, 0), 1.8446744e19f);
    // Starts at 0 so that the 1.0 expected below must come from the call. The element holds about
    // 1.8e19, so that 1.0 is no plain copy of it.
    float stored = 0;
    writeValue(buffer, &stored, true);
    EXPECT_EQ(stored, 1.0f);

    // 16-byte elements: the 4-byte form in the first bytes of each slot, the rest as it was.
    buffer.releaseDeviceBuffer();
    TypeInfo wide{16, 16, 0, true, true};
    buffer.setType(wide);
    buffer.setSize(2);
    std::int32_t const pair[] = {7, -1};
    setValues(buffer, pair, 2);
    EXPECT_EQ(LoadTransferred<std::uint32_t>(buffer, 0, 16), 7u);
    EXPECT_EQ(LoadTransferred<std::uint32_t>(buffer, 1, 16), 4294967295u);
    // Byte 20 is the first one after the value in bytes 16 to 19. Had -1 been widened over the
    // whole slot, it would be 0xFF.
    EXPECT_EQ(buffer.bytes()[20], 0); // the rest of the second slot as it was

    // A 12-byte record type receives nothing and is not mapped.
    buffer.releaseDeviceBuffer();
    buffer.setType(TypeInfo{12, 12, 0});
    buffer.setSize(2);
    int mappings = buffer.mappings;
    setValues(buffer, pair, 2);
    EXPECT_EQ(buffer.mappings, mappings);

    // More values than the storage holds: refused before anything is mapped.
    buffer.releaseDeviceBuffer();
    buffer.setType(ColumnTypes::UInt8);
    buffer.setSize(3);
    mappings = buffer.mappings;
    // Source and element type are the same, so only the count, four against three, can cause the
    // refusal.
    std::uint8_t const four[] = {1, 2, 3, 4};
    EXPECT_THROW(setValues(buffer, four, 4), GraphicsException);
    EXPECT_EQ(buffer.mappings, mappings);
}

TEST(TypedTransferTest, SetDataTakesTheRecordTypeAndWritesWithOneMapping)
{
    HostBuffer buffer;
    // Starts with a type and byte size that do not fit the records, so setData has to replace
    // both: two single bytes become two records of 12 bytes.
    buffer.setType(ColumnTypes::UInt8);
    buffer.setSize(2);
    Buffer<Vector<3, float>> records{Vector<3, float>(1.0f, 2.0f, 3.0f), Vector<3, float>(4.0f, 5.0f, 6.0f)};
    int const mappings = buffer.mappings;
    buffer.setData(records);
    EXPECT_EQ(buffer.type().size, 12u);
    EXPECT_EQ(buffer.type().componentCount, 3u);
    EXPECT_TRUE(buffer.type().isFloat);
    EXPECT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer.mappings, mappings + 1);
    // The index counts floats, not records: float 5 starts at byte 20 and is the last component of
    // the second record.
    EXPECT_EQ(LoadTransferred<float>(buffer, 5), 6.0f);
    Buffer<float> single{0.25f};
    // The same buffer now shrinks from 24 bytes to 4 and changes type again, without the caller
    // releasing the storage first.
    buffer.setData(single);
    EXPECT_EQ(buffer.type(), ColumnTypes::Float);
    EXPECT_EQ(buffer.size(), 1u);
    EXPECT_EQ(LoadTransferred<float>(buffer, 0), 0.25f);
}
} // namespace KALTO::GraphicsTesting
