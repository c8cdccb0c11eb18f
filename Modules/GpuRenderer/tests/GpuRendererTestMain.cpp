// The renderer's test program: every Vulkan test runs on Mesa's CPU driver (lavapipe) with the Khronos
// validation layer, selected here before any Vulkan call, whatever GPU the machine has.
#include "Base/Settings/LocalResourceResolver.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/tests/OffscreenTestMain.h"

#include <cstdlib>

namespace KALTO::Testing
{
std::string g_softwareDriverManifest;

ValidationLog& ProgramLog()
{
    static ValidationLog log;
    return log;
}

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
    KALTO::String const manifest = KALTO::FindSoftwareDriverManifest();
    KALTO::Testing::g_softwareDriverManifest = manifest.c_str();
    if (!manifest.isEmpty())
    {
        setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
        setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
    }
    setenv("LP_NUM_THREADS", "2", 1);
    KALTO::ViewportOptions::use_vulkan_debug_layers.value.set(true);
    // Shaders and other resources come from the program folder, as in the program.
    KALTO::LocalResourceResolver::Register();
    // The program's log: the default device's validation messages reach it (and fail the running test).
    KALTO::WidgetOptions::ui_log.set(&KALTO::Testing::ProgramLog());
    static char program[] = "GpuRendererTests";
    static char* qt_argv[] = {program, nullptr};
    static int qt_argc = 1;
    return KALTO::Testing::RunOffscreenTests(argc, argv, qt_argc, qt_argv);
}
