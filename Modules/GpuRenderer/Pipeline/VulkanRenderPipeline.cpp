#include "Modules/GpuRenderer/Pipeline/VulkanRenderPipeline.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/TimeSpan.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/GpuRenderer/RenderPasses/VulkanRenderDefinition.h"
#include "Modules/GpuRenderer/Session/VulkanSession.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Modules/KALTOGraphics/core/Images/Image.h"
#include "Outside/Design/Input/WindowInstance.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace KALTO
{
namespace
{
constexpr std::uint64_t PipelineFenceTimeout = 1'000'000'000ull;
constexpr std::uint32_t PipelineNoIndex = 0xFFFFFFFFu;

// The back-end fields of the update arguments: frame count, sync record index and swapchain image index.
std::uint32_t& PipelineFrameCount(GraphicsUpdateArguments& args)
{
    return args.frameSlots[0];
}
std::uint32_t& PipelineSyncIndex(GraphicsUpdateArguments& args)
{
    return args.frameSlots[1];
}
std::uint32_t& PipelineImageIndex(GraphicsUpdateArguments& args)
{
    return args.frameSlots[3];
}

GraphicsException PipelineError(char const* message)
{
    return GraphicsException(_t(String(message)), _t(String("Vulkan Pipeline")));
}

bool PipelineSizeValid(Vector<2, std::uint32_t> const& size)
{
    return size[0] != 0 && size[1] != 0 && size[0] != 0xFFFFFFFFu && size[1] != 0xFFFFFFFFu;
}

bool PipelineIsBGRA(VkFormat format)
{
    return format >= VK_FORMAT_B8G8R8A8_UNORM && format <= VK_FORMAT_B8G8R8A8_SRGB;
}

/// The process-wide render definitions, one per device object, with the logical device whose clean-up
/// destroys their passes.
struct PipelineDefinitionEntry
{
    DynamicPointer<VulkanRenderDefinition> definition;
    VkDevice registeredFor = VK_NULL_HANDLE;
};
std::mutex& PipelineDefinitionMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::unordered_map<VulkanDevice const*, PipelineDefinitionEntry>& PipelineDefinitions()
{
    static auto* table = new std::unordered_map<VulkanDevice const*, PipelineDefinitionEntry>();
    return *table;
}
} // namespace

DynamicPointer<VulkanRenderDefinition>
VulkanRenderPipeline::RenderDefinitionFor(DynamicPointer<VulkanDevice> const& device)
{
    if (!device)
        return {};
    std::lock_guard lock(PipelineDefinitionMutex());
    PipelineDefinitionEntry& entry = PipelineDefinitions()[device.get()];
    if (!entry.definition)
    {
        entry.definition = DynamicPointer<VulkanRenderDefinition>(new VulkanRenderDefinition(device));
        // Off-screen frames need a colour format before any surface chose one.
        entry.definition->setColorFormat(VK_FORMAT_B8G8R8A8_UNORM);
    }
    if (device->device() != VK_NULL_HANDLE && entry.registeredFor != device->device())
    {
        entry.registeredFor = device->device();
        DynamicPointer<VulkanRenderDefinition> const definition = entry.definition;
        device->addCleanupCallback([definition] { definition->clearRenderPasses(); });
    }
    return entry.definition;
}

VulkanRenderPipeline::VulkanRenderPipeline(VulkanSession* session) : m_session(session)
{
    if (session)
    {
        m_vulkan_device = session->vulkanDevice();
        m_device = session->device();
        if (m_vulkan_device)
            m_device_generation = m_vulkan_device->generation();
    }
}

namespace
{
/// Objects of a lost device: never destroyed (their handles are meaningless now), never freed while a
/// destructor could still reach a new device through them.
struct LostPipelineObjects
{
    std::vector<VulkanRenderPipeline::FrameRecord> windowFrames;
    std::vector<VulkanRenderPipeline::FrameRecord> grabFrames;
    DynamicPointer<VulkanImageData> readback;
    DynamicPointer<VulkanImageData> multisample;
    DynamicPointer<VulkanImageView> multisampleView;
    DynamicPointer<VulkanImageData> depth;
    DynamicPointer<VulkanImageView> depthView;
};

void KeepLostPipelineObjects(LostPipelineObjects&& objects)
{
    static std::mutex guard;
    static auto* kept = new std::vector<LostPipelineObjects>();
    std::lock_guard lock(guard);
    kept->push_back(std::move(objects));
}
} // namespace

void VulkanRenderPipeline::abandonDeviceObjects()
{
    LostPipelineObjects lost;
    lost.windowFrames.swap(m_window_frames);
    lost.grabFrames.swap(m_grab_frames);
    lost.readback = std::move(m_readback_image);
    lost.multisample = std::move(m_msaa_image);
    lost.multisampleView = std::move(m_msaa_view);
    lost.depth = std::move(m_depth_image);
    lost.depthView = std::move(m_depth_view);
    KeepLostPipelineObjects(std::move(lost));
    m_readback_image = DynamicPointer<VulkanImageData>();
    m_msaa_image = DynamicPointer<VulkanImageData>();
    m_msaa_view = DynamicPointer<VulkanImageView>();
    m_depth_image = DynamicPointer<VulkanImageData>();
    m_depth_view = DynamicPointer<VulkanImageView>();
    m_sync_records.clear();
    m_last_submitted = nullptr;
    // The one object of the old device that goes: its window's surface can only be destroyed after it (as the
    // window rebuilds). Destroying is allowed on a lost device; the old device's own entry point is used.
    if (m_swapchain && m_swapchain_device)
    {
        auto const destroy = reinterpret_cast<PFN_vkDestroySwapchainKHR>(
            vkGetDeviceProcAddr(m_swapchain_device, "vkDestroySwapchainKHR"));
        if (destroy)
            destroy(m_swapchain_device, m_swapchain, nullptr);
    }
    m_swapchain = VK_NULL_HANDLE;
    m_swapchain_device = VK_NULL_HANDLE;
    m_surface = VK_NULL_HANDLE;
    m_surface_time = Time(Time::InvalidValue);
    m_support = SurfaceSupport();
    m_command_pool = VK_NULL_HANDLE;
    m_extent = Vector<2, std::uint32_t>(0xFFFFFFFFu, 0xFFFFFFFFu);
    m_out_of_date = false;
    m_targets_changed = true;
    m_needs_redraw = true;
    // A grab waiting on this pipeline is answered with nothing rather than left hanging.
    m_grabbing.store(false);
}

bool VulkanRenderPipeline::dropStaleDeviceObjects()
{
    if (!m_vulkan_device || (m_device_generation == m_vulkan_device->generation() && !m_vulkan_device->isLost()))
        return false;
    // Made on a device that is lost or already replaced: nothing of it may be waited for or destroyed.
    abandonDeviceObjects();
    return true;
}

bool VulkanRenderPipeline::recoverFromLostDevice()
{
    if (!m_vulkan_device)
        return false;
    bool const lost = m_vulkan_device->isLost();
    if (!lost && m_device_generation == m_vulkan_device->generation())
        return true;
    if (lost)
    {
        // One attempt: another thread drawing on the device keeps its read lock, and this frame is skipped.
        WLock deviceLock(static_cast<void const*>(m_vulkan_device.get()), std::uint64_t(0));
        if (!deviceLock.isLocked())
            return false;
        if (m_vulkan_device->isLost())
        {
            logLine("Render pipeline: device lost, setting up again", 50);
            if (m_session)
                m_session->dropDeviceObjects();
            abandonDeviceObjects();
            m_vulkan_device->recoverLost();
        }
    }
    if (!m_vulkan_device->isValid())
        return false;
    abandonDeviceObjects();
    m_device_generation = m_vulkan_device->generation();
    m_render_definition = RenderDefinitionFor(m_vulkan_device);
    if (m_session)
        m_session->setRenderDefinition(m_render_definition);
    // The window's surface belongs to the old instance: it rebinds to the new one before it is drawn again.
    if (m_window)
        m_window->updateInstance();
    return true;
}

VulkanRenderPipeline::~VulkanRenderPipeline()
{
    try
    {
        dropStaleDeviceObjects();
        ensureLastRenderComplete();
        if (m_vulkan_device && m_vulkan_device->isValid())
        {
            destroyFrames(true);
            if (m_surface)
                m_vulkan_device->removeSurface(m_surface);
        }
    }
    catch (DeviceLostException const&)
    {
        // Lost meanwhile: nothing else is released, but the swapchain goes before its surface can.
        abandonDeviceObjects();
    }
    catch (...)
    {
        // A lost device leaves nothing to release.
    }
    m_surface = VK_NULL_HANDLE;
    m_readback_image = DynamicPointer<VulkanImageData>();
    m_msaa_view = DynamicPointer<VulkanImageView>();
    m_msaa_image = DynamicPointer<VulkanImageData>();
    m_depth_view = DynamicPointer<VulkanImageView>();
    m_depth_image = DynamicPointer<VulkanImageData>();
}

DynamicPointer<GraphicsDevice> const& VulkanRenderPipeline::device()
{
    return m_device;
}

DynamicPointer<GraphicsDevice> const& VulkanRenderPipeline::device() const
{
    return m_device;
}

VkDevice VulkanRenderPipeline::logical() const
{
    return m_vulkan_device ? m_vulkan_device->device() : VK_NULL_HANDLE;
}

void VulkanRenderPipeline::logLine(char const* text, unsigned char level) const
{
    if (m_log)
        m_log->addMessage(text, level);
}

bool VulkanRenderPipeline::hasSwapchainFunction() const
{
    return vkCreateSwapchainKHR != nullptr;
}

DynamicPointer<VulkanRenderDefinition> const& VulkanRenderPipeline::renderDefinition()
{
    if (!m_render_definition)
        m_render_definition = RenderDefinitionFor(m_vulkan_device);
    return m_render_definition;
}

bool VulkanRenderPipeline::createPipeline(GraphicsUpdateArguments& args)
{
    m_log = args.log;
    logLine("Creating Pipeline", 1);
    args.time = Time::SystemTime();
    m_pipeline_created = true;
    logLine("Finished Running Pipeline Creation Commands", 1);
    return true;
}

// --- Surface ---------------------------------------------------------------------------------------------------

void VulkanRenderPipeline::setupSurface(WindowInstance* window)
{
    {
        RLock previous(static_cast<void const*>(m_window));
        m_window = window;
    }
    if (window && logical() != VK_NULL_HANDLE)
    {
        // As frames read it: the window's clean-up for a surface that goes waits for this.
        RLock windowLock(static_cast<void const*>(m_window));
        setupSurfaceNow();
    }
    m_grab_image_count = (window ? window->getGrabImageSize() : 0) + (hasSwapchainFunction() ? 0 : 1);
}

void VulkanRenderPipeline::releaseSurface()
{
    cleanup();
    m_msaa_view = DynamicPointer<VulkanImageView>();
    m_msaa_image = DynamicPointer<VulkanImageData>();
    m_depth_view = DynamicPointer<VulkanImageView>();
    m_depth_image = DynamicPointer<VulkanImageData>();
    if (m_vulkan_device)
        m_vulkan_device->releaseQueueSlot();
}

void VulkanRenderPipeline::cleanup()
{
    if (!m_vulkan_device)
        return;
    // The render thread's release and the window's surface clean-up may meet: one at a time, taken in the
    // order frames take them (device, then window).
    WLock deviceLock(static_cast<void const*>(m_vulkan_device.get()));
    WLock windowLock(static_cast<void const*>(m_window));
    if (dropStaleDeviceObjects() || !m_vulkan_device->isValid())
        return;
    try
    {
        destroyFrames(true);
    }
    catch (DeviceLostException const&)
    {
        // Lost while waiting for the last frame: the swapchain still goes before the window's surface can.
        abandonDeviceObjects();
        throw;
    }
    if (m_surface)
        m_vulkan_device->removeSurface(m_surface);
    m_surface = VK_NULL_HANDLE;
    m_surface_time = Time(Time::InvalidValue);
}

void VulkanRenderPipeline::init(GraphicsUpdateArguments& args)
{
    m_log = args.log;
    logLine("Render pipeline init", 1);
    if (m_vulkan_device && logical() == VK_NULL_HANDLE)
    {
        WLock lock(static_cast<void const*>(m_vulkan_device.get()));
        if (logical() == VK_NULL_HANDLE)
        {
            logLine("Render init generating vulkan instance", 1);
            if (args.log)
                m_vulkan_device->setLog(args.log);
            m_vulkan_device->initialize();
        }
    }
    {
        RLock windowLock(static_cast<void const*>(m_window));
        setupSurfaceNow();
    }
    m_grab_image_count = (m_window ? m_window->getGrabImageSize() : 0) + (hasSwapchainFunction() ? 0 : 1);
    if (m_session)
        m_session->setRenderDefinition(renderDefinition());
}

void VulkanRenderPipeline::setupSurfaceNow()
{
    // A lost device takes no surface: the next frame recovers it, and the window's surface on the new one.
    if (!m_window || logical() == VK_NULL_HANDLE || m_vulkan_device->isLost())
        return;
    VkSurfaceKHR const current = static_cast<VkSurfaceKHR>(m_window->surface());
    Time const windowTime = m_window->getSurfaceUpdateTime();
    // Without a surface there is nothing whose age matters; a registered one must be as new as the window's.
    bool const upToDate =
        current == m_surface &&
        (!m_surface || (m_surface_time.isValid() && windowTime.isValid() && !(m_surface_time < windowTime)));
    if (upToDate)
        return;
    WLock lock(reinterpret_cast<void const*>(logical()));
    if (m_surface)
        m_vulkan_device->removeSurface(m_surface);
    m_surface = current;
    if (m_surface)
    {
        m_surface_time = Time::SystemTime();
        m_vulkan_device->addSurface(m_surface);
        querySupport();
        VkSurfaceFormatKHR const chosen = ChooseSurfaceFormat(m_support.formats);
        m_swapchain_format = static_cast<std::int32_t>(chosen.format);
        VulkanRenderDefinition& definition = *renderDefinition();
        if (definition.colorFormat() != chosen.format)
        {
            // Pipelines are never used with a pass of another format: the old passes stay alive until the
            // device goes (command buffers may still name them), and the session rebuilds its pipelines.
            definition.retireRenderPasses();
            definition.setColorFormat(chosen.format);
            if (m_session)
                m_session->markRenderPassesChanged();
        }
    }
    else
        m_surface_time = Time(Time::InvalidValue);
    m_targets_changed = true;
}

void VulkanRenderPipeline::querySupport()
{
    if (!m_surface)
        throw PipelineError("Surface does not exist while requesting KHR Support");
    VkPhysicalDevice const physical = m_vulkan_device->physicalDevice();
    CheckVulkanResult(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, m_surface, &m_support.capabilities),
                      "Render pipeline: queryKHRSupport, get device surface cap KHR");
    std::uint32_t count = 0;
    CheckVulkanResult(vkGetPhysicalDeviceSurfaceFormatsKHR(physical, m_surface, &count, nullptr),
                      "Render pipeline: queryKHRSupport, get device surface formats KHR");
    m_support.formats.setSize(count);
    if (count)
        CheckVulkanResult(vkGetPhysicalDeviceSurfaceFormatsKHR(physical, m_surface, &count, m_support.formats.data()),
                          "Render pipeline: queryKHRSupport, get device surface formats KHR");
    m_support.formats.setSize(count);
    count = 0;
    CheckVulkanResult(vkGetPhysicalDeviceSurfacePresentModesKHR(physical, m_surface, &count, nullptr),
                      "Render pipeline: get physical device present modes count");
    m_support.presentModes.setSize(count);
    if (count)
        CheckVulkanResult(
            vkGetPhysicalDeviceSurfacePresentModesKHR(physical, m_surface, &count, m_support.presentModes.data()),
            "Render pipeline: get physical device present modes");
    m_support.presentModes.setSize(count);
    m_support.known = true;
}

VkSurfaceFormatKHR VulkanRenderPipeline::ChooseSurfaceFormat(Buffer<VkSurfaceFormatKHR> const& formats)
{
    if (formats.isEmpty())
        throw PipelineError("Must have some available formats");
    VkSurfaceFormatKHR const preferred{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    if (formats.size() == 1 && formats[0].format == VK_FORMAT_UNDEFINED)
        return preferred;
    for (VkSurfaceFormatKHR const& format : formats)
        if (format.format == preferred.format && format.colorSpace == preferred.colorSpace)
            return format;
    return formats[0];
}

std::uint32_t VulkanRenderPipeline::SwapchainImageCount(VkSurfaceCapabilitiesKHR const& capabilities)
{
    std::uint32_t count = capabilities.minImageCount + 1;
    if (capabilities.maxImageCount != 0 && capabilities.maxImageCount < count)
        count = capabilities.maxImageCount;
    return count;
}

void VulkanRenderPipeline::CheckFramebufferLimits(Vector<2, std::uint32_t> const& size, std::uint32_t maxWidth,
                                                  std::uint32_t maxHeight)
{
    if (size[0] <= maxWidth && size[1] <= maxHeight)
        return;
    TranslatedString message =
        _td(String("vulkan_max_window_size"), String("Window Size [size] exceeds max of {[width], [height]}"));
    String sizeText;
    sizeText.append(size[0]);
    sizeText.append(",");
    sizeText.append(size[1]);
    message.replace(String("[size]"), sizeText);
    message.replace(String("[width]"), String(maxWidth));
    message.replace(String("[height]"), String(maxHeight));
    throw GraphicsException(message);
}

// --- Per-frame entry ----------------------------------------------------------------------------------------------

void VulkanRenderPipeline::resetRecordTimes()
{
    for (FrameRecord& frame : m_window_frames)
        frame.recordTime = Time(0);
    for (FrameRecord& frame : m_grab_frames)
        frame.recordTime = Time(0);
}

bool VulkanRenderPipeline::needsSurfaceSetup(GraphicsUpdateArguments& args)
{
    if (!m_surface && m_grab_image_count == 0)
        return true;
    if (m_window)
    {
        VkSurfaceKHR const current = static_cast<VkSurfaceKHR>(m_window->surface());
        if (current != m_surface)
            return true;
        Time const windowTime = m_window->getSurfaceUpdateTime();
        if (m_surface && !(m_surface_time.isValid() && windowTime.isValid() && !(m_surface_time < windowTime)))
            return true;
    }
    else if (!m_surface_time.isValid())
        return true;
    if (m_msaa_image.isNull() == (args.multisample >= 2))
        return true;
    // An out-of-date swapchain is resized in place (render's size step), not rebuilt from the surface up.
    return m_sync_records.empty();
}

void VulkanRenderPipeline::render(GraphicsUpdateArguments& args)
{
    m_log = args.log;
    PipelineFrameCount(args) = std::uint32_t(m_sync_records.size());
    if (std::memcmp(args.background, m_clear_color, 4) != 0)
    {
        std::memcpy(m_clear_color, args.background, 4);
        resetRecordTimes();
        m_targets_changed = true;
    }
    setGrabTarget(args.grabImage);
    auto const marked = args.screenDraw.find(args.camera);
    bool const inTable = marked != args.screenDraw.end();
    if (m_grabbing.load() || (inTable && marked->second))
        m_needs_redraw = true;
    if (!m_window)
    {
        recoverFromLostDevice();
        return;
    }
    RLock windowLock(static_cast<void const*>(m_window));
    if (!recoverFromLostDevice())
        return;
    if (!PipelineSizeValid(args.pixelSize))
        return;
    if (logical() == VK_NULL_HANDLE)
        return;
    if (needsSurfaceSetup(args))
    {
        VkQueue const queue = m_vulkan_device->graphicsQueue();
        WLock queueLock(static_cast<void const*>(queue));
        waitCommandFences();
        CheckVulkanResult(vkQueueWaitIdle(queue), "Render pipeline: cleanup swap chain, wait idle");
        setupSurfaceNow();
        m_grab_image_count = m_window->getGrabImageSize() + (hasSwapchainFunction() ? 0 : 1);
        recreateFrames(args);
        resetRecordTimes();
        if (!m_surface && m_grab_image_count == 0)
            return;
        m_needs_redraw = true;
    }
    if (m_targets_changed)
    {
        // Queue before logical device, as everywhere else.
        WLock queueLock(static_cast<void const*>(m_vulkan_device->graphicsQueue()));
        waitCommandFences();
        recreateFrames(args);
        m_needs_redraw = true;
        resetRecordTimes();
    }
    Vector<2, std::uint32_t> target = args.pixelSize;
    // A window surface reports the window's current size as its only extent: ask again once the size moved.
    if (m_surface && (target[0] != m_extent[0] || target[1] != m_extent[1]))
        querySupport();
    if (m_support.known && m_surface)
    {
        VkSurfaceCapabilitiesKHR const& caps = m_support.capabilities;
        target[0] = std::clamp(target[0], caps.minImageExtent.width,
                               std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
        target[1] = std::clamp(target[1], caps.minImageExtent.height,
                               std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
    }
    if (target[0] != m_extent[0] || target[1] != m_extent[1] || m_out_of_date)
    {
        WLock queueLock(static_cast<void const*>(m_vulkan_device->graphicsQueue()));
        waitCommandFences();
        resize(args);
        m_needs_redraw = true;
        if (m_extent[0] == 0 || m_extent[1] == 0 || args.pixelSize[0] == 0 || args.pixelSize[1] == 0)
            return;
    }
    bool const haveFrames = !m_window_frames.empty() || !m_grab_frames.empty();
    if (haveFrames && inTable && (m_needs_redraw || m_last_frame_time < args.sceneChangeTime) &&
        !m_sync_records.empty())
    {
        m_needs_redraw = false;
        if (!renderFrame(args))
            m_needs_redraw = true;
    }
}

bool VulkanRenderPipeline::renderFrame(GraphicsUpdateArguments& args)
{
    WLock queueLock(static_cast<void const*>(m_vulkan_device->graphicsQueue()));
    RLock windowLock(static_cast<void const*>(m_window));
    std::uint32_t& syncIndex = PipelineSyncIndex(args);
    if (syncIndex >= std::uint32_t(m_sync_records.size()))
        syncIndex = 0;
    SyncRecord& sync = m_sync_records[syncIndex];
    if (!sync.frame)
    {
        // A grab never goes to a swapchain image: it needs no acquisition and is never presented.
        if (m_grabbing.load() && !m_grab_frames.empty())
            useGrabFrame(args);
        else if (!m_window_frames.empty())
            acquireImage(args);
        else if (!m_grab_frames.empty())
            useGrabFrame(args);
    }
    if (!sync.frame)
        return false;
    FrameRecord& frame = *sync.frame;
    args.drawingHandle = reinterpret_cast<std::uint64_t>(&frame);
    args.backEndContext = reinterpret_cast<std::uint64_t>(frame.commands);
    WLock frameLock(static_cast<void const*>(frame.commands));
    waitCommandFence(frame);
    bool const grabbing = m_grabbing.load() && args.isGrabSetup;
    if (!grabbing && finishFrame(args) != VK_SUCCESS)
    {
        args.drawingHandle = 0;
        return false;
    }
    if (!m_vulkan_device->isValid())
        return false;
    bool recorded = false;
    if (grabbing || frame.recordTime < args.sceneChangeTime)
    {
        drawCamera(args);
        frame.recordTime = Time(Time::SystemTime().time() - 500'000'000ull);
        recorded = true;
    }
    else if (m_session)
        m_session->updateCameraUniform(args);
    if (!m_vulkan_device->isValid())
        return false;
    submitFrame(args);
    if (!m_vulkan_device->isValid())
        return false;
    if (grabbing || recorded)
    {
        if (finishFrame(args) != VK_SUCCESS)
        {
            args.drawingHandle = 0;
            return false;
        }
        if (grabbing)
            m_grabbing.store(false);
    }
    bool const presented = !args.isGrabSetup && m_surface && hasSwapchainFunction() && !m_window_frames.empty() &&
                           PipelineImageIndex(args) != PipelineNoIndex;
    if (presented)
        present(args);
    else
        // Nothing was queued for presentation: the window must not think so.
        PipelineImageIndex(args) = PipelineNoIndex;
    m_window->finishFrame(args);
    args.screenDraw.add(args.camera, false);
    sync.frame = nullptr;
    std::uint32_t const frames = std::max<std::uint32_t>(1, PipelineFrameCount(args));
    syncIndex = (syncIndex + 1) % frames;
    PipelineImageIndex(args) = PipelineNoIndex;
    args.drawingHandle = 0;
    m_last_frame_time = args.time;
    return true;
}

void VulkanRenderPipeline::acquireImage(GraphicsUpdateArguments& args)
{
    args.isGrabSetup = false;
    SyncRecord& sync = m_sync_records[PipelineSyncIndex(args)];
    if (sync.fencePending)
    {
        CheckVulkanResult(vkWaitForFences(logical(), 1, &sync.fence, VK_TRUE, UINT64_MAX),
                          "Render pipeline: get KHR wait for fences");
        vkResetFences(logical(), 1, &sync.fence);
        sync.fencePending = false;
    }
    std::uint32_t& index = PipelineImageIndex(args);
    if (index == PipelineNoIndex)
    {
        VkResult const result =
            vkAcquireNextImageKHR(logical(), m_swapchain, UINT64_MAX, sync.imageAvailable, sync.fence, &index);
        if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR)
        {
            sync.imageAcquired = true;
            sync.fencePending = true;
        }
        else if (result == VK_ERROR_OUT_OF_DATE_KHR)
        {
            index = PipelineNoIndex;
            m_surface_time = Time(0);
            sync.fencePending = false;
            setupSurfaceNow();
            m_grab_image_count = (m_window ? m_window->getGrabImageSize() : 0) + (hasSwapchainFunction() ? 0 : 1);
            args.setPipelineRecreationNeeded();
            return;
        }
        else
        {
            index = PipelineNoIndex;
            sync.fencePending = false;
            if (result == VK_ERROR_DEVICE_LOST)
                CheckVulkanResult(result, "Render pipeline: acquire image");
            throw PipelineError("Failed to Aquire KDR Image");
        }
    }
    if (index < std::uint32_t(m_window_frames.size()))
        sync.frame = &m_window_frames[index];
}

void VulkanRenderPipeline::useGrabFrame(GraphicsUpdateArguments& args)
{
    SyncRecord& sync = m_sync_records[PipelineSyncIndex(args)];
    if (sync.fencePending)
    {
        CheckVulkanResult(vkWaitForFences(logical(), 1, &sync.fence, VK_TRUE, PipelineFenceTimeout),
                          "Render pipeline: get image wait for fences");
        CheckVulkanResult(vkResetFences(logical(), 1, &sync.fence), "Render pipeline: get image reset fences");
        sync.fencePending = false;
    }
    // Grab frames are addressed apart from the swapchain's images.
    sync.frame = &m_grab_frames[0];
    args.isGrabSetup = true;
}

void VulkanRenderPipeline::waitCommandFence(FrameRecord& frame)
{
    if (!frame.fencePending || !m_vulkan_device->isValid())
        return;
    try
    {
        CheckVulkanResult(vkWaitForFences(logical(), 1, &frame.fence, VK_TRUE, PipelineFenceTimeout),
                          "Render pipeline: wait for command fence");
    }
    catch (DeviceLostException const&)
    {
        throw;
    }
    catch (Exception const&)
    {
    }
    CheckVulkanResult(vkResetFences(logical(), 1, &frame.fence), "Render pipeline: reset command fence");
    frame.fencePending = false;
}

void VulkanRenderPipeline::waitCommandFences()
{
    for (SyncRecord& sync : m_sync_records)
        if (sync.frame)
            waitCommandFence(*sync.frame);
    if (m_last_submitted)
        waitCommandFence(*m_last_submitted);
}

void VulkanRenderPipeline::ensureLastRenderComplete()
{
    // Fences of a lost or replaced device are never waited for; they are dropped where frames are rebuilt.
    if (!m_vulkan_device || !m_vulkan_device->isValid() || m_device_generation != m_vulkan_device->generation())
        return;
    for (SyncRecord& sync : m_sync_records)
        if (sync.fencePending)
        {
            CheckVulkanResult(vkWaitForFences(logical(), 1, &sync.fence, VK_TRUE, PipelineFenceTimeout),
                              "Render pipeline: get image wait for fences");
            CheckVulkanResult(vkResetFences(logical(), 1, &sync.fence), "Render pipeline: get image reset fences");
            sync.fencePending = false;
        }
}

// --- Recording --------------------------------------------------------------------------------------------------

Buffer<VkClearValue> VulkanRenderPipeline::clearValues() const
{
    Buffer<VkClearValue> values;
    VkClearValue colour{};
    for (int i = 0; i < 4; ++i)
        colour.color.float32[i] = float(m_clear_color[i]) / 255.0f;
    VkClearValue depth{};
    depth.depthStencil = {1.0f, 0};
    values.add(colour);
    values.add(depth);
    if (!m_msaa_image.isNull())
        values.add(colour);
    return values;
}

bool VulkanRenderPipeline::drawCamera(GraphicsUpdateArguments& args)
{
    FrameRecord& frame = *reinterpret_cast<FrameRecord*>(args.drawingHandle);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_SIMULTANEOUS_USE_BIT;
    CheckVulkanResult(vkBeginCommandBuffer(frame.commands, &begin), "Starting command Buffer");
    Buffer<VkClearValue> const clears = clearValues();
    VkRenderPassBeginInfo pass{};
    pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    pass.renderPass = renderDefinition()->renderPass(args.multisample, args.isGrabSetup);
    pass.framebuffer = frame.framebuffer;
    pass.renderArea = {{0, 0}, {m_extent[0], m_extent[1]}};
    pass.clearValueCount = clears.size();
    pass.pClearValues = clears.data();
    vkCmdBeginRenderPass(frame.commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    VkViewport const viewport{0, 0, float(m_extent[0]), float(m_extent[1]), 0.0f, 1.0f};
    vkCmdSetViewport(frame.commands, 0, 1, &viewport);
    VkRect2D const scissor{{0, 0},
                           {std::min(args.pixelSize[0], m_extent[0]), std::min(args.pixelSize[1], m_extent[1])}};
    vkCmdSetScissor(frame.commands, 0, 1, &scissor);
    bool drawn = false;
    if (m_session)
    {
        m_session->updateCameraUniform(args);
        drawn = m_session->drawCamera(args);
    }
    vkCmdEndRenderPass(frame.commands);
    if (m_grabbing.load() && args.isGrabSetup && m_grab_target)
    {
        copyToReadback(args);
        drawn = true;
    }
    CheckVulkanResult(vkEndCommandBuffer(frame.commands), "Recording Command");
    frame.recordTime = args.time;
    return drawn;
}

void VulkanRenderPipeline::copyToReadback(GraphicsUpdateArguments& args)
{
    FrameRecord& frame = *reinterpret_cast<FrameRecord*>(args.drawingHandle);
    Vector<2, std::uint32_t> const size = m_grab_target->imageSize();
    Vector<2, std::uint32_t> const copied(std::min(size[0], m_extent[0]), std::min(size[1], m_extent[1]));
    if (m_readback_image.isNull() || m_readback_image->extent()[0] != size[0] ||
        m_readback_image->extent()[1] != size[1])
        m_readback_image = DynamicPointer<VulkanImageData>(new VulkanImageData(
            m_vulkan_device, size, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_LINEAR, VK_IMAGE_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
    VkImageMemoryBarrier barriers[2]{};
    for (VkImageMemoryBarrier& barrier : barriers)
    {
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    }
    barriers[0].image = frame.image->image();
    barriers[0].oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barriers[0].newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barriers[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    barriers[0].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(frame.commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &barriers[0]);
    barriers[1].image = m_readback_image->image();
    barriers[1].oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barriers[1].newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barriers[1].srcAccessMask = 0;
    barriers[1].dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(frame.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barriers[1]);
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {copied[0], copied[1], 1};
    vkCmdCopyImage(frame.commands, frame.image->image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   m_readback_image->image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // The host reads the copy after the fence: make the transfer's writes visible to it.
    barriers[1].oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barriers[1].newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barriers[1].srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barriers[1].dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(frame.commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barriers[1]);
}

void VulkanRenderPipeline::submitFrame(GraphicsUpdateArguments& args)
{
    SyncRecord& sync = m_sync_records[PipelineSyncIndex(args)];
    FrameRecord& frame = *sync.frame;
    VkPipelineStageFlags const waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    if (sync.imageAcquired)
    {
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &sync.imageAvailable;
        submit.pWaitDstStageMask = &waitStage;
    }
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame.commands;
    // Only a swapchain image is presented, so only then does anything wait for the render-finished semaphore.
    bool const presents = !args.isGrabSetup && sync.imageAcquired;
    if (presents)
    {
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &sync.renderFinished;
    }
    VkQueue const queue = m_vulkan_device->graphicsQueue();
    CheckVulkanResult(vkQueueSubmit(queue, 1, &submit, frame.fence), "Render pipeline: Submitting Queue");
    if (m_grabbing.load() && args.isGrabSetup)
        CheckVulkanResult(vkQueueWaitIdle(queue), "Render pipeline: grab image, wait idle");
    sync.imageAcquired = false;
    m_last_submitted = &frame;
    frame.fencePending = true;
}

VkResult VulkanRenderPipeline::finishFrame(GraphicsUpdateArguments& args)
{
    SyncRecord& sync = m_sync_records[PipelineSyncIndex(args)];
    if (sync.fencePending)
    {
        VkResult const waited =
            CheckVulkanResult(vkWaitForFences(logical(), 1, &sync.fence, VK_TRUE, PipelineFenceTimeout),
                              "Render pipeline: finish blocking, wait for frame fence");
        if (waited != VK_SUCCESS)
            return waited;
        CheckVulkanResult(vkResetFences(logical(), 1, &sync.fence),
                          "Render pipeline: finish blocking, reset frame fence");
        sync.fencePending = false;
    }
    if (m_last_submitted && m_last_submitted->fencePending)
    {
        VkResult const waited =
            CheckVulkanResult(vkWaitForFences(logical(), 1, &m_last_submitted->fence, VK_TRUE, PipelineFenceTimeout),
                              "Render pipeline: finish blocking, wait for command fence");
        if (waited != VK_SUCCESS)
            return waited;
        CheckVulkanResult(vkResetFences(logical(), 1, &m_last_submitted->fence),
                          "Render pipeline: finish blocking, reset command fence");
        m_last_submitted->fencePending = false;
    }
    if (m_grabbing.load() && args.isGrabSetup && m_grab_target && !m_readback_image.isNull() && m_last_submitted)
    {
        VkImageSubresource const subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
        VkSubresourceLayout layout{};
        vkGetImageSubresourceLayout(logical(), m_readback_image->image(), &subresource, &layout);
        void* mapped = nullptr;
        if (vkMapMemory(logical(), m_readback_image->memory(), layout.offset, VK_WHOLE_SIZE, 0, &mapped) !=
                VK_SUCCESS ||
            !mapped)
            throw PipelineError("VulkanRenderPipeline: Failed to map readback image memory after transfer");
        Vector<2, std::uint32_t> const size = m_grab_target->imageSize();
        std::uint32_t const pixelBytes = m_grab_target->bytesPerPixel();
        std::uint32_t const rowBytes = std::min(size[0], m_extent[0]) * pixelBytes;
        std::uint32_t const rows = std::min(size[1], m_extent[1]);
        // Only a blue-first frame needs its red and blue exchanged to give red, green, blue, alpha.
        bool const swap = PipelineIsBGRA(m_last_submitted->image->format()) && pixelBytes == 4;
        auto const* source = static_cast<std::uint8_t const*>(mapped);
        for (std::uint32_t row = 0; row < rows; ++row)
        {
            std::uint8_t* target = m_grab_target->rowData(int(row));
            if (!target)
                continue;
            std::memcpy(target, source + std::uint64_t(row) * layout.rowPitch, rowBytes);
            if (swap)
                for (std::uint32_t x = 0; x + 3 < rowBytes; x += 4)
                    std::swap(target[x], target[x + 2]);
        }
        m_last_submitted->recordTime = Time(0);
        vkUnmapMemory(logical(), m_readback_image->memory());
    }
    return VK_SUCCESS;
}

void VulkanRenderPipeline::present(GraphicsUpdateArguments& args)
{
    if (!m_window || static_cast<VkSurfaceKHR>(m_window->surface()) != m_surface)
        return;
    SyncRecord& sync = m_sync_records[PipelineSyncIndex(args)];
    std::uint32_t const index = PipelineImageIndex(args);
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &sync.renderFinished;
    info.swapchainCount = 1;
    info.pSwapchains = &m_swapchain;
    info.pImageIndices = &index;
    VkResult const result = vkQueuePresentKHR(m_vulkan_device->presentQueue(), &info);
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR)
        ++m_present_count;
    if (result == VK_SUCCESS)
        return;
    if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR)
    {
        m_out_of_date = true;
        return;
    }
    CheckVulkanResult(result, "Presenting KHR");
}

void VulkanRenderPipeline::setGrabTarget(Image* image)
{
    m_grab_target = image;
    m_grabbing.store(image != nullptr);
}

void VulkanRenderPipeline::waitForGrab()
{
    while (m_grabbing.load())
        ThreadFunctions::RequestSleep(TimeSpan(0.05));
}

// --- Frames -------------------------------------------------------------------------------------------------------

void VulkanRenderPipeline::recreateFrames(GraphicsUpdateArguments& args)
{
    WLock deviceLock(reinterpret_cast<void const*>(logical()));
    RLock windowLock(static_cast<void const*>(m_window));
    destroyFrames(false);
    if (m_surface && hasSwapchainFunction())
        createSwapchain(args);
    else if (m_window)
        m_extent = m_window->pixelSize();
    if (!PipelineSizeValid(m_extent) || m_extent[0] != args.pixelSize[0] || m_extent[1] != args.pixelSize[1])
        return;
    ensureDepthTarget(args);
    ensureMultisampleTarget(args);
    if (hasSwapchainFunction())
        createSwapchainFrames(args.multisample);
    createGrabFrames(args.multisample);
    createSyncObjects();
    PipelineFrameCount(args) = std::uint32_t(m_sync_records.size());
    PipelineSyncIndex(args) = 0;
    PipelineImageIndex(args) = PipelineNoIndex;
    allocateCommandBuffers();
    m_targets_changed = false;
    m_out_of_date = false;
}

void VulkanRenderPipeline::createSwapchain(GraphicsUpdateArguments& args)
{
    VkPhysicalDeviceLimits const& limits = m_vulkan_device->deviceProperties().limits;
    CheckFramebufferLimits(args.pixelSize, limits.maxFramebufferWidth, limits.maxFramebufferHeight);
    querySupport();
    VkSurfaceFormatKHR const format = ChooseSurfaceFormat(m_support.formats);
    VkSurfaceCapabilitiesKHR const& caps = m_support.capabilities;
    Vector<2, std::uint32_t> size = args.pixelSize;
    size[0] =
        std::clamp(size[0], caps.minImageExtent.width, std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
    size[1] = std::clamp(size[1], caps.minImageExtent.height,
                         std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
    m_extent = size;
    if (size[0] != args.pixelSize[0] || size[1] != args.pixelSize[1])
        args.pixelSize = size;
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = m_surface;
    info.minImageCount = SwapchainImageCount(caps);
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = {size[0], size[1]};
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT)
        info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : caps.currentTransform;
    info.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR)
                              ? VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR
                              : VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    info.oldSwapchain = m_swapchain;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    if (size[0] != 0 && size[1] != 0)
        CheckVulkanResult(vkCreateSwapchainKHR(logical(), &info, nullptr, &created),
                          "Render pipeline: Create swapchain KHR");
    args.pixelSize = m_extent;
    if (m_swapchain)
        vkDestroySwapchainKHR(logical(), m_swapchain, nullptr);
    m_swapchain = created;
    m_swapchain_device = logical();
    m_swapchain_format = static_cast<std::int32_t>(format.format);
}

void VulkanRenderPipeline::buildFrame(FrameRecord& frame, VkRenderPass pass, bool grab)
{
    frame.view = DynamicPointer<VulkanImageView>(new VulkanImageView(frame.image, VK_IMAGE_ASPECT_COLOR_BIT, true));
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    CheckVulkanResult(vkCreateFence(logical(), &fence, nullptr, &frame.fence),
                      grab ? "Render pipeline: grab images create fence" : "Render pipeline: Create Fence");
    frame.fencePending = true;
    frame.recordTime = Time(0);
    Buffer<VkImageView> attachments;
    attachments.add(m_msaa_view.isNull() ? frame.view->view() : m_msaa_view->view());
    if (!m_depth_view.isNull())
        attachments.add(m_depth_view->view());
    if (!m_msaa_view.isNull())
        attachments.add(frame.view->view());
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = pass;
    info.attachmentCount = attachments.size();
    info.pAttachments = attachments.data();
    info.width = m_extent[0];
    info.height = m_extent[1];
    info.layers = 1;
    CheckVulkanResult(vkCreateFramebuffer(logical(), &info, nullptr, &frame.framebuffer),
                      grab ? "failed to create framebuffer!" : "Creating Frame Buffer");
}

void VulkanRenderPipeline::createSwapchainFrames(std::uint32_t samples)
{
    if (!m_swapchain)
        return;
    std::uint32_t count = 0;
    CheckVulkanResult(vkGetSwapchainImagesKHR(logical(), m_swapchain, &count, nullptr),
                      "Render pipeline: get swapchain images");
    if (count == 0)
        return;
    renderDefinition()->createRenderPass(samples, false);
    VkRenderPass const pass = renderDefinition()->renderPass(samples, false);
    std::vector<VkImage> images(count);
    CheckVulkanResult(vkGetSwapchainImagesKHR(logical(), m_swapchain, &count, images.data()),
                      "Render pipeline: Get swapchain images");
    if (m_swapchain_format < 0)
        throw GraphicsException(_t(String("Swap chain format has not been set")));
    m_window_frames.clear();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        FrameRecord frame;
        frame.image = DynamicPointer<VulkanImageData>(
            new VulkanImageData(m_vulkan_device, images[i], m_extent, static_cast<VkFormat>(m_swapchain_format)));
        frame.image->markAllPresented();
        m_window_frames.push_back(frame);
    }
    for (FrameRecord& frame : m_window_frames)
        buildFrame(frame, pass, false);
}

void VulkanRenderPipeline::createGrabFrames(std::uint32_t samples)
{
    if (m_grab_image_count == 0)
        return;
    renderDefinition()->createRenderPass(samples, true);
    VkRenderPass const pass = renderDefinition()->renderPass(samples, true);
    VkFormat const format = renderDefinition()->colorFormat();
    std::vector<std::uint8_t> const zeros(std::size_t(m_extent[0]) * m_extent[1] * 4, 0);
    m_grab_frames.clear();
    for (std::uint32_t i = 0; i < m_grab_image_count; ++i)
    {
        FrameRecord frame;
        frame.image = DynamicPointer<VulkanImageData>(new VulkanImageData(
            m_vulkan_device, m_extent, format, VK_IMAGE_TILING_OPTIMAL,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
        frame.image->transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        frame.image->uploadData(zeros.data());
        frame.image->transitionImageLayout(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        m_grab_frames.push_back(frame);
    }
    for (FrameRecord& frame : m_grab_frames)
        buildFrame(frame, pass, true);
    VkQueue const queue = m_vulkan_device->graphicsQueue();
    WLock queueLock(static_cast<void const*>(queue));
    CheckVulkanResult(vkQueueWaitIdle(queue), "Render pipeline: cleanup swap chain, wait idle");
}

void VulkanRenderPipeline::createSyncObjects()
{
    if (std::uint32_t(m_sync_records.size()) == 1)
        return;
    m_sync_records.clear();
    SyncRecord sync;
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    CheckVulkanResult(vkCreateFence(logical(), &fence, nullptr, &sync.fence), "Render pipeline: create frame fence");
    VkSemaphoreCreateInfo semaphore{};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    CheckVulkanResult(vkCreateSemaphore(logical(), &semaphore, nullptr, &sync.imageAvailable),
                      "Render pipeline: create image semephore");
    CheckVulkanResult(vkCreateSemaphore(logical(), &semaphore, nullptr, &sync.renderFinished),
                      "Render pipeline: create draw semephore");
    sync.fencePending = true;
    m_sync_records.push_back(sync);
}

void VulkanRenderPipeline::allocateCommandBuffers()
{
    std::uint32_t const count = std::uint32_t(m_window_frames.size()) + std::uint32_t(m_grab_frames.size());
    if (count == 0)
        return;
    m_command_pool = m_vulkan_device->commandPool();
    std::vector<VkCommandBuffer> buffers(count);
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = m_command_pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = count;
    CheckVulkanResult(vkAllocateCommandBuffers(logical(), &info, buffers.data()),
                      "Render pipeline: Allocate Command Buffers");
    std::uint32_t next = 0;
    for (FrameRecord& frame : m_window_frames)
        frame.commands = buffers[next++];
    for (FrameRecord& frame : m_grab_frames)
        frame.commands = buffers[next++];
}

void VulkanRenderPipeline::destroyFrame(FrameRecord& frame, Buffer<VkCommandBuffer>& commands, char const* waitText)
{
    if (frame.framebuffer)
        vkDestroyFramebuffer(logical(), frame.framebuffer, nullptr);
    frame.framebuffer = VK_NULL_HANDLE;
    if (frame.fencePending && frame.fence)
        CheckVulkanResult(vkWaitForFences(logical(), 1, &frame.fence, VK_TRUE, PipelineFenceTimeout), waitText);
    frame.fencePending = false;
    if (frame.commands)
        commands.add(frame.commands);
    frame.commands = VK_NULL_HANDLE;
    if (frame.fence)
        vkDestroyFence(logical(), frame.fence, nullptr);
    frame.fence = VK_NULL_HANDLE;
    frame.view = DynamicPointer<VulkanImageView>();
    frame.image = DynamicPointer<VulkanImageData>();
}

void VulkanRenderPipeline::destroyFrames(bool destroySwapchainToo)
{
    if (dropStaleDeviceObjects())
        return;
    if (m_sync_records.empty())
    {
        if (destroySwapchainToo)
            destroySwapchain();
        return;
    }
    ensureLastRenderComplete();
    m_extent = Vector<2, std::uint32_t>(0xFFFFFFFFu, 0xFFFFFFFFu);
    {
        VkQueue const queue = m_vulkan_device->graphicsQueue();
        WLock queueLock(static_cast<void const*>(queue));
        CheckVulkanResult(vkQueueWaitIdle(queue), "Render pipeline: cleanup swap chain, wait idle");
        for (SyncRecord& sync : m_sync_records)
        {
            if (sync.fencePending)
                vkWaitForFences(logical(), 1, &sync.fence, VK_TRUE, UINT64_MAX);
            vkDestroyFence(logical(), sync.fence, nullptr);
            vkDestroySemaphore(logical(), sync.imageAvailable, nullptr);
            vkDestroySemaphore(logical(), sync.renderFinished, nullptr);
        }
        m_sync_records.clear();
    }
    Buffer<VkCommandBuffer> commands;
    for (FrameRecord& frame : m_window_frames)
        destroyFrame(frame, commands, "Render pipeline: wait for KHR fences");
    for (FrameRecord& frame : m_grab_frames)
        destroyFrame(frame, commands, "Render pipeline: wait for grab fences");
    if (!commands.isEmpty() && m_command_pool)
        vkFreeCommandBuffers(logical(), m_command_pool, commands.size(), commands.data());
    m_window_frames.clear();
    m_grab_frames.clear();
    m_last_submitted = nullptr;
    if (destroySwapchainToo)
        destroySwapchain();
}

void VulkanRenderPipeline::destroySwapchain()
{
    if (!m_swapchain)
        return;
    WLock lock(static_cast<void const*>(m_vulkan_device.get()));
    m_vulkan_device->waitIdle("Render pipeline: Waiting to destroy KHR");
    vkDestroySwapchainKHR(logical(), m_swapchain, nullptr);
    m_swapchain = VK_NULL_HANDLE;
}

void VulkanRenderPipeline::ensureDepthTarget(GraphicsUpdateArguments& args)
{
    std::uint64_t const w = m_extent[0], h = m_extent[1];
    bool remake = m_depth_image.isNull();
    if (!remake)
    {
        Vector<2, std::uint32_t> const size = m_depth_image->extent();
        std::uint64_t const dw = size[0], dh = size[1];
        remake = dw < w || dh < h || dw * dw + dh * dh > 3 * (w * w + h * h) ||
                 m_depth_image->samples() != std::max<std::uint32_t>(1, args.multisample);
    }
    if (!remake)
        return;
    Vector<2, std::uint32_t> const size(std::uint32_t(double(w) * 1.3), std::uint32_t(double(h) * 1.3));
    m_depth_view = DynamicPointer<VulkanImageView>();
    m_depth_image = DynamicPointer<VulkanImageData>(
        new VulkanImageData(m_vulkan_device, size, m_vulkan_device->findDepthFormat(), VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                            std::max<std::uint32_t>(1, args.multisample)));
    m_depth_image->transitionImageLayout(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    m_depth_view = DynamicPointer<VulkanImageView>(new VulkanImageView(m_depth_image, VK_IMAGE_ASPECT_DEPTH_BIT, true));
}

void VulkanRenderPipeline::ensureMultisampleTarget(GraphicsUpdateArguments& args)
{
    if (args.multisample < 2)
    {
        m_msaa_view = DynamicPointer<VulkanImageView>();
        m_msaa_image = DynamicPointer<VulkanImageData>();
        return;
    }
    std::uint64_t const w = m_extent[0], h = m_extent[1];
    bool remake = m_msaa_image.isNull();
    if (!remake)
    {
        Vector<2, std::uint32_t> const size = m_msaa_image->extent();
        remake = size[0] < w || size[1] < h || std::uint64_t(size[0]) * size[1] > 3 * w * h ||
                 m_msaa_image->samples() != args.multisample;
    }
    if (!remake)
        return;
    VkFormat format =
        m_swapchain_format >= 0 ? static_cast<VkFormat>(m_swapchain_format) : renderDefinition()->colorFormat();
    if (format == VK_FORMAT_UNDEFINED)
        format = VK_FORMAT_R8G8B8A8_UNORM;
    Vector<2, std::uint32_t> const size(std::uint32_t(double(w) * 1.3), std::uint32_t(double(h) * 1.3));
    m_msaa_view = DynamicPointer<VulkanImageView>();
    m_msaa_image = DynamicPointer<VulkanImageData>(
        new VulkanImageData(m_vulkan_device, size, format, VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT,
                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, args.multisample));
    m_msaa_image->transitionImageLayout(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    m_msaa_view = DynamicPointer<VulkanImageView>(new VulkanImageView(m_msaa_image, VK_IMAGE_ASPECT_COLOR_BIT, true));
}

void VulkanRenderPipeline::resize(GraphicsUpdateArguments& args)
{
    if (logical() == VK_NULL_HANDLE)
        return;
    // Every queue before the logical device: the device-wide wait takes the queue locks itself.
    m_vulkan_device->waitIdle("Preparing resize");
    if (resizeTargets(args))
        m_vulkan_device->waitIdle("Finished resize");
}

bool VulkanRenderPipeline::resizeTargets(GraphicsUpdateArguments& args)
{
    WLock deviceLock(reinterpret_cast<void const*>(logical()));
    RLock windowLock(static_cast<void const*>(m_window));
    ensureLastRenderComplete();
    ++m_resize_count;
    if (m_surface && hasSwapchainFunction())
        createSwapchain(args);
    else if (m_window)
        m_extent = m_window->pixelSize();
    if (args.pixelSize[0] == 0 || args.pixelSize[1] == 0 || !PipelineSizeValid(m_extent))
        return false;
    // The frames keep their command buffers; images, views, fences and framebuffers are made anew.
    Buffer<VkCommandBuffer> windowCommands;
    Buffer<VkCommandBuffer> grabCommands;
    for (FrameRecord& frame : m_window_frames)
        destroyFrame(frame, windowCommands, "Render pipeline: wait for KHR fences");
    for (FrameRecord& frame : m_grab_frames)
        destroyFrame(frame, grabCommands, "Render pipeline: wait for grab fences");
    m_last_submitted = nullptr;
    for (SyncRecord& sync : m_sync_records)
        sync.frame = nullptr;
    ensureDepthTarget(args);
    ensureMultisampleTarget(args);
    if (hasSwapchainFunction())
        createSwapchainFrames(args.multisample);
    else
        m_window_frames.clear();
    createGrabFrames(args.multisample);
    Buffer<VkCommandBuffer> spare;
    auto hand = [&](std::vector<FrameRecord>& frames, Buffer<VkCommandBuffer>& kept)
    {
        std::uint32_t next = 0;
        for (FrameRecord& frame : frames)
            if (next < kept.size())
                frame.commands = kept[next++];
        for (; next < kept.size(); ++next)
            spare.add(kept[next]);
    };
    hand(m_window_frames, windowCommands);
    hand(m_grab_frames, grabCommands);
    if (!spare.isEmpty() && m_command_pool)
        vkFreeCommandBuffers(logical(), m_command_pool, spare.size(), spare.data());
    Buffer<FrameRecord*> missing;
    for (FrameRecord& frame : m_window_frames)
        if (!frame.commands)
            missing.add(&frame);
    for (FrameRecord& frame : m_grab_frames)
        if (!frame.commands)
            missing.add(&frame);
    if (!missing.isEmpty())
    {
        if (!m_command_pool)
            m_command_pool = m_vulkan_device->commandPool();
        std::vector<VkCommandBuffer> buffers(missing.size());
        VkCommandBufferAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        info.commandPool = m_command_pool;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = missing.size();
        CheckVulkanResult(vkAllocateCommandBuffers(logical(), &info, buffers.data()),
                          "Render pipeline: Allocate Command Buffers");
        for (std::uint32_t i = 0; i < missing.size(); ++i)
            missing[i]->commands = buffers[i];
    }
    PipelineImageIndex(args) = PipelineNoIndex;
    m_out_of_date = false;
    return true;
}
} // namespace KALTO
