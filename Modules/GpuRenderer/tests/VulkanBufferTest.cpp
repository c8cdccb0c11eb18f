// The GPU buffer on the CPU driver: capacities, growth and insertion, mapping checks, staging into device-local
// storage, row copies and formats; every step validation-clean.
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"

#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Modules/KALTOGraphics/core/Buffers/TypedTransfer.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Outside/Database/Tables/ColumnTypes.h"

#include <cstring>
#include <vector>

namespace KALTO::Testing
{
namespace
{
// Builds a type of 32-bit floats side by side: 3 components make a 12-byte element, 5 make one of
// 20 bytes.
TypeInfo BufferVectorType(std::uint16_t components)
{
    TypeInfo type = ColumnTypes::Float;
    type.size = 4u * components;
    type.componentCount = components;
    return type;
}

// Copies the rows out, so the mapping has ended by the time the caller looks at them. It fits only
// elements of 4 bytes in host-accessible storage, and an empty buffer gives an empty list without
// being mapped.
std::vector<std::uint32_t> BufferRows(VulkanBuffer& buffer)
{
    std::vector<std::uint32_t> rows(buffer.size());
    if (!rows.empty())
    {
        std::memcpy(rows.data(), buffer.mapMemory(0, rows.size() * 4), rows.size() * 4);
        buffer.unmapMemory();
    }
    return rows;
}

void FillBufferRows(VulkanBuffer& buffer, std::vector<std::uint32_t> const& values)
{
    setValues(buffer, values.data(), static_cast<std::uint32_t>(values.size()));
}
} // namespace

using VulkanBufferTest = VulkanDeviceTest;

TEST_F(VulkanBufferTest, CapacitiesInsertionMappingAndFormats)
{
    VulkanBuffer empty(String("Empty"), device);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.capacity(), 0u);
    try
    {
        (void)empty.buffer();
        ADD_FAILURE() << "no exception";
    }
    catch (GraphicsException const& error)
    {
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // message and leaves the rest of its text free.
        EXPECT_EQ(EnglishOf(error).rfind("Tried to access empty or null buffer", 0), 0u);
    }
    EXPECT_THROW(empty.moveToDeviceMemory(true), GraphicsException);
    // With no storage to move, the switch changes only the flag and must not allocate.
    empty.setHostAccessible(false, true);
    EXPECT_FALSE(empty.hostAccessible());
    EXPECT_EQ(empty.capacity(), 0u);
    // Without an element type there is nothing to size: refused before Vulkan is asked for 0 bytes.
    try
    {
        empty.setSize(3);
        ADD_FAILURE() << "no exception";
    }
    catch (GraphicsException const& error)
    {
        EXPECT_EQ(EnglishOf(error).rfind("Buffer Empty has no element type", 0), 0u) << EnglishOf(error);
    }
    EXPECT_EQ(empty.size(), 0u);

    // Storage is made for one and a half times the rows asked for, and the capacity counts the
    // whole rows that fit: 1 row gives 1, 3 give 4, 10 give 15.
    struct CapacityCase
    {
        std::uint16_t components;
        std::uint32_t rows;
        std::uint32_t capacity;
    };
    for (CapacityCase const c : {CapacityCase{3, 1, 1}, CapacityCase{1, 3, 4}, CapacityCase{4, 10, 15}})
    {
        VulkanBuffer buffer(String("Sized"), device);
        buffer.setType(BufferVectorType(c.components));
        buffer.setSize(c.rows);
        EXPECT_EQ(buffer.capacity(), c.capacity) << c.components << " x " << c.rows;
        // The half row counts here: 1 row of 3 components is 3 * 1 * 4 * 3 / 2 = 18 bytes,
        // although the capacity is only 1 row of 12. Dividing last keeps that half, and 3ull makes
        // the product 64-bit.
        VkDeviceSize const bytes = 3ull * c.rows * 4 * c.components / 2;
        // The whole over-allocated storage maps.
        EXPECT_NO_THROW({
            (void)buffer.mapMemory(0, bytes);
            buffer.unmapMemory();
        });
    }

    VulkanBuffer values(String("Camera Uniform"), device);
    values.setType(ColumnTypes::UInt32);
    values.setSize(6);
    EXPECT_EQ(values.capacity(), 9u);
    FillBufferRows(values, {10, 11, 12, 13, 14, 15});
    // Shrinking to 0 keeps the storage and its bytes, so going back to 6 rows brings 10 to 15 back
    // without writing them again; the checks after the insertion depend on it.
    values.setSize(0);
    EXPECT_EQ(values.capacity(), 9u);
    values.setSize(6);
    // Middle insert with fewer rows than the tail: through a temporary buffer.
    values.insertRows(2, 1);
    std::vector<std::uint32_t> rows = BufferRows(values);
    ASSERT_EQ(rows.size(), 7u);
    // Row 2 is the inserted one. Its content is not set by the insertion, so it is left out of the
    // comparison.
    EXPECT_EQ((std::vector<std::uint32_t>{rows[0], rows[1], rows[3], rows[4], rows[5], rows[6]}),
              (std::vector<std::uint32_t>{10, 11, 12, 13, 14, 15}));
    // Growth: new storage, the rows before and the tail copied.
    values.insertRows(1, 6);
    // 7 + 6 = 13 rows exceed the capacity of 9, so new storage is made for them: 13 * 3 / 2 = 19.
    EXPECT_EQ(values.size(), 13u);
    EXPECT_EQ(values.capacity(), 19u);
    rows = BufferRows(values);
    EXPECT_EQ(rows[0], 10u);
    // The tail from old row 1 now starts at row 7. Row 8 is the row inserted earlier, still
    // without a set value, so it is compared with itself.
    EXPECT_EQ((std::vector<std::uint32_t>(rows.begin() + 7, rows.end())),
              (std::vector<std::uint32_t>{11, rows[8], 12, 13, 14, 15}));
    // As many rows as the tail or more: moved inside the buffer.
    values.insertRows(12, 2);
    // The tail was the single row 12, holding 15; two rows went in before it, and it now stands at
    // row 14. The 15 rows fit in the capacity of 19.
    rows = BufferRows(values);
    EXPECT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[14], 15u);
    values.insertRows(15, 0);
    try
    {
        values.insertRows(16, 1);
        ADD_FAILURE() << "no exception";
    }
    catch (Exception const& error)
    {
        // The message gives the position, the row count and the buffer's name. Position 15, the
        // end, was accepted just above; 16 lies beyond it, and the refusal leaves the size alone.
        EXPECT_EQ(EnglishOf(error), "Out of bounds insert: 16/15/Camera Uniform");
    }
    EXPECT_EQ(values.size(), 15u);
    try
    {
        (void)values.mapMemory(0, 1 << 20);
        ADD_FAILURE() << "no exception";
    }
    catch (Exception const& error)
    {
        EXPECT_EQ(EnglishOf(error), "Memory [Camera Uniform] Could not be mapped.Video card memory limits exceeded.");
    }
    // Typed access of one value goes through one mapping of its bytes.
    EXPECT_TRUE(values.set(3, std::uint32_t(77)));
    std::uint32_t read = 0;
    EXPECT_TRUE(values.get(3, read));
    EXPECT_EQ(read, 77u);

    VulkanBuffer vertices(String("Positions"), device);
    vertices.setType(BufferVectorType(3));
    vertices.setSize(1);
    // A single row gets stride 0, so that every vertex reads that same value. From two rows on,
    // the stride is the element size, 3 * 4 = 12 bytes.
    EXPECT_EQ(vertices.vertexBinding(4).stride, 0u);
    EXPECT_EQ(vertices.vertexBinding(4).binding, 4u);
    EXPECT_EQ(vertices.vertexFormat(), VK_FORMAT_R32G32B32_SFLOAT);
    // vertexFormat describes the whole element, valueFormat one component of it.
    EXPECT_EQ(vertices.valueFormat(), VK_FORMAT_R32_SFLOAT);
    vertices.setSize(2);
    EXPECT_EQ(vertices.vertexBinding(0).stride, 12u);
    EXPECT_EQ(vertices.vertexBinding(0).inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    vertices.setUsage(BufferUsage::Instance);
    EXPECT_EQ(vertices.vertexBinding(0).inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    EXPECT_EQ(vertices.usageFlags(), VkBufferUsageFlags(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    VulkanBuffer formats(String("Formats"), device);
    formats.setType(ColumnTypes::Color);
    EXPECT_EQ(formats.vertexFormat(), VK_FORMAT_R32_UINT);
    formats.setType(BufferVectorType(5));
    // Vulkan has no format with five components; the answer is UNDEFINED, not an exception.
    EXPECT_EQ(formats.vertexFormat(), VK_FORMAT_UNDEFINED);
    formats.setType(ColumnTypes::UInt16);
    EXPECT_EQ(formats.vertexFormat(), VK_FORMAT_R16_UINT);
    formats.setUsage(BufferUsage::Index);
    EXPECT_EQ(formats.usageFlags(), VkBufferUsageFlags(VK_BUFFER_USAGE_INDEX_BUFFER_BIT));
}

TEST_F(VulkanBufferTest, StagesColumnsIntoDeviceLocalStorageAndReplaysRowChanges)
{
    TableColumn column(String("Heights"), ColumnTypes::Float);
    column.resize(100);
    for (std::uint32_t i = 0; i < 100; ++i)
        column.set(i, float(i) * 0.5f);

    VulkanBuffer buffer(String("Heights"), device);
    buffer.setType(ColumnTypes::Float);
    buffer.setSize(100);
    buffer.setHostAccessible(false, true);
    EXPECT_EQ(buffer.capacity(), 150u);
    EXPECT_FALSE(buffer.memoryProperties() & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    // Device-local storage is never mapped, whatever memory type the driver gave it.
    EXPECT_THROW((void)buffer.mapMemory(0, 4), Exception);

    // The buffer cannot be mapped at this point, so the rows have to arrive by way of staging. The
    // copy must neither make new storage nor turn the buffer host-accessible.
    buffer.copyFrom(column, false);
    EXPECT_EQ(buffer.size(), 100u);
    EXPECT_EQ(buffer.capacity(), 150u);
    EXPECT_FALSE(buffer.hostAccessible());

    // Rows the source lacks, or rows of another size, are refused with nothing written.
    EXPECT_THROW(buffer.copyRows(column, 95, 10), GraphicsException);
    // 100 rows make the range valid, so only the element size, 8 bytes against 4, can be the cause
    // of the refusal.
    TableColumn wide(String("Wide"), ColumnTypes::Double);
    wide.resize(100);
    EXPECT_THROW(buffer.copyRows(wide, 0, 10), GraphicsException);

    // Changed after the copy, rows 7 and 8 of the buffer still hold 3.5 and 4 until updateFrom
    // brings them up to date.
    column.set(7, 1000.0f);
    column.set(8, 2000.0f);
    buffer.updateFrom(column);

    // Moving the storage back carries its contents along and makes them readable. All 100 rows are
    // compared, which also shows that the refused copies and the update left the other rows alone.
    buffer.setHostAccessible(true, true);
    std::vector<float> read(100);
    std::memcpy(read.data(), buffer.mapMemory(0, 400), 400);
    buffer.unmapMemory();
    for (std::uint32_t i = 0; i < 100; ++i)
    {
        float expected = float(i) * 0.5f;
        if (i == 7)
            expected = 1000.0f;
        if (i == 8)
            expected = 2000.0f;
        EXPECT_EQ(read[i], expected) << i;
    }

    // A GPU buffer's rows copied into one of longer rows: no more than the source holds is read.
    VulkanBuffer bytes(String("Bytes"), device);
    bytes.setType(ColumnTypes::UInt8);
    bytes.setSize(3);
    std::uint8_t const small[] = {1, 2, 3};
    setValues(bytes, small, 3);
    VulkanBuffer longer(String("Longer"), device);
    longer.setType(ColumnTypes::UInt32);
    longer.copyFrom(bytes, false);
    EXPECT_EQ(longer.size(), 3u);
    std::uint8_t first[3] = {};
    std::memcpy(first, longer.mapMemory(0, 3), 3);
    longer.unmapMemory();
    // The bytes are copied as they are, not widened row by row: the third source row lands in byte
    // 2, inside the first 4-byte row of the target.
    EXPECT_EQ(first[2], 3);
    VulkanBuffer copied(bytes, device);
    EXPECT_EQ(copied.type(), ColumnTypes::UInt8);
    EXPECT_EQ(copied.size(), 3u);

    // Without rows, moving to device memory leaves no storage.
    VulkanBuffer drained(String("Drained"), device);
    // Setting 4 rows and then 0 leaves a buffer that has storage but no rows, unlike one that was
    // never sized; the move has to give that storage up.
    drained.setType(ColumnTypes::Float);
    drained.setSize(4);
    drained.setSize(0);
    drained.setHostAccessible(false, true);
    EXPECT_EQ(drained.capacity(), 0u);
    EXPECT_THROW((void)drained.buffer(), GraphicsException);
}
} // namespace KALTO::Testing
