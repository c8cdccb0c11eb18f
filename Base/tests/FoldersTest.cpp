/*
 * Checks where FileResource puts user data, settings, documents, temporary files and resources on
 * Linux, and which mounts it reports as USB drives. Environment variables and a few process-wide
 * settings decide the answers, so the fixture first saves the variables, redirects them to a
 * folder of its own and then drops the remembered paths; teardown puts things back. Where a test
 * changes what the user data folder depends on after asking for it, it clears that folder before
 * asking again. The drive test replaces the system root with a made-up one instead.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Platform/SystemInfo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace KALTO;

namespace
{
std::string Str(File const& file)
{
    return file.getPath().c_str();
}

bool IsFolder(std::string const& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Points HOME, the XDG folders and TMPDIR at a fresh folder and clears the cached folders.
class FoldersTest : public ::testing::Test
{
  protected:
    std::string root;
    void SetUp() override
    {
        char pattern[] = "/tmp/kalto-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::string(pattern) + "/";
        // Only tmp is made in advance; home, data and config are left absent, so a test can tell
        // what the code under test creates.
        mkdir((root + "tmp").c_str(), 0700);
        for (char const* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR", "XDG_DATA_DIRS"})
        {
            // An unset variable is kept apart from an empty one, and the value is copied because a
            // later setenv may invalidate what getenv returned.
            char const* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", (root + "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
        setenv("TMPDIR", (root + "tmp").c_str(), 1);
        // Comes after the setenv calls, so that no path remembered from an earlier environment
        // outlives the switch.
        Reset();
    }
    void TearDown() override
    {
        Reset();
        // The name is shared by the whole process; left set, it would replace the expected
        // "Unnamed" folder in later tests.
        ApplicationResource::application_name.value = TranslatedString();
        for (auto const& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        std::filesystem::remove_all(root);
    }
    static void Reset()
    {
        FileResource::SetPathToUserDynamicResources(File());
        FileResource::setPathToConstResources(File());
        FileResource::SetPathToProgramDynamicResources(File());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
} // namespace

TEST_F(FoldersTest, UserDataFolderIsNamedAfterTheApplicationAndCreatedPrivate)
{
    ApplicationResource::application_name.value = TranslatedString(String("My App"));
    File const folder = FileResource::PathToUserDynamicResources();
    EXPECT_EQ(Str(folder), root + "data/KALTO/My_App/");
    ASSERT_TRUE(IsFolder(Str(folder)));
    struct stat info;
    stat(Str(folder).c_str(), &info);
    // The mask strips the file type bits, leaving the permissions: access for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Str(FileResource::PathToProgramDynamicResources()), Str(folder));
    EXPECT_EQ(Str(FileResource::PathToProgramSettings()), root + "data/KALTO/My_App/application_settings/");
    EXPECT_EQ(Str(FileResource::PathToUserSettings()), root + "data/KALTO/My_App/user_settings/");
    EXPECT_EQ(Str(FileResource::PathToProgramModels()), root + "data/KALTO/My_App/Models/");
    EXPECT_EQ(Str(FileResource::ProgramTempPath()), root + "data/KALTO/My_App/temp/");
    EXPECT_EQ(Str(FileResource::PathToProgramTranslations(true)),
              root + "data/KALTO/My_App/application_settings/Translations/");
    // The queries above only name this folder; asking for its path does not create it, unlike the
    // user data folder itself.
    EXPECT_FALSE(IsFolder(root + "data/KALTO/My_App/application_settings"));

    Reset();
    ApplicationResource::application_name.value = TranslatedString();
    EXPECT_EQ(Str(FileResource::PathToUserDynamicResources()), root + "data/KALTO/Unnamed/");
}

TEST_F(FoldersTest, WithoutXdgVariablesTheHomeFoldersAreUsed)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Str(FileResource::OSUserDataFolder()), root + "home/.local/share/");
    EXPECT_EQ(Str(FileResource::OSDocumentsFolder()), root + "home/Documents/");
    EXPECT_EQ(Str(FileResource::OSDownloadsFolder()), root + "home/Downloads/");
    EXPECT_EQ(Str(FileResource::PathToUserLibrary()), root + "home/Documents/KALTO/Library/");
    EXPECT_EQ(Str(FileResource::SyncSettingsFolder()), root + "home/Documents/KALTO Settings/");
    EXPECT_EQ(Str(FileResource::OSTempFolder()), root + "tmp/");
    unsetenv("TMPDIR");
    // The temporary folder follows TMPDIR at once, without a Reset in between.
    EXPECT_EQ(Str(FileResource::OSTempFolder()), "/tmp/");
}

TEST_F(FoldersTest, UserDirsFileNamesDocumentsAndDownloads)
{
    mkdir((root + "config").c_str(), 0700);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the first query. Its folder must exist by then, hence the mkdir.
    std::ofstream(root + "config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                  << "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n";
    // $HOME in the file expands to the redirected home, while an absolute path is taken as it
    // stands; the sync folder follows the documents folder.
    EXPECT_EQ(Str(FileResource::OSDocumentsFolder()), root + "home/Dokumente/");
    EXPECT_EQ(Str(FileResource::OSDownloadsFolder()), "/srv/downloads/");
    EXPECT_EQ(Str(FileResource::SyncSettingsFolder()), root + "home/Dokumente/KALTO Settings/");
}

TEST_F(FoldersTest, SetFoldersAreKeptAsGivenAndFollowedByTheDerivedOnes)
{
    FileResource::setPathToConstResources(File(String((root + "shipped/").c_str())));
    EXPECT_EQ(Str(FileResource::PathToConstResources()), root + "shipped/");
    EXPECT_EQ(Str(FileResource::PathToProgramTranslations(false)), root + "shipped/Translations/");
    EXPECT_FALSE(IsFolder(root + "shipped"));

    FileResource::SetPathToUserDynamicResources(File(String((root + "elsewhere/").c_str())));
    EXPECT_EQ(Str(FileResource::ProgramTempPath()), root + "elsewhere/temp/");
    FileResource::SetPathToProgramDynamicResources(File(String((root + "dynamic/").c_str())));
    EXPECT_EQ(Str(FileResource::PathToProgramDynamicResources()), root + "dynamic/");
    EXPECT_EQ(Str(FileResource::PathToUserDynamicResources()), root + "elsewhere/");
    EXPECT_FALSE(IsFolder(root + "elsewhere"));
}

TEST_F(FoldersTest, AnUncreatableUserDataFolderFallsBackToAFolderOfTheUsersOwn)
{
    // The fixture does not save XDG_RUNTIME_DIR, so this test keeps and restores it itself. Unset,
    // it leaves the temporary folder as the fallback.
    std::optional<std::string> runtime;
    if (char const* value = std::getenv("XDG_RUNTIME_DIR"))
        runtime = value;
    unsetenv("XDG_RUNTIME_DIR");
    // A regular file in the path makes creating folders below it fail even for root, which
    // permission bits would not stop.
    std::ofstream(root + "blocker") << "a file where a folder should be";
    setenv("XDG_DATA_HOME", (root + "blocker").c_str(), 1);

    // Not the temporary folder that every user shares, but a private one made in it.
    std::string const fallback = Str(FileResource::PathToUserDynamicResources());
    EXPECT_TRUE(FileResource::UserFolderIsTemporary());
    ASSERT_EQ(fallback.rfind(root + "tmp/kalto-", 0), 0u) << fallback;
    EXPECT_EQ(fallback.substr(fallback.size() - 15), "/KALTO/Unnamed/") << fallback;
    EXPECT_TRUE(IsFolder(fallback));
    // Searching for a slash only after "tmp/" cuts the path down to the private folder, for
    // example root + "tmp/kalto-ab" from root + "tmp/kalto-ab/KALTO/Unnamed/".
    std::string const own = fallback.substr(0, fallback.find('/', (root + "tmp/").size()));
    struct stat info;
    ASSERT_EQ(lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << own;
    EXPECT_NE(Str(FileResource::PathToUserSettings()), root + "tmp/user_settings/");
    // Named later, the application keeps to the same private folder.
    ApplicationResource::application_name.value = TranslatedString(String(), String("Test App"));
    FileResource::SetPathToUserDynamicResources(File());
    EXPECT_EQ(Str(FileResource::PathToUserDynamicResources()), own + "/KALTO/Test_App/");

    // A private runtime folder of the user is the first choice.
    mkdir((root + "run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (root + "run").c_str(), 1);
    FileResource::SetPathToUserDynamicResources(File());
    // Setting the folder clears the flag, and the next path query, which has to fall back again,
    // raises it.
    EXPECT_FALSE(FileResource::UserFolderIsTemporary());
    EXPECT_EQ(Str(FileResource::PathToUserDynamicResources()), root + "run/KALTO/Test_App/");
    EXPECT_TRUE(FileResource::UserFolderIsTemporary());

    // A usable data folder is no fallback.
    setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    FileResource::SetPathToUserDynamicResources(File());
    EXPECT_EQ(Str(FileResource::PathToUserDynamicResources()), root + "data/KALTO/Test_App/");
    EXPECT_FALSE(FileResource::UserFolderIsTemporary());
    runtime ? setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(FoldersTest, ExecutableAndResourceFolders)
{
    // Needs the test program to be named BaseTests, with a Resources folder beside it.
    std::string const exe = Str(FileResource::ExePath());
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "BaseTests");
    std::string const folder = Str(FileResource::ExeFolder());
    EXPECT_EQ(folder, exe.substr(0, exe.rfind('/') + 1));
    EXPECT_EQ(Str(FileResource::PathToConstResources()), folder + "Resources/");
    EXPECT_TRUE(IsFolder(folder + "Resources"));
}

TEST_F(FoldersTest, SoundsPlaceholderAndMediaDevices)
{
    EXPECT_EQ(Str(FileResource::getSound(String("click"))), ":/Resources/Sounds/click.wav");
    // The extension given is replaced, not kept: "alarm.mp3" becomes "alarm.wav".
    EXPECT_EQ(Str(FileResource::getSound(String("alarm.mp3"))), ":/Resources/Sounds/alarm.wav");
    EXPECT_TRUE(FileResource::getMTPDevices().isEmpty());

    String text("x");
    StringStream<FileResource::ProgramFileVars>::toString(FileResource::PROJECT_FOLDER, text);
    EXPECT_EQ(text, "x${KALTO_PROJECT_FOLDER}");
    // 5 is a marker: empty and unknown texts must leave the value as it was, while the known name
    // matches in lower case too.
    auto value = static_cast<FileResource::ProgramFileVars>(5);
    StringStream<FileResource::ProgramFileVars>::fromString(String(""), value);
    StringStream<FileResource::ProgramFileVars>::fromString(String("${OTHER}"), value);
    EXPECT_EQ(int(value), 5);
    StringStream<FileResource::ProgramFileVars>::fromString(String("${kalto_project_folder}"), value);
    EXPECT_EQ(value, FileResource::PROJECT_FOLDER);
}

TEST_F(FoldersTest, UsbDrivesAreTheMountsOnUsbOrSdBuses)
{
    std::string const sys = root + "sys/";
    std::filesystem::create_directories(sys + "proc/self");
    std::filesystem::create_directories(sys + "sys/dev/block");
    // Each line pairs a device number with a mount point. 8:17 leads through the link of that name
    // to a path with usb2, 179:1 to one with mmc_host, and both are drives; 8:1 is on ata1 and
    // 0:50 has no link, so neither is listed. \040 is the octal escape for a space, giving "MY
    // STICK".
    std::ofstream(sys + "proc/self/mountinfo")
        << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        << "40 22 8:17 / /media/user/MY\\040STICK rw,nosuid shared:2 - vfat /dev/sdb1 rw\n"
        << "41 22 179:1 / /media/user/card rw shared:3 - exfat /dev/mmcblk0p1 rw\n"
        << "42 22 0:50 / /proc rw - proc proc rw\n";
    // The link targets do not exist, so just the text of the links can tell the bus.
    symlink("../../devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1",
            (sys + "sys/dev/block/8:1").c_str());
    symlink("../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/sdb/sdb1",
            (sys + "sys/dev/block/8:17").c_str());
    symlink("../../devices/platform/soc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1",
            (sys + "sys/dev/block/179:1").c_str());
    Platform::SetSystemRoot(sys);
    Buffer<File> const drives = FileResource::USBDrives();
    // The root is shared by the process and goes back before the first assertion, since a failed
    // ASSERT leaves the test at once.
    Platform::SetSystemRoot("/");
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(Str(drives[0]), "/media/user/MY STICK/");
    EXPECT_EQ(Str(drives[1]), "/media/user/card/");
}
