/*
 * Keeps Vulkan images, their views and a cache of images by name, and fills them from the image
 * store through a staging buffer. An image records one layout per mip level and array layer; each
 * transition reads its old layout from that record, so the record must match what the GPU last
 * did. Loading runs in a fixed order: copy the pixels to staging, create the image, copy level 0,
 * blit the smaller levels, then make everything readable by shaders. GPU steps go through the
 * device's one-time command buffers, each waited for before the next starts. Upload times link the
 * parts: the cache compares them with the store to reload, and a view compares them with its own
 * creation time to know that it is outdated.
 */
#include "Modules/GpuRenderer/Images/VulkanImageData.h"

#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Images/ImageFactory.h"

#include <algorithm>
#include <cstring>

namespace KALTO
{
namespace
{
// One side of an image barrier: which accesses, in which pipeline stages. The defaults name no
// access and the top of the pipe, which as a source waits for no earlier work.
struct ImageBarrierMasks
{
    VkAccessFlags access = 0;
    VkPipelineStageFlags stage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
};

// What must have finished before an image leaves the given layout. Layouts without a case,
// VK_IMAGE_LAYOUT_UNDEFINED among them, fall back to the defaults, as there is no earlier content
// to wait for.
ImageBarrierMasks ImageSourceMasks(VkImageLayout layout)
{
    switch (layout)
    {
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
        return {VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT};
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
        return {VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
        return {VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    // The layout createImage gives to images that are not transient. Its contents may have been
    // written by the host, so the barrier names host writes beside transfer writes.
    case VK_IMAGE_LAYOUT_PREINITIALIZED:
        return {VK_ACCESS_HOST_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
                VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT};
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
        return {VK_ACCESS_MEMORY_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    default:
        return {};
    }
}

// What has to wait until an image has entered the given layout; recordTransition pairs it with the
// source masks of the old layout.
ImageBarrierMasks ImageDestinationMasks(VkImageLayout layout)
{
    switch (layout)
    {
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
        return {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT};
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
        return {VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
        return {VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    // Unlike the transfer source above, this layout is entered to be written, so the write access
    // is what the barrier has to hold back.
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
        return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
        // Presentation is not a pipeline access: the engine waits on the semaphore, not on a stage.
        return {0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT};
    default:
        return {};
    }
}

// The longest mip chain of an extent: down to 1 × 1.
std::uint32_t FullMipChain(Vector<2, std::uint32_t> const& extent)
{
    std::uint32_t levels = 1;
    // Halves the longer side until it reaches 1: an extent of 256 × 64 passes 256, 128, 64, 32,
    // 16, 8, 4 and 2, which gives 9 levels. The shorter side reaches 1 earlier and stays there.
    for (std::uint32_t size = std::max(extent[0], extent[1]); size > 1; size >>= 1)
        ++levels;
    return levels;
}

// Builds the error without throwing it, so that the throw stays visible in the caller. The text
// must hold the markers [size] and [max], which are replaced by the two numbers.
GraphicsException ImageLimitError(char const* id, char const* english, std::uint32_t size, std::uint32_t max)
{
    TranslatedString message{String(id), String(english)};
    message.replace(String("[size]"), String(size));
    message.replace(String("[max]"), String(max));
    return GraphicsException(message);
}
} // namespace

// Rounds a count up to the next flag handled here: 0 and 1 give one sample, 2 and 3 give four, 5
// gives eight. Counts above 64 throw. Whether the device supports the result is not checked; that
// is up to the caller.
VkSampleCountFlagBits ToSampleCountFlag(std::uint32_t count)
{
    if (count <= 1)
        return VK_SAMPLE_COUNT_1_BIT;
    if (count <= 4)
        return VK_SAMPLE_COUNT_4_BIT;
    if (count <= 8)
        return VK_SAMPLE_COUNT_8_BIT;
    if (count <= 16)
        return VK_SAMPLE_COUNT_16_BIT;
    if (count <= 32)
        return VK_SAMPLE_COUNT_32_BIT;
    if (count <= 64)
        return VK_SAMPLE_COUNT_64_BIT;
    throw GraphicsException(_t(String("Too many samples. Max supported is 64")));
}

// --- VulkanImageData --------------------------------------------------------------------------------------

VulkanImageData::VulkanImageData(DynamicPointer<VulkanDevice> const& device) : m_device(device)
{
    resetLayouts(VK_IMAGE_LAYOUT_UNDEFINED);
}

// Loads one image as layer 0. A level count of 0 becomes 1 and larger ones stop at MaxMipLevels;
// createImage lowers the count further when the extent has a shorter chain. If the store gives no
// usable size or pixels, no Vulkan image is created and the caller has to test for that.
VulkanImageData::VulkanImageData(DynamicPointer<VulkanDevice> const& device, String const& name,
                                 std::uint32_t mipLevels)
    : m_device(device), m_mipLevels(std::max(1u, std::min(mipLevels, MaxMipLevels)))
{
    resetLayouts(VK_IMAGE_LAYOUT_UNDEFINED);
    loadFromImageFactory(name, 0);
}

// One array layer per name, at least one layer in total. The layer count is fixed before loading
// because the load of layer 0 creates the image with all its layers; six layers make a cube map.
VulkanImageData::VulkanImageData(DynamicPointer<VulkanDevice> const& device, Buffer<String> const& names,
                                 std::uint32_t mipLevels)
    : m_device(device), m_mipLevels(std::max(1u, std::min(mipLevels, MaxMipLevels))),
      m_layers(std::max(1u, names.size()))
{
    resetLayouts(VK_IMAGE_LAYOUT_UNDEFINED);
    for (std::uint32_t i = 0; i < names.size(); ++i)
    {
        loadFromImageFactory(names[i], i);
        // Without layer 0 there is no image for later layers to be copied into.
        if (m_image == VK_NULL_HANDLE)
            break;
    }
}

// Wraps an image made elsewhere. No memory is attached, and the layout is recorded as undefined,
// so a first transition may discard the contents.
VulkanImageData::VulkanImageData(DynamicPointer<VulkanDevice> const& device, VkImage image,
                                 Vector<2, std::uint32_t> extent, VkFormat format)
    : m_image(image), m_extent(extent), m_device(device), m_format(format)
{
    resetLayouts(VK_IMAGE_LAYOUT_UNDEFINED);
}

VulkanImageData::VulkanImageData(DynamicPointer<VulkanDevice> const& device, Vector<2, std::uint32_t> extent,
                                 VkFormat format, VkImageTiling tiling, VkImageUsageFlags usage,
                                 VkMemoryPropertyFlags properties, std::uint32_t samples)
    : m_extent(extent), m_device(device), m_format(format), m_samples(samples), m_ownsImage(true)
{
    resetLayouts(VK_IMAGE_LAYOUT_PREINITIALIZED);
    try
    {
        createImage(tiling, usage, properties);
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so an image or
        // memory made before the failure has to be released here.
        destroyImage(true);
        throw;
    }
}

// Takes over the handles and the layout record. The source is left without image, memory or
// ownership, so its destructor has nothing to destroy.
VulkanImageData::VulkanImageData(VulkanImageData&& other) noexcept
    : m_image(other.m_image), m_extent(other.m_extent), m_memorySize(other.m_memorySize), m_memory(other.m_memory),
      m_device(other.m_device), m_layouts(std::move(other.m_layouts)), m_format(other.m_format),
      m_mipLevels(other.m_mipLevels), m_layers(other.m_layers), m_samples(other.m_samples),
      m_hasTransparency(other.m_hasTransparency), m_ownsImage(other.m_ownsImage)
{
    other.m_image = VK_NULL_HANDLE;
    other.m_memory = VK_NULL_HANDLE;
    other.m_memorySize = 0;
    other.m_ownsImage = false;
    other.resetLayouts(VK_IMAGE_LAYOUT_UNDEFINED);
}

VulkanImageData::~VulkanImageData()
{
    destroyImage(true);
}

Vector<2, std::uint32_t> VulkanImageData::imageSize() const
{
    return m_extent;
}

Vector<2, std::uint32_t> VulkanImageData::extent(std::uint32_t mipLevel) const
{
    return Vector<2, std::uint32_t>(m_extent[0] >> mipLevel, m_extent[1] >> mipLevel);
}

// Sets the record for every level and layer without touching the GPU. It has to run again whenever
// the level or layer count changes, since its length is their product.
void VulkanImageData::resetLayouts(VkImageLayout layout)
{
    m_layouts.clear();
    for (std::uint32_t i = 0; i < m_mipLevels * m_layers; ++i)
        m_layouts.add(layout);
}

VkImageLayout VulkanImageData::layout(std::uint32_t mipLevel, std::uint32_t layer) const
{
    // Entries are grouped by level: with 2 layers, level 1 layer 0 is entry 2. Level and layer are
    // tested separately because level 0 layer 2, out of range there, would also compute entry 2.
    // Anything out of range reads as undefined.
    std::uint32_t const index = mipLevel * m_layers + layer;
    return mipLevel < m_mipLevels && layer < m_layers && index < m_layouts.size() ? m_layouts[index]
                                                                                  : VK_IMAGE_LAYOUT_UNDEFINED;
}

// Changes the record only and issues no barrier. Call it when the image really is in the present
// layout, as the next transition will name that as its old layout.
void VulkanImageData::markAllPresented()
{
    for (VkImageLayout& layout : m_layouts)
        layout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
}

// Knows the two combined formats listed here. Other formats, such as a pure D32 depth format, are
// treated as having no stencil part.
bool VulkanImageData::IsDepthStencilFormat(VkFormat format)
{
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// Creates the image for the current extent, format, layers and samples, then binds memory to it.
// The previous image must already be destroyed, because its handle is overwritten. Extent and
// layer count are tested against the device limits first, so those errors come with a readable
// text and before anything is created.
void VulkanImageData::createImage(VkImageTiling tiling, VkImageUsageFlags usage, VkMemoryPropertyFlags properties)
{
    if (m_extent[0] == 0 || m_extent[1] == 0)
        throw GraphicsException(_t(String("Tried to create image of size 0")));
    VkPhysicalDeviceLimits const& limits = m_device->deviceProperties().limits;
    std::uint32_t const largest = std::max(m_extent[0], m_extent[1]);
    if (largest > limits.maxImageDimension2D)
        throw ImageLimitError("vulkan_image_size_exceed_limits",
                              "Tried to create image that is too big.\nsize: [size]\nMax Supported: [max]", largest,
                              limits.maxImageDimension2D);
    if (m_layers > limits.maxImageArrayLayers)
        throw ImageLimitError("vulkan_image_layer_exceed_limits",
                              "Tried to create image layer that is too deep.\nsize: [size]\nMax Supported: [max]",
                              m_layers, limits.maxImageArrayLayers);
    // Vulkan refuses more levels than the full chain: 8 × 2 allows 4. The count must be lowered
    // before it is used for the create info and for the size of the layout record.
    m_mipLevels = std::min(m_mipLevels, FullMipChain(m_extent));
    bool const transient = usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;

    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    // Vulkan demands this flag for cube views, and VulkanImageView::create makes a cube view of
    // every image with six layers.
    info.flags = m_layers == 6 ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = m_format;
    info.extent = {m_extent[0], m_extent[1], 1};
    info.mipLevels = m_mipLevels;
    info.arrayLayers = m_layers;
    info.samples = ToSampleCountFlag(m_samples);
    info.tiling = tiling;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Vulkan accepts only these two layouts at creation. Attachments flagged as transient have no
    // contents worth keeping, so they start undefined.
    info.initialLayout = transient ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_PREINITIALIZED;
    VkImage image = VK_NULL_HANDLE;
    CheckVulkanResult(vkCreateImage(m_device->device(), &info, nullptr, &image), "Creating Vulkan Image");
    if (image == VK_NULL_HANDLE)
        throw GraphicsException(_t(String("Image was not created")));
    // Stored before the memory steps, so that destroyImage can find the handle if one of them
    // throws.
    m_image = image;
    m_ownsImage = true;
    resetLayouts(info.initialLayout);

    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(m_device->device(), m_image, &requirements);
    // Memory kept by destroyImage(false) is used again when it is large enough. m_memorySize stays
    // the size of the allocation, not of the image: after shrinking from 8 MiB to 2 MiB it still
    // says 8 MiB, and growing back allocates nothing.
    if (m_memorySize < requirements.size || m_memory == VK_NULL_HANDLE)
    {
        if (m_memory != VK_NULL_HANDLE && m_device->isValid())
            vkFreeMemory(m_device->device(), m_memory, nullptr);
        // Cleared before the new allocation, so a failure there cannot leave a freed handle to be
        // freed a second time.
        m_memory = VK_NULL_HANDLE;
        m_memorySize = requirements.size;
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = m_device->findMemoryType(requirements.memoryTypeBits, properties);
        CheckVulkanResult(vkAllocateMemory(m_device->device(), &allocate, nullptr, &m_memory),
                          "Vulkan Image: Allocate memory");
    }
    if (m_memory == VK_NULL_HANDLE)
    {
        TranslatedString message(String("vulkan_image_memory_allocation_fail"),
                                 String("Image memory was not allocated properly. Required size: [size]"));
        message.replace(String("[size]"), String(static_cast<unsigned long long>(requirements.size)));
        throw GraphicsException(message);
    }
    CheckVulkanResult(vkBindImageMemory(m_device->device(), m_image, m_memory, 0), "Vulkan Image: Binding memory");
}

// Replaces the image, for instance after a size change, but keeps its memory for createImage to
// reuse. The GPU must have finished with the old image, and views of it must be created again.
void VulkanImageData::recreate(Vector<2, std::uint32_t> extent, VkFormat format, VkImageUsageFlags usage)
{
    destroyImage(false);
    m_extent = extent;
    m_format = format;
    createImage(VK_IMAGE_TILING_OPTIMAL, usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    m_ownsImage = true;
}

// Vulkan objects are destroyed only when they are owned and the device is still valid; after a
// lost device they are merely forgotten. The image handle is cleared in every case, the memory
// handle only when freeMemory is set, which lets recreate keep the allocation.
void VulkanImageData::destroyImage(bool freeMemory)
{
    if (m_ownsImage && m_device && m_device->isValid())
    {
        if (m_image != VK_NULL_HANDLE)
            vkDestroyImage(m_device->device(), m_image, nullptr);
        if (freeMemory && m_memory != VK_NULL_HANDLE)
            vkFreeMemory(m_device->device(), m_memory, nullptr);
    }
    if (freeMemory)
    {
        m_memory = VK_NULL_HANDLE;
        m_memorySize = 0;
    }
    m_image = VK_NULL_HANDLE;
}

// Swaps the handle without destroying the previous one or changing the layout record; the caller
// has to take care of both.
void VulkanImageData::setImage(VkImage image, bool owns)
{
    m_image = image;
    m_ownsImage = owns;
}

// Loads one layer from the image store, adding the file to the store when needed. Layer 0 sets the
// extent and creates the image anew; higher layers are copied into the existing image and need the
// same extent. Unusable entries end the load quietly, so callers test the image afterwards.
void VulkanImageData::loadFromImageFactory(String const& name, std::uint32_t layer)
{
    ImageFactory& store = ImageFactory::DefaultFactory();
    // Layer 0 uses the plain name and higher layers get a suffix: layer 2 of "sky" is stored as
    // "sky_2".
    String const key = layer == 0 ? name : name + "_" + String(layer);
    if (layer == 0)
    {
        if (!store.hasImage(name))
            store.addImageFile(name, File(name), false);
    }
    else if (store.hasImage(name))
        store.copyImage(name, key);
    else
        store.addImageFile(key, File(name), false);

    Vector<2, std::uint32_t> const size = store.getSize(key);
    // Set before the early returns below, so an entry that fails to load is not tried again by
    // reloadChanged until the store reports a later modification.
    m_uploadTime = Time::SystemTime();
    if (size[0] == ImageFactory::NoSize || size[1] == ImageFactory::NoSize)
    {
        if (layer == 0)
            m_extent = Vector<2, std::uint32_t>(0u, 0u);
        return;
    }
    // A higher layer cannot change the shape of the image: a different size, a layer beyond the
    // count or a missing image leaves everything as it is.
    if (layer == 0)
        m_extent = size;
    else if (size[0] != m_extent[0] || size[1] != m_extent[1] || layer >= m_layers || m_image == VK_NULL_HANDLE)
        return;

    VulkanBuffer staging(String("Image Data"), m_device);
    {
        // The store is locked only while the pixels are read and copied. The lock ends with this
        // block, before the GPU work and its waits.
        RLock lock = store.readLock();
        Buffer<std::uint8_t> const pixels = store.getUncompressed(key);
        // Four bytes per pixel, multiplied in 64 bits: 65536 × 65536 gives 17179869184 and is
        // refused below, while a 32-bit product would wrap to 0. Once past that test, size[0] *
        // size[1] fits in 32 bits for setSize.
        std::uint64_t const needed = static_cast<std::uint64_t>(size[0]) * size[1] * 4;
        // A store entry whose pixels do not cover its size would be read past its end.
        if (needed == 0 || pixels.size() < needed || needed > 0xFFFFFFFFull)
        {
            if (layer == 0)
            {
                destroyImage(true);
                m_extent = Vector<2, std::uint32_t>(0u, 0u);
            }
            return;
        }
        staging.setType(ColumnTypes::UInt32);
        staging.setSize(size[0] * size[1]);
        void* mapped = staging.mapMemory(0, needed);
        std::memcpy(mapped, pixels.data(), needed);
        staging.unmapMemory();
        m_hasTransparency = store.hasTransparency(key);
    }
    if (layer == 0)
    {
        // The pixels are already in the staging buffer, so the old image is given up only now.
        // Ownership is set after this call, because setting it earlier would destroy a wrapped
        // image that belongs to someone else.
        destroyImage(true);
        m_ownsImage = true;
        // The image is written by the copy and sampled by shaders. With several levels it is also
        // read, as each level is the blit source of the next.
        createImage(VK_IMAGE_TILING_OPTIMAL,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        (m_mipLevels > 1 ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0),
                    VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        resetLayouts(VK_IMAGE_LAYOUT_PREINITIALIZED);
    }
    transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, layer);
    copyBufferToImage(staging, layer);
    // Tests the count again after createImage, which may have lowered it to the full chain.
    if (m_mipLevels > 1)
    {
        // Each level is scaled from the one before it, so a level must be a transfer source before
        // the next is made. The loop makes a level a destination, blits into it, then turns it
        // into a source for the following round.
        transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, layer);
        for (std::uint32_t level = 1; level < m_mipLevels; ++level)
        {
            transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, level, layer);
            VkCommandBuffer commands = m_device->beginSingleTimeCommands();
            VkImageBlit blit{};
            blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, layer, 1};
            // Clamped to 1 because the shorter side runs out first: 5 × 3 has the levels 5 × 3, 2
            // × 1 and 1 × 1, where 3 >> 2 alone would give a height of 0, an empty region.
            blit.srcOffsets[1] = {static_cast<std::int32_t>(std::max(1u, m_extent[0] >> (level - 1))),
                                  static_cast<std::int32_t>(std::max(1u, m_extent[1] >> (level - 1))), 1};
            blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, layer, 1};
            blit.dstOffsets[1] = {static_cast<std::int32_t>(std::max(1u, m_extent[0] >> level)),
                                  static_cast<std::int32_t>(std::max(1u, m_extent[1] >> level)), 1};
            vkCmdBlitImage(commands, m_image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, m_image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
            m_device->endSingleTimeCommands(commands);
            transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, level, layer);
        }
    }
    // Covers all layers, also those not loaded yet, so the whole image is in one layout after each
    // load. Loading a further layer takes just that layer out of it and brings it back here.
    transitionImageLayout(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Replaces the pixels of level 0, layer 0. The caller passes width × height × 4 bytes and must
// have moved that part to the transfer destination layout, since no transition is made here.
// Smaller levels keep their old contents.
void VulkanImageData::uploadData(std::uint8_t const* pixels)
{
    VulkanBuffer staging(String("Image Data"), m_device);
    std::uint64_t const bytes = static_cast<std::uint64_t>(m_extent[0]) * m_extent[1] * 4;
    if (bytes == 0)
        return;
    staging.setType(ColumnTypes::UInt32);
    staging.setSize(m_extent[0] * m_extent[1]);
    void* mapped = staging.mapMemory(0, bytes);
    std::memcpy(mapped, pixels, bytes);
    staging.unmapMemory();
    copyBufferToImage(staging, 0);
}

// Copies the buffer into level 0 of one layer, which must be in the transfer destination layout.
// The copy has finished on return, so the caller may release the staging buffer straight away.
void VulkanImageData::copyBufferToImage(VulkanBuffer& buffer, std::uint32_t layer)
{
    VkCommandBuffer commands = m_device->beginSingleTimeCommands();
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    // Zero for row length and image height tells Vulkan that the rows are tightly packed, as both
    // callers write them.
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {m_extent[0], m_extent[1], 1};
    vkCmdCopyBufferToImage(commands, buffer.buffer(), m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    m_device->endSingleTimeCommands(commands);
    m_ownsImage = true;
}

// Submits a barrier for one level of one layer and waits for it. It does not update the layout
// record; transitionImageLayout does that.
void VulkanImageData::recordTransition(VkImageLayout from, VkImageLayout to, std::uint32_t mipLevel,
                                       std::uint32_t layer)
{
    ImageBarrierMasks const source = ImageSourceMasks(from);
    ImageBarrierMasks const destination = ImageDestinationMasks(to);
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // No change of queue family takes place, only a change of layout.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = m_image;
    // The aspect follows the target layout. Combined formats need both bits: D24_UNORM_S8_UINT
    // gets depth and stencil, a pure depth format gets depth alone.
    if (to == VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
        barrier.subresourceRange.aspectMask =
            VK_IMAGE_ASPECT_DEPTH_BIT | (IsDepthStencilFormat(m_format) ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    else
        barrier.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    barrier.subresourceRange.baseMipLevel = mipLevel;
    barrier.subresourceRange.levelCount = 1;
    barrier.subresourceRange.baseArrayLayer = layer;
    barrier.subresourceRange.layerCount = 1;
    barrier.srcAccessMask = source.access;
    barrier.dstAccessMask = destination.access;
    VkCommandBuffer commands = m_device->beginSingleTimeCommands();
    vkCmdPipelineBarrier(commands, source.stage, destination.stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    m_device->endSingleTimeCommands(commands);
}

// Moves one level of one layer from its recorded layout to the given one. Out-of-range indices are
// ignored, and a part already in that layout costs no submission.
void VulkanImageData::transitionImageLayout(VkImageLayout layout, std::uint32_t mipLevel, std::uint32_t layer)
{
    if (mipLevel >= m_mipLevels || layer >= m_layers)
        return;
    VkImageLayout& current = m_layouts[mipLevel * m_layers + layer];
    if (current == layout)
        return;
    recordTransition(current, layout, mipLevel, layer);
    // Written after the barrier was submitted, so an exception on the way leaves the old layout on
    // record.
    current = layout;
}

// Every part that has to change is its own submission and wait: 9 levels of 6 layers can take 54
// of them, so this suits loading rather than per-frame work.
void VulkanImageData::transitionImageLayout(VkImageLayout layout)
{
    for (std::uint32_t level = 0; level < m_mipLevels; ++level)
        for (std::uint32_t layer = 0; layer < m_layers; ++layer)
            transitionImageLayout(layout, level, layer);
}

// --- VulkanImageView --------------------------------------------------------------------------------------

VulkanImageView::VulkanImageView(DynamicPointer<VulkanImageData> const& image, VkImageAspectFlags aspect,
                                 bool createNow)
    : m_image(image), m_aspect(aspect)
{
    if (createNow)
        create();
}

// The source loses its view handle, so that only the new object destroys the view.
VulkanImageView::VulkanImageView(VulkanImageView&& other) noexcept
    : m_view(other.m_view), m_creationTime(other.m_creationTime), m_image(std::move(other.m_image)),
      m_aspect(other.m_aspect)
{
    other.m_view = VK_NULL_HANDLE;
}

VulkanImageView::~VulkanImageView()
{
    destroy();
}

// Makes a view over all levels and layers of the image's current handle, replacing the previous
// view. It has to be called again after the image was loaded or recreated, because a view stays
// tied to the handle it was made from. On failure the object is left without a view.
void VulkanImageView::create()
{
    destroy();
    m_creationTime = Time::SystemTime();
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = m_image->image();
    info.viewType = m_image->layers() == 6 ? VK_IMAGE_VIEW_TYPE_CUBE : VK_IMAGE_VIEW_TYPE_2D;
    info.format = m_image->format();
    info.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A};
    info.subresourceRange = {m_aspect, 0, m_image->mipLevels(), 0, m_image->layers()};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(m_image->device()->device(), &info, nullptr, &view) != VK_SUCCESS)
        throw GraphicsException(_t(String("Failed to create texture image view")));
    m_view = view;
}

// The view is destroyed only through a valid device; otherwise the handle is just dropped. It can
// be called repeatedly, as a cleared handle is skipped.
void VulkanImageView::destroy()
{
    if (m_view != VK_NULL_HANDLE && m_image && m_image->device() && m_image->device()->isValid())
        m_image->device()->destroyImageView(m_view);
    m_view = VK_NULL_HANDLE;
}

bool VulkanImageView::isOutdated() const
{
    // Equal times count as current; only an upload later than the view's creation makes it
    // outdated.
    return m_image && m_creationTime < m_image->uploadTime();
}

// --- VulkanImageCache -------------------------------------------------------------------------------------

VulkanImageCache::VulkanImageCache(DynamicPointer<VulkanDevice> const& device) : m_device(device) {}

VulkanImageCache::~VulkanImageCache() = default;

// Returns the cached image or loads it on first request. An image that could not be loaded gives
// an empty pointer and is not stored, so the next request tries again.
DynamicPointer<VulkanImageData> VulkanImageCache::getImage(String const& name)
{
    auto found = m_images.find(name);
    if (found != m_images.end())
        return found->second;
    // Refused here because the image constructor would silently raise 0 to 1.
    if (m_mipLevels == 0)
        throw GraphicsException(_t(String("Bad Mipmap Depth")));
    DynamicPointer<VulkanImageData> image(new VulkanImageData(m_device, name, m_mipLevels));
    Vector<2, std::uint32_t> const extent = image->extent();
    if (image->image() == VK_NULL_HANDLE || extent[0] == 0 || extent[1] == 0 || extent[0] == ImageFactory::NoSize ||
        extent[1] == ImageFactory::NoSize)
        return DynamicPointer<VulkanImageData>();
    m_images.add(name, image);
    return image;
}

// Reloads every image whose store entry changed after its last upload, and tells whether there was
// one. The cached objects stay the same, so holders keep their pointers, but the Vulkan handles
// inside are replaced at once: the GPU must no longer use the old ones, and views find out through
// isOutdated.
bool VulkanImageCache::reloadChanged()
{
    bool reloaded = false;
    for (auto it = m_images.begin(); it != m_images.end(); ++it)
        if (ImageFactory::DefaultFactory().modifiedTime(it->first) > it->second->uploadTime())
        {
            it.value()->loadFromImageFactory(it->first, 0);
            reloaded = true;
        }
    return reloaded;
}

// The same comparison as in reloadChanged without loading anything; it stops at the first changed
// image.
bool VulkanImageCache::anyChanged() const
{
    for (auto const& entry : m_images)
        if (ImageFactory::DefaultFactory().modifiedTime(entry.first) > entry.second->uploadTime())
            return true;
    return false;
}
} // namespace KALTO
