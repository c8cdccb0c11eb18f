/*
 * Keeps a column's rows in one Vulkan buffer and moves them between host-visible and device-local
 * memory. Allocation goes through createBuffer, and the handles then change hands as a Storage
 * value. When insertRows or moveStorage replaces storage, the new one is made and filled first,
 * then the old is taken out and destroyed and the new adopted, so a failed copy costs only the new
 * one. Host columns are written directly when the buffer is host accessible, otherwise through a
 * staging buffer and a GPU copy. Row sizes come from type(), so the type must be set before
 * storage is made.
 */
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/KALTOGraphics/core/Buffers/TypedTransfer.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"

#include <algorithm>
#include <cstring>

namespace KALTO
{
namespace
{
Exception BufferMappingError(String const& label)
{
    TranslatedString message(String("vulkan_buffer_memory_cannot_map"),
                             String("Memory [label] Could not be mapped.Video card memory limits exceeded."));
    message.replace(String("label"), label);
    return Exception(_t(String("Vulkan Buffer Error")), message, true);
}

GraphicsException InaccessibleBufferError()
{
    return GraphicsException(_t(String("Tried to edit inaccessible buffer")));
}

// Writes a host column's values through the bulk transfer, as the column's value type.
void WriteHostValues(GraphicsBuffer& buffer, TypeInfo const& type, void const* data, std::uint32_t count)
{
    // The count is in single values, not rows, and data must hold that many. The cast picks the
    // setValues overload by size, then by float or unsigned; a component size other than 1, 2, 4
    // or 8 writes nothing.
    switch (type.componentSize)
    {
    case 1:
        if (type.isUnsigned)
            setValues(buffer, static_cast<std::uint8_t const*>(data), count);
        else
            setValues(buffer, static_cast<std::int8_t const*>(data), count);
        break;
    case 2:
        if (type.isUnsigned)
            setValues(buffer, static_cast<std::uint16_t const*>(data), count);
        else
            setValues(buffer, static_cast<std::int16_t const*>(data), count);
        break;
    case 4:
        if (type.isFloat)
            setValues(buffer, static_cast<float const*>(data), count);
        else if (type.isUnsigned)
            setValues(buffer, static_cast<std::uint32_t const*>(data), count);
        else
            setValues(buffer, static_cast<std::int32_t const*>(data), count);
        break;
    case 8:
        if (type.isFloat)
            setValues(buffer, static_cast<double const*>(data), count);
        else if (type.isUnsigned)
            setValues(buffer, static_cast<std::uint64_t const*>(data), count);
        else
            setValues(buffer, static_cast<std::int64_t const*>(data), count);
        break;
    default:
        break;
    }
}

// Picks the Vulkan format for a component type and count by indexing a table per component type.
// Four-byte floats with 3 components read float32[2], which is VK_FORMAT_R32G32B32_SFLOAT. Counts
// outside 1 to 4 and other component sizes give VK_FORMAT_UNDEFINED, so callers have to expect
// that value.
VkFormat BufferFormat(TypeInfo const& type, std::uint32_t components)
{
    if (components < 1 || components > 4)
        return VK_FORMAT_UNDEFINED;
    std::uint32_t const c = components - 1;
    static VkFormat const uint8[] = {VK_FORMAT_R8_UINT, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8B8_UINT,
                                     VK_FORMAT_R8G8B8A8_UINT};
    static VkFormat const sint8[] = {VK_FORMAT_R8_SINT, VK_FORMAT_R8G8_SINT, VK_FORMAT_R8G8B8_SINT,
                                     VK_FORMAT_R8G8B8A8_SINT};
    static VkFormat const float16[] = {VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16B16_SFLOAT,
                                       VK_FORMAT_R16G16B16A16_SFLOAT};
    static VkFormat const uint16[] = {VK_FORMAT_R16_UINT, VK_FORMAT_R16G16_UINT, VK_FORMAT_R16G16B16_UINT,
                                      VK_FORMAT_R16G16B16A16_UINT};
    static VkFormat const sint16[] = {VK_FORMAT_R16_SINT, VK_FORMAT_R16G16_SINT, VK_FORMAT_R16G16B16_SINT,
                                      VK_FORMAT_R16G16B16A16_SINT};
    static VkFormat const float32[] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                                       VK_FORMAT_R32G32B32A32_SFLOAT};
    static VkFormat const uint32[] = {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT,
                                      VK_FORMAT_R32G32B32A32_UINT};
    static VkFormat const sint32[] = {VK_FORMAT_R32_SINT, VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32B32_SINT,
                                      VK_FORMAT_R32G32B32A32_SINT};
    static VkFormat const float64[] = {VK_FORMAT_R64_SFLOAT, VK_FORMAT_R64G64_SFLOAT, VK_FORMAT_R64G64B64_SFLOAT,
                                       VK_FORMAT_R64G64B64A64_SFLOAT};
    static VkFormat const uint64[] = {VK_FORMAT_R64_UINT, VK_FORMAT_R64G64_UINT, VK_FORMAT_R64G64B64_UINT,
                                      VK_FORMAT_R64G64B64A64_UINT};
    static VkFormat const sint64[] = {VK_FORMAT_R64_SINT, VK_FORMAT_R64G64_SINT, VK_FORMAT_R64G64B64_SINT,
                                      VK_FORMAT_R64G64B64A64_SINT};
    // The float flag is tested before the unsigned flag, so a float type gets its SFLOAT format
    // whatever its unsigned flag says. One-byte types have no float table.
    switch (type.componentSize)
    {
    case 1:
        return type.isUnsigned ? uint8[c] : sint8[c];
    case 2:
        return type.isFloat ? float16[c] : type.isUnsigned ? uint16[c] : sint16[c];
    case 4:
        return type.isFloat ? float32[c] : type.isUnsigned ? uint32[c] : sint32[c];
    case 8:
        return type.isFloat ? float64[c] : type.isUnsigned ? uint64[c] : sint64[c];
    default:
        return VK_FORMAT_UNDEFINED;
    }
}
} // namespace

// --- Construction -----------------------------------------------------------------------------------------

VulkanBuffer::VulkanBuffer(String const& label, DynamicPointer<VulkanDevice> const& device)
    : GraphicsBuffer(label), m_device(device)
{
}

VulkanBuffer::VulkanBuffer(TableColumn const& column, DynamicPointer<VulkanDevice> const& device)
    : GraphicsBuffer(column.label()), m_device(device)
{
    try
    {
        // The new buffer has no type of its own yet, so the column's type is copied as well;
        // without it the row size needed for the allocation would be missing.
        copyFrom(column, true);
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws: free what the copy made.
        releaseDeviceBuffer();
        throw;
    }
}

// The base move only touches the base part of the other object, so its Vulkan members can still be
// read afterwards. The device pointer is copied, not moved, which leaves the other buffer usable
// for new storage.
VulkanBuffer::VulkanBuffer(VulkanBuffer&& other)
    : GraphicsBuffer(std::move(other)), m_device(other.m_device), m_memory(other.m_memory), m_buffer(other.m_buffer),
      m_memorySize(other.m_memorySize), m_memoryFlags(other.m_memoryFlags)
{
    // Both destructors would otherwise destroy the same handles. Size and capacity go to 0 with
    // them, because a capacity without storage would let setSize accept rows that have no memory.
    other.m_memory = VK_NULL_HANDLE;
    other.m_buffer = VK_NULL_HANDLE;
    other.m_memorySize = 0;
    other.m_memoryFlags = 0;
    other.m_size = 0;
    other.m_capacity = 0;
}

VulkanBuffer::~VulkanBuffer()
{
    releaseDeviceBuffer();
}

// --- Storage ----------------------------------------------------------------------------------------------

VkBuffer VulkanBuffer::createBuffer(std::uint32_t& capacity, VulkanDevice& device, String const& label,
                                    std::uint32_t rows, std::uint32_t rowSize, VkBufferUsageFlags usage,
                                    VkMemoryPropertyFlags properties, VkDeviceMemory& memory, VkDeviceSize& memorySize,
                                    VkMemoryPropertyFlags& memoryFlags)
{
    if (rowSize == 0)
    {
        // Without an element type the size would be 0 bytes and the capacity a division by 0.
        TranslatedString message(Translator::DefaultLabel(String("vulkan_buffer_without_type")),
                                 String("Buffer [label] has no element type"));
        message.replace(String("[label]"), label);
        throw GraphicsException(message);
    }
    // The outputs are cleared before anything can return or fail further on, so a caller that asks
    // for 0 rows gets null memory to go with the null buffer. Capacity is written only on success.
    memory = VK_NULL_HANDLE;
    memorySize = 0;
    memoryFlags = 0;
    if (rows == 0)
        return VK_NULL_HANDLE;
    // The 3ull makes the product 64 bits wide before the division. For 5 rows of 4 bytes it gives
    // 3 × 5 × 4 / 2 = 30 bytes, and the capacity below becomes 30 / 4 = 7 rows.
    VkDeviceSize const bytes = 3ull * rows * rowSize / 2;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = bytes;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    CheckVulkanResult(vkCreateBuffer(device.device(), &info, nullptr, &buffer), "Creating Buffer");
    try
    {
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device.device(), buffer, &requirements);
        VkPhysicalDeviceMemoryProperties types{};
        vkGetPhysicalDeviceMemoryProperties(device.physicalDevice(), &types);
        // The type count serves as the mark for "none found", since valid indices stay below it.
        // The loop ends at the first type that the buffer allows, by its bit in memoryTypeBits,
        // and that has all the requested properties.
        std::uint32_t chosen = types.memoryTypeCount;
        for (std::uint32_t i = 0; i < types.memoryTypeCount && chosen == types.memoryTypeCount; ++i)
            if ((requirements.memoryTypeBits & (1u << i)) &&
                (types.memoryTypes[i].propertyFlags & properties) == properties)
                chosen = i;
        if (chosen == types.memoryTypeCount)
        {
            TranslatedString message(String("vulkan_cannot_find_memory_type"),
                                     String("Buffer tried to allocate memory: [buffer_size] but could not find a "
                                            "valid memory type."));
            message.replace(String("[buffer_size]"), String(rows));
            throw GraphicsException(message);
        }
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // The driver may need more than the buffer's own bytes for alignment, so the allocation
        // uses the required size. The same figure is reported as memorySize and later bounds
        // mapMemory.
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = chosen;
        CheckVulkanResult(vkAllocateMemory(device.device(), &allocate, nullptr, &memory), "Allocating Memory");
        if (memory == VK_NULL_HANDLE)
            throw GraphicsException(TranslatedString(String("vulkan_bad_buffer_size_returned"),
                                                     String("Buffer tried to allocate, but 0 sized buffer returned")));
        CheckVulkanResult(vkBindBufferMemory(device.device(), buffer, memory, 0), "Binding Memory");
        memorySize = requirements.size;
        // What was asked for, not what the type offers: a driver whose one memory type is both device-local and
        // host-visible (the CPU driver) would otherwise let device-local storage be mapped here and nowhere else.
        memoryFlags = properties;
    }
    catch (...)
    {
        // Nothing half-made reaches the caller.
        if (device.isValid())
        {
            // The memory may still be null here if no type was found or the allocation failed,
            // while the buffer always exists by this point. On a device that is no longer valid no
            // destroy call is made.
            if (memory != VK_NULL_HANDLE)
                vkFreeMemory(device.device(), memory, nullptr);
            vkDestroyBuffer(device.device(), buffer, nullptr);
        }
        memory = VK_NULL_HANDLE;
        memorySize = 0;
        memoryFlags = 0;
        throw;
    }
    // Rounds down to whole rows. The result is never less than the rows asked for, as the size is
    // one and a half times theirs: 1 row of 1 byte gives 3 / 2 = 1 byte and a capacity of 1.
    capacity = static_cast<std::uint32_t>(bytes / rowSize);
    return buffer;
}

// Allocates with this buffer's label and row size but leaves its members alone, so the present
// storage stays in use until the caller swaps. For 0 rows the result is an empty Storage with
// capacity 0.
VulkanBuffer::Storage VulkanBuffer::makeStorage(std::uint32_t rows, VkBufferUsageFlags usage,
                                                VkMemoryPropertyFlags properties)
{
    Storage storage;
    storage.buffer = createBuffer(storage.capacity, *m_device, label(), rows, type().size, usage, properties,
                                  storage.memory, storage.memorySize, storage.memoryFlags);
    return storage;
}

// Accepts empty or partly filled storage, since each handle is tested by itself. With the device
// gone the handles are just forgotten. Resetting the argument makes a second call harmless.
void VulkanBuffer::destroyStorage(Storage& storage)
{
    if (m_device && m_device->isValid())
    {
        if (storage.buffer != VK_NULL_HANDLE)
            vkDestroyBuffer(m_device->device(), storage.buffer, nullptr);
        if (storage.memory != VK_NULL_HANDLE)
            vkFreeMemory(m_device->device(), storage.memory, nullptr);
    }
    storage = Storage();
}

// Hands the storage over to the caller, who must destroy or adopt it again. The size is left as it
// was while the capacity drops to 0, so the caller also has to bring the two back into agreement.
VulkanBuffer::Storage VulkanBuffer::takeStorage()
{
    Storage storage{m_buffer, m_memory, m_memorySize, m_memoryFlags, m_capacity};
    m_buffer = VK_NULL_HANDLE;
    m_memory = VK_NULL_HANDLE;
    m_memorySize = 0;
    m_memoryFlags = 0;
    m_capacity = 0;
    return storage;
}

// Overwrites the handles without freeing them, so the old storage must have been taken or released
// first. The size is not touched here.
void VulkanBuffer::adoptStorage(Storage const& storage)
{
    m_buffer = storage.buffer;
    m_memory = storage.memory;
    m_memorySize = storage.memorySize;
    m_memoryFlags = storage.memoryFlags;
    m_capacity = storage.buffer == VK_NULL_HANDLE ? 0 : storage.capacity;
}

// Both transfer directions are needed because the rows are copied out when storage grows or moves,
// and copied in from the old or a staging buffer.
VkBufferUsageFlags VulkanBuffer::storageUsage() const
{
    return usageFlags() | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
}

// Staging is filled by mapping and only read by the GPU copy, so it needs no transfer destination
// bit.
VkBufferUsageFlags VulkanBuffer::stagingUsage() const
{
    return usageFlags() | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
}

VkBufferUsageFlags VulkanBuffer::usageFlags() const
{
    switch (m_usage)
    {
    case BufferUsage::Vertex:
    case BufferUsage::Instance:
        return VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    case BufferUsage::Uniform:
        return VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    case BufferUsage::Index:
        return VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    }
    return 0;
}

void VulkanBuffer::stampModified()
{
    setModified(Time::SystemTime());
}

void VulkanBuffer::releaseDeviceBuffer()
{
    // Handles this buffer does not own are dropped without being destroyed. Ownership then returns
    // to true, because whatever storage is made next belongs to this buffer.
    if (m_owns_device_objects && m_device && m_device->isValid())
    {
        if (m_buffer != VK_NULL_HANDLE)
            vkDestroyBuffer(m_device->device(), m_buffer, nullptr);
        if (m_memory != VK_NULL_HANDLE)
            vkFreeMemory(m_device->device(), m_memory, nullptr);
    }
    else
        m_owns_device_objects = true;
    m_buffer = VK_NULL_HANDLE;
    m_memory = VK_NULL_HANDLE;
    m_memorySize = 0;
    m_memoryFlags = 0;
    m_size = 0;
    m_capacity = 0;
}

void VulkanBuffer::setSize(std::uint32_t rows)
{
    // Shrinking or growing within the capacity changes only the row count and keeps the contents.
    // With a capacity of 7, going from 5 to 7 rows makes no Vulkan call, while 8 rows replaces the
    // storage.
    if (rows <= m_capacity)
    {
        m_size = rows;
        return;
    }
    // The old rows are lost here, unlike in insertRows, and the new storage is host-visible
    // whatever the old one was. Releasing first sets size and capacity to 0, so if the allocation
    // throws, the buffer is left empty but consistent.
    releaseDeviceBuffer();
    adoptStorage(
        makeStorage(rows, storageUsage(), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
    m_size = rows;
}

void VulkanBuffer::copyBuffer(VkBuffer source, VkBuffer destination, VkDeviceSize sourceOffset,
                              VkDeviceSize destinationOffset, VkDeviceSize size)
{
    if (size == 0)
        return;
    // The copy has finished when the single-time commands end, so callers may destroy either
    // buffer straight afterwards. Source and destination ranges within one buffer must not
    // overlap, which Vulkan forbids for this command.
    VkCommandBuffer commands = m_device->beginSingleTimeCommands();
    VkBufferCopy region{sourceOffset, destinationOffset, size};
    vkCmdCopyBuffer(commands, source, destination, 1, &region);
    m_device->endSingleTimeCommands(commands);
}

// Opens a gap of count rows at location and moves the later rows up. The gap's contents are not
// set, so the caller has to write them. A location equal to the size appends, and then no rows
// move.
void VulkanBuffer::insertRows(std::uint32_t location, std::uint32_t count)
{
    std::uint32_t const n = m_size;
    VkDeviceSize const r = type().size;
    if (location > n)
    {
        TranslatedString message(String("vulkan_insert_buffer_out_of_bounds"),
                                 String("Out of bounds insert: [location]/[size]/[label]"));
        message.replace(String("[location]"), String(location));
        message.replace(String("[size]"), String(n));
        message.replace(String("[label]"), label());
        throw Exception(_t(String("Vulkan Buffer")), message, true);
    }
    if (count == 0)
        return;
    if (n == 0)
    {
        setSize(count);
        return;
    }
    // The sum is taken in 64 bits so that it cannot wrap before it is compared with the capacity.
    if (static_cast<std::uint64_t>(n) + count > m_capacity)
    {
        if (!m_host_accessible)
            throw InaccessibleBufferError();
        Storage grown = makeStorage(n + count, storageUsage(),
                                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        try
        {
            // Rows before the gap keep their place and the rest land count rows higher. With 10
            // rows, location 4 and count 3, rows 0 to 3 stay and rows 4 to 9 go to 7 to 12.
            copyBuffer(m_buffer, grown.buffer, 0, 0, location * r);
            if (location < n)
                copyBuffer(m_buffer, grown.buffer, location * r, (location + count) * r, (n - location) * r);
        }
        catch (...)
        {
            destroyStorage(grown);
            throw;
        }
        // Only after both copies have succeeded is the old storage given up; until then an
        // exception leaves the buffer as it was.
        Storage old = takeStorage();
        destroyStorage(old);
        adoptStorage(grown);
    }
    else if (location < n)
    {
        std::uint32_t const tail = n - location;
        // With at least as many new rows as tail rows, the ranges cannot overlap. For 10 rows,
        // location 7 and count 4, rows 7 to 9 go to 11 to 13. With location 2 and count 3, rows 2
        // to 9 would go to 5 to 12 and overlap in 5 to 9.
        if (count >= tail)
            copyBuffer(m_buffer, m_buffer, location * r, (location + count) * r, tail * r);
        else
        {
            // Overlapping ranges: through a temporary buffer of the tail.
            Storage temporary = makeStorage(tail, storageUsage(),
                                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
            try
            {
                copyBuffer(m_buffer, temporary.buffer, location * r, 0, tail * r);
                copyBuffer(temporary.buffer, m_buffer, 0, (location + count) * r, tail * r);
            }
            catch (...)
            {
                destroyStorage(temporary);
                throw;
            }
            destroyStorage(temporary);
        }
    }
    m_size = n + count;
}

void VulkanBuffer::moveToHostMemory(bool keepContents)
{
    if (m_buffer == VK_NULL_HANDLE)
        throw GraphicsException(_t(String("Null Buffer to get from video card")));
    if (m_capacity == 0)
        return;
    moveStorage(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, keepContents);
}

void VulkanBuffer::moveToDeviceMemory(bool keepContents)
{
    if (m_buffer == VK_NULL_HANDLE)
        throw GraphicsException(_t(String("Null Buffer send from video card")));
    if (m_capacity == 0)
        return;
    moveStorage(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, keepContents);
}

void VulkanBuffer::moveStorage(VkMemoryPropertyFlags properties, bool keepContents)
{
    // The new storage is sized from the rows in use, not from the old capacity, so a move can
    // shrink the spare room. With 0 rows it is empty, and the buffer ends up without storage.
    Storage moved = makeStorage(m_size, storageUsage(), properties);
    try
    {
        if (keepContents && moved.buffer != VK_NULL_HANDLE)
            copyBuffer(m_buffer, moved.buffer, 0, 0, static_cast<VkDeviceSize>(m_size) * type().size);
    }
    catch (...)
    {
        destroyStorage(moved);
        throw;
    }
    Storage old = takeStorage();
    destroyStorage(old);
    adoptStorage(moved);
}

void* VulkanBuffer::mapMemory(std::uint64_t offset, std::uint64_t size)
{
    // Vulkan leaves a range past the allocation, or memory the host cannot see, undefined: refuse both here.
    if (m_memory == VK_NULL_HANDLE || offset > m_memorySize || size > m_memorySize - offset ||
        !(m_memoryFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT))
        throw BufferMappingError(label());
    void* address = nullptr;
    CheckVulkanResult(vkMapMemory(m_device->device(), m_memory, offset, size, 0, &address), "Mapping memory");
    if (address == nullptr)
        throw BufferMappingError(label());
    return address;
}

void VulkanBuffer::unmapMemory()
{
    if (m_memory != VK_NULL_HANDLE)
        vkUnmapMemory(m_device->device(), m_memory);
}

// --- Copies -----------------------------------------------------------------------------------------------

void VulkanBuffer::copyFrom(VulkanBuffer const& other, bool copyType)
{
    if (!m_host_accessible)
        throw InaccessibleBufferError();
    // Storage is released before the type changes, because the capacity counts rows of the old row
    // size. With the capacity at 0, setSize then allocates for the new one.
    releaseDeviceBuffer();
    if (copyType)
        setType(other.type());
    setSize(other.size());
    // Without the source's type the rows may be longer here: copy no more than the source holds.
    VkDeviceSize const wanted = static_cast<VkDeviceSize>(m_size) * type().size;
    // For example, 10 rows of 12 bytes here want 120 bytes, but a source of 10 rows of 4 bytes
    // holds 40, so 40 are copied.
    VkDeviceSize const held = static_cast<VkDeviceSize>(other.size()) * other.type().size;
    if (other.m_buffer != VK_NULL_HANDLE && m_buffer != VK_NULL_HANDLE)
        copyBuffer(other.m_buffer, m_buffer, 0, 0, std::min(wanted, held));
    stampModified();
}

void VulkanBuffer::copyFromHostColumn(TableColumn const& column)
{
    setSize(column.size());
    if (column.size() == 0)
        return;
    TypeInfo const& source = column.type();
    // Counts components, not rows: 100 rows of 3 components are 300 values. A component count of 0
    // is taken as 1. The product is 64 bits wide because setValues takes a 32-bit count, which is
    // checked before the cast.
    std::uint64_t const values =
        static_cast<std::uint64_t>(column.size()) * (source.componentCount > 1 ? source.componentCount : 1);
    void const* data = column.rawData();
    if (data != nullptr && values <= 0xFFFFFFFFull)
        WriteHostValues(*this, source, data, static_cast<std::uint32_t>(values));
    stampModified();
}

void VulkanBuffer::copyFrom(TableColumn const& column, bool copyType)
{
    // Another VulkanBuffer is copied on the GPU, which also works when its memory cannot be
    // mapped. Other columns are read through rawData.
    if (auto const* other = dynamic_cast<VulkanBuffer const*>(&column))
    {
        copyFrom(*other, copyType);
        return;
    }
    if (copyType)
        setType(column.type());
    std::uint32_t const rows = column.size();
    if (m_host_accessible)
    {
        copyFromHostColumn(column);
        return;
    }
    if (m_capacity < rows)
    {
        // The device-local storage is too small, so the buffer is made host accessible for the
        // copy. The nested call then takes the host branch above, where setSize can allocate, and
        // afterwards the rows go back to device memory.
        setHostAccessible(true, false);
        copyFrom(column, copyType);
        setHostAccessible(false, true);
        return;
    }
    if (rows > 0)
    {
        // Through host-visible staging into the device-local storage, which keeps its capacity.
        Storage kept = takeStorage();
        Storage staging;
        try
        {
            // The staging storage stands in as this buffer's own while the column is written. Its
            // capacity is at least rows, so setSize inside copyFromHostColumn does not reallocate
            // and the handles in staging stay valid.
            staging = makeStorage(rows, stagingUsage(),
                                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
            adoptStorage(staging);
            m_host_accessible = true;
            copyFromHostColumn(column);
            copyBuffer(staging.buffer, kept.buffer, 0, 0, static_cast<VkDeviceSize>(rows) * type().size);
        }
        catch (...)
        {
            // Clears the members that may still point at staging, so that it is destroyed just
            // once. The result is dropped on purpose, as the local variable holds the same
            // handles.
            takeStorage();
            destroyStorage(staging);
            adoptStorage(kept);
            m_host_accessible = false;
            // The size may already have been set to the new row count, so it is held within the
            // restored capacity.
            m_size = std::min(m_size, m_capacity);
            throw;
        }
        takeStorage();
        destroyStorage(staging);
        adoptStorage(kept);
        m_size = rows;
        m_host_accessible = false;
        stampModified();
        return;
    }
    // An empty column sets the size to 0 but keeps the storage for later rows.
    if (m_capacity != 0)
    {
        m_size = 0;
        stampModified();
    }
}

void VulkanBuffer::copyRows(TableColumn const& column, std::uint32_t first, std::uint32_t count)
{
    // The end is computed in 64 bits: first 4294967295 with count 2 gives 4294967297 and is
    // refused, where 32 bits would wrap to 1. Only the row sizes have to match, since the bytes
    // are copied as they are.
    std::uint64_t const end = static_cast<std::uint64_t>(first) + count;
    void const* source = column.rawData();
    if (end > column.size() || end > m_size || column.type().size != type().size || source == nullptr)
    {
        TranslatedString message(Translator::DefaultLabel(String("vulkan_buffer_rows_out_of_range")),
                                 String("Rows [first] to [last] of [label] cannot be copied"));
        message.replace(String("[first]"), String(first));
        message.replace(String("[last]"), String(static_cast<unsigned long long>(end)));
        message.replace(String("[label]"), label());
        throw GraphicsException(message);
    }
    VkDeviceSize const r = type().size;
    VkDeviceSize const bytes = count * r;
    if (bytes == 0)
        return;
    Storage staging =
        makeStorage(count, stagingUsage(), VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    try
    {
        void* address = nullptr;
        CheckVulkanResult(vkMapMemory(m_device->device(), staging.memory, 0, bytes, 0, &address), "Mapping memory");
        if (address == nullptr)
            throw BufferMappingError(label());
        // Rows are packed, so first × row size is the byte offset in the source and again in this
        // buffer, while staging starts at 0. Host-coherent memory needs no flush before the GPU
        // reads it.
        std::memcpy(address, static_cast<std::uint8_t const*>(source) + first * r, bytes);
        vkUnmapMemory(m_device->device(), staging.memory);
        copyBuffer(staging.buffer, m_buffer, 0, first * r, bytes);
    }
    catch (...)
    {
        destroyStorage(staging);
        throw;
    }
    destroyStorage(staging);
}

// --- Handles and formats ----------------------------------------------------------------------------------

VkBuffer VulkanBuffer::buffer() const
{
    if (m_buffer == VK_NULL_HANDLE)
        throw GraphicsException(_t(String("Tried to access empty or null buffer")));
    return m_buffer;
}

VkVertexInputBindingDescription VulkanBuffer::vertexBinding(std::uint32_t binding) const
{
    VkVertexInputBindingDescription description{};
    description.binding = binding;
    // A single row gets stride 0, so every vertex or instance reads that same row as a constant.
    // With more rows the stride is the row size.
    description.stride = m_size == 1 ? 0 : type().size;
    description.inputRate =
        m_usage == BufferUsage::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX;
    return description;
}

VkFormat VulkanBuffer::vertexFormat() const
{
    // A colour is read as one 32-bit unsigned integer, whatever its component count.
    if (type().isColor)
        return VK_FORMAT_R32_UINT;
    return BufferFormat(type(), type().componentCount <= 1 ? 1u : type().componentCount);
}

VkFormat VulkanBuffer::valueFormat() const
{
    // Describes one component only, so a type of 3 four-byte floats gives VK_FORMAT_R32_SFLOAT
    // here and the three-component format in vertexFormat.
    return BufferFormat(type(), 1);
}
} // namespace KALTO
