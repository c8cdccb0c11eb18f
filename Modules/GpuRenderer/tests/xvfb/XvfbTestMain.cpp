// The renderer's tests with real windows: run on a virtual X server on the xcb platform, on Mesa's CPU driver with the
// validation layer; every validation warning or error fails the running test.
#include "Base/Settings/LocalResourceResolver.h"
#include "Base/tests/FileTestSupport.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"

#include <cstdlib>

namespace KALTO::Testing
{
std::string g_softwareDriverManifest;

ValidationLog& ProgramLog()
{
    static ValidationLog log;
    return log;
}
} // namespace KALTO::Testing

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    KALTO::String const manifest = KALTO::FindSoftwareDriverManifest();
    KALTO::Testing::g_softwareDriverManifest = manifest.c_str();
    if (!manifest.isEmpty())
    {
        setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
        setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
    }
    setenv("LP_NUM_THREADS", "2", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    KALTO::ViewportOptions::use_vulkan_debug_layers.value.set(true);
    KALTO::LocalResourceResolver::Register();
    KALTO::WidgetOptions::ui_log.set(&KALTO::Testing::ProgramLog());
    KALTO::Testing::ScratchFolder sandbox;
    std::string const home = sandbox.path();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "cache").c_str(), 1);
    static char program[] = "GpuRendererXvfbTests";
    static char* qt_argv[] = {program, nullptr};
    static int qt_argc = 1;
    int result = 0;
    {
        KALTO::KALTOApplication application(qt_argc, qt_argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
