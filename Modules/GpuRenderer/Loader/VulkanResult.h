#pragma once
// The one check of every Vulkan result of the renderer.
#include <volk.h>

namespace KALTO
{
class TranslatedString;

/// Passes VK_SUCCESS and VK_SUBOPTIMAL_KHR back unchanged. VK_TIMEOUT is returned too, after its location and
/// text went at level 150 to the log of every live instance. Any other result throws: DeviceLostException for
/// VK_ERROR_DEVICE_LOST (every live instance is first marked not initialised), GraphicsException otherwise; the
/// message names the location (empty when null) and the result's text.
VkResult CheckVulkanResult(VkResult result, char const* location);

/// The English text of a result ("Device lost", ...; "Unknown error: -13" for values outside the table), with
/// its translation id.
void VulkanResultText(VkResult const& result, TranslatedString& text);
} // namespace KALTO
