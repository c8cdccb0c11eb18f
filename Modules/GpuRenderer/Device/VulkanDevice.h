#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Modules/GpuRenderer/Loader/VulkanInstance.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <volk.h>

namespace KALTO
{
class InfoPipe;

/// The renderer's graphics device: the physical device choice, the one logical device, the queues and the
/// command pools of the process.
///
/// Queues are handed out per thread: each thread that renders or records one-time commands gets a queue slot
/// (a small integer, reused from the lowest free one); each slot gets its own command pool and a queue of the
/// graphics family, spread over the slots by least use. One-time command buffers are ended, submitted and
/// waited for under the write lock of the queue they go to, then the slot lock, so they never overlap a frame
/// submitted to the same queue. Any thread may call any operation.
///
/// Only one logical device exists at a time (volk's device table is process-wide): a change of the graphics
/// family after the logical device exists cleans the device up and throws DeviceLostException, so that its
/// holders rebuild as after a lost device.
class VulkanDevice : public GraphicsDevice
{
  public:
    static constexpr std::uint32_t NoFamily = 0xFFFFFFFFu;

    explicit VulkanDevice(DynamicPointer<VulkanInstance> const& instance);
    VulkanDevice(VkPhysicalDevice physicalDevice, DynamicPointer<VulkanInstance> const& instance);
    VulkanDevice(VulkanDevice&& other) noexcept;
    VulkanDevice(VulkanDevice const&) = delete;
    VulkanDevice& operator=(VulkanDevice const&) = delete;
    ~VulkanDevice() override;

    // --- GraphicsDevice ------------------------------------------------------------------------------
    [[nodiscard]] UUID id() const override;
    /// Set up and its instance alive: the check every resource makes before destroying a Vulkan object.
    [[nodiscard]] bool isValid() const override;
    /// 1 on CPU drivers, without sample-rate shading or on the fallback; else the highest count both colour
    /// and depth attachments support.
    [[nodiscard]] std::uint32_t maxSampleCount() const override;
    /// Initialises the instance when needed, chooses the physical device, writes the device report, picks the
    /// queue families and creates the logical device.
    void initialize() override;
    [[nodiscard]] std::uint8_t& readyFlag() override;
    [[nodiscard]] bool requiresCheckout() const override { return true; }
    [[nodiscard]] bool isReady() const override { return m_ready; }
    [[nodiscard]] bool hasSurface() const override;

    // --- Added operations ----------------------------------------------------------------------------
    /// The calling thread's queue slot, assigned on first call.
    virtual std::uint32_t queueSlot();
    /// vkQueueWaitIdle on the graphics queue of a slot (-1: the calling thread's).
    virtual void waitQueueIdle(std::int32_t slot = -1);
    virtual VkResult createDevice(VkDeviceCreateInfo const& createInfo);
    virtual void pickPhysicalDevice();

    // --- Device and tables ---------------------------------------------------------------------------
    [[nodiscard]] static DynamicPointer<VulkanDevice> const& DefaultVulkanDevice();

    void setLog(InfoPipe* log) { m_log = log; }
    [[nodiscard]] InfoPipe* log() const { return m_log; }
    [[nodiscard]] VkDevice device() const { return m_device; }
    [[nodiscard]] VkPhysicalDevice physicalDevice() const { return m_physicalDevice; }
    [[nodiscard]] DynamicPointer<VulkanInstance> const& instance() const { return m_instance; }
    [[nodiscard]] Buffer<String> const& deviceExtensions() const { return m_deviceExtensions; }
    [[nodiscard]] Buffer<String> const& layerNames() const { return m_layerNames; }
    [[nodiscard]] std::uint32_t graphicsFamily() const { return m_graphicsFamily; }
    [[nodiscard]] std::uint32_t presentFamily() const { return m_presentFamily; }

    VkPhysicalDeviceProperties const& deviceProperties();
    VkPhysicalDeviceFeatures const& deviceFeatures();
    [[nodiscard]] VkPhysicalDeviceFeatures const& enabledFeatures() const { return m_enabledFeatures; }
    [[nodiscard]] bool isSoftwareRenderer() const;

    void addSurface(VkSurfaceKHR surface);
    void removeSurface(VkSurfaceKHR surface);

    VkQueue graphicsQueue(std::int32_t slot = -1);
    VkQueue presentQueue();
    VkCommandPool commandPool();
    void createCommandPool(std::uint32_t slot);
    void destroyCommandPool(std::uint32_t slot);
    void acquireQueueSlot();
    void releaseQueueSlot();

    /// A primary command buffer of the calling thread's pool, begun for one submission.
    VkCommandBuffer beginSingleTimeCommands();
    /// Ends, submits, waits for and frees a buffer of beginSingleTimeCommands.
    void endSingleTimeCommands(VkCommandBuffer commandBuffer);

    VkFormat findDepthFormat();
    VkFormat findSupportedFormat(Buffer<VkFormat> const& candidates);
    std::uint32_t findMemoryType(std::uint32_t typeFilter, VkMemoryPropertyFlags properties);
    void destroyImageView(VkImageView view);

    /// Destroys the pools and the logical device (when valid) and forgets the device, surfaces, family and
    /// the ready flag. Clean-up callbacks run first, while the device is still usable.
    void cleanup();

    // --- Device-wide waits and clean-up ----------------------------------------------------------------
    /// vkDeviceWaitIdle, holding the write locks of every graphics queue of the device (in slot order) so that
    /// no submission runs meanwhile; the result is checked with the location text.
    void waitIdle(char const* location);
    /// Runs once in cleanup(), before the logical device is destroyed (tables of per-device objects destroy
    /// their entries there); forgotten by reset().
    void addCleanupCallback(std::function<void()> callback);
    /// Forgets the same state without destroying anything.
    void reset();
    /// Counts the logical devices this object has forgotten: holders of objects made under another count must
    /// drop them without destroying them.
    [[nodiscard]] std::uint32_t generation() const { return m_generation.load(); }
    /// The logical device is still known but its instance was lost (a lost device): nothing of it may be used
    /// or destroyed any more.
    [[nodiscard]] bool isLost() const;
    /// After a lost device: forgets the old logical device and every object registered for it without
    /// destroying anything, then sets the device up again on a new instance. Callers hold the device's write
    /// lock. Whether a new device was made.
    bool recoverLost();

  protected:
    bool checkDeviceExtensionSupport(VkPhysicalDevice device);
    void writeDeviceReport();
    void findQueueFamilies();
    void createLogicalDevice();
    std::uint32_t allocateSlot();
    void logLine(String const& text, unsigned char level) const;

  private:
    InfoPipe* m_log = nullptr;
    DynamicPointer<VulkanInstance> m_instance;
    VkDevice m_device = VK_NULL_HANDLE;
    VkPhysicalDevice m_physicalDevice = VK_NULL_HANDLE;
    Buffer<String> m_deviceExtensions;
    Buffer<String> m_layerNames;
    Buffer<VkSurfaceKHR> m_surfaces;
    UUID m_id;
    Buffer<VkQueueFamilyProperties> m_queueFamilies;
    std::unique_ptr<VkPhysicalDeviceProperties> m_properties;
    std::unique_ptr<VkPhysicalDeviceFeatures> m_supportedFeatures;
    VkPhysicalDeviceFeatures m_enabledFeatures{};
    std::uint32_t m_graphicsFamily = NoFamily;
    std::uint32_t m_presentFamily = NoFamily;
    Dictionary<std::uint32_t, VkCommandPool> m_commandPools;
    Dictionary<std::uint32_t, VkQueue> m_presentQueues;
    Dictionary<std::uint32_t, VkQueue> m_graphicsQueues;
    Dictionary<std::uint32_t, std::uint32_t> m_queueIndices;
    Buffer<std::int32_t> m_slotUseCounts;
    Dictionary<std::uint32_t, std::uint32_t> m_threadSlots;
    bool m_software = false;
    std::uint8_t m_ready = 0;
    std::vector<std::function<void()>> m_cleanupCallbacks;
    std::atomic<std::uint32_t> m_generation{0};
};
} // namespace KALTO
