#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "Modules/KALTOGraphics/core/Images/Image.h"

#include <cstdint>
#include <volk.h>

namespace KALTO
{
class VulkanBuffer;
class VulkanDevice;

/// The Vulkan sample-count value of a multisample count: 0 and 1 -> 1, 2 to 4 -> 4, 5 to 8 -> 8, ... up to
/// 64; above 64 throws "Too many samples. Max supported is 64".
[[nodiscard]] VkSampleCountFlagBits ToSampleCountFlag(std::uint32_t count);

/// An image on the renderer's device: one VkImage with its own memory (when owned), its format, extent, mip
/// levels, layers and samples, and the layout each level and layer is in. Layout changes go through
/// transitionImageLayout, which records the barriers in one-time command buffers and waits for them, so the
/// tracked layouts are always those of the GPU. Only an owned image is destroyed, and only while its device
/// is usable.
class VulkanImageData : public Image
{
  public:
    static constexpr std::uint32_t MaxMipLevels = 32;

    explicit VulkanImageData(DynamicPointer<VulkanDevice> const& device);
    /// Loads a named image of the image store into a new image.
    VulkanImageData(DynamicPointer<VulkanDevice> const& device, String const& name, std::uint32_t mipLevels);
    /// One layer per name, loaded in order.
    VulkanImageData(DynamicPointer<VulkanDevice> const& device, Buffer<String> const& names, std::uint32_t mipLevels);
    /// Wraps an image that this object does not own.
    VulkanImageData(DynamicPointer<VulkanDevice> const& device, VkImage image, Vector<2, std::uint32_t> extent,
                    VkFormat format);
    /// Creates an owned image at once; a zero size throws "Tried to create image of size 0".
    VulkanImageData(DynamicPointer<VulkanDevice> const& device, Vector<2, std::uint32_t> extent, VkFormat format,
                    VkImageTiling tiling, VkImageUsageFlags usage, VkMemoryPropertyFlags properties,
                    std::uint32_t samples = 1);
    VulkanImageData(VulkanImageData&& other) noexcept;
    VulkanImageData(VulkanImageData const&) = delete;
    VulkanImageData& operator=(VulkanImageData const&) = delete;
    ~VulkanImageData() override;

    // --- Image ---------------------------------------------------------------------------------------
    [[nodiscard]] Vector<2, std::uint32_t> imageSize() const override;

    // --- Creation ------------------------------------------------------------------------------------
    void createImage(VkImageTiling tiling, VkImageUsageFlags usage, VkMemoryPropertyFlags properties);
    /// Destroys the owned image (keeping its memory for reuse) and creates it again, device-local and optimal.
    void recreate(Vector<2, std::uint32_t> extent, VkFormat format, VkImageUsageFlags usage);
    void destroyImage(bool freeMemory);
    void setImage(VkImage image, bool owns);

    // --- Contents ------------------------------------------------------------------------------------
    /// Loads a named image of the design image store into a layer (layer 0 creates the image). An image the
    /// store does not know, or whose pixels are fewer than its size needs, leaves no image (extent 0 by 0).
    void loadFromImageFactory(String const& name, std::uint32_t layer);
    /// Fills layer 0 of mip level 0 with width × height 4-byte pixels; the caller moves the layouts.
    void uploadData(std::uint8_t const* pixels);
    void copyBufferToImage(VulkanBuffer& buffer, std::uint32_t layer);

    // --- Layouts -------------------------------------------------------------------------------------
    /// Moves every level and layer to the layout (those already there record nothing).
    void transitionImageLayout(VkImageLayout layout);
    void transitionImageLayout(VkImageLayout layout, std::uint32_t mipLevel, std::uint32_t layer);
    /// The layout of a mip level (of layer 0) and of one layer of it.
    [[nodiscard]] VkImageLayout layout(std::uint32_t mipLevel) const { return layout(mipLevel, 0); }
    [[nodiscard]] VkImageLayout layout(std::uint32_t mipLevel, std::uint32_t layer) const;
    void markAllPresented();
    [[nodiscard]] static bool IsDepthStencilFormat(VkFormat format);

    // --- Queries -------------------------------------------------------------------------------------
    [[nodiscard]] VkImage image() const { return m_image; }
    /// The image's own memory (null for a wrapped image).
    [[nodiscard]] VkDeviceMemory memory() const { return m_memory; }
    [[nodiscard]] Vector<2, std::uint32_t> extent() const { return m_extent; }
    [[nodiscard]] Vector<2, std::uint32_t> extent(std::uint32_t mipLevel) const;
    [[nodiscard]] VkFormat format() const { return m_format; }
    void setFormat(VkFormat format) { m_format = format; }
    [[nodiscard]] std::uint32_t mipLevels() const { return m_mipLevels; }
    [[nodiscard]] std::uint32_t layers() const { return m_layers; }
    [[nodiscard]] std::uint32_t samples() const { return m_samples; }
    [[nodiscard]] bool hasTransparency() const { return m_hasTransparency; }
    [[nodiscard]] bool ownsImage() const { return m_ownsImage; }
    [[nodiscard]] Time const& uploadTime() const { return m_uploadTime; }
    [[nodiscard]] DynamicPointer<VulkanDevice> const& device() const { return m_device; }

  private:
    void recordTransition(VkImageLayout from, VkImageLayout to, std::uint32_t mipLevel, std::uint32_t layer);
    void resetLayouts(VkImageLayout layout);
    void setLayoutCount();

    VkImage m_image = VK_NULL_HANDLE;
    Time m_uploadTime = Time(Time::InvalidValue);
    Vector<2, std::uint32_t> m_extent;
    VkDeviceSize m_memorySize = 0;
    VkDeviceMemory m_memory = VK_NULL_HANDLE;
    DynamicPointer<VulkanDevice> m_device;
    /// Layout of level l, layer j at l * layers + j.
    Buffer<VkImageLayout> m_layouts;
    VkFormat m_format = VK_FORMAT_R8G8B8A8_UNORM;
    std::uint32_t m_mipLevels = 1;
    std::uint32_t m_layers = 1;
    std::uint32_t m_samples = 1;
    bool m_hasTransparency = false;
    bool m_ownsImage = false;
};

/// A view of an image, stamped with the time it was made; outdated once its image was loaded again.
class VulkanImageView
{
  public:
    VulkanImageView(DynamicPointer<VulkanImageData> const& image, VkImageAspectFlags aspect, bool createNow);
    VulkanImageView(VulkanImageView&& other) noexcept;
    VulkanImageView(VulkanImageView const&) = delete;
    VulkanImageView& operator=(VulkanImageView const&) = delete;
    ~VulkanImageView();

    /// (Re)creates the view: a cube view for six layers, else 2D, over all levels and layers.
    void create();
    void destroy();
    [[nodiscard]] bool isOutdated() const;
    [[nodiscard]] VkImageView view() const { return m_view; }
    [[nodiscard]] Time const& creationTime() const { return m_creationTime; }
    [[nodiscard]] DynamicPointer<VulkanImageData> const& image() const { return m_image; }

  private:
    VkImageView m_view = VK_NULL_HANDLE;
    Time m_creationTime = Time(Time::InvalidValue);
    DynamicPointer<VulkanImageData> m_image;
    VkImageAspectFlags m_aspect = VK_IMAGE_ASPECT_COLOR_BIT;
};

/// A session's texture images by name, loaded from the design image store. Not locked: the session's set-up
/// holds its write lock.
class VulkanImageCache
{
  public:
    explicit VulkanImageCache(DynamicPointer<VulkanDevice> const& device);
    ~VulkanImageCache();

    /// The cached image, or a new one loaded from the store; null (and nothing cached) when the store has no
    /// usable image of that name.
    [[nodiscard]] DynamicPointer<VulkanImageData> getImage(String const& name);
    /// Loads again every image whose store entry changed since; whether any was.
    bool reloadChanged();
    [[nodiscard]] bool anyChanged() const;
    void setMipLevels(std::uint32_t levels) { m_mipLevels = levels; }
    /// Forgets every image (after a lost device they are loaded again on first use).
    void clear() { m_images.clear(); }

  private:
    Dictionary<String, DynamicPointer<VulkanImageData>> m_images;
    DynamicPointer<VulkanDevice> m_device;
    std::uint32_t m_mipLevels = 1;
};
} // namespace KALTO
