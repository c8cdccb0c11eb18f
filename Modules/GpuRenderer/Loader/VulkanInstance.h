#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"

#include <cstdint>
#include <volk.h>

namespace KALTO
{
class InfoPipe;
class TranslatedString;

/// The renderer's Vulkan instance: chooses the loader (the system's, or the same loader limited to the CPU
/// driver as the fallback), lists the instance extensions and layers, creates the VkInstance with the surface
/// extensions (and validation when asked for), feeds validation messages to the log and lists the physical
/// devices.
///
/// Live instances are kept in a process-wide registry: CheckVulkanResult and the debug-report callback write to
/// the logs of all of them, and a lost device marks all of them not initialised (clear()). One default instance
/// serves the process (DefaultVulkanInstance()).
class VulkanInstance
{
  public:
    VulkanInstance();
    VulkanInstance(VulkanInstance&& other) noexcept;
    VulkanInstance(VulkanInstance const&) = delete;
    VulkanInstance& operator=(VulkanInstance const&) = delete;
    virtual ~VulkanInstance();

    // --- Set-up --------------------------------------------------------------------------------------
    /// Loader choice and instance set-up; a first failure is logged at level 50 and the CPU driver is tried
    /// once, whose failure reaches the caller. Drops a previous instance first.
    virtual void init();
    /// Score of a physical device (base 20; discrete 70, or 30 for Intel; +50 per geometry shaders, large
    /// points, wide lines).
    virtual std::uint32_t rateDevice(VkPhysicalDevice device);
    virtual VkResult createInstance(VkInstanceCreateInfo const& info);
    virtual VkInstanceCreateInfo instanceCreateInfo();
    virtual VkApplicationInfo applicationInfo(String const& name);
    /// The required extension names as a new array (owned by the caller) and their count; throws
    /// "Required Extension: [extension] is not supported" for the first one the loader lacks.
    virtual std::uint32_t requiredExtensions(char const**& names);
    /// The validation layer's name as a new array when debug layers are on and supported; else null and 0.
    virtual std::uint32_t enabledLayers(char const**& names);
    virtual VkResult findPhysicalDevices();
    virtual void create();
    virtual void queryExtensions();
    virtual void queryLayers();
    virtual void setupDebugCallback();
    virtual VkSurfaceFormatKHR chooseSurfaceFormat(Buffer<VkSurfaceFormatKHR> const& formats);

    void setupInstance();
    [[nodiscard]] bool isValidationSupported() const;
    /// Destroys the callback and the instance (when initialised), forgets the devices and leaves the registry.
    void cleanup();
    /// Not initialised, handle forgotten; nothing destroyed (after a lost device).
    void clear();

    // --- Queries -------------------------------------------------------------------------------------
    void setLog(InfoPipe* log) { m_log = log; }
    [[nodiscard]] InfoPipe* log() const { return m_log; }
    [[nodiscard]] bool isInitialized() const { return m_initialised; }
    [[nodiscard]] bool usesFallback() const { return m_onFallback; }
    [[nodiscard]] VkInstance handle() const { return m_handle; }
    [[nodiscard]] Buffer<VkPhysicalDevice> const& physicalDevices() const { return m_physicalDevices; }
    [[nodiscard]] Buffer<VkExtensionProperties> const& availableExtensions() const { return m_extensions; }
    [[nodiscard]] Buffer<VkLayerProperties> const& availableLayers() const { return m_layers; }
    [[nodiscard]] Buffer<String> const& requestedLayers() const { return m_requestedLayers; }
    [[nodiscard]] String const& surfaceExtension() const { return m_surfaceExtension; }
    [[nodiscard]] Time const& creationTime() const { return m_creationTime; }

    /// The process-wide instance, built on first call; lives until the program ends.
    [[nodiscard]] static DynamicPointer<VulkanInstance> const& DefaultVulkanInstance();

    /// Sends a line to the log of every live instance (under the registry's read lock).
    static void LogToAll(String const& text, unsigned char level);
    static void LogToAll(TranslatedString const& text, unsigned char level);
    /// Marks every live instance not initialised.
    static void ClearAll();

  protected:
    void logLine(TranslatedString const& text, unsigned char level) const;
    void logLine(String const& text, unsigned char level) const;

  private:
    void setupAfterLoader();
    void enterRegistry();
    void leaveRegistry();

    VkInstance m_handle = VK_NULL_HANDLE;
    InfoPipe* m_log = nullptr;
    VkDebugReportCallbackEXT m_debugCallback = VK_NULL_HANDLE;
    Buffer<VkExtensionProperties> m_extensions;
    Buffer<VkLayerProperties> m_layers;
    Buffer<VkPhysicalDevice> m_physicalDevices;
    Buffer<String> m_requiredExtensions;
    Buffer<String> m_requestedLayers;
    bool m_validationSupported = false;
    bool m_initialised = false;
    bool m_onFallback = false;
    String m_surfaceExtension;
    Time m_creationTime;
};

/// The debug-report callback: level 150 for errors, 2 for performance warnings, 50 for warnings, else 1; the
/// text ">: " + layer prefix + " : " + message goes to every live instance's log. Never aborts the call.
VKAPI_ATTR VkBool32 VKAPI_CALL VulkanDebugReportCallback(VkDebugReportFlagsEXT flags,
                                                         VkDebugReportObjectTypeEXT objectType, std::uint64_t object,
                                                         std::size_t location, std::int32_t messageCode,
                                                         char const* layerPrefix, char const* message, void* userData);
} // namespace KALTO
