/*
 * Owns one physical and one logical Vulkan device and hands threads their queues, command pools
 * and one-time command buffers. initialize picks a GPU, chooses the queue families and creates the
 * logical device; adding a surface repeats the family search. A thread is mapped to a slot with a
 * use count, and queues and pools are stored by slot. Locks are keyed by the address of the
 * container they guard, or by the VkQueue handle around submissions. cleanup runs the registered
 * callbacks, destroys pools and device and ends in reset, after which initialize can build
 * everything again.
 */
#include "Modules/GpuRenderer/Device/VulkanDevice.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <algorithm>
#include <cstring>

namespace KALTO
{
namespace
{
String DeviceReportFlag(VkBool32 value)
{
    return String(value ? "T" : "F");
}

String DeviceReportNumber(std::uint64_t value)
{
    // std::uint64_t is a different built-in type on different platforms; the cast makes the choice
    // of String constructor the same on all of them.
    return String(static_cast<unsigned long long>(value));
}
} // namespace

VulkanDevice::VulkanDevice(DynamicPointer<VulkanInstance> const& instance)
    : m_instance(instance), m_id(UUID::CreateUUID())
{
    m_layerNames.add(String("VK_LAYER_AMD_switchable_graphics"));
}

VulkanDevice::VulkanDevice(VkPhysicalDevice physicalDevice, DynamicPointer<VulkanInstance> const& instance)
    : VulkanDevice(instance)
{
    m_physicalDevice = physicalDevice;
}

// The new object draws its own id instead of taking over the source's, so the two can be told
// apart.
VulkanDevice::VulkanDevice(VulkanDevice&& other) noexcept
    : m_log(other.m_log), m_instance(std::move(other.m_instance)), m_device(other.m_device),
      m_physicalDevice(other.m_physicalDevice), m_deviceExtensions(std::move(other.m_deviceExtensions)),
      m_layerNames(std::move(other.m_layerNames)), m_surfaces(std::move(other.m_surfaces)), m_id(UUID::CreateUUID()),
      m_queueFamilies(std::move(other.m_queueFamilies)), m_properties(std::move(other.m_properties)),
      m_supportedFeatures(std::move(other.m_supportedFeatures)), m_enabledFeatures(other.m_enabledFeatures),
      m_graphicsFamily(other.m_graphicsFamily), m_presentFamily(other.m_presentFamily),
      m_commandPools(std::move(other.m_commandPools)), m_presentQueues(std::move(other.m_presentQueues)),
      m_graphicsQueues(std::move(other.m_graphicsQueues)), m_queueIndices(std::move(other.m_queueIndices)),
      m_slotUseCounts(std::move(other.m_slotUseCounts)), m_threadSlots(std::move(other.m_threadSlots)),
      m_software(other.m_software), m_ready(other.m_ready)
{
    // Without handles and ready flag the source reports isValid as false, and a cleanup on it
    // destroys nothing that now belongs to the new object.
    other.m_device = VK_NULL_HANDLE;
    other.m_physicalDevice = VK_NULL_HANDLE;
    other.m_ready = 0;
}

// No Vulkan handle is released here. The pools and the logical device are destroyed in cleanup,
// which the owner has to call beforehand.
VulkanDevice::~VulkanDevice() = default;

void VulkanDevice::logLine(String const& text, unsigned char level) const
{
    if (m_log)
        m_log->addMessage(text, level);
}

DynamicPointer<VulkanDevice> const& VulkanDevice::DefaultVulkanDevice()
{
    // Made on the first call but not initialized: the constructor only stores the instance, so
    // initialize must run before isValid can be true.
    static DynamicPointer<VulkanDevice> const device(new VulkanDevice(VulkanInstance::DefaultVulkanInstance()));
    return device;
}

UUID VulkanDevice::id() const
{
    return m_id;
}

bool VulkanDevice::isValid() const
{
    // The instance is part of the test because a device whose instance is no longer initialized
    // counts as lost, even though its handle is still set. isLost looks for just that state.
    return m_ready && m_device != VK_NULL_HANDLE && m_instance && m_instance->isInitialized();
}

std::uint8_t& VulkanDevice::readyFlag()
{
    return m_ready;
}

bool VulkanDevice::hasSurface() const
{
    RLock lock(&m_surfaces);
    return !m_surfaces.isEmpty();
}

bool VulkanDevice::isSoftwareRenderer() const
{
    return m_software || (m_instance && m_instance->usesFallback());
}

std::uint32_t VulkanDevice::maxSampleCount() const
{
    // Multisampling depends on sample rate shading having been enabled when the logical device was
    // created. The null test also covers the time after reset, when m_enabledFeatures still holds
    // the old values.
    if (!m_enabledFeatures.sampleRateShading || isSoftwareRenderer() || m_physicalDevice == VK_NULL_HANDLE)
        return 1;
    // The properties are read on first use and kept.
    VkPhysicalDeviceLimits const& limits = const_cast<VulkanDevice*>(this)->deviceProperties().limits;
    // Each bit has the value of its sample count, and colour and depth attachments must both
    // support it. Colour 15 (1, 2, 4, 8) and depth 7 (1, 2, 4) give 7, so the loop passes over 64
    // to 8 and returns 4.
    VkSampleCountFlags const counts = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;
    for (std::uint32_t count : {64u, 32u, 16u, 8u, 4u, 2u})
        if (counts & count)
            return count;
    return 1;
}

// The reference points into the cached copy, so it must not be kept across initialize or reset,
// which drop that copy.
VkPhysicalDeviceProperties const& VulkanDevice::deviceProperties()
{
    if (!m_properties)
    {
        auto properties = std::make_unique<VkPhysicalDeviceProperties>();
        vkGetPhysicalDeviceProperties(m_physicalDevice, properties.get());
        m_properties = std::move(properties);
    }
    return *m_properties;
}

VkPhysicalDeviceFeatures const& VulkanDevice::deviceFeatures()
{
    // Kept like the properties. These are the features the GPU offers; what the logical device was
    // created with is in m_enabledFeatures.
    if (!m_supportedFeatures)
    {
        auto features = std::make_unique<VkPhysicalDeviceFeatures>();
        vkGetPhysicalDeviceFeatures(m_physicalDevice, features.get());
        m_supportedFeatures = std::move(features);
    }
    return *m_supportedFeatures;
}

// --- Set-up -----------------------------------------------------------------------------------------------

void VulkanDevice::initialize()
{
    if (!m_instance->isInitialized())
        m_instance->init();
    // Cleared first because initialize runs again after a lost device and would otherwise list the
    // extension twice.
    m_deviceExtensions.clear();
    m_deviceExtensions.add(String("VK_KHR_swapchain"));
    // A physical device given to the constructor is kept as it is: the choice, the report and the
    // software test are skipped.
    if (m_physicalDevice == VK_NULL_HANDLE)
    {
        logLine(String("Choosing physical devices"), 1);
        pickPhysicalDevice();
        if (m_physicalDevice == VK_NULL_HANDLE)
            throw GraphicsException(_t(String("Failed to find a suitable GPU")));
        writeDeviceReport();
        VkPhysicalDeviceProperties const& properties = deviceProperties();
        // Either sign marks the device as a software renderer, which makes maxSampleCount answer
        // 1.
        m_software = String(properties.deviceName).hasSubString("swiftshader device", true) ||
                     properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
        // The properties reference above is dead from here on. Both caches fill again from the
        // device on their next use.
        m_properties.reset();
        m_supportedFeatures.reset();
    }
    logLine(String("Setting Queue Families"), 1);
    findQueueFamilies();
    // Set last, so that an exception during a first set-up leaves the device not ready and isValid
    // false.
    m_ready = 1;
}

// Tests the candidate against m_deviceExtensions, so that list must be filled before. The first
// missing extension is logged and ends the test.
bool VulkanDevice::checkDeviceExtensionSupport(VkPhysicalDevice device)
{
    logLine(String("Checking device extension support"), 1);
    std::uint32_t count = 0;
    CheckVulkanResult(vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr),
                      "Vulkan Device: extension count");
    Buffer<VkExtensionProperties> available;
    available.setSize(count);
    if (count)
        CheckVulkanResult(vkEnumerateDeviceExtensionProperties(device, nullptr, &count, available.data()),
                          "Vulkan Device: extension list");
    // The second call stores the number of entries it really wrote in count; the buffer is cut to
    // that, so the search below reads only filled entries.
    available.setSize(count);
    for (String const& required : m_deviceExtensions)
    {
        bool found = false;
        for (VkExtensionProperties const& extension : available)
            found = found || std::strcmp(extension.extensionName, required.c_str()) == 0;
        if (!found)
        {
            logLine(String("Extension not found: ") + required, 50);
            return false;
        }
    }
    return true;
}

// Takes the candidate with the highest score. On a tie the earlier one stays, and a score of 0 is
// never chosen, so m_physicalDevice can remain null, which initialize turns into an exception.
void VulkanDevice::pickPhysicalDevice()
{
    std::uint32_t best = 0;
    VkPhysicalDevice chosen = VK_NULL_HANDLE;
    for (VkPhysicalDevice candidate : m_instance->physicalDevices())
    {
        std::uint32_t score = m_instance->rateDevice(candidate);
        if (!checkDeviceExtensionSupport(candidate))
        {
            logLine(String(" device does not support requested extensions"), 1);
            // A missing extension lowers the rank without ruling the device out: 1000 becomes 500
            // and still beats a device rated 400, while 1 becomes 0 and drops out.
            score /= 2;
        }
        if (score > best)
        {
            best = score;
            chosen = candidate;
        }
    }
    if (best > 0)
        m_physicalDevice = chosen;
}

// Needs m_physicalDevice to be set, since both queries read from it. Without a log it returns
// before querying anything.
void VulkanDevice::writeDeviceReport()
{
    if (!m_log)
        return;
    VkPhysicalDeviceProperties const& p = deviceProperties();
    VkPhysicalDeviceLimits const& l = p.limits;
    auto line = [this](char const* label, std::uint64_t value)
    { logLine(String(label) + DeviceReportNumber(value), 2); };
    logLine(String("Vulkan Physical Device Chosen: ") + p.deviceName, 2);
    line("  ID: ", p.deviceID);
    line("  Type: ", static_cast<std::uint32_t>(p.deviceType));
    line("  Driver: ", p.driverVersion);
    line("  Vendor: ", p.vendorID);
    // The version is logged as Vulkan's packed integer: 1.1.0 appears as 4198400, which is (1 <<
    // 22) + (1 << 12).
    line("  API: ", p.apiVersion);
    logLine(String("  Limits:"), 2);
    line("    Max Uniform Buffer Range: ", l.maxUniformBufferRange);
    line("    Max Storage Buffer Range: ", l.maxStorageBufferRange);
    line("    Max Memory Allocation Count: ", l.maxMemoryAllocationCount);
    line("    Max Sampler Count: ", l.maxSamplerAllocationCount);
    line("    Max Bound Descriptor Sets: ", l.maxBoundDescriptorSets);
    // The sample counts are bit masks, not maxima: 15 means that 1, 2, 4 and 8 samples are
    // supported.
    line("    Color Samples: ", l.framebufferColorSampleCounts);
    line("    Depth Samples: ", l.framebufferDepthSampleCounts);
    line("    No Attachement Samples: ", l.framebufferNoAttachmentsSampleCounts);
    line("    Max Frame Height: ", l.maxFramebufferHeight);
    line("    Max Frame Width: ", l.maxFramebufferWidth);
    line("    Max Index Value: ", l.maxDrawIndexedIndexValue);
    line("    Max Image 2D: ", l.maxImageDimension2D);
    line("    Max Image 3D: ", l.maxImageDimension3D);
    line("    Max Vertex Buffer Stride: ", l.maxVertexInputBindingStride);
    line("    Max Vertex Attribute offset: ", l.maxVertexInputAttributeOffset);
    line("    Max Vertex Bindings: ", l.maxVertexInputBindings);
    line("    Max Vertex Attributes: ", l.maxVertexInputAttributes);
    line("    Max Fragment Inputs: ", l.maxFragmentInputComponents);
    line("    Max Descriptor Uniforms: ", l.maxPerStageDescriptorUniformBuffers);
    line("    Max Stage Resources: ", l.maxPerStageResources);
    // Read into a local, so the report leaves the m_supportedFeatures cache untouched.
    VkPhysicalDeviceFeatures f{};
    vkGetPhysicalDeviceFeatures(m_physicalDevice, &f);
    auto flag = [this](char const* label, VkBool32 value) { logLine(String(label) + DeviceReportFlag(value), 2); };
    flag("    AlphaToOne: ", f.alphaToOne);
    flag("    depth bias clamp: ", f.depthBiasClamp);
    flag("    depth bounds: ", f.depthBounds);
    flag("    depth clamp: ", f.depthClamp);
    flag("    draw inderect first seq: ", f.drawIndirectFirstInstance);
    flag("    dual src blend: ", f.dualSrcBlend);
    flag("    fill mode non-solid: ", f.fillModeNonSolid);
    flag("    fragment stores atomics: ", f.fragmentStoresAndAtomics);
    flag("    full draw index: ", f.fullDrawIndexUint32);
    flag("    geometry shader: ", f.geometryShader);
    flag("    image cube array: ", f.imageCubeArray);
    flag("    independent blend: ", f.independentBlend);
    flag("    inherited queries: ", f.inheritedQueries);
    flag("    large points: ", f.largePoints);
    flag("    logic op: ", f.logicOp);
    flag("    multi draw inderect: ", f.multiDrawIndirect);
    flag("    multi-viewport: ", f.multiViewport);
    flag("    occlusion query: ", f.occlusionQueryPrecise);
    flag("    robust buffer access: ", f.robustBufferAccess);
    flag("    sampler anisotrophy : ", f.samplerAnisotropy);
    flag("    sample rate shading: ", f.sampleRateShading);
    flag("    Shader float 64: ", f.shaderFloat64);
    flag("    Shader Int 16: ", f.shaderInt16);
    flag("    Shader Int 64: ", f.shaderInt64);
    flag("    Shader Min Lod: ", f.shaderResourceMinLod);
    flag("    Shader Resource Residency: ", f.shaderResourceResidency);
    flag("    shader Image Extended: ", f.shaderStorageImageExtendedFormats);
    flag("    Shader Tess and Point Size: ", f.shaderTessellationAndGeometryPointSize);
    flag("    Shader Dyn Indexing: ", f.shaderUniformBufferArrayDynamicIndexing);
    flag("    Wide Lines: ", f.wideLines);
}

// Works on local results and changes the members only at the end. When the graphics family is the
// one already in use, the logical device is kept.
void VulkanDevice::findQueueFamilies()
{
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(m_physicalDevice, &count, nullptr);
    m_queueFamilies.setSize(count);
    vkGetPhysicalDeviceQueueFamilyProperties(m_physicalDevice, &count, m_queueFamilies.data());
    m_queueFamilies.setSize(count);

    std::uint32_t graphics = NoFamily;
    std::uint32_t present = NoFamily;
    {
        // addSurface calls this while its own thread holds the write lock on the same key, so the
        // lock has to admit nested use by one thread.
        RLock surfaceLock(&m_surfaces);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            VkQueueFamilyProperties const& family = m_queueFamilies[i];
            if (family.queueCount == 0 || !(family.queueFlags & VK_QUEUE_GRAPHICS_BIT))
                continue;
            graphics = i;
            if (m_surfaces.isEmpty())
            {
                // Nothing has to be presented yet, so the first graphics family will do, and
                // family 0 merely satisfies the check below. addSurface repeats the search with a
                // real surface.
                present = 0;
                break;
            }
            bool presents = true;
            for (VkSurfaceKHR surface : m_surfaces)
            {
                VkBool32 supported = VK_FALSE;
                CheckVulkanResult(vkGetPhysicalDeviceSurfaceSupportKHR(m_physicalDevice, i, surface, &supported),
                                  "Vulkan Instance: get device surface support");
                // One surface the family cannot present to is enough to make the result false,
                // whatever the others answer.
                presents = presents && supported;
            }
            present = presents ? i : NoFamily;
        }
    }
    // Thrown before m_graphicsFamily and m_presentFamily are assigned, so both keep their earlier
    // values.
    if (graphics == NoFamily || present == NoFamily)
        throw GraphicsException(_t(String("Unable to find suitable graphics and queue index")));
    // reset sets m_graphicsFamily to NoFamily, so the first search after it always gets here and
    // creates the logical device.
    if (graphics != m_graphicsFamily)
    {
        if (m_device != VK_NULL_HANDLE)
        {
            // Queues, pools and every resource belong to the old device; volk's device table holds one
            // device: the holders rebuild as after a lost device.
            cleanup();
            // cleanup has emptied the surface list as well, including a surface that addSurface
            // has just added. Callers must add their surfaces again after initialize.
            throw DeviceLostException(_t(String("Graphics queue family changed")));
        }
        m_graphicsFamily = graphics;
        createLogicalDevice();
    }
    m_presentFamily = present;
    logLine(String("Graphics family index chosen: ") + String(m_graphicsFamily), 1);
    logLine(String("Presentation family index chosen: ") + String(m_presentFamily), 1);
}

void VulkanDevice::createLogicalDevice()
{
    logLine(String("Setting up logical devices"), 1);
    // All queues of the family are requested, because graphicsQueue may later ask for any index
    // below queueCount.
    std::uint32_t const queueCount = m_queueFamilies[m_graphicsFamily].queueCount;
    // Vulkan reads one priority for each requested queue; equal values favour none of them.
    Buffer<float> priorities;
    for (std::uint32_t i = 0; i < queueCount; ++i)
        priorities.add(1.0f);
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = m_graphicsFamily;
    queueInfo.queueCount = queueCount;
    queueInfo.pQueuePriorities = priorities.data();

    VkPhysicalDeviceFeatures const& supported = deviceFeatures();
    // Starts from all features off, so nothing enabled for an earlier device is carried over.
    m_enabledFeatures = VkPhysicalDeviceFeatures{};
    // Vulkan refuses to create a device when an unsupported feature is requested, so a missing one
    // is logged and stays off instead of failing the set-up.
    auto enable = [this](VkBool32 available, VkBool32& feature, char const* missing)
    {
        if (available)
            feature = VK_TRUE;
        else
            logLine(String(missing), 50);
    };
    enable(supported.samplerAnisotropy, m_enabledFeatures.samplerAnisotropy, "Device does not support Anisotropy");
    enable(supported.fillModeNonSolid, m_enabledFeatures.fillModeNonSolid, "Device does non-solid");
    enable(supported.largePoints, m_enabledFeatures.largePoints, "Device does not support large points");
    enable(supported.wideLines, m_enabledFeatures.wideLines, "Device does not support wide lines");
    enable(supported.sampleRateShading, m_enabledFeatures.sampleRateShading,
           "Device does not support sample rate shading");
    enable(supported.alphaToOne, m_enabledFeatures.alphaToOne, "Device does not support alpha to one");
    // Index columns come from project files: an index past the vertex rows must never read outside a buffer.
    enable(supported.robustBufferAccess, m_enabledFeatures.robustBufferAccess,
           "Device does not support robust buffer access");

    // Holds borrowed pointers into the strings of m_deviceExtensions, so that list must not change
    // before the device is created.
    Buffer<char const*> extensions;
    for (String const& extension : m_deviceExtensions)
        extensions.add(extension.c_str());
    char const** layers = nullptr;
    std::uint32_t layerCount = 0;
    if (ViewportOptions::use_vulkan_debug_layers.value.get())
        layerCount = m_instance->enabledLayers(layers);

    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.pEnabledFeatures = &m_enabledFeatures;
    info.enabledExtensionCount = extensions.size();
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = layerCount;
    info.ppEnabledLayerNames = layers;
    VkResult const result = createDevice(info);
    // Freed before the result is checked, because the check may throw. With the debug layers off
    // the pointer is null and delete[] does nothing.
    delete[] layers;
    CheckVulkanResult(result, "failed to create logical GPU device");
    // From here on volk's global device functions lead directly to this device, without the
    // loader's dispatch.
    volkLoadDevice(m_device);
}

VkResult VulkanDevice::createDevice(VkDeviceCreateInfo const& createInfo)
{
    return vkCreateDevice(m_physicalDevice, &createInfo, nullptr, &m_device);
}

// --- Surfaces ---------------------------------------------------------------------------------------------

void VulkanDevice::addSurface(VkSurfaceKHR surface)
{
    WLock lock(&m_surfaces);
    m_surfaces.add(surface);
    // The new surface may call for another graphics family. The search then tears the device down
    // and throws DeviceLostException, so callers must be ready to rebuild.
    findQueueFamilies();
}

void VulkanDevice::removeSurface(VkSurfaceKHR surface)
{
    WLock lock(&m_surfaces);
    // Counting down with i - 1 keeps the unsigned index from passing below zero: size 3 visits 2,
    // 1, 0, and an empty list visits nothing. At most one entry is removed, and the queue families
    // stay as they are.
    for (std::uint32_t i = m_surfaces.size(); i > 0; --i)
        if (m_surfaces[i - 1] == surface)
        {
            m_surfaces.removeAt(i - 1);
            return;
        }
}

// --- Queue slots ------------------------------------------------------------------------------------------

std::uint32_t VulkanDevice::allocateSlot()
{
    // queueSlot and acquireQueueSlot already hold this write lock when they call, so it must be
    // possible for one thread to take it again.
    WLock lock(&m_slotUseCounts);
    // The lowest free slot is reused before the list grows: with counts 1, 0, 2 the result is slot
    // 1. Queues and a pool made earlier for that slot are then found again instead of being
    // created anew.
    for (std::uint32_t i = 0; i < m_slotUseCounts.size(); ++i)
        if (m_slotUseCounts[i] == 0)
        {
            m_slotUseCounts[i] = 1;
            return i;
        }
    m_slotUseCounts.add(1);
    return m_slotUseCounts.size() - 1;
}

std::uint32_t VulkanDevice::queueSlot()
{
    std::uint32_t const thread = ThreadFunctions::CurrentThreadID();
    {
        // Usually the thread is already known and a shared read lock is enough.
        RLock lock(&m_slotUseCounts);
        auto found = m_threadSlots.find(thread);
        if (found != m_threadSlots.end())
            return found->second;
    }
    WLock lock(&m_slotUseCounts);
    // Between the two locks the map was unguarded, so the lookup is repeated before anything is
    // added.
    auto found = m_threadSlots.find(thread);
    if (found != m_threadSlots.end())
        return found->second;
    // The new slot starts with a use count of 1. Later calls of queueSlot only look it up and do
    // not raise the count.
    std::uint32_t const slot = allocateSlot();
    m_threadSlots.add(thread, slot);
    return slot;
}

// Counts one more use of the calling thread's slot, to be matched by one releaseQueueSlot on the
// same thread. The first use gives count 1, a nested one 2.
void VulkanDevice::acquireQueueSlot()
{
    std::uint32_t const thread = ThreadFunctions::CurrentThreadID();
    WLock lock(&m_slotUseCounts);
    auto found = m_threadSlots.find(thread);
    if (found == m_threadSlots.end() || found->second >= m_slotUseCounts.size() || m_slotUseCounts[found->second] <= 0)
    {
        // allocateSlot has already set the count to 1, so this path returns without raising it.
        m_threadSlots.add(thread, allocateSlot());
        return;
    }
    ++m_slotUseCounts[found->second];
}

void VulkanDevice::releaseQueueSlot()
{
    std::uint32_t const thread = ThreadFunctions::CurrentThreadID();
    WLock lock(&m_slotUseCounts);
    auto found = m_threadSlots.find(thread);
    if (found == m_threadSlots.end())
        return;
    // Copied out because the erase below makes the iterator invalid.
    std::uint32_t const slot = found->second;
    if (slot >= m_slotUseCounts.size())
        return;
    // The last release also removes the thread's entry. From count 2 the first release leaves 1
    // and keeps the entry; the second erases it and leaves 0, so another thread can take the slot.
    if (m_slotUseCounts[slot] == 1)
        m_threadSlots.erase(found);
    if (m_slotUseCounts[slot] > 0)
        --m_slotUseCounts[slot];
}

VkQueue VulkanDevice::graphicsQueue(std::int32_t requested)
{
    // A negative number means the slot of the calling thread.
    std::uint32_t const slot = requested < 0 ? queueSlot() : static_cast<std::uint32_t>(requested);
    // A write lock even for the lookup, since a miss adds to all three maps that this key guards.
    WLock lock(&m_graphicsQueues);
    auto found = m_graphicsQueues.find(slot);
    if (found != m_graphicsQueues.end())
        return found->second;
    std::uint32_t const familyQueues = m_queueFamilies[m_graphicsFamily].queueCount;
    logLine(String("Creating graphics queue for: ") + String(slot), 1);
    logLine(String("Searching for non-used graphics queue: ") + String(familyQueues), 1);
    std::uint32_t index = 0;
    std::uint32_t fewest = 0xFFFFFFFFu;
    // Looks for the queue index with the fewest slots. With two queues and slots on 0, 1, 0 the
    // counts are 2 and 1, so index 1 is taken. Once there are more slots than queues, slots share
    // a VkQueue, which is why submissions lock by queue handle and not by slot.
    for (std::uint32_t candidate = 0; candidate < familyQueues; ++candidate)
    {
        std::uint32_t users = 0;
        for (auto const& entry : m_queueIndices)
            users += entry.second == candidate ? 1 : 0;
        if (users < fewest)
        {
            fewest = users;
            index = candidate;
        }
        if (users == 0)
            break;
    }
    m_queueIndices.add(slot, index);
    logLine(String("Allocating graphics queue: ") + String(index), 1);
    VkQueue graphics = VK_NULL_HANDLE;
    vkGetDeviceQueue(m_device, m_graphicsFamily, index, &graphics);
    // A presentation family of its own may have a single queue: the index is shared only within one family.
    std::uint32_t const presentIndex = m_presentFamily == m_graphicsFamily ? index : 0;
    logLine(String("Allocating present queue: ") + String(presentIndex), 1);
    VkQueue present = VK_NULL_HANDLE;
    vkGetDeviceQueue(m_device, m_presentFamily, presentIndex, &present);
    logLine(String("Successfully created new graphics queue: ") + String(index), 1);
    // Both queues are stored under one lock, so whoever finds a slot's graphics queue also finds
    // its present queue.
    m_graphicsQueues.add(slot, graphics);
    m_presentQueues.add(slot, present);
    return graphics;
}

VkQueue VulkanDevice::presentQueue()
{
    std::uint32_t const slot = queueSlot();
    {
        WLock lock(&m_graphicsQueues);
        auto found = m_presentQueues.find(slot);
        if (found != m_presentQueues.end())
            return found->second;
    }
    // Called for its side effect: it fills the present queue of this slot. The block above has
    // ended, so the map lock is not held meanwhile.
    graphicsQueue(static_cast<std::int32_t>(slot));
    WLock lock(&m_graphicsQueues);
    return m_presentQueues[slot];
}

// Takes no queue lock itself. Vulkan wants the queue externally synchronised, so the caller must
// hold the lock keyed by its handle, as endSingleTimeCommands does.
void VulkanDevice::waitQueueIdle(std::int32_t slot)
{
    CheckVulkanResult(vkQueueWaitIdle(graphicsQueue(slot)), "Render pipeline: cleanup swap chain, wait idle");
}

// --- Command pools ----------------------------------------------------------------------------------------

void VulkanDevice::createCommandPool(std::uint32_t slot)
{
    // Search and insertion share one lock, so two callers cannot both create a pool for the same
    // slot. For a slot that has one, the call does nothing.
    WLock lock(&m_commandPools);
    if (m_commandPools.find(slot) != m_commandPools.end())
        return;
    logLine(String("Creating command pool"), 1);
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets command buffers be reset one at a time instead of only with the whole pool.
    info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Buffers of a pool may be submitted only to queues of its family, so this must be the family
    // graphicsQueue takes its queues from.
    info.queueFamilyIndex = m_graphicsFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    CheckVulkanResult(vkCreateCommandPool(m_device, &info, nullptr, &pool), "Allocating command pool");
    m_commandPools.add(slot, pool);
    logLine(String("Command Pool created"), 1);
}

VkCommandPool VulkanDevice::commandPool()
{
    std::uint32_t const slot = queueSlot();
    createCommandPool(slot);
    WLock lock(&m_commandPools);
    return m_commandPools[slot];
}

void VulkanDevice::destroyCommandPool(std::uint32_t slot)
{
    WLock lock(&m_commandPools);
    auto found = m_commandPools.find(slot);
    if (found == m_commandPools.end())
        return;
    // On a lost device the handle is only forgotten. Otherwise the pool's command buffers are
    // freed with it, so none of them may still be running.
    if (isValid())
        vkDestroyCommandPool(m_device, found->second, nullptr);
    m_commandPools.erase(found);
}

// --- One-time commands ------------------------------------------------------------------------------------

VkCommandBuffer VulkanDevice::beginSingleTimeCommands()
{
    WLock slotLock(&m_slotUseCounts);
    // Keeps the slot in use until endSingleTimeCommands releases it. Slots are found by thread id,
    // so begin and end must be called on the same thread, once each.
    acquireQueueSlot();
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandPool = commandPool();
    allocate.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    VkResult const result = vkAllocateCommandBuffers(m_device, &allocate, &buffer);
    if (result != VK_SUCCESS || buffer == VK_NULL_HANDLE)
    {
        // endSingleTimeCommands will not follow a failed begin, so the use taken above has to be
        // given back here.
        releaseQueueSlot();
        if (result != VK_SUCCESS)
            CheckVulkanResult(result, "Vulkan Instance: Allocate Single Time command buffer");
        throw GraphicsException(_t(String("Unable to allocate Single use Command Buffer")));
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    try
    {
        CheckVulkanResult(vkBeginCommandBuffer(buffer, &begin), "Vulkan Instance: Begin Single Time command buffer");
    }
    catch (...)
    {
        // The caller never receives this buffer, so it goes back to its pool before the exception
        // moves on.
        vkFreeCommandBuffers(m_device, allocate.commandPool, 1, &buffer);
        releaseQueueSlot();
        throw;
    }
    return buffer;
}

void VulkanDevice::endSingleTimeCommands(VkCommandBuffer commandBuffer)
{
    // Frames submit to the same VkQueue under the lock keyed by its handle, queue lock first.
    VkQueue const queue = graphicsQueue(-1);
    WLock queueLock(static_cast<void const*>(queue));
    WLock slotLock(&m_slotUseCounts);
    VkCommandPool const pool = commandPool();
    // Frees the buffer and releases the slot on every way out, exceptions included. It is declared
    // after both locks and therefore destroyed before them, so this still happens under their
    // protection. On a device that is no longer valid only the slot is released.
    struct ReleaseAtEnd
    {
        VulkanDevice* device;
        VkCommandPool pool;
        VkCommandBuffer buffer;
        ~ReleaseAtEnd()
        {
            if (device->isValid())
                vkFreeCommandBuffers(device->m_device, pool, 1, &buffer);
            device->releaseQueueSlot();
        }
    } release{this, pool, commandBuffer};
    CheckVulkanResult(vkEndCommandBuffer(commandBuffer), "Vulkan Instance: Ending command buffer");
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    CheckVulkanResult(vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), "Vulkan Instance: Submit Single Time Queue");
    // The submission carries no fence, so waiting for the queue is what guarantees that the
    // commands have finished before the buffer is freed. The slot is still held, so -1 leads to
    // the same queue as above.
    waitQueueIdle(-1);
}

// --- Formats and memory -----------------------------------------------------------------------------------

VkFormat VulkanDevice::findSupportedFormat(Buffer<VkFormat> const& candidates)
{
    // The order of the candidates is the order of preference. Only use as a depth and stencil
    // attachment with optimal tiling is tested, so the search does not suit colour formats.
    for (VkFormat format : candidates)
    {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(m_physicalDevice, format, &properties);
        if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
            return format;
    }
    throw GraphicsException(_t(String("Failed to find supported image format")));
}

VkFormat VulkanDevice::findDepthFormat()
{
    // All three formats carry a stencil part, so callers can count on one whichever is returned.
    return findSupportedFormat(
        {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D16_UNORM_S8_UINT});
}

std::uint32_t VulkanDevice::findMemoryType(std::uint32_t typeFilter, VkMemoryPropertyFlags properties)
{
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(m_physicalDevice, &memory);
    // Bit i of typeFilter admits memory type i, and a type must have all requested flags. For
    // requested flags 6, a type with flags 2 gives 2 and is passed over, while one with 7 gives 6
    // and is returned.
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
        if ((typeFilter & (1u << i)) && (memory.memoryTypes[i].propertyFlags & properties) == properties)
            return i;
    throw GraphicsException(_t(String("Failed to find suitable memory type")));
}

void VulkanDevice::destroyImageView(VkImageView view)
{
    vkDestroyImageView(m_device, view, nullptr);
}

// --- Tear-down --------------------------------------------------------------------------------------------

void VulkanDevice::addCleanupCallback(std::function<void()> callback)
{
    WLock lock(&m_cleanupCallbacks);
    // Each callback runs at most once, in the order of registration. If no logical device exists
    // at cleanup, the callbacks are dropped without being run.
    m_cleanupCallbacks.push_back(std::move(callback));
}

void VulkanDevice::waitIdle(char const* location)
{
    // vkDeviceWaitIdle needs every queue of the device externally synchronised: take the lock of each
    // distinct graphics queue, in slot order, as frames and one-time submissions do.
    std::vector<std::pair<std::uint32_t, VkQueue>> queues;
    {
        // The map lock is given up before any queue lock is taken. endSingleTimeCommands holds a
        // queue lock while it asks graphicsQueue for the map lock, so the opposite nesting here
        // could deadlock.
        WLock lock(&m_graphicsQueues);
        for (auto const& entry : m_graphicsQueues)
            queues.emplace_back(entry.first, entry.second);
    }
    std::sort(queues.begin(), queues.end(),
              [](auto const& left, auto const& right) { return left.first < right.first; });
    std::vector<std::unique_ptr<WLock>> locks;
    std::vector<VkQueue> locked;
    for (auto const& entry : queues)
    {
        // Slots can share a queue: with slots 0, 1, 2 on queues A, B, A only A and B are locked,
        // once each.
        if (std::find(locked.begin(), locked.end(), entry.second) != locked.end())
            continue;
        locked.push_back(entry.second);
        // The vector keeps the locks until the method returns, so they cover the wait below and
        // are released even if its check throws.
        locks.push_back(std::make_unique<WLock>(static_cast<void const*>(entry.second)));
    }
    CheckVulkanResult(vkDeviceWaitIdle(m_device), location);
}

void VulkanDevice::cleanup()
{
    std::vector<std::function<void()>> callbacks;
    {
        WLock lock(&m_cleanupCallbacks);
        // Swapped out so that the callbacks run without the lock and may register others without
        // disturbing the loop. What they add is dropped by reset.
        callbacks.swap(m_cleanupCallbacks);
    }
    // Runs on a lost device too, while the handle is still set, so a callback has to ask isValid
    // before it destroys anything.
    if (m_device != VK_NULL_HANDLE)
        for (auto const& callback : callbacks)
            callback();
    bool const valid = isValid();
    {
        WLock lock(&m_commandPools);
        // Vulkan requires the objects of a device to be destroyed before the device itself, so the
        // pools go first.
        if (valid)
            for (auto const& entry : m_commandPools)
                vkDestroyCommandPool(m_device, entry.second, nullptr);
        m_commandPools.clear();
    }
    // cleanup does not wait for the queues itself; no work may be pending on the device at this
    // point.
    if (valid && m_device != VK_NULL_HANDLE)
        vkDestroyDevice(m_device, nullptr);
    reset();
}

// Only forgets handles and destroys nothing, so a live device has to go through cleanup. Thread
// slots and their use counts survive, and threads get new queues and pools for them on the next
// request.
void VulkanDevice::reset()
{
    {
        WLock lock(&m_cleanupCallbacks);
        m_cleanupCallbacks.clear();
    }
    {
        WLock lock(&m_commandPools);
        m_commandPools.clear();
    }
    {
        WLock lock(&m_graphicsQueues);
        m_graphicsQueues.clear();
        m_presentQueues.clear();
        m_queueIndices.clear();
    }
    {
        WLock lock(&m_surfaces);
        m_surfaces.clear();
    }
    // With the choice forgotten, the next initialize rates the GPUs again, even if the constructor
    // was given one.
    m_physicalDevice = VK_NULL_HANDLE;
    m_device = VK_NULL_HANDLE;
    m_graphicsFamily = NoFamily;
    m_presentFamily = NoFamily;
    m_properties.reset();
    m_supportedFeatures.reset();
    m_ready = 0;
    // Counts the resets, so a holder that remembers an earlier number can tell that its handles
    // belong to a device that is gone.
    m_generation.fetch_add(1);
}

bool VulkanDevice::isLost() const
{
    // Without a logical device there is nothing to lose, so a device that was never set up, or has
    // been reset, does not count as lost.
    return m_device != VK_NULL_HANDLE && m_instance && !m_instance->isInitialized();
}

bool VulkanDevice::recoverLost()
{
    if (!isLost())
        return false;
    logLine(String("Recovering from a lost device"), 1);
    // Not valid any more: the clean-up callbacks forget their entries and nothing is destroyed.
    cleanup();
    // Also initializes the instance again, since that is what made the device count as lost. The
    // surface list is empty by now, so callers that get true must add their surfaces and rebuild
    // their resources.
    initialize();
    return true;
}
} // namespace KALTO
