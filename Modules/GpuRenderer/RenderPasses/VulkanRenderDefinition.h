#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"

#include <cstdint>
#include <volk.h>

namespace KALTO
{
class VulkanDevice;

/// The render passes of one device, in two caches keyed by the sample count: passes whose frames are presented
/// and passes for off-screen targets. Each cache is guarded by the reader/writer lock keyed by its address; a
/// pass is created once per key. The colour format is the swap chain's, set by the owner (0 until then); the
/// depth format is the device's.
class VulkanRenderDefinition
{
  public:
    /// What a render pass for a sample count and target kind is made of.
    struct PassDescription
    {
        Buffer<VkAttachmentDescription> attachments;
        VkAttachmentReference colorReference{};
        VkAttachmentReference depthReference{};
        VkAttachmentReference resolveReference{};
        VkSubpassDescription subpass{};
        VkSubpassDependency dependency{};
    };

    explicit VulkanRenderDefinition(DynamicPointer<VulkanDevice> const& device);
    VulkanRenderDefinition(VulkanRenderDefinition const&) = delete;
    VulkanRenderDefinition& operator=(VulkanRenderDefinition const&) = delete;
    ~VulkanRenderDefinition();

    /// The cached pass, or null.
    [[nodiscard]] VkRenderPass renderPass(std::uint32_t sampleCount, bool offscreen) const;
    /// Creates and caches the pass unless present; throws "Swap chain format has not been set" while the
    /// colour format is 0 (nothing cached).
    void createRenderPass(std::uint32_t sampleCount, bool offscreen);
    /// The attachments, subpass and dependency createRenderPass builds (the subpass points into `description`).
    void describeRenderPass(std::uint32_t sampleCount, bool offscreen, PassDescription& description);
    void clearRenderPasses();
    /// Empties both caches without destroying the passes (frames may still name them); they are destroyed
    /// with the others by clearRenderPasses.
    void retireRenderPasses();
    void setDevice(DynamicPointer<VulkanDevice> const& device);

    [[nodiscard]] VkFormat colorFormat() const { return m_colorFormat; }
    void setColorFormat(VkFormat format) { m_colorFormat = format; }
    [[nodiscard]] DynamicPointer<VulkanDevice> const& device() const { return m_device; }

  private:
    Dictionary<std::uint32_t, VkRenderPass>& cache(bool offscreen)
    {
        return offscreen ? m_offscreenPasses : m_presentingPasses;
    }

    DynamicPointer<VulkanDevice> m_device;
    Dictionary<std::uint32_t, VkRenderPass> m_presentingPasses;
    Dictionary<std::uint32_t, VkRenderPass> m_offscreenPasses;
    VkFormat m_colorFormat = VK_FORMAT_UNDEFINED;
    Buffer<VkRenderPass> m_retiredPasses;
};
} // namespace KALTO
