#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Modules/KALTOGraphics/core/Buffers/GraphicsBuffer.h"

#include <cstdint>
#include <volk.h>

namespace KALTO
{
class VulkanDevice;

/// The renderer's graphics buffer: a typed column whose rows live in one VkBuffer with its own memory on the
/// renderer's device. Rows are packed (row r at byte r × row size).
///
/// Storage holds half as many rows again as asked (capacity ⌊3 × rows / 2⌋), so growth re-creates it only now
/// and then. Host-visible storage (host accessible) is edited by mapping; device-local storage, for drawing,
/// receives changes through host-visible staging buffers and GPU copies in one-time command buffers, each
/// complete on return. A mapping is checked against the allocation and its memory type before Vulkan sees
/// it. Buffer and memory are set and cleared together; capacity is 0 without storage; size never exceeds
/// capacity. Not locked: the owner serialises all use.
class VulkanBuffer : public GraphicsBuffer
{
  public:
    VulkanBuffer(String const& label, DynamicPointer<VulkanDevice> const& device);
    /// Labelled as the column, then copyFrom(column, true).
    VulkanBuffer(TableColumn const& column, DynamicPointer<VulkanDevice> const& device);
    VulkanBuffer(VulkanBuffer&& other);
    VulkanBuffer(VulkanBuffer const&) = delete;
    VulkanBuffer& operator=(VulkanBuffer const&) = delete;
    ~VulkanBuffer() override;

    // --- Device operations ---------------------------------------------------------------------------
    void setSize(std::uint32_t rows) override;
    void insertRows(std::uint32_t location, std::uint32_t count) override;
    void releaseDeviceBuffer() override;
    void copyFrom(TableColumn const& column, bool copyType) override;
    void copyFrom(VulkanBuffer const& other, bool copyType);
    void moveToHostMemory(bool keepContents) override;
    void moveToDeviceMemory(bool keepContents) override;
    /// Maps `size` bytes from `offset`; a range past the allocation, or memory the host cannot see, throws the
    /// mapping error without a Vulkan call.
    [[nodiscard]] void* mapMemory(std::uint64_t offset, std::uint64_t size) override;
    void unmapMemory() override;
    /// Overwrites rows first … first + count − 1 with those of a host column of the same row size; rows the
    /// source or this buffer lacks throw GraphicsException, nothing written.
    void copyRows(TableColumn const& column, std::uint32_t first, std::uint32_t count) override;

    // --- Handles and formats -------------------------------------------------------------------------
    /// Throws "Tried to access empty or null buffer" without storage.
    [[nodiscard]] VkBuffer buffer() const;
    [[nodiscard]] VkBufferUsageFlags usageFlags() const;
    [[nodiscard]] VkVertexInputBindingDescription vertexBinding(std::uint32_t binding) const;
    [[nodiscard]] VkFormat vertexFormat() const;
    [[nodiscard]] VkFormat valueFormat() const;
    [[nodiscard]] VkMemoryPropertyFlags memoryProperties() const { return m_memoryFlags; }
    [[nodiscard]] DynamicPointer<VulkanDevice> const& device() const { return m_device; }

    /// Creates a buffer of ⌊3 × rows × rowSize / 2⌋ bytes with its own memory of the first fitting type and
    /// writes back its memory, the memory's size, the properties asked for, and the rows it holds (capacity). No Vulkan
    /// call for 0 rows (null buffer, capacity unchanged); a row size of 0 throws "Buffer [label] has no element type".
    static VkBuffer createBuffer(std::uint32_t& capacity, VulkanDevice& device, String const& label, std::uint32_t rows,
                                 std::uint32_t rowSize, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                                 VkDeviceMemory& memory, VkDeviceSize& memorySize, VkMemoryPropertyFlags& memoryFlags);
    /// One GPU copy, complete on return; nothing for size 0.
    void copyBuffer(VkBuffer source, VkBuffer destination, VkDeviceSize sourceOffset, VkDeviceSize destinationOffset,
                    VkDeviceSize size);

  private:
    struct Storage
    {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkDeviceSize memorySize = 0;
        VkMemoryPropertyFlags memoryFlags = 0;
        std::uint32_t capacity = 0;
    };
    Storage makeStorage(std::uint32_t rows, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties);
    void destroyStorage(Storage& storage);
    Storage takeStorage();
    void adoptStorage(Storage const& storage);
    /// Moves the rows into new storage of those memory properties (copying them when asked); on a failure the
    /// old storage stays.
    void moveStorage(VkMemoryPropertyFlags properties, bool keepContents);
    [[nodiscard]] VkBufferUsageFlags storageUsage() const;
    [[nodiscard]] VkBufferUsageFlags stagingUsage() const;
    void copyFromHostColumn(TableColumn const& column);
    void stampModified();

    DynamicPointer<VulkanDevice> m_device;
    VkDeviceMemory m_memory = VK_NULL_HANDLE;
    VkBuffer m_buffer = VK_NULL_HANDLE;
    VkDeviceSize m_memorySize = 0;
    VkMemoryPropertyFlags m_memoryFlags = 0;
};
} // namespace KALTO
