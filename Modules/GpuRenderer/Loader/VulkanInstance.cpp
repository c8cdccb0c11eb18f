/*
 * Brings up and tears down a Vulkan instance through volk, turns VkResult codes into translated
 * text and exceptions, and spreads log lines over the live instances. init() prepares the loader,
 * queries extensions and layers, creates the instance, installs the debug callback and lists the
 * GPUs; if that throws, it cleans up and tries once more with the fallback loader. A process-wide
 * registry of raw instance pointers, guarded by one lock key, lets the static functions reach
 * instances without being handed one. A lost device makes CheckVulkanResult forget the registered
 * handles before it throws, so later cleanup does not destroy them.
 */
#include "Modules/GpuRenderer/Loader/VulkanInstance.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QtGui/QGuiApplication>
#include <cstring>
#include <mutex>

namespace KALTO
{
namespace
{
// The list holds plain pointers and owns nothing, so an instance has to leave it before it dies.
// Being a function-local static, it is built on first use, whichever caller comes first.
Buffer<VulkanInstance*>& InstanceRegistry()
{
    static Buffer<VulkanInstance*> registry;
    return registry;
}

// The address of the static list never changes, which makes it usable as the lock's identity. Code
// that touches the list has to lock with this same key, or it is not excluded from the other
// users.
void const* InstanceRegistryKey()
{
    return &InstanceRegistry();
}

char const* const ValidationLayerName = "VK_LAYER_KHRONOS_validation";
char const* const DebugReportExtensionName = "VK_EXT_debug_report";

// Names are compared exactly, including case; an empty list gives false.
bool HasExtension(Buffer<VkExtensionProperties> const& list, char const* name)
{
    for (VkExtensionProperties const& entry : list)
        if (std::strcmp(entry.extensionName, name) == 0)
            return true;
    return false;
}

bool HasLayer(Buffer<VkLayerProperties> const& list, char const* name)
{
    for (VkLayerProperties const& entry : list)
        if (std::strcmp(entry.layerName, name) == 0)
            return true;
    return false;
}

// Builds the array of C strings that Vulkan expects. The caller frees the array with delete[], but
// the characters still belong to the strings in names, so that buffer must stay alive and
// unchanged while the array is in use. An empty list still allocates one element, which is left
// unset.
char const** NameArray(Buffer<String> const& names)
{
    auto** array = new char const*[names.size() ? names.size() : 1];
    for (unsigned int i = 0; i < names.size(); ++i)
        array[i] = names[i].c_str();
    return array;
}
} // namespace

// --- Results ---------------------------------------------------------------------------------------------

void VulkanResultText(VkResult const& result, TranslatedString& text)
{
    // Stays null for a code the switch does not list, which selects the numeric text at the end.
    char const* english = nullptr;
    switch (result)
    {
    case VK_SUCCESS:
        english = "Success";
        break;
    case VK_NOT_READY:
        english = "Not ready";
        break;
    case VK_TIMEOUT:
        english = "Timeout";
        break;
    case VK_EVENT_SET:
        english = "Event set";
        break;
    case VK_EVENT_RESET:
        english = "Event reset";
        break;
    case VK_INCOMPLETE:
        english = "Incomplete";
        break;
    case VK_SUBOPTIMAL_KHR:
        english = "Suboptimal KHR";
        break;
    case VK_ERROR_OUT_OF_HOST_MEMORY:
        english = "Out of host memory";
        break;
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
        english = "Out of device memory";
        break;
    case VK_ERROR_INITIALIZATION_FAILED:
        english = "Initialization failed";
        break;
    case VK_ERROR_DEVICE_LOST:
        english = "Device lost";
        break;
    case VK_ERROR_MEMORY_MAP_FAILED:
        english = "Memory map failed";
        break;
    case VK_ERROR_LAYER_NOT_PRESENT:
        english = "Layer not present";
        break;
    case VK_ERROR_EXTENSION_NOT_PRESENT:
        english = "Extension not present";
        break;
    case VK_ERROR_FEATURE_NOT_PRESENT:
        english = "Feature not present";
        break;
    case VK_ERROR_INCOMPATIBLE_DRIVER:
        english = "Incompatible driver";
        break;
    case VK_ERROR_TOO_MANY_OBJECTS:
        english = "Too many objects";
        break;
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
        english = "Format not supported";
        break;
    case VK_ERROR_SURFACE_LOST_KHR:
        english = "Surface lost";
        break;
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
        english = "Native window in use";
        break;
    case VK_ERROR_OUT_OF_DATE_KHR:
        english = "Out of date";
        break;
    case VK_ERROR_INCOMPATIBLE_DISPLAY_KHR:
        english = "Incompatible display";
        break;
    case VK_ERROR_VALIDATION_FAILED_EXT:
        english = "Validation failed";
        break;
    case VK_ERROR_INVALID_SHADER_NV:
        english = "Invalid Shader NV";
        break;
    default:
        break;
    }
    if (english != nullptr)
    {
        text = _t(String(english));
        return;
    }
    // The number keeps an unlisted code identifiable: VK_ERROR_FRAGMENTED_POOL, which is -12,
    // gives "Unknown error: -12" where no translation replaces the default text.
    text = _td(String("vulkan_unknown_error"), String("Unknown error: [error_num]"));
    text.replace(String("[error_num]"), String(static_cast<int>(result)));
}

// Sorts a result three ways: success and suboptimal are returned silently, a timeout is logged and
// returned, and everything else throws. Callers that pass on the return value can therefore still
// see VK_SUBOPTIMAL_KHR or VK_TIMEOUT. The location is free text for the message and may be null,
// which counts as empty.
VkResult CheckVulkanResult(VkResult result, char const* location)
{
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR)
        return result;
    TranslatedString type;
    VulkanResultText(result, type);
    String const where(location ? location : "");
    // A timeout leaves the decision to the caller, so it is only reported, to the registered
    // instances and in US English.
    if (result == VK_TIMEOUT)
    {
        VulkanInstance::LogToAll(where + ": " + type.translation(String("en_US")), 150);
        return result;
    }
    TranslatedString message(String("vulkan_error_format"),
                             String("Graphics Error occured at:\n[error_location]\nError Type:\n[type_of_error]"));
    // With the location "Vulkan Instance: Set Layer Info, size" and VK_ERROR_OUT_OF_HOST_MEMORY,
    // the untranslated message names that location under the first heading and "Out of host
    // memory" under the second.
    message.replace(String("[error_location]"), where);
    message.replace(String("[type_of_error]"), type);
    if (result == VK_ERROR_DEVICE_LOST)
    {
        // The handles are forgotten before the throw, so destructors and handlers that run during
        // unwinding already find them null. ClearAll takes the registry's read lock, so this
        // function must not be called with the write lock held.
        VulkanInstance::ClearAll();
        DeviceLostException lost(type);
        lost.setMessage(message);
        throw lost;
    }
    GraphicsException error(type);
    error.setMessage(message);
    throw error;
}

// Vulkan calls this from inside other Vulkan calls. No user pointer is used to find an instance;
// the message goes to the registered ones through LogToAll, which takes the registry's read lock.
// Code holding the write lock must therefore make no Vulkan call that could report something.
VKAPI_ATTR VkBool32 VKAPI_CALL VulkanDebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT,
                                                         std::uint64_t, std::size_t, std::int32_t,
                                                         char const* layerPrefix, char const* message, void*)
{
    // The first matching test decides when several bits are set: error before performance warning
    // before plain warning. Flags with both warning bits thus give level 2, not 50, and
    // information or debug messages keep level 1.
    unsigned char level = 1;
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
        level = 150;
    else if (flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT)
        level = 2;
    else if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
        level = 50;
    String text(">: ");
    text += layerPrefix ? layerPrefix : "";
    text += " : ";
    text += message ? message : "";
    VulkanInstance::LogToAll(text, level);
    // VK_FALSE lets the Vulkan call that caused the message carry on; VK_TRUE would ask the layer
    // to abort it.
    return VK_FALSE;
}

// --- Instance ----------------------------------------------------------------------------------------------

VulkanInstance::VulkanInstance() : m_creationTime(Time::SystemTime())
{
    // The option is read here to fill the layer list, and read again during set-up to decide
    // whether the layers and the debug callback are used. No Vulkan call happens in the
    // constructor; that waits for init().
    if (ViewportOptions::use_vulkan_debug_layers.value.get())
        m_requestedLayers.add(String(ValidationLayerName));
}

VulkanInstance::VulkanInstance(VulkanInstance&& other) noexcept
    : m_handle(other.m_handle), m_log(other.m_log), m_debugCallback(other.m_debugCallback),
      m_extensions(std::move(other.m_extensions)), m_layers(std::move(other.m_layers)),
      m_physicalDevices(std::move(other.m_physicalDevices)),
      m_requiredExtensions(std::move(other.m_requiredExtensions)),
      m_requestedLayers(std::move(other.m_requestedLayers)), m_validationSupported(other.m_validationSupported),
      m_initialised(other.m_initialised), m_onFallback(other.m_onFallback),
      m_surfaceExtension(std::move(other.m_surfaceExtension)), m_creationTime(other.m_creationTime)
{
    // The registry follows the object: the moved-from one no longer owns the handle.
    WLock lock(InstanceRegistryKey());
    Buffer<VulkanInstance*>& registry = InstanceRegistry();
    // Replacing the entry in place keeps the registry free of a gap or a duplicate. If the other
    // instance was not registered, nothing matches and this one is not registered either.
    for (VulkanInstance*& entry : registry)
        if (entry == &other)
            entry = this;
    // With a null handle the moved-from object's destructor skips the destroy calls, which would
    // otherwise destroy the instance this object now holds.
    other.m_handle = VK_NULL_HANDLE;
    other.m_debugCallback = VK_NULL_HANDLE;
    other.m_initialised = false;
}

VulkanInstance::~VulkanInstance()
{
    logLine(_t(String("Deleting Vulkan Instance")), 1);
    // Leaving first means LogToAll and ClearAll can no longer reach this object while it is being
    // torn down. cleanup() leaves again, which then finds nothing to remove.
    leaveRegistry();
    cleanup();
}

// Without a log the line is dropped, so set-up code can call this unconditionally.
void VulkanInstance::logLine(TranslatedString const& text, unsigned char level) const
{
    if (m_log)
        m_log->addMessage(text, level);
}

void VulkanInstance::logLine(String const& text, unsigned char level) const
{
    if (m_log)
        m_log->addMessage(text, level);
}

// The read lock is held for the whole walk, so an instance cannot leave the registry, and so
// cannot finish its destructor, while its log is being written. With no registered instance the
// text goes nowhere.
void VulkanInstance::LogToAll(String const& text, unsigned char level)
{
    RLock lock(InstanceRegistryKey());
    for (VulkanInstance* instance : InstanceRegistry())
        instance->logLine(text, level);
}

void VulkanInstance::LogToAll(TranslatedString const& text, unsigned char level)
{
    RLock lock(InstanceRegistryKey());
    for (VulkanInstance* instance : InstanceRegistry())
        instance->logLine(text, level);
}

// clear() only resets members and leaves the list alone, which is why the read lock is enough for
// the walk.
void VulkanInstance::ClearAll()
{
    RLock lock(InstanceRegistryKey());
    for (VulkanInstance* instance : InstanceRegistry())
        instance->clear();
}

void VulkanInstance::enterRegistry()
{
    // The check and the add share one write lock, so two threads cannot both find the entry
    // absent. A duplicate would log each broadcast line twice.
    WLock lock(InstanceRegistryKey());
    if (!InstanceRegistry().contains(this))
        InstanceRegistry().add(this);
}

void VulkanInstance::leaveRegistry()
{
    WLock lock(InstanceRegistryKey());
    InstanceRegistry().removeElement(this);
}

// Can be called again on an instance that is already set up, because it starts by cleaning up the
// old state. An exception from the second attempt reaches the caller, and m_initialised then stays
// false.
void VulkanInstance::init()
{
    logLine(_t(String("Initializing Vulkan Instance")), 1);
    // The old instance is destroyed before the loader is prepared again, while the function
    // pointers that belong to it are still in place.
    cleanup();
    m_onFallback = ViewportOptions::use_vulkan_fallback.value.get();
    // A failure anywhere in this block, from loading the library to finding no GPU, leads to the
    // fallback. When the option already asked for the fallback, the second attempt repeats the
    // same path.
    try
    {
        if (m_onFallback)
            CheckVulkanResult(PrepareVulkanLoader(true), "Could not initialize Vulkan");
        else
            CheckVulkanResult(PrepareVulkanLoader(false), "Initializing Vulkan");
        setupAfterLoader();
    }
    catch (Exception const& first)
    {
        logLine(first.title().translation(), 50);
        logLine(first.message().translation(String("en_US")), 50);
        // The failed attempt may have got as far as creating a handle, a callback and a registry
        // entry; these have to go before the second attempt overwrites them.
        cleanup();
        m_onFallback = true;
        CheckVulkanResult(PrepareVulkanLoader(true), "Could not initialize Vulkan");
        setupAfterLoader();
    }
    m_initialised = true;
}

// The order matters: the callback and the device query both need the handle and the function
// pointers that setupInstance() provides. Installing the callback before the query lets it report
// on that query too. A throw leaves partial state behind for init() to clean up.
void VulkanInstance::setupAfterLoader()
{
    setupInstance();
    logLine(_t(String("Setting up debug")), 1);
    setupDebugCallback();
    logLine(_t(String("Setting physical devices")), 1);
    findPhysicalDevices();
    logLine(_t(String("Finished Vulkan Initialization")), 1);
}

void VulkanInstance::setupInstance()
{
    logLine(_t(String("Setting Extension Info")), 1);
    queryExtensions();
    logLine(_t(String("Setting Layer Info")), 1);
    queryLayers();
    logLine(_t(String("Setting instance")), 1);
    // Needs both lists filled by the two queries above, and has to be known before create(), which
    // uses it to choose extensions and layers.
    m_validationSupported = isValidationSupported();
    // The window system comes from Qt's platform name, so the QGuiApplication should exist by now.
    // An empty answer stops here, because requiredExtensions() adds the name without checking it.
    m_surfaceExtension =
        SurfaceExtensionForPlatform(String(QGuiApplication::platformName().toUtf8().constData()), m_extensions);
    if (m_surfaceExtension.isEmpty())
        throw GraphicsException(_t(String("Surface Extension not set.")));
    logLine(_t(String(m_validationSupported ? "Validation Supported" : "Validation Not Supported")), 1);
    create();
}

// True only if every requested layer is present and the debug report extension is too. With no
// layers requested, the extension alone decides.
bool VulkanInstance::isValidationSupported() const
{
    for (String const& layer : m_requestedLayers)
        if (!HasLayer(m_layers, layer.c_str()))
            return false;
    return HasExtension(m_extensions, DebugReportExtensionName);
}

// Scores a GPU, higher being better; it uses instance-level functions, so the instance must have
// been created. The three features weigh 50 each: a discrete GPU without "intel" in its name and
// with all three gets 70 + 150 = 220, a discrete one with it 30 + 150 = 180, and a non-discrete
// one 20 + 150 = 170. Features can outweigh the type: a non-discrete GPU with two of them gets
// 120, ahead of a discrete one with none at 70.
std::uint32_t VulkanInstance::rateDevice(VkPhysicalDevice device)
{
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceProperties(device, &properties);
    vkGetPhysicalDeviceFeatures(device, &features);
    String const name(properties.deviceName);
    logLine(String("Checking device availability: ") + name, 1);
    std::uint32_t score = 20;
    if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)
    {
        score = name.hasSubString("intel", true) ? 30 : 70;
        logLine(String(" is discrete"), 1);
    }
    if (features.geometryShader)
    {
        score += 50;
        logLine(String(" has geo shader"), 1);
    }
    if (features.largePoints)
    {
        score += 50;
        logLine(String(" supports large points"), 1);
    }
    if (features.wideLines)
    {
        score += 50;
        logLine(String(" device supports wide lines"), 1);
    }
    return score;
}

VkResult VulkanInstance::createInstance(VkInstanceCreateInfo const& info)
{
    return vkCreateInstance(&info, nullptr, &m_handle);
}

// The two name arrays in the result are allocated here and passed to the caller, which frees them
// with delete[]. Their strings live in m_requiredExtensions and m_requestedLayers, so neither list
// may change until the instance is created.
VkInstanceCreateInfo VulkanInstance::instanceCreateInfo()
{
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    char const** extensions = nullptr;
    info.enabledExtensionCount = requiredExtensions(extensions);
    info.ppEnabledExtensionNames = extensions;
    char const** layers = nullptr;
    info.enabledLayerCount = enabledLayers(layers);
    info.ppEnabledLayerNames = layers;
    return info;
}

// The result points into name instead of copying it, so the caller's string must outlive the
// structure.
VkApplicationInfo VulkanInstance::applicationInfo(String const& name)
{
    VkApplicationInfo info{};
    info.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    info.pApplicationName = name.c_str();
    info.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    info.pEngineName = nullptr;
    info.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    info.apiVersion = VK_API_VERSION_1_0;
    return info;
}

// Rebuilds the list of extensions and returns its size, with names set to an array the caller
// frees. That is two entries, the general surface extension and the platform's, plus debug report
// when validation is wanted and supported.
std::uint32_t VulkanInstance::requiredExtensions(char const**& names)
{
    m_requiredExtensions.clear();
    m_requiredExtensions.add(String("VK_KHR_surface"));
    m_requiredExtensions.add(m_surfaceExtension);
    if (ViewportOptions::use_vulkan_debug_layers.value.get() && m_validationSupported)
        m_requiredExtensions.add(String(DebugReportExtensionName));
    // Built only after the last add, since growing the list could move the strings the array
    // points to.
    names = NameArray(m_requiredExtensions);
    for (String const& extension : m_requiredExtensions)
        if (!HasExtension(m_extensions, extension.c_str()))
        {
            // The caller never receives the array when this throws, so it is freed here.
            delete[] names;
            names = nullptr;
            TranslatedString message(String("vulkan_extension_exception"),
                                     String("Required Extension: [extension] is not supported"));
            message.replace(String("[extension]"), extension);
            throw GraphicsException(message);
        }
    return m_requiredExtensions.size();
}

// Returns 0 and a null array when validation is off, unsupported or has no layers; deleting that
// null array later is harmless.
std::uint32_t VulkanInstance::enabledLayers(char const**& names)
{
    names = nullptr;
    if (!ViewportOptions::use_vulkan_debug_layers.value.get() || !m_validationSupported || m_requestedLayers.isEmpty())
        return 0;
    names = NameArray(m_requestedLayers);
    return m_requestedLayers.size();
}

VkResult VulkanInstance::findPhysicalDevices()
{
    // The first call only asks for the count, the second fills the list. The first is checked
    // closely so that a driver problem, a failed query and a machine without a Vulkan GPU each get
    // their own message.
    std::uint32_t count = 0;
    VkResult result = vkEnumeratePhysicalDevices(m_handle, &count, nullptr);
    if (result == VK_ERROR_INITIALIZATION_FAILED)
        throw GraphicsException(_td(String("unable_to_initialize_vulkan"),
                                    String("Unable to Initialize Vulkan. Check for Updated Drivers")));
    if (result != VK_SUCCESS)
        throw GraphicsException(_t(String("Unable to query devices")));
    if (count == 0)
        throw GraphicsException(_td(String("unable_to_find_vulkan_gpu"),
                                    String("Unable to find Vulkan supported GPU. Check for Updated Drivers")));
    m_physicalDevices.setSize(count);
    result = vkEnumeratePhysicalDevices(m_handle, &count, m_physicalDevices.data());
    // The second call writes back how many entries it filled, so a list that shrank in between
    // loses its unused tail.
    m_physicalDevices.setSize(count);
    return result;
}

void VulkanInstance::create()
{
    VkInstanceCreateInfo info = instanceCreateInfo();
    // Both locals must live until createInstance() returns, because info points to application,
    // which points into name.
    String const name = ApplicationResource::application_name.get().translation();
    VkApplicationInfo application = applicationInfo(name);
    info.pApplicationInfo = &application;
    logLine(_t(String("Creating Instance")), 1);
    VkResult result = VK_SUCCESS;
    try
    {
        result = createInstance(info);
        if (result == VK_SUCCESS)
        {
            // volk fetches the instance-level functions here; the device query, the debug callback
            // and the destroy calls depend on them. Only a created instance enters the registry,
            // so broadcasts reach it from this point on.
            volkLoadInstance(m_handle);
            enterRegistry();
        }
    }
    catch (...)
    {
        // The name arrays are plain allocations that nothing else frees, so this path has to
        // release them as well as the normal one.
        delete[] info.ppEnabledExtensionNames;
        delete[] info.ppEnabledLayerNames;
        throw GraphicsException(
            _t(String("Vulkan failed to create instance. Check for operating system software updates.")));
    }
    delete[] info.ppEnabledExtensionNames;
    delete[] info.ppEnabledLayerNames;
    logLine(_t(String("Vulkan Instance Created")), 1);
    if (result != VK_SUCCESS)
    {
        // A failed creation leaves no usable handle, so it is set to null before the check throws;
        // otherwise cleanup() would try to destroy it.
        m_handle = VK_NULL_HANDLE;
        CheckVulkanResult(result, "failed to create instance");
    }
}

void VulkanInstance::queryExtensions()
{
    std::uint32_t count = 0;
    CheckVulkanResult(vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr),
                      "Vulkan Instance: Set Extension Info, size");
    // Cleared before the early return, so a repeated init() does not keep the names found by an
    // earlier one.
    m_extensions.clear();
    if (count == 0)
        return;
    m_extensions.setSize(count);
    CheckVulkanResult(vkEnumerateInstanceExtensionProperties(nullptr, &count, m_extensions.data()),
                      "Vulkan Instance: Set Extension Info, pass");
    m_extensions.setSize(count);
    for (VkExtensionProperties const& extension : m_extensions)
        logLine(String("Vulkan Extension Available: ") + extension.extensionName, 1);
}

// Works like queryExtensions(): count, fill, then trim to the number really written.
// isValidationSupported() searches the result.
void VulkanInstance::queryLayers()
{
    std::uint32_t count = 0;
    CheckVulkanResult(vkEnumerateInstanceLayerProperties(&count, nullptr), "Vulkan Instance: Set Layer Info, size");
    m_layers.clear();
    if (count == 0)
        return;
    m_layers.setSize(count);
    CheckVulkanResult(vkEnumerateInstanceLayerProperties(&count, m_layers.data()),
                      "Vulkan Instance: Set Layer Info, pass");
    m_layers.setSize(count);
    for (VkLayerProperties const& layer : m_layers)
        logLine(String("Vulkan Layer Available: ") + layer.layerName, 1);
}

void VulkanInstance::setupDebugCallback()
{
    // The same two conditions decide in requiredExtensions() whether the debug report extension is
    // enabled; without it the callback cannot be created.
    if (!ViewportOptions::use_vulkan_debug_layers.value.get() || !m_validationSupported)
        return;
    VkDebugReportCallbackCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
    info.flags = 31;
    info.pfnCallback = &VulkanDebugReportCallback;
    // volk leaves the pointer null when the function could not be loaded. That case is turned into
    // an ordinary error code, so it throws through CheckVulkanResult like a failed call.
    VkResult const result = vkCreateDebugReportCallbackEXT
                                ? vkCreateDebugReportCallbackEXT(m_handle, &info, nullptr, &m_debugCallback)
                                : VK_ERROR_EXTENSION_NOT_PRESENT;
    CheckVulkanResult(result, "Creating debug callback");
}

VkSurfaceFormatKHR VulkanInstance::chooseSurfaceFormat(Buffer<VkSurfaceFormatKHR> const& formats)
{
    if (formats.isEmpty())
        throw GraphicsException(_t(String("Device has no avaliable KHR Surface Formats")));
    // A single undefined entry is how a surface says it has no preference, so the wanted pair can
    // be used directly.
    if (formats.size() == 1 && formats[0].format == VK_FORMAT_UNDEFINED)
        return {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    // Format and colour space must match in the same entry. If the list holds R8G8B8A8 and then
    // B8G8R8A8, both UNORM with the sRGB colour space, the second is chosen; without any match the
    // first entry is used.
    for (VkSurfaceFormatKHR const& format : formats)
        if (format.format == VK_FORMAT_B8G8R8A8_UNORM && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return format;
    return formats[0];
}

// Can be called in any state and repeatedly: a null handle skips the destroy calls, and the rest
// only resets members and leaves the registry.
void VulkanInstance::cleanup()
{
    logLine(_t(String("Cleaning up instance")), 1);
    // A handle of an attempt that failed later in set-up is destroyed too: nobody else holds it. After a lost
    // device the handle is already forgotten.
    if (m_handle != VK_NULL_HANDLE && vkDestroyInstance)
    {
        // The callback is a child of the instance, so it has to be destroyed before it.
        if (m_debugCallback != VK_NULL_HANDLE && vkDestroyDebugReportCallbackEXT)
            vkDestroyDebugReportCallbackEXT(m_handle, m_debugCallback, nullptr);
        vkDestroyInstance(m_handle, nullptr);
    }
    // Reset outside the block above because clear() nulls only the instance handle and leaves this
    // one set. The physical devices need no destroy call; their handles end with the instance.
    m_debugCallback = VK_NULL_HANDLE;
    m_physicalDevices.clear();
    m_initialised = false;
    m_handle = VK_NULL_HANDLE;
    leaveRegistry();
}

// Forgets the handle without destroying it. The object stays in the registry, because ClearAll()
// is walking that list while it calls this; cleanup() removes it later.
void VulkanInstance::clear()
{
    m_initialised = false;
    m_handle = VK_NULL_HANDLE;
}

// Created on the first call and shared from then on. It is only constructed here, so init() still
// has to run before it has a Vulkan handle.
DynamicPointer<VulkanInstance> const& VulkanInstance::DefaultVulkanInstance()
{
    static DynamicPointer<VulkanInstance> const instance(new VulkanInstance(VulkanInstance()));
    return instance;
}
} // namespace KALTO
