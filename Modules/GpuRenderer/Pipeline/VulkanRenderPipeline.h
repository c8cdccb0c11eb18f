#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "Base/Time/Time.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsPipeline.h"

#include <atomic>
#include <cstdint>
#include <vector>
#include <volk.h>

namespace KALTO
{
class Image;
class InfoPipe;
class VulkanDevice;
class VulkanImageData;
class VulkanImageView;
class VulkanRenderDefinition;
class VulkanSession;

/// Draws one window of a session: the window's surface registration with the device, the swapchain with one
/// frame record per image, the grab frames (off-screen images that receive grabs, and the only targets without
/// a swapchain), the depth and multisample targets, and one set of synchronisation objects: exactly one frame is
/// in flight.
///
/// A grab always draws into a grab frame, which is never presented: grabs work alike with and without a surface.
/// Lock order: window → graphics queue → logical device → frame. Driven by the window's render thread; several
/// pipelines share the device, its queues and the session.
class VulkanRenderPipeline : public GraphicsPipeline
{
  public:
    /// One target of a frame: its image (swapchain images are wrapped), view, command buffer, fence and
    /// framebuffer.
    struct FrameRecord
    {
        DynamicPointer<VulkanImageData> image;
        DynamicPointer<VulkanImageView> view;
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        bool fencePending = false;
        Time recordTime{0};
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
    };
    /// The synchronisation of the frame in flight.
    struct SyncRecord
    {
        VkFence fence = VK_NULL_HANDLE;
        VkSemaphore imageAvailable = VK_NULL_HANDLE;
        VkSemaphore renderFinished = VK_NULL_HANDLE;
        FrameRecord* frame = nullptr;
        bool imageAcquired = false;
        bool fencePending = false;
    };
    /// The surface's capabilities, formats and present modes as last queried.
    struct SurfaceSupport
    {
        VkSurfaceCapabilitiesKHR capabilities{};
        Buffer<VkSurfaceFormatKHR> formats;
        Buffer<VkPresentModeKHR> presentModes;
        bool known = false;
    };

    explicit VulkanRenderPipeline(VulkanSession* session);
    VulkanRenderPipeline(VulkanRenderPipeline const&) = delete;
    VulkanRenderPipeline& operator=(VulkanRenderPipeline const&) = delete;
    ~VulkanRenderPipeline() override;

    // --- GraphicsPipeline ------------------------------------------------------------------------------
    bool drawCamera(GraphicsUpdateArguments& args) override;
    void updateCameraUniform(GraphicsUpdateArguments&) override {}
    void updateUniformBuffer(GraphicsUpdateArguments&) override {}
    bool createPipeline(GraphicsUpdateArguments& args) override;
    [[nodiscard]] DynamicPointer<GraphicsDevice> const& device() override;
    [[nodiscard]] DynamicPointer<GraphicsDevice> const& device() const override;
    [[nodiscard]] bool hasPendingWork() override { return false; }
    void render(GraphicsUpdateArguments& args) override;
    void ensureLastRenderComplete() override;
    void cleanup() override;
    void setupSurface(WindowInstance* window) override;
    void releaseSurface() override;
    void init(GraphicsUpdateArguments& args) override;

    // --- Frames ----------------------------------------------------------------------------------------
    virtual bool needsSurfaceSetup(GraphicsUpdateArguments& args);
    /// Draws, submits and presents one frame; false when it must be tried again.
    virtual bool renderFrame(GraphicsUpdateArguments& args);
    virtual void submitFrame(GraphicsUpdateArguments& args);
    virtual void destroyFrames(bool destroySwapchain);
    virtual void destroySwapchain();
    virtual void recreateFrames(GraphicsUpdateArguments& args);
    virtual void createSwapchainFrames(std::uint32_t samples);
    virtual void waitCommandFences();
    virtual void createSwapchain(GraphicsUpdateArguments& args);

    // --- Parts -----------------------------------------------------------------------------------------
    /// The render definition of the pipeline's device (see RenderDefinitionFor).
    DynamicPointer<VulkanRenderDefinition> const& renderDefinition();
    void setupSurfaceNow();
    void querySupport();
    /// A single undefined entry gives B8G8R8A8 UNORM, sRGB non-linear; else the first entry that is exactly
    /// that pair, else the first entry. Throws "Must have some available formats" for none.
    [[nodiscard]] static VkSurfaceFormatKHR ChooseSurfaceFormat(Buffer<VkSurfaceFormatKHR> const& formats);
    /// The swapchain image count of the capabilities: one above the minimum, within a non-zero maximum.
    [[nodiscard]] static std::uint32_t SwapchainImageCount(VkSurfaceCapabilitiesKHR const& capabilities);
    /// Throws "Window Size [size] exceeds max of {[width], [height]}" when the size exceeds the limits.
    static void CheckFramebufferLimits(Vector<2, std::uint32_t> const& size, std::uint32_t maxWidth,
                                       std::uint32_t maxHeight);
    void ensureDepthTarget(GraphicsUpdateArguments& args);
    void ensureMultisampleTarget(GraphicsUpdateArguments& args);
    void createGrabFrames(std::uint32_t samples);
    void createSyncObjects();
    void allocateCommandBuffers();
    void acquireImage(GraphicsUpdateArguments& args);
    void useGrabFrame(GraphicsUpdateArguments& args);
    void waitCommandFence(FrameRecord& frame);
    /// Waits for the frame; for a grab reads it back into the grab target. Non-zero: not finished.
    VkResult finishFrame(GraphicsUpdateArguments& args);
    void present(GraphicsUpdateArguments& args);
    void copyToReadback(GraphicsUpdateArguments& args);
    void resize(GraphicsUpdateArguments& args);
    [[nodiscard]] Buffer<VkClearValue> clearValues() const;
    void setGrabTarget(Image* image);
    /// Sleeps in steps of 50 ms until no grab is pending.
    void waitForGrab();

    // --- Queries ---------------------------------------------------------------------------------------
    [[nodiscard]] Vector<2, std::uint32_t> extent() const { return m_extent; }
    [[nodiscard]] VkSwapchainKHR swapchain() const { return m_swapchain; }
    [[nodiscard]] VkSurfaceKHR surface() const { return m_surface; }
    [[nodiscard]] std::int32_t swapchainFormat() const { return m_swapchain_format; }
    [[nodiscard]] std::uint32_t grabImageCount() const { return m_grab_image_count; }
    [[nodiscard]] std::vector<FrameRecord> const& windowFrames() const { return m_window_frames; }
    [[nodiscard]] std::vector<FrameRecord> const& grabFrames() const { return m_grab_frames; }
    [[nodiscard]] std::uint32_t syncRecordCount() const { return std::uint32_t(m_sync_records.size()); }
    [[nodiscard]] DynamicPointer<VulkanImageData> const& depthImage() const { return m_depth_image; }
    [[nodiscard]] DynamicPointer<VulkanImageData> const& multisampleImage() const { return m_msaa_image; }
    [[nodiscard]] SurfaceSupport const& support() const { return m_support; }
    [[nodiscard]] bool isOutOfDate() const { return m_out_of_date; }
    [[nodiscard]] VulkanSession* session() const { return m_session; }
    /// How many times the swapchain and targets were resized, and frames were presented. Any thread.
    [[nodiscard]] std::uint32_t resizeCount() const { return m_resize_count.load(); }
    [[nodiscard]] std::uint32_t presentCount() const { return m_present_count.load(); }

    /// The render definition of a device from the process-wide table, made on first request: its colour
    /// format is B8G8R8A8 UNORM until a surface chooses one, and its render passes are destroyed by the
    /// device's clean-up, before the logical device goes. Any thread.
    [[nodiscard]] static DynamicPointer<VulkanRenderDefinition>
    RenderDefinitionFor(DynamicPointer<VulkanDevice> const& device);

  private:
    void logLine(char const* text, unsigned char level) const;
    [[nodiscard]] bool hasSwapchainFunction() const;
    void resetRecordTimes();
    void destroyFrame(FrameRecord& frame, Buffer<VkCommandBuffer>& commands, char const* waitText);
    void buildFrame(FrameRecord& frame, VkRenderPass pass, bool grab);
    VkDevice logical() const;
    /// resize's work under the logical-device lock; false when there is nothing to draw into.
    bool resizeTargets(GraphicsUpdateArguments& args);
    /// After a lost device: the first pipeline to notice drops the session's objects and sets the device up
    /// again; every pipeline then drops its own objects of the old device and has its window rebind. False
    /// while the device cannot be used yet (the frame is skipped).
    bool recoverFromLostDevice();
    /// Forgets every object of the old device without destroying it (kept until the process ends).
    void abandonDeviceObjects();
    /// abandonDeviceObjects when this pipeline's objects belong to a lost or replaced device; whether it did.
    bool dropStaleDeviceObjects();

    VkSurfaceKHR m_surface = VK_NULL_HANDLE;
    VkSwapchainKHR m_swapchain = VK_NULL_HANDLE;
    /// The logical device the swapchain was made on.
    VkDevice m_swapchain_device = VK_NULL_HANDLE;
    std::vector<SyncRecord> m_sync_records;
    std::vector<FrameRecord> m_window_frames;
    std::vector<FrameRecord> m_grab_frames;
    DynamicPointer<VulkanImageData> m_readback_image;
    DynamicPointer<VulkanImageData> m_msaa_image;
    DynamicPointer<VulkanImageView> m_msaa_view;
    DynamicPointer<VulkanImageData> m_depth_image;
    DynamicPointer<VulkanImageView> m_depth_view;
    DynamicPointer<VulkanDevice> m_vulkan_device;
    DynamicPointer<GraphicsDevice> m_device;
    VulkanSession* m_session = nullptr;
    DynamicPointer<VulkanRenderDefinition> m_render_definition;
    SurfaceSupport m_support;
    WindowInstance* m_window = nullptr;
    FrameRecord* m_last_submitted = nullptr;
    Image* m_grab_target = nullptr;
    Vector<2, std::uint32_t> m_extent{0xFFFFFFFFu, 0xFFFFFFFFu};
    Time m_last_frame_time{0};
    Time m_surface_time = Time(Time::InvalidValue);
    std::int32_t m_swapchain_format = -1;
    std::uint32_t m_grab_image_count = 0;
    std::uint8_t m_clear_color[4] = {0, 0, 0, 0xFF};
    std::atomic<bool> m_grabbing{false};
    bool m_needs_redraw = false;
    bool m_pipeline_created = false;
    bool m_targets_changed = true;
    bool m_out_of_date = false;
    std::atomic<std::uint32_t> m_resize_count{0};
    std::atomic<std::uint32_t> m_present_count{0};
    VkCommandPool m_command_pool = VK_NULL_HANDLE;
    InfoPipe* m_log = nullptr;
    /// The device generation this pipeline's objects were made under.
    std::uint32_t m_device_generation = 0;
};
} // namespace KALTO
