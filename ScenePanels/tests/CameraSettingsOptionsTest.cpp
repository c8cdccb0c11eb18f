// The camera settings and steps recorder options as stored in the user settings, and the protected
// form of the camera-server password.
#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Platform/SecretKey.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Settings/INIFactory.h"
#include "Base/tests/FileTestSupport.h"
#include "ScenePanels/Cameras/PhysicalCameraViewOptions.h"
#include "ScenePanels/Support/StepsRecorder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
using Options = PhysicalCameraViewOptions;

std::string Contents(File const& file)
{
    return ReadText(std::string(file.getPath().c_str()));
}

// The settings lines of the two groups, key to stored text.
std::map<std::string, std::string> OwnLines(std::string const& text)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("camera_settings-", 0) != 0 && line.rfind("steps_recorder-", 0) != 0)
            continue;
        std::size_t const split = line.find('=');
        lines[line.substr(0, split)] = split == std::string::npos ? std::string() : line.substr(split + 1);
    }
    return lines;
}

// Points XDG_CONFIG_HOME at a folder of the sandbox for one test and back afterwards.
class ConfigFolder
{
  public:
    explicit ConfigFolder(std::string const& folder) : m_old(getenv("XDG_CONFIG_HOME"))
    {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigFolder() { setenv("XDG_CONFIG_HOME", m_old.c_str(), 1); }

  private:
    std::string m_old;
};

class CameraSettingsOptions : public ::testing::Test
{
  protected:
    void SetUp() override { ApplicationOptions::UserOptions().setToDefaults(); }
    void TearDown() override
    {
        // An unreadable stored password is kept through a reset to the defaults; a readable stored form drops it,
        // so that the tests after do not write it back.
        Options::default_camera_server_password.setFromStoredForm(String("-"));
        ApplicationOptions::UserOptions().setToDefaults();
    }
    ScratchFolder m_folder;
};
} // namespace

TEST_F(CameraSettingsOptions, FreshSettingsHoldTheDefaults)
{
    ApplicationResource::SaveUserOptions(true);
    auto const lines = OwnLines(Contents(ApplicationResource::UserOptionsFile()));
    std::map<std::string, std::string> const expected = {
        {"camera_settings-camera_angle_offset", Options::default_camera_angle_offset.getString().c_str()},
        {"camera_settings-default_server_location", ""},
        {"camera_settings-default_server_password", ""},
        {"camera_settings-output_bitrate", "2000"},
        {"camera_settings-output_codec", ""},
        {"camera_settings-default_extension", ".mp4"},
        {"camera_settings-output_frame_rate", "15"},
        {"camera_settings-output_mux", ""},
        {"camera_settings-backup_to_kto", "T"},
        {"steps_recorder-default_launch", "F"},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Options::default_camera_angle_offset.value.get().radians(), 0.0);
    EXPECT_TRUE(Options::write_video_to_memory.value.get());
    EXPECT_FALSE(StepsRecorder::default_launch_recorder.value.get());
    EXPECT_TRUE(Options::default_screenshot_folder.get().getPath().isEmpty());
    EXPECT_TRUE(Options::default_video_folder.get().getPath().isEmpty());
    EXPECT_TRUE(Options::default_camera_server_password.isSecret());
}

TEST_F(CameraSettingsOptions, PasswordIsStoredProtectedAndNeverLogged)
{
    ConfigFolder config(m_folder / "config");
    Options::default_camera_server_password.value.set("s3cr€t");
    Options::default_camera_server_location.value.set("rtsp://viewer:hunter2@camera.local:554/stream");
    ApplicationResource::SaveUserOptions(true);
    std::string const stored = Contents(ApplicationResource::UserOptionsFile());
    EXPECT_EQ(stored.find("s3cr€t"), std::string::npos);
    EXPECT_NE(OwnLines(stored)["camera_settings-default_server_password"].find("{protected:"), std::string::npos);

    RecordingPipe log;
    ApplicationResource::LogUserSettings(&log, false);
    std::string logged;
    for (std::string const& call : log.calls)
        logged += call + "\n";
    EXPECT_EQ(logged.find("s3cr€t"), std::string::npos);
    EXPECT_EQ(logged.find("hunter2"), std::string::npos);
    EXPECT_NE(logged.find("rtsp://viewer:****@camera.local:554/stream"), std::string::npos) << logged;

    // A group copy holds the stored form too.
    INIFactory group_copy;
    ApplicationOptions::UserOptions().addToINI(Options::Group(), group_copy);
    String const copied = group_copy.getOption(String("camera_settings-default_server_password"), String());
    EXPECT_TRUE(copied.beginsWith(String("{protected:")));

    Options::default_camera_server_password.value.set(String());
    ApplicationResource::ReadUserOptions();
    EXPECT_EQ(Options::default_camera_server_password.value.get(), "s3cr€t");

    struct stat key
    {
    };
    struct stat folder
    {
    };
    ASSERT_EQ(stat((m_folder / "config/KALTO/secret.key").c_str(), &key), 0);
    ASSERT_EQ(stat((m_folder / "config/KALTO").c_str(), &folder), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(key.st_size, 32);
}

TEST_F(CameraSettingsOptions, AnotherUsersFileReadsEmptyAndKeepsTheStoredForm)
{
    std::string line;
    {
        ConfigFolder config(m_folder / "first");
        Options::default_camera_server_password.value.set("s3cr€t");
        ApplicationResource::SaveUserOptions(true);
        line = OwnLines(Contents(ApplicationResource::UserOptionsFile()))["camera_settings-default_server_password"];
    }
    ConfigFolder config(m_folder / "second");
    Options::default_camera_server_password.value.set(String());
    ApplicationResource::ReadUserOptions();
    EXPECT_TRUE(Options::default_camera_server_password.value.get().isEmpty());
    ApplicationResource::SaveUserOptions(true);
    EXPECT_EQ(OwnLines(Contents(ApplicationResource::UserOptionsFile()))["camera_settings-default_server_password"],
              line);
    // Reading never makes a key.
    EXPECT_FALSE(Exists(m_folder / "second/KALTO/secret.key"));
}

TEST_F(CameraSettingsOptions, StoredFormsReadAsExpected)
{
    ConfigFolder config(m_folder / "config");
    String const protected_form = ProtectedOption::Protect("pa55");
    std::string const key = Platform::SecretKey::Load(false);
    ASSERT_EQ(key.size(), 32u);
    String const id(Platform::SecretKey::Id(key).c_str());
    EXPECT_TRUE(protected_form.beginsWith(String("{protected:") + id + "}"));
    EXPECT_EQ(id.size(), 16u);
    EXPECT_TRUE(ProtectedOption::Protect(String()).isEmpty());

    struct Case
    {
        char const* stored;
        char const* value;
    };
    String const payload = protected_form.substr(id.size() + 12);
    std::string const foreign = std::string("{protected:0123456789abcdef}") + payload.c_str();
    std::string const broken = std::string("{protected:") + id.c_str() + "}@@not base64@@";
    std::string const cut = std::string("{protected:") + id.c_str();
    Case const cases[] = {
        {protected_form.c_str(), "pa55"},
        {"older clear text", "older clear text"},
        {foreign.c_str(), ""},
        {broken.c_str(), ""},
        {cut.c_str(), ""},
    };
    auto& option = Options::default_camera_server_password;
    for (Case const& entry : cases)
    {
        option.value.set("before");
        option.setFromStoredForm(String(entry.stored));
        EXPECT_EQ(option.value.get(), entry.value) << entry.stored;
        // Unreadable forms are written back unchanged; readable ones are protected with this key.
        if (String(entry.value).isEmpty())
            EXPECT_EQ(option.storedForm(), entry.stored);
        else
            EXPECT_EQ(option.storedForm(), ProtectedOption::Protect(entry.value));
    }
    option.setFromStoredForm(String());
    EXPECT_EQ(option.value.get(), String());

    // A password typed and cleared again after an unreadable read means no password: nothing is written back.
    option.setFromStoredForm(String(foreign.c_str()));
    EXPECT_EQ(option.storedForm(), String(foreign.c_str()));
    option.value.set("typed");
    option.value.set(String());
    EXPECT_TRUE(option.storedForm().isEmpty());
}

TEST_F(CameraSettingsOptions, UnsafeKeyFilesAreNotUsed)
{
    ConfigFolder config(m_folder / "config");
    ASSERT_EQ(Platform::SecretKey::Load(true).size(), 32u);
    std::string const path = m_folder / "config/KALTO/secret.key";
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(Platform::SecretKey::Load(true).empty());
    EXPECT_THROW((void)ProtectedOption::Protect("x"), Exception);
    chmod(path.c_str(), 0600);
    WriteText(path, "short");
    EXPECT_TRUE(Platform::SecretKey::Load(true).empty());
}
