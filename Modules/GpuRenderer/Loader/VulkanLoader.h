#pragma once
// Choice and loading of the Vulkan loader library, and the environment that limits it to the CPU driver.
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"

#include <volk.h>

namespace KALTO
{
/// The system loader's file name.
inline constexpr char const* VulkanLoaderLibraryName = "libvulkan.so.1";

/// Loads a loader library (dlopen, RTLD_NOW | RTLD_LOCAL) and initialises volk's global entry points from its
/// vkGetInstanceProcAddr. VK_ERROR_INITIALIZATION_FAILED when the library does not load or lacks the entry point.
/// A library once loaded stays loaded: volk's table points into it.
VkResult InitializeVulkanLoader(char const* libraryFile);

/// Prepares the loader's driver choice and loads the system loader. With `software` the drivers are limited to
/// Mesa's CPU driver: VK_DRIVER_FILES and VK_ICD_FILENAMES name its manifest (their earlier values are kept) and
/// QT_VULKAN_LIB names the loader; no manifest gives VK_ERROR_INITIALIZATION_FAILED and changes nothing. Without
/// `software`, values kept by an earlier software choice are put back and QT_VULKAN_LIB is removed. The loader
/// reads the variables again at the next vkCreateInstance. Changes the environment under its lock.
VkResult PrepareVulkanLoader(bool software);

/// The first "lvp_icd.*.json" under vulkan/icd.d/ of each $XDG_DATA_DIRS entry (default
/// "/usr/local/share:/usr/share"), in that order; empty when there is none.
[[nodiscard]] String FindSoftwareDriverManifest();

/// The absolute path of the loader library in use (loaded on demand); empty when it cannot be loaded.
[[nodiscard]] String VulkanFallbackLibraryPath();

/// The address of volk's process-wide pointer of an entry point, so that code outside the module can substitute
/// it and put it back: queue submission and waiting, queue families, surface support, device properties,
/// barriers, shader modules, render passes, graphics pipelines, buffer creation, mapping, instance creation, draws and
/// their bindings and dynamic state, presentation and swapchain creation; null for others. (Device-level calls of their
/// own go through volkLoadDeviceTable.)
[[nodiscard]] PFN_vkVoidFunction* VulkanGlobalEntryPoint(char const* name);

/// The window-surface extension for a Qt platform name: "xcb" -> VK_KHR_xcb_surface, "wayland" ->
/// VK_KHR_wayland_surface; any other -> VK_KHR_xcb_surface when `available` lists it (it needs no display),
/// else empty.
[[nodiscard]] String SurfaceExtensionForPlatform(String const& platform,
                                                 Buffer<VkExtensionProperties> const& available);
} // namespace KALTO
