/*
 * Creates Vulkan render passes on demand and keeps them in two caches, one for presented and one
 * for off-screen targets, keyed by sample count. createRenderPass has describeRenderPass fill a
 * description from the colour format and the device's depth format, turns it into a pass and
 * stores it. Passes leave the caches through clearRenderPasses, which destroys them, or through
 * retireRenderPasses, which parks them until the next clear. The colour format has to be set
 * before the first creation, and a cached pass keeps the format it was made with.
 */
#include "Modules/GpuRenderer/RenderPasses/VulkanRenderDefinition.h"

#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"

namespace KALTO
{
VulkanRenderDefinition::VulkanRenderDefinition(DynamicPointer<VulkanDevice> const& device) : m_device(device) {}

VulkanRenderDefinition::~VulkanRenderDefinition()
{
    // Members are destroyed after this body, so the device reference is still held while the
    // passes go.
    clearRenderPasses();
}

VkRenderPass VulkanRenderDefinition::renderPass(std::uint32_t sampleCount, bool offscreen) const
{
    Dictionary<std::uint32_t, VkRenderPass> const& passes = offscreen ? m_offscreenPasses : m_presentingPasses;
    // The key is the address of the dictionary itself, the same one the writers lock through
    // cache(), so a lookup cannot run during an insertion.
    RLock lock(&passes);
    auto found = passes.find(sampleCount);
    return found == passes.end() ? VkRenderPass(VK_NULL_HANDLE) : found->second;
}

void VulkanRenderDefinition::describeRenderPass(std::uint32_t n, bool offscreen, PassDescription& d)
{
    VkSampleCountFlagBits const samples = ToSampleCountFlag(n);
    d.attachments.clear();

    VkAttachmentDescription color{};
    color.format = m_colorFormat;
    color.samples = samples;
    color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // With n = 4 the colour image is only the source of the resolve and stays an attachment; with
    // n = 1 and a presented target it is the swapchain image itself and must end in the present
    // layout.
    color.finalLayout =
        (n > 1 || offscreen) ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    d.attachments.add(color);

    VkAttachmentDescription depth{};
    depth.format = m_device->findDepthFormat();
    depth.samples = samples;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    depth.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    d.attachments.add(depth);

    if (n > 1)
    {
        VkAttachmentDescription resolve{};
        resolve.format = m_colorFormat;
        resolve.samples = VK_SAMPLE_COUNT_1_BIT;
        // The resolve at the end of the subpass overwrites this image, so its old content need not
        // be loaded.
        resolve.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        resolve.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        resolve.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        resolve.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        resolve.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        resolve.finalLayout = offscreen ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        d.attachments.add(resolve);
    }

    // The numbers are positions in the attachments buffer, so they depend on the order of the add
    // calls above: colour 0, depth 1, resolve 2.
    d.colorReference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    d.depthReference = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    d.resolveReference = {2, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    d.subpass = VkSubpassDescription{};
    d.subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    d.subpass.colorAttachmentCount = 1;
    // These pointers lead into d itself, so d has to stay in place until the pass is created.
    d.subpass.pColorAttachments = &d.colorReference;
    d.subpass.pDepthStencilAttachment = &d.depthReference;
    // With one sample there are just two attachments, and a reference to index 2 would be out of
    // range.
    d.subpass.pResolveAttachments = n > 1 ? &d.resolveReference : nullptr;

    d.dependency = VkSubpassDependency{};
    d.dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    d.dependency.dstSubpass = 0;
    d.dependency.srcStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    d.dependency.dstStageMask = d.dependency.srcStageMask;
    d.dependency.srcAccessMask = 0;
    d.dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
}

void VulkanRenderDefinition::createRenderPass(std::uint32_t sampleCount, bool offscreen)
{
    Dictionary<std::uint32_t, VkRenderPass>& passes = cache(offscreen);
    if (renderPass(sampleCount, offscreen) != VK_NULL_HANDLE)
        return;
    WLock lock(&passes);
    // The lookup above has released its read lock, so another thread may have added this pass
    // before the write lock was obtained.
    if (passes.find(sampleCount) != passes.end())
        return;
    if (m_colorFormat == VK_FORMAT_UNDEFINED)
        throw GraphicsException(_t(String("Swap chain format has not been set")));
    PassDescription description;
    describeRenderPass(sampleCount, offscreen, description);
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = description.attachments.size();
    info.pAttachments = description.attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &description.subpass;
    info.dependencyCount = 1;
    info.pDependencies = &description.dependency;
    VkRenderPass pass = VK_NULL_HANDLE;
    CheckVulkanResult(vkCreateRenderPass(m_device->device(), &info, nullptr, &pass),
                      "Render Definition: create render pass");
    passes.add(sampleCount, pass);
}

void VulkanRenderDefinition::clearRenderPasses()
{
    for (bool offscreen : {false, true})
    {
        Dictionary<std::uint32_t, VkRenderPass>& passes = cache(offscreen);
        WLock lock(&passes);
        // Without a valid device the handles are merely forgotten, as there is nothing left to
        // destroy them with.
        if (m_device && m_device->isValid())
            for (auto const& entry : passes)
                vkDestroyRenderPass(m_device->device(), entry.second, nullptr);
        passes.clear();
    }
    WLock lock(&m_retiredPasses);
    if (m_device && m_device->isValid())
        for (VkRenderPass pass : m_retiredPasses)
            vkDestroyRenderPass(m_device->device(), pass, nullptr);
    m_retiredPasses.clear();
}

void VulkanRenderDefinition::retireRenderPasses()
{
    // Taken before the cache locks. clearRenderPasses releases each cache lock before it takes
    // this one, so the two methods cannot block each other.
    WLock retired(&m_retiredPasses);
    for (bool offscreen : {false, true})
    {
        Dictionary<std::uint32_t, VkRenderPass>& passes = cache(offscreen);
        WLock lock(&passes);
        for (auto const& entry : passes)
            m_retiredPasses.add(entry.second);
        // The next createRenderPass for the same key then builds a new pass with the current
        // colour format.
        passes.clear();
    }
}

void VulkanRenderDefinition::setDevice(DynamicPointer<VulkanDevice> const& device)
{
    if (device.get() == m_device.get())
        return;
    // Must come before the assignment: passes have to be destroyed on the device that created
    // them.
    clearRenderPasses();
    m_device = device;
}
} // namespace KALTO
