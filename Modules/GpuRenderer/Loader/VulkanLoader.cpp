/*
 * Selects the drivers the Vulkan loader may use, opens the loader library and points volk's global
 * functions at it. PrepareVulkanLoader leads the way: for the CPU driver it searches the data
 * folders for a manifest, saves the driver variables and overwrites them, and otherwise it puts
 * saved values back. Both paths then end in InitializeVulkanLoader, so the environment is settled
 * before the library is opened. The saved values are process-wide and are touched only under the
 * environment lock. Two lookups stand apart from this path: entry points by name and the surface
 * extension by platform.
 */
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"

#include "Base/Threads/WLock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace KALTO
{
namespace
{
// The lock every change of the process environment takes (keyed by the environment itself).
void const* ProcessEnvironmentKey()
{
    return static_cast<void const*>(&environ);
}

// The driver variables as they were before the first switch to the CPU driver.
struct SavedDriverVariable
{
    char const* name;
    // Tells whether the two fields below hold a kept value. `present` separates a variable that
    // was unset from one set to empty text, because the first is restored with unsetenv and the
    // second with setenv.
    bool saved = false;
    bool present = false;
    std::string value;
};
SavedDriverVariable g_savedDriverVariables[] = {{"VK_DRIVER_FILES", false, false, {}},
                                                {"VK_ICD_FILENAMES", false, false, {}}};

// dlopen counts its callers: opening a library that is already loaded returns the same handle and
// adds a reference, which one dlclose takes away again.
void* LoadedLoaderHandle(char const* libraryFile)
{
    return dlopen(libraryFile, RTLD_NOW | RTLD_LOCAL);
}

std::vector<std::string> DataFolders()
{
    char const* dirs = std::getenv("XDG_DATA_DIRS");
    std::string const list = (dirs && *dirs) ? dirs : "/usr/local/share:/usr/share";
    std::vector<std::string> folders;
    std::size_t start = 0;
    // `<=` lets the last entry through even when it is empty, and the length test below drops it.
    // "/a::/b" yields "/a" and "/b".
    while (start <= list.size())
    {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}
} // namespace

VkResult InitializeVulkanLoader(char const* libraryFile)
{
    void* handle = LoadedLoaderHandle(libraryFile);
    if (handle == nullptr)
        return VK_ERROR_INITIALIZATION_FAILED;
    auto getInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(handle, "vkGetInstanceProcAddr"));
    if (getInstanceProcAddr == nullptr)
    {
        dlclose(handle);
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    volkInitializeCustom(getInstanceProcAddr);
    return VK_SUCCESS;
}

String FindSoftwareDriverManifest()
{
    for (std::string const& folder : DataFolders())
    {
        // back() needs a non-empty string, which holds because DataFolders() leaves empty entries
        // out.
        std::string const icdFolder = folder + (folder.back() == '/' ? "" : "/") + "vulkan/icd.d/";
        DIR* dir = opendir(icdFolder.c_str());
        if (dir == nullptr)
            continue;
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir))
        {
            std::string const name = entry->d_name;
            // Prefix and suffix take 8 + 5 = 13 characters, so a longer name has at least one
            // character between them and the two cannot overlap.
            if (name.size() > 13 && name.compare(0, 8, "lvp_icd.") == 0 &&
                name.compare(name.size() - 5, 5, ".json") == 0)
                names.push_back(name);
        }
        closedir(dir);
        if (names.empty())
            continue;
        // readdir gives no fixed order; sorting makes the choice the same on each run when a
        // folder holds several manifests.
        std::sort(names.begin(), names.end());
        std::string const path = icdFolder + names.front();
        return String(path.c_str(), static_cast<unsigned int>(path.size()));
    }
    return String();
}

String VulkanFallbackLibraryPath()
{
    void* handle = LoadedLoaderHandle(VulkanLoaderLibraryName);
    if (handle == nullptr)
        return String();
    String path;
    link_map* map = nullptr;
    // The link map holds the path the dynamic linker really opened, which the bare library name
    // does not tell. If realpath fails, that path is used unresolved.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
    {
        char resolved[PATH_MAX];
        if (realpath(map->l_name, resolved) != nullptr)
            path = String(resolved);
        else
            path = String(map->l_name);
    }
    // Gives back only the reference taken above; a loader that volk already uses stays loaded.
    dlclose(handle);
    return path;
}

VkResult PrepareVulkanLoader(bool software)
{
    if (software)
    {
        String const manifest = FindSoftwareDriverManifest();
        if (manifest.isEmpty())
            return VK_ERROR_INITIALIZATION_FAILED;
        String const loader = VulkanFallbackLibraryPath();
        WLock lock(ProcessEnvironmentKey());
        for (SavedDriverVariable& variable : g_savedDriverVariables)
        {
            // Only the first of several software choices in a row saves the values; a second one
            // would otherwise keep the manifest path as the user's setting.
            if (!variable.saved)
            {
                char const* value = std::getenv(variable.name);
                variable.saved = true;
                variable.present = value != nullptr;
                variable.value = value ? value : "";
            }
            setenv(variable.name, manifest.c_str(), 1);
        }
        if (!loader.isEmpty())
            setenv("QT_VULKAN_LIB", loader.c_str(), 1);
    }
    else
    {
        WLock lock(ProcessEnvironmentKey());
        for (SavedDriverVariable& variable : g_savedDriverVariables)
        {
            if (!variable.saved)
                continue;
            if (variable.present)
                setenv(variable.name, variable.value.c_str(), 1);
            else
                unsetenv(variable.name);
            // Lets a later software choice save the variables afresh, including changes made in
            // between.
            variable.saved = false;
        }
        unsetenv("QT_VULKAN_LIB");
    }
    return InitializeVulkanLoader(VulkanLoaderLibraryName);
}

PFN_vkVoidFunction* VulkanGlobalEntryPoint(char const* name)
{
// Yields the address of volk's function pointer variable, not the function it points to, so a
// caller can read and replace the pointer. The name must match exactly.
#define KALTO_VULKAN_ENTRY(entry)                                                                                      \
    if (std::strcmp(name, #entry) == 0)                                                                                \
        return reinterpret_cast<PFN_vkVoidFunction*>(&entry);
    KALTO_VULKAN_ENTRY(vkQueueSubmit)
    KALTO_VULKAN_ENTRY(vkQueueWaitIdle)
    KALTO_VULKAN_ENTRY(vkGetPhysicalDeviceQueueFamilyProperties)
    KALTO_VULKAN_ENTRY(vkGetPhysicalDeviceSurfaceSupportKHR)
    KALTO_VULKAN_ENTRY(vkGetPhysicalDeviceProperties)
    KALTO_VULKAN_ENTRY(vkCmdPipelineBarrier)
    KALTO_VULKAN_ENTRY(vkCreateShaderModule)
    KALTO_VULKAN_ENTRY(vkCreateRenderPass)
    KALTO_VULKAN_ENTRY(vkCreateGraphicsPipelines)
    KALTO_VULKAN_ENTRY(vkCreateBuffer)
    KALTO_VULKAN_ENTRY(vkMapMemory)
    KALTO_VULKAN_ENTRY(vkCreateInstance)
    KALTO_VULKAN_ENTRY(vkCmdDraw)
    KALTO_VULKAN_ENTRY(vkCmdDrawIndexed)
    KALTO_VULKAN_ENTRY(vkCmdBindIndexBuffer)
    KALTO_VULKAN_ENTRY(vkCmdBindVertexBuffers)
    KALTO_VULKAN_ENTRY(vkCmdSetLineWidth)
    KALTO_VULKAN_ENTRY(vkCmdSetDepthBias)
    KALTO_VULKAN_ENTRY(vkCmdBindPipeline)
    KALTO_VULKAN_ENTRY(vkCmdBindDescriptorSets)
    KALTO_VULKAN_ENTRY(vkQueuePresentKHR)
    KALTO_VULKAN_ENTRY(vkCreateSwapchainKHR)
#undef KALTO_VULKAN_ENTRY
    return nullptr;
}

String SurfaceExtensionForPlatform(String const& platform, Buffer<VkExtensionProperties> const& available)
{
    if (platform == "xcb")
        return String("VK_KHR_xcb_surface");
    if (platform == "wayland")
        return String("VK_KHR_wayland_surface");
    for (VkExtensionProperties const& extension : available)
        if (std::strcmp(extension.extensionName, "VK_KHR_xcb_surface") == 0)
            return String("VK_KHR_xcb_surface");
    return String();
}
} // namespace KALTO
