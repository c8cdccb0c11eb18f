// The Vulkan context: result checks, loader choice and fallback, instance, device choice, queue slots and
// one-time commands, and the rebuild after a changed queue family or a lost device.
#include "Base/Threads/ThreadFunctions.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/GpuRenderer/Windows/VulkanGraphicsWindow.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace KALTO::Testing
{
namespace
{
// Passes an exception through EnglishOf, the helper that ShaderErrorOf also uses, so the checks
// below compare plain English text.
std::string ContextMessageOf(Exception const& error)
{
    return EnglishOf(error);
}

// Puts an environment variable back as it was when the guard was made.
class EnvironmentGuard
{
  public:
    // Only the pointer to the name is kept, so the name must outlive the guard; the tests pass
    // string literals.
    explicit EnvironmentGuard(char const* name) : m_name(name)
    {
        // The value is copied into a string because a later setenv may invalidate the pointer
        // getenv returned. An unset variable and one set to nothing both leave m_value empty, and
        // m_present tells them apart.
        char const* value = std::getenv(name);
        m_present = value != nullptr;
        m_value = value ? value : "";
    }
    ~EnvironmentGuard()
    {
        // A variable that was absent is removed rather than set to an empty text, since getenv
        // would still find an empty one. As a destructor this also runs when an ASSERT leaves the
        // test early.
        if (m_present)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    char const* m_name;
    bool m_present;
    std::string m_value;
};

// Two graphics families of one queue each, both able to present: the later one is chosen once a surface exists.
void VKAPI_CALL TwoGraphicsFamilies(VkPhysicalDevice, std::uint32_t* count, VkQueueFamilyProperties* families)
{
    // Vulkan lists are read in two calls: the first passes no array and only asks for the count,
    // the second passes an array of that size.
    if (families == nullptr)
    {
        *count = 2;
        return;
    }
    // The loop is bounded by the caller's array as well as by the two families, so a caller with
    // room for one gets one entry and a count of 1.
    for (std::uint32_t i = 0; i < *count && i < 2; ++i)
    {
        // Clearing the entry first leaves the fields not set here at zero instead of whatever the
        // caller's array held.
        families[i] = VkQueueFamilyProperties{};
        families[i].queueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT;
        families[i].queueCount = 1;
    }
    *count = std::min(*count, 2u);
}

// Ignores the family and the surface, which lets the tests pass an invented surface handle that no
// driver ever has to look at.
VkResult VKAPI_CALL EverySurfaceSupported(VkPhysicalDevice, std::uint32_t, VkSurfaceKHR, VkBool32* supported)
{
    *supported = VK_TRUE;
    return VK_SUCCESS;
}

// Answers without forwarding, so the commands never reach the queue: the real device stays healthy
// while the code under test is told that it is lost.
VkResult VKAPI_CALL SubmitLosesTheDevice(VkQueue, std::uint32_t, VkSubmitInfo const*, VkFence)
{
    return VK_ERROR_DEVICE_LOST;
}

// Replaces one of volk's entry points while it lives.
class EntryPointSubstitute
{
  public:
    // VulkanGlobalEntryPoint gives the address of the function pointer itself, so writing there
    // redirects later calls made through it. The cast hides the signature from the compiler, so
    // the substitute must match the Vulkan prototype exactly. A name without a slot is a test
    // failure and leaves the object doing nothing.
    template <class F> EntryPointSubstitute(char const* name, F function) : m_slot(VulkanGlobalEntryPoint(name))
    {
        EXPECT_NE(m_slot, nullptr) << name;
        if (m_slot)
        {
            m_saved = *m_slot;
            *m_slot = reinterpret_cast<PFN_vkVoidFunction>(function);
        }
    }
    ~EntryPointSubstitute()
    {
        // Two substitutes for the same name must go in the reverse order of their making, or the
        // older one's saved pointer would be overwritten by the newer one's. Nested scopes give
        // that order.
        if (m_slot)
            *m_slot = m_saved;
    }

  private:
    PFN_vkVoidFunction* m_slot;
    PFN_vkVoidFunction m_saved = nullptr;
};
} // namespace

// Needs no device: the instance near the end is never initialized and only serves to call the
// format choice.
TEST(VulkanResultTest, TextsChecksAndLoaderChoices)
{
    TranslatedString text;
    VulkanResultText(VK_ERROR_DEVICE_LOST, text);
    EXPECT_STREQ(text.englishTranslation().c_str(), "Device lost");
    // A code without a text of its own still gives a usable message that ends in its number, here
    // -13.
    VulkanResultText(static_cast<VkResult>(-13), text);
    EXPECT_STREQ(text.translation(String("en_US")).c_str(), "Unknown error: -13");

    // Both values are handed back unchanged. A suboptimal swap chain can still present, so it is
    // left to the caller and is not an exception.
    EXPECT_EQ(CheckVulkanResult(VK_SUCCESS, "x"), VK_SUCCESS);
    EXPECT_EQ(CheckVulkanResult(VK_SUBOPTIMAL_KHR, "x"), VK_SUBOPTIMAL_KHR);
    // VK_NOT_READY and VK_INCOMPLETE are positive, which Vulkan counts as success codes, yet they
    // throw here. A check on the sign alone would let them through.
    for (VkResult const result : {VK_NOT_READY, VK_INCOMPLETE, VK_ERROR_OUT_OF_DEVICE_MEMORY})
        EXPECT_THROW(CheckVulkanResult(result, "Somewhere"), GraphicsException) << result;
    try
    {
        // Without a place the line after "occured at:" stays empty; "Frame" fills that same line
        // in the next block.
        CheckVulkanResult(VK_NOT_READY, nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (GraphicsException const& error)
    {
        // A search backwards from position 0 can match only at the very start, so this checks that
        // the message begins with the text.
        EXPECT_EQ(ContextMessageOf(error).rfind("Graphics Error occured at:\n\nError Type:\nNot ready", 0), 0u)
            << ContextMessageOf(error);
        EXPECT_EQ(error.type(), GraphicsExceptionType::General);
    }
    try
    {
        // A lost device has its own exception type so that it can be caught apart from other
        // errors. If another type came out, this catch would not match and the test would fail.
        CheckVulkanResult(VK_ERROR_DEVICE_LOST, "Frame");
        ADD_FAILURE() << "no exception";
    }
    catch (DeviceLostException const& error)
    {
        EXPECT_EQ(error.type(), GraphicsExceptionType::DeviceLost);
        EXPECT_NE(ContextMessageOf(error).find("Frame\nError Type:\nDevice lost"), std::string::npos);
    }

    // A library that cannot be opened is reported as a result code and not thrown, which leaves
    // the caller free to try another one.
    EXPECT_EQ(InitializeVulkanLoader("libkalto-no-such-loader.so.1"), VK_ERROR_INITIALIZATION_FAILED);
    String const loader = VulkanFallbackLibraryPath();
    // A path with a slash is opened as that very file, whereas a bare name would go through the
    // system's library search.
    EXPECT_EQ(loader.first(), '/');
    EXPECT_TRUE(loader.hasSubString("libvulkan.so")) << loader.c_str();

    Buffer<VkExtensionProperties> listed;
    // For xcb and wayland the name follows from the platform alone, even with an empty list. For
    // offscreen the listed extensions decide: none listed gives an empty name, and a listed xcb
    // extension is taken.
    EXPECT_STREQ(SurfaceExtensionForPlatform(String("xcb"), listed).c_str(), "VK_KHR_xcb_surface");
    EXPECT_STREQ(SurfaceExtensionForPlatform(String("wayland"), listed).c_str(), "VK_KHR_wayland_surface");
    EXPECT_TRUE(SurfaceExtensionForPlatform(String("offscreen"), listed).isEmpty());
    VkExtensionProperties xcb{};
    std::strcpy(xcb.extensionName, "VK_KHR_xcb_surface");
    listed.add(xcb);
    EXPECT_STREQ(SurfaceExtensionForPlatform(String("offscreen"), listed).c_str(), "VK_KHR_xcb_surface");

    VulkanInstance instance;
    // An empty list leaves nothing to choose from, and that is an exception rather than a default
    // format.
    EXPECT_THROW((void)instance.chooseSurfaceFormat(Buffer<VkSurfaceFormatKHR>()), GraphicsException);
    VkSurfaceFormatKHR const undefined{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    // A single undefined entry is how a surface says that it has no preference, so the choice
    // falls to 8-bit BGRA in the sRGB colour space.
    VkSurfaceFormatKHR chosen = instance.chooseSurfaceFormat({undefined});
    EXPECT_EQ(chosen.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(chosen.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    VkSurfaceFormatKHR const rgba{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    // The BGRA entry has a different colour space, so the format alone is not enough to beat the
    // sRGB entry listed before it.
    VkSurfaceFormatKHR const bgraLinear{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
    EXPECT_EQ(instance.chooseSurfaceFormat({rgba, bgraLinear}).format, VK_FORMAT_R8G8B8A8_UNORM);
}

TEST(VulkanLoaderTest, FindsTheCpuDriverManifestAlongTheDataFolders)
{
    EnvironmentGuard dirs("XDG_DATA_DIRS");
    std::filesystem::path const root =
        std::filesystem::temp_directory_path() / ("kalto-icd-" + std::to_string(ThreadFunctions::CurrentThreadID()));
    std::filesystem::create_directories(root / "empty/vulkan/icd.d");
    std::filesystem::create_directories(root / "second/vulkan/icd.d");
    // The first folder holds only another driver's manifest, so the search must go on to the
    // second. The files contain just "{}", which shows that a manifest is found by its name and
    // not by its content.
    std::ofstream(root / "empty/vulkan/icd.d/intel_icd.x86_64.json") << "{}";
    std::ofstream(root / "second/vulkan/icd.d/lvp_icd.x86_64.json") << "{}";
    // Two names match in the same folder and the one that sorts first is expected. Directory
    // listings have no fixed order, so the result must not depend on it.
    std::ofstream(root / "second/vulkan/icd.d/lvp_icd.i686.json") << "{}";
    setenv("XDG_DATA_DIRS", ((root / "empty").string() + ":" + (root / "second").string()).c_str(), 1);
    EXPECT_EQ(std::string(FindSoftwareDriverManifest().c_str()),
              (root / "second/vulkan/icd.d/lvp_icd.i686.json").string());
    // A variable that is set but leads to no match gives an empty path; the usual folders are not
    // tried in its place.
    setenv("XDG_DATA_DIRS", (root / "empty").string().c_str(), 1);
    EXPECT_TRUE(FindSoftwareDriverManifest().isEmpty());
    // Unset is a different case from set without a match: the search then finds the manifest that
    // the test program itself runs on.
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(std::string(FindSoftwareDriverManifest().c_str()), g_softwareDriverManifest);
    // The checks above are all EXPECT, which carries on after a failure, so the folders are
    // removed even then.
    std::filesystem::remove_all(root);
}

TEST(VulkanInstanceTest, FallsBackToTheCpuDriverWhenTheDriverIsMissingAndRunsWithoutValidationWhenAbsent)
{
    // The guards are declared first and so are destroyed last, after the instances in the inner
    // scopes are gone.
    EnvironmentGuard driverFiles("VK_DRIVER_FILES");
    EnvironmentGuard icdFiles("VK_ICD_FILENAMES");
    EnvironmentGuard qtVulkan("QT_VULKAN_LIB");
    char const* const missing = "/nonexistent/kalto_missing_icd.json";
    // The loader knows the driver list under a newer and an older variable name. Both are set so
    // that neither can lead it to a real driver.
    setenv("VK_DRIVER_FILES", missing, 1);
    setenv("VK_ICD_FILENAMES", missing, 1);
    {
        // The instance keeps a pointer to the log, so the log is declared first and outlives it.
        // It is attached before init so that it also receives the lines of the failed first
        // attempt.
        ValidationLog log;
        VulkanInstance instance;
        instance.setLog(&log);
        ASSERT_NO_THROW(instance.init());
        EXPECT_TRUE(instance.isInitialized());
        EXPECT_TRUE(instance.usesFallback());
        EXPECT_FALSE(instance.physicalDevices().isEmpty());
        // The first attempt's failure, title and message, as warnings (without a driver the loader lists no
        // surface extension, so that is what fails first).
        std::string warnings;
        // Collecting the warnings into one text lets a failed check print all of them.
        for (auto const& line : log.lines())
            if (line.second == 50)
                warnings += line.first + "\n";
        EXPECT_NE(warnings.find("Graphics Error\n"), std::string::npos) << warnings;
        // The fallback works through the process environment: after init the variables name the
        // CPU driver and not what the test had set.
        EXPECT_EQ(std::string(std::getenv("VK_DRIVER_FILES")), g_softwareDriverManifest);
        EXPECT_STREQ(std::getenv("QT_VULKAN_LIB"), VulkanFallbackLibraryPath().c_str());
        // Without the fallback the variables are as the user left them.
        EXPECT_EQ(PrepareVulkanLoader(false), VK_SUCCESS);
        EXPECT_STREQ(std::getenv("VK_DRIVER_FILES"), missing);
        // The variable must be gone, not merely empty. This holds only if QT_VULKAN_LIB was unset
        // when the test began.
        EXPECT_EQ(std::getenv("QT_VULKAN_LIB"), nullptr);
    }

    // Asked for from the start, the fallback is taken without a first failure.
    setenv("VK_DRIVER_FILES", g_softwareDriverManifest.c_str(), 1);
    // Both variables now name a driver that exists, so a first attempt could not fail for want of
    // one. The option alone can make usesFallback true here.
    setenv("VK_ICD_FILENAMES", g_softwareDriverManifest.c_str(), 1);
    ViewportOptions::use_vulkan_fallback.value.set(true);
    {
        ValidationLog log;
        VulkanInstance instance;
        instance.setLog(&log);
        EXPECT_NO_THROW(instance.init());
        EXPECT_TRUE(instance.usesFallback());
        EXPECT_FALSE(log.hasLine("", 50));
    }
    // The option is shared by the whole process and no guard restores it, so it is reset by hand
    // before the loader is prepared without the fallback.
    ViewportOptions::use_vulkan_fallback.value.set(false);
    EXPECT_EQ(PrepareVulkanLoader(false), VK_SUCCESS);

    // Debug layers asked for but not installed: no layer, no debug-report extension, no callback.
    EnvironmentGuard dirs("XDG_DATA_DIRS");
    // The loader looks for layer manifests below these folders, so a folder that does not exist
    // hides the layers installed there. The driver is still found because VK_DRIVER_FILES names
    // its manifest directly.
    setenv("XDG_DATA_DIRS", "/nonexistent/kalto-data", 1);
    {
        ValidationLog log;
        VulkanInstance instance;
        instance.setLog(&log);
        ASSERT_NO_THROW(instance.init());
        EXPECT_FALSE(instance.isValidationSupported());
        char const** layers = nullptr;
        // A count of zero goes with a null array, which is how VkInstanceCreateInfo takes "no
        // layers".
        EXPECT_EQ(instance.enabledLayers(layers), 0u);
        EXPECT_EQ(layers, nullptr);
        EXPECT_TRUE(log.hasLine("Validation Not Supported"));
    }
}

// The expected score, features and formats are those of llvmpipe; on another driver they would
// differ.
TEST_F(VulkanDeviceTest, ChoosesTheCpuDriverReportsItAndHandsOutQueueSlots)
{
    EXPECT_TRUE(log.hasLine("Vulkan Physical Device Chosen: llvmpipe", 2));
    EXPECT_TRUE(log.hasLine("    Wide Lines: T", 2));
    EXPECT_EQ(instance->rateDevice(device->physicalDevice()), 170u);
    EXPECT_TRUE(device->isValid());
    EXPECT_TRUE(device->isSoftwareRenderer());
    EXPECT_EQ(device->maxSampleCount(), 1u);
    EXPECT_TRUE(device->enabledFeatures().sampleRateShading);
    EXPECT_TRUE(device->enabledFeatures().wideLines);
    EXPECT_EQ(device->graphicsFamily(), 0u);
    EXPECT_EQ(device->presentFamily(), 0u);
    EXPECT_EQ(device->findDepthFormat(), VK_FORMAT_D32_SFLOAT_S8_UINT);
    // The first argument is a mask with one bit per memory type. All bits set allows every type
    // and the first host-visible one is index 0; with no bit set nothing can match and the search
    // throws.
    EXPECT_EQ(device->findMemoryType(~0u, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), 0u);
    EXPECT_THROW((void)device->findMemoryType(0u, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), GraphicsException);

    // A timeout is handed back so that the caller can decide to wait on, and it leaves a log line
    // in place of an exception.
    EXPECT_EQ(CheckVulkanResult(VK_TIMEOUT, "Waiting for a fence"), VK_TIMEOUT);
    EXPECT_TRUE(log.hasLine("Waiting for a fence: Timeout", 150));

    // This thread keeps its slot through its one-time commands; a thread that only records them frees its slot.
    EXPECT_EQ(device->queueSlot(), 0u);
    // The one-time commands run on the slot this thread already holds, so ending them must not
    // give that slot away.
    device->endSingleTimeCommands(device->beginSingleTimeCommands());
    EXPECT_EQ(device->queueSlot(), 0u);
    // No thread here gets slot 99, so a lambda that failed to store its result would show up in
    // the checks.
    std::uint32_t renderSlot = 99, recorderSlot = 99, laterSlot = 99;
    VkQueue renderQueue = VK_NULL_HANDLE;
    // Each thread is joined before the next starts, which fixes the order in which slots are
    // handed out and makes the captured results readable here.
    std::thread(
        [&]
        {
            renderSlot = device->queueSlot();
            renderQueue = device->graphicsQueue();
        })
        .join();
    std::thread(
        [&]
        {
            VkCommandBuffer commands = device->beginSingleTimeCommands();
            // Read between begin and end, because a slot taken only for the commands is given up
            // when they end.
            recorderSlot = device->queueSlot();
            device->endSingleTimeCommands(commands);
        })
        .join();
    std::thread([&] { laterSlot = device->queueSlot(); }).join();
    // The main thread holds 0 and the render thread asked outright and got 1, which stays taken
    // after the thread has ended. The recorder got 2 and freed it, so the later thread gets 2
    // again rather than 3.
    EXPECT_EQ(renderSlot, 1u);
    EXPECT_EQ(recorderSlot, 2u);
    EXPECT_EQ(laterSlot, 2u);
    // The CPU driver has one queue: every slot shares it.
    EXPECT_EQ(renderQueue, device->graphicsQueue());
    // Vulkan requires callers to take turns on a queue, so threads with different slots still meet
    // at this one.
    EXPECT_EQ(device->presentQueue(), device->graphicsQueue());
}

TEST_F(VulkanDeviceTest, RebuildsAfterAChangedQueueFamilyAndClearsInstancesOnALostDevice)
{
    {
        // The CPU driver's one family presents: surfaces come and go without a new device.
        EntryPointSubstitute support("vkGetPhysicalDeviceSurfaceSupportKHR", &EverySurfaceSupported);
        // The handle is made up, so the support query must already be replaced when it is passed
        // in.
        auto const surface = reinterpret_cast<VkSurfaceKHR>(std::uintptr_t(0x5a5a0));
        VkDevice const before = device->device();
        device->addSurface(surface);
        // Adding the same surface twice counts twice: after the first removal the device still has
        // a surface, and only the second removal takes it away.
        device->addSurface(surface);
        EXPECT_EQ(device->device(), before);
        device->removeSurface(surface);
        EXPECT_TRUE(device->hasSurface());
        device->removeSurface(surface);
        EXPECT_FALSE(device->hasSurface());
    }
    {
        // The device was built on family 0. With two families reported and a surface present,
        // family 1 is chosen, which the existing device cannot serve.
        EntryPointSubstitute families("vkGetPhysicalDeviceQueueFamilyProperties", &TwoGraphicsFamilies);
        EntryPointSubstitute support("vkGetPhysicalDeviceSurfaceSupportKHR", &EverySurfaceSupported);
        try
        {
            device->addSurface(reinterpret_cast<VkSurfaceKHR>(std::uintptr_t(0x5a5a0)));
            ADD_FAILURE() << "no exception";
        }
        catch (DeviceLostException const& error)
        {
            EXPECT_EQ(ContextMessageOf(error).rfind("Graphics queue family changed", 0), 0u);
        }
        // The exception comes after the device has been taken down and the surface forgotten, so
        // the caller has to initialize the device again.
        EXPECT_FALSE(device->isValid());
        EXPECT_FALSE(device->hasSurface());
    }
    // The substitutes are out of scope by now, so the device is rebuilt from the driver's real
    // queue families.
    ASSERT_NO_THROW(device->initialize());
    ASSERT_TRUE(device->isValid());
    device->endSingleTimeCommands(device->beginSingleTimeCommands());

    VulkanBuffer survivor(String("Survivor"), device);
    survivor.setType(ColumnTypes::Float);
    survivor.setSize(4);
    // Recording starts with the real entry points in place, so that only the submission fails.
    VkCommandBuffer commands = device->beginSingleTimeCommands();
    {
        EntryPointSubstitute submit("vkQueueSubmit", &SubmitLosesTheDevice);
        EXPECT_THROW(device->endSingleTimeCommands(commands), DeviceLostException);
    }
    // A lost device takes the whole instance down with it, so both must be set up again before
    // further use.
    EXPECT_FALSE(instance->isInitialized());
    EXPECT_FALSE(device->isValid());
    // Storage of a lost device is forgotten, not destroyed.
    survivor.releaseDeviceBuffer();
    EXPECT_EQ(survivor.capacity(), 0u);
    // Asking for the handle now throws, so a handle of the old device cannot slip into new
    // commands.
    EXPECT_THROW((void)survivor.buffer(), GraphicsException);
}

// Without a usable driver the CPU driver is taken; only a user who did not choose it is warned, at every set-up.
TEST(VulkanGraphicsWindowTest, SoftwareRenderingIsReportedUnlessTheFallbackWasChosen)
{
    EnvironmentGuard driverFiles("VK_DRIVER_FILES");
    EnvironmentGuard icdFiles("VK_ICD_FILENAMES");
    EnvironmentGuard qtVulkan("QT_VULKAN_LIB");
    char const* const missing = "/nonexistent/kalto_missing_icd.json";
    char const* const warning = "Using Software Rendering: Warning: Could not find a suitable Vulkan Driver.\nWill "
                                "fall-back to software rendering.";
    // The first flag is the user's option; the second clears the instances first, so that the
    // set-up starts from nothing.
    struct Case
    {
        bool chosen;
        bool afresh;
    };
    // The second case runs the set-up again on the instance left by the first, and the warning
    // must appear again. The third has the fallback chosen by the user and must stay silent.
    for (Case const c : {Case{false, true}, Case{false, false}, Case{true, true}})
    {
        // Set anew in each round, because taking the fallback rewrites these variables.
        setenv("VK_DRIVER_FILES", missing, 1);
        setenv("VK_ICD_FILENAMES", missing, 1);
        ViewportOptions::use_vulkan_fallback.value.set(c.chosen);
        if (c.afresh)
            VulkanInstance::ClearAll();
        // Only the set-up is captured. GoogleTest allows one capture of stderr at a time, and
        // fetching the text ends it.
        testing::internal::CaptureStderr();
        VulkanGraphicsWindow::SetupVulkanInstance(nullptr);
        std::string const shown = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(VulkanInstance::DefaultVulkanInstance()->usesFallback());
        EXPECT_TRUE(VulkanDevice::DefaultVulkanDevice()->isValid());
        // Comparing with the negated flag checks both directions: the warning is there when the
        // fallback was not chosen and missing when it was.
        EXPECT_EQ(shown.find(warning) != std::string::npos, !c.chosen) << c.chosen << " " << c.afresh << "\n" << shown;
    }
    // The option has no guard, so it is reset by hand; the environment guards follow when the test
    // ends.
    ViewportOptions::use_vulkan_fallback.value.set(false);
    // The next user sets the default device up again on the driver of the test program.
    VulkanInstance::ClearAll();
}
} // namespace KALTO::Testing
