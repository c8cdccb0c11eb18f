// The renderer's test program: every Vulkan test runs on Mesa's CPU driver (lavapipe) with the Khronos
// validation layer, selected here before any Vulkan call, whatever GPU the machine has.
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <cstdlib>

namespace KALTO::Testing
{
std::string g_softwareDriverManifest;

void VulkanDeviceTest::SetUp()
{
    ASSERT_FALSE(g_softwareDriverManifest.empty())
        << "No lvp_icd.*.json under $XDG_DATA_DIRS/vulkan/icd.d: install mesa-vulkan-drivers";
    instance = DynamicPointer<VulkanInstance>(new VulkanInstance());
    instance->setLog(&log);
    device = DynamicPointer<VulkanDevice>(new VulkanDevice(instance));
    device->setLog(&log);
    ASSERT_NO_THROW(device->initialize());
    ASSERT_TRUE(instance->isValidationSupported())
        << "VK_LAYER_KHRONOS_validation is not available: install vulkan-validationlayers";
}

void VulkanDeviceTest::TearDown()
{
    if (device)
        device->cleanup();
    device = nullptr;
    if (instance)
        instance->cleanup();
    instance = nullptr;
}
} // namespace KALTO::Testing

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    KALTO::String const manifest = KALTO::FindSoftwareDriverManifest();
    KALTO::Testing::g_softwareDriverManifest = manifest.c_str();
    if (!manifest.isEmpty())
    {
        setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
        setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
    }
    setenv("LP_NUM_THREADS", "2", 1);
    KALTO::ViewportOptions::use_vulkan_debug_layers.value.set(true);
    return RUN_ALL_TESTS();
}
