/*
 * Checks what the program reports about its system, its hardware and itself. The system tests
 * build a small directory tree, point the platform layer at it through the system root, and
 * compare both the returned structures and the logged lines with the files' contents. A pipe that
 * stores lines stands in for the log. The other tests work on process-wide values such as the
 * application name, the session and errno, and put back the names they change.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/SystemInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KALTO;

namespace
{
/// Keeps the lines of addMessage(String) with their levels.
class LinePipe : public InfoPipe
{
  public:
    // Entries of lines and levels belong together by index, since both grow only in the String
    // overload of addMessage.
    std::vector<std::string> lines;
    std::vector<int> levels;
    void addMessage(TranslatedString const& message, unsigned char level) override
    {
        // The other text forms forward to the String overload, so each message is recorded once.
        addMessage(message.translation(), level);
    }
    void addMessage(char const* const message, unsigned char level) override { addMessage(String(message), level); }
    void addMessage(String const& message, unsigned char level) override
    {
        lines.emplace_back(message.c_str());
        levels.push_back(level);
    }
    void addMessage(LogMessage const&) override {}
    // Cancelling is never reported, so code that logs through the pipe is not told to stop early.
    bool cancelRequested(unsigned int) const override { return false; }
    bool cancelRequested() const override { return false; }
    void requestCancel(unsigned int) override {}
    void requestCancel() override {}
    void addInput(String&) override {}
    void addInput(String&, unsigned int) override {}
    void addProgressGuard(TranslatedString const&, unsigned int, float) override {}
    unsigned int addProgressGuard(TranslatedString const&, float) override { return 0; }
    void removeProgressGuard(unsigned int) override {}
    void setProgress(unsigned int, float) override {}
    void addCancelGuard(TranslatedString const&, unsigned int) override {}
    unsigned int addCancelGuard(TranslatedString const&) override { return 0; }
    void removeCancelGuard(unsigned int) override {}
    void addInputGuard(TranslatedString const&, unsigned int) override {}
    unsigned int addInputGuard(TranslatedString const&) override { return 0; }
    void removeInputGuard(unsigned int) override {}
    void clearInput(unsigned int) override {}
};

// The path must contain a slash: without one, rfind gives npos and the whole path would be created
// as a directory. The temporary stream closes at the end of its statement, so the text can be read
// as soon as Write returns.
void Write(std::string const& path, std::string const& text)
{
    std::filesystem::create_directories(path.substr(0, path.rfind('/')));
    std::ofstream(path) << text;
}

/// A small system tree read through the system root.
class SystemTree : public ::testing::Test
{
  protected:
    std::string root;
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/kalto-system-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash is needed because the paths below are joined by plain concatenation.
        root = std::string(pattern) + "/";
        Write(root + "etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
        Write(root + "proc/sys/kernel/ostype", "Linux\n");
        Write(root + "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
        Write(root + "proc/meminfo", "MemTotal:       16303580 kB\nMemFree:         1000 kB\n");
        // The surrounding blanks are deliberate: the manufacturer is expected without them.
        Write(root + "sys/class/dmi/id/sys_vendor", "  ACME Computers \n");
        // Vendors start at the margin and their devices follow indented by a tab. The second
        // NVIDIA device and the Intel entries are there so that a lookup has wrong lines to pass
        // over.
        Write(root + "usr/share/misc/pci.ids",
              "# comment\n10de  NVIDIA Corporation\n\t1b80  GP104 [GeForce GTX 1080]\n"
              "\t1b81  GP104 [Quadro]\n8086  Intel Corporation\n\t3e92  CoffeeLake-S GT2\n");
        std::string const nvidia = root + "sys/class/drm/card1/device/";
        Write(nvidia + "vendor", "0x10de\n");
        Write(nvidia + "device", "0x1b80\n");
        Write(nvidia + "uevent", "DRIVER=nvidia\nPCI_SLOT_NAME=0000:01:00.0\n");
        Write(root + "sys/module/nvidia/version", "535.54.03\n");
        // A connector of card1 also has a device directory but is not a card; the hardware test
        // expects two cards in all.
        Write(root + "sys/class/drm/card1-HDMI-A-1/device/vendor", "0x10de\n");
        std::string const other = root + "sys/class/drm/card0/device/";
        // This vendor is absent from the pci.ids file above, which forces the name to be made from
        // the raw numbers.
        Write(other + "vendor", "0x1af4\n");
        Write(other + "device", "0x1050\n");
        Write(other + "mem_info_vram_total", "268435456\n");
        Platform::SetSystemRoot(root);
    }
    void TearDown() override
    {
        // The root is shared by the whole process, so it is reset before the tree goes away;
        // otherwise later tests would look in a deleted directory.
        Platform::SetSystemRoot("/");
        std::filesystem::remove_all(root);
    }
};
} // namespace

TEST_F(SystemTree, OperatingSystemIsNamedFromOsReleaseAndTheKernel)
{
    OSInformation const info = ApplicationResource::GetOSInformation();
    // PRETTY_NAME is taken in preference to NAME, which has no version.
    EXPECT_EQ(info.name, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(info.service_pack, "Linux 6.1.0-18-amd64");
    // Both numbers come from the start of the kernel release, 6.1.0-18-amd64.
    EXPECT_EQ(info.major_version, 6);
    EXPECT_EQ(info.minor_version, 1);
    EXPECT_EQ(info.os_type, OSInformation::LINUX_OS_TYPE);
    LinePipe pipe;
    ApplicationResource::LogOSInformation(&pipe);
    EXPECT_EQ(pipe.lines, std::vector<std::string>{"Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64"});

    // With os-release gone the name falls back to "Linux". This also shows that the files are read
    // anew on each call.
    unlink((root + "etc/os-release").c_str());
    EXPECT_EQ(ApplicationResource::GetOSInformation().name, "Linux");
}

TEST_F(SystemTree, HardwareAndVideoCards)
{
    HardwareInformation const info = ApplicationResource::GetHardwareInformation();
    EXPECT_EQ(info.manufacturer, "ACME Computers");
    // The tree has no file for the model, so the placeholder text is expected.
    EXPECT_EQ(info.model, "Not set");
    EXPECT_EQ(info.installed_memory, 16303580u);
    // UINT32_MAX marks a value that is not known; the log check further down expects no line for
    // these two.
    EXPECT_EQ(info.oem_id, UINT32_MAX);
    EXPECT_EQ(info.processor_type, UINT32_MAX);
    // The processor count comes from the running machine, not from the tree, so it is compared
    // with sysconf.
    EXPECT_EQ(info.number_of_processors, std::uint32_t(sysconf(_SC_NPROCESSORS_ONLN)));
    ASSERT_EQ(info.video_cards.size(), 2u);

    // card0 comes first although SetUp writes card1 before it, so the order does not follow
    // creation.
    VideoCardInformation const& first = info.video_cards[0];
    EXPECT_EQ(first.name, "0x1af4 0x1050");
    EXPECT_EQ(first.card_kind, 0u);
    EXPECT_EQ(first.adapter_ram, 268435456u);
    EXPECT_EQ(first.config_manager_error_code, -1);
    EXPECT_TRUE(first.status.isEmpty());

    VideoCardInformation const& nvidia = info.video_cards[1];
    // The vendor's "NVIDIA Corporation" is shortened to its first word before the device name.
    EXPECT_EQ(nvidia.name, "NVIDIA GP104 [GeForce GTX 1080]");
    EXPECT_EQ(nvidia.video_processor, "GP104 [GeForce GTX 1080]");
    EXPECT_EQ(nvidia.card_kind, 4u);
    EXPECT_EQ(nvidia.device_id, "0000:01:00.0");
    // The driver name comes from the uevent file and the number from the module's version file.
    EXPECT_EQ(nvidia.driver_version, "nvidia 535.54.03");
    EXPECT_EQ(nvidia.status, "This device is working properly");
    // This card has no mem_info_vram_total file, so its memory is unknown.
    EXPECT_EQ(nvidia.adapter_ram, UINT32_MAX);

    LinePipe pipe;
    ApplicationResource::LogComputerInformation(&pipe);
    ASSERT_GE(pipe.lines.size(), 4u);
    EXPECT_EQ(pipe.lines[0], "Computer Manufacturer: ACME Computers");
    EXPECT_EQ(pipe.lines[1], "Computer Model: Not set");
    EXPECT_EQ(pipe.lines[2], "Hardware information:");
    for (auto const& line : pipe.lines)
    {
        // Unknown values must leave no line at all, not one showing the marker.
        EXPECT_EQ(line.find("OEM ID"), std::string::npos);
        EXPECT_EQ(line.find("Processor type"), std::string::npos);
    }
    auto const memory = std::find(pipe.lines.begin(), pipe.lines.end(), "  Installed memory: 16303580");
    EXPECT_NE(memory, pipe.lines.end());
    auto const card = std::find(pipe.lines.begin(), pipe.lines.end(), "  NVIDIA GP104 [GeForce GTX 1080]");
    ASSERT_NE(card, pipe.lines.end());
    // Stepping back from the card's name is in range because the three lines checked above come
    // before it.
    EXPECT_EQ(*(card - 1), "Video Card Information: ");
    // The memory is logged in units of 1048576 bytes: the unknown marker 4294967295 divided by
    // that is 4095.99, cut to 4095.
    EXPECT_EQ(*(card + 2), "  Video Memory: 4095");
    // Every line is written at level 2. The cast gives both sides a signed type, as std::count
    // returns one.
    EXPECT_EQ(std::count(pipe.levels.begin(), pipe.levels.end(), 2), long(pipe.levels.size()));
}

TEST_F(SystemTree, NoVideoCardsWriteNoVideoLines)
{
    // Removing the whole directory, not just the cards, also covers a system without any graphics
    // entry.
    std::filesystem::remove_all(root + "sys/class/drm");
    LinePipe pipe;
    ApplicationResource::LogComputerInformation(&pipe);
    for (auto const& line : pipe.lines)
        EXPECT_EQ(line.find("Video"), std::string::npos) << line;
}

TEST(ApplicationIdentity, NameVersionAndApplicationBlock)
{
    ApplicationResource::application_name.value = TranslatedString();
    ApplicationResource::application_version.value = String();
    // The space between name and version is written even when both are empty.
    EXPECT_EQ(ApplicationResource::ApplicationNameAndVersion().translation(), " ");

    ApplicationResource::application_name.value = TranslatedString(String("Workbench"));
    ApplicationResource::application_version.value = String("0.0.7");
    ApplicationResource::is_development_version.value = true;
    EXPECT_EQ(ApplicationResource::ApplicationNameAndVersion().translation(), "Workbench 0.0.7");
    LinePipe pipe;
    ApplicationResource::LogApplicationInformation(&pipe);
    ASSERT_EQ(pipe.lines.size(), 4u);
    EXPECT_EQ(pipe.lines[0], "Application Name: Workbench");
    EXPECT_EQ(pipe.lines[1], "Application Version: 0.0.7");
    EXPECT_EQ(pipe.lines[2], "Development Version: T");
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // date changes with each build.
    EXPECT_EQ(pipe.lines[3].rfind("Build Date: 20", 0), 0u) << pipe.lines[3];
    // These values outlive the test, so they are cleared for the tests that run after it.
    ApplicationResource::application_name.value = TranslatedString();
    ApplicationResource::application_version.value = String();
    ApplicationResource::is_development_version.value = false;
}

TEST(ApplicationIdentity, SessionValuesStayAndTheBuildTimeIsReadAsLocalTime)
{
    // Two calls must agree: the identifier is made once per session, not per call.
    EXPECT_EQ(ApplicationResource::SessionID(), ApplicationResource::SessionID());
    EXPECT_NE(ApplicationResource::SessionID(), UUID());
    EXPECT_EQ(ApplicationResource::SessionStartTime(), ApplicationResource::SessionStartTime());
    EXPECT_TRUE(ApplicationResource::SessionStartTime() <= Time::SystemTime());

    Time const built = ApplicationResource::BuildTime();
    // A default Time would mean that the build time could not be read, and would make the checks
    // below pointless.
    ASSERT_NE(built, Time());
    // Read as local time with nothing added, a build is never in the future.
    EXPECT_TRUE(built <= Time::SystemTime());
    // Four-digit years compare as text in the same order as numbers.
    EXPECT_GE(std::string(built.toString(true, String("YYYY")).c_str()), "2024");
}

TEST(ApplicationIdentity, UserNameAndErrorTexts)
{
    EXPECT_FALSE(ApplicationResource::OSUserName().isEmpty());
    EXPECT_EQ(ApplicationResource::username.value, ApplicationResource::OSUserName());
    EXPECT_EQ(ApplicationResource::GetErrorString(ENOENT).translation(), "No such file or directory");
    // errno is set directly before the call because any library call in between may change it.
    errno = EACCES;
    EXPECT_EQ(ApplicationResource::GetLastErrorString().translation(), "Permission denied");
    EXPECT_TRUE(ApplicationResource::GetAppBundledResource(nullptr, String("PNG"), String("icon")).isEmpty());
}
