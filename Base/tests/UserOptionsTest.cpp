/*
 * Checks that user options written by one session are read correctly by the next, and that damaged
 * values fall back to their defaults. The next session is this same program run again: a static
 * object finds an environment variable, reads the options and ends the process with a status that
 * the parent compares. Tests that touch the options file first create a sandbox, which moves the
 * data folder by way of XDG_DATA_HOME and later restores the global options it saved. The sandbox
 * has to exist before a save, a read or a child run, because all of them must meet at the same
 * file.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Time/TimeSpan.h"
#include "Base/tests/ChildProcessSupport.h"
#include "Base/tests/FileTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;

namespace
{
// Only the presence of this variable marks the child run; its value is not looked at.
constexpr char const* ChildVariable = "KALTO_USER_OPTIONS_TEST_CHILD";

std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// The next start of the program: reads the user options and reports what it derived in its exit
// status (10, plus 1 for a proper last shutdown, plus 2 when it counts as the first run).
struct ReadingChild
{
    ReadingChild()
    {
        // In an ordinary run the variable is absent, so the constructor returns and the tests go
        // on. In the child the constructor never returns.
        if (std::getenv(ChildVariable) == nullptr)
            return;
        // Starting at 10 keeps the four results, 10 to 13, apart from the 3 used for an exception.
        int status = 10;
        try
        {
            ApplicationResource::ReadUserOptions();
            status += (ApplicationResource::last_proper_shutdown ? 1 : 0) +
                      (ApplicationResource::IsFirstTimeRunning() ? 2 : 0);
        }
        catch (...)
        {
            // An exception that left the constructor of a static object would end in
            // std::terminate, and the parent would get no status to compare.
            status = 3;
        }
        // Leaves at once, without static destructors or exit handlers, so the child runs no tests.
        _exit(status);
    }
} const readingChild;

/// Points the user data folder at a fresh folder for the life of the object, and puts back the options that a
/// save or read of the user options changes.
class SandboxData
{
  public:
    // The initializer list copies the options before the body changes anything, so the destructor
    // has the true old values.
    SandboxData()
        : m_run_time(ApplicationResource::current_run_time.value.get()),
          m_proper(ApplicationResource::proper_shutdown.value.get()),
          m_version(ApplicationResource::last_application_version.value.get()),
          m_last_run_time(ApplicationResource::last_run_time), m_last_proper(ApplicationResource::last_proper_shutdown)
    {
        // The old value is copied because the pointer from getenv may be invalid after setenv.
        if (char const* old = std::getenv("XDG_DATA_HOME"))
            m_old = old, m_had = true;
        setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
        m_name = ApplicationResource::application_name.value;
        // With an empty name the folder is expected to be "Unnamed", so the path does not depend
        // on the name of the test program.
        ApplicationResource::application_name.set(TranslatedString());
        // Comes after the variable and the name are changed, since the expected path contains
        // both.
        FileResource::SetPathToUserDynamicResources(File());
    }
    // Restores the variable and the name before resetting the path, in the order of the
    // constructor. The scratch folder is a member and so outlives this body.
    ~SandboxData()
    {
        if (m_had)
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        ApplicationResource::application_name.set(m_name);
        FileResource::SetPathToUserDynamicResources(File());
        ApplicationResource::current_run_time.value.set(m_run_time);
        ApplicationResource::proper_shutdown.value.set(m_proper);
        ApplicationResource::last_application_version.value.set(m_version);
        ApplicationResource::last_run_time = m_last_run_time;
        ApplicationResource::last_proper_shutdown = m_last_proper;
    }
    std::string optionsFile() const { return m_dir / "KALTO/Unnamed/user_settings/user_settings.ini"; }

  private:
    ScratchFolder m_dir;
    std::string m_old;
    // Tells a variable that was set but empty from one that was not set at all.
    bool m_had = false;
    TranslatedString m_name;
    Time m_run_time;
    bool m_proper;
    String m_version;
    Time m_last_run_time;
    bool m_last_proper;
};

int NextStart()
{
    return KALTO::Testing::RunSelf({{ChildVariable, "1"}});
}
} // namespace

TEST(UserOptions, NextStartSeesHowTheLastSessionEnded)
{
    SandboxData sandbox;
    EXPECT_EQ(Str(ApplicationResource::UserOptionsFile().getPath()), sandbox.optionsFile());
    // 10 + 1 + 2.
    EXPECT_EQ(NextStart(), 13) << "no file: proper shutdown and first run";

    String const old_version = ApplicationResource::application_version.value;
    // The version is replaced only during the save, so "4.5.6" in the file shows that the save
    // wrote it.
    ApplicationResource::application_version.set(String("4.5.6"));
    ApplicationResource::SaveUserOptions(false);
    ApplicationResource::application_version.set(old_version);
    std::string const text = KALTO::Testing::ReadText(sandbox.optionsFile());
    EXPECT_NE(text.find("application_settings-proper_shutdown=F\n"), std::string::npos) << text;
    EXPECT_NE(text.find("application_settings-last_application_version=4.5.6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("application_settings-run_time="), std::string::npos) << text;
    EXPECT_TRUE(ApplicationResource::current_run_time.value.get().isValid());
    // The file says the shutdown was not proper and it has a run time, so nothing is added to 10.
    EXPECT_EQ(NextStart(), 10);

    ApplicationResource::SaveUserOptions(true);
    // 10 + 1: a proper shutdown, and no longer the first run.
    EXPECT_EQ(NextStart(), 11);

    // A file without the run time: still the first run.
    KALTO::Testing::WriteText(sandbox.optionsFile(), "application_settings-proper_shutdown=F\n");
    // 10 + 2: the shutdown flag is F, and the missing run time alone makes it a first run.
    EXPECT_EQ(NextStart(), 12);
}

TEST(UserOptions, LogListsTheOptions)
{
    KALTO::Testing::RecordingPipe all, changed;
    ApplicationResource::LogUserSettings(&all, false);
    ApplicationResource::LogUserSettings(&changed, true);
    // A null pipe must simply be accepted.
    ApplicationResource::LogUserSettings(nullptr, false);
    auto has = [](KALTO::Testing::RecordingPipe const& pipe, std::string const& text)
    {
        // The size test comes before substr, because size() - 3 would wrap around for a shorter
        // text.
        for (std::string const& call : pipe.calls)
            if (call.find(text) != std::string::npos && call.size() >= 3 && call.substr(call.size() - 3) == " @2")
                return true;
        return false;
    };
    EXPECT_TRUE(has(all, "Proper Shutdown"));
    EXPECT_TRUE(has(all, "Has Finished Initial Setup"));
    EXPECT_LE(changed.calls.size(), all.calls.size());
}

TEST(UserOptions, DamagedValuesReadAsDefaultsWithOneWarning)
{
    SandboxData sandbox;
    TranslatedString const group("damage_test", "Damage Test");
    // These options are never handed to the read, which finds them by itself, so they must be
    // constructed before it.
    ApplicationOption<double> scale(group, TranslatedString("scale", "Scale"), 1.0);
    scale.setRange(0.5, 2.5);
    ApplicationOption<double> fps(group, TranslatedString("fps", "FPS"), 30.0);
    fps.setRange(1.0, 1000.0);
    // Neither this option nor "animation" has a range, so infinity and NaN must be refused without
    // one.
    ApplicationOption<float> thickness(group, TranslatedString("thickness", "Thickness"), 1.0f);
    ApplicationOption<double> animation(group, TranslatedString("animation", "Animation"), 1.0);
    ApplicationOption<TimeSpan> period(group, TranslatedString("period", "Period"), TimeSpan(300.0));
    period.setValidation([](TimeSpan const& span) { return span.isValid() && span.duration > 0; });
    ApplicationOption<double> kept(group, TranslatedString("kept", "Kept"), 1.0);
    kept.setRange(0.5, 2.5);

    File(String(sandbox.optionsFile().c_str())).getParentDirectory().create(false);
    KALTO::Testing::WriteText(sandbox.optionsFile(), "damage_test-scale=1e300\n"
                                                     "damage_test-fps=0\n"
                                                     "damage_test-thickness=-inf\n"
                                                     "damage_test-animation=nan\n"
                                                     "damage_test-period=-1\n"
                                                     "damage_test-kept=2\n");
    KALTO::Testing::RecordingPipe log;
    InfoPipe* const old_log = ApplicationResource::process_log;
    // The log is swapped only around the read, so other messages are not counted, and the pointer
    // is put back before the local pipe is gone.
    ApplicationResource::process_log = &log;
    ApplicationResource::ReadUserOptions();
    ApplicationResource::process_log = old_log;

    EXPECT_EQ(scale.value.get(), 1.0);
    EXPECT_EQ(fps.value.get(), 30.0);
    EXPECT_EQ(thickness.value.get(), 1.0f);
    EXPECT_EQ(animation.value.get(), 1.0);
    EXPECT_EQ(period.value.get().duration, TimeSpan(300.0).duration);
    EXPECT_EQ(kept.value.get(), 2.0) << "a usable value stays";
    // Stops the test here if the count is wrong, as calls[0] is used below.
    ASSERT_EQ(log.calls.size(), 1u) << "one warning for the file";
    for (char const* key : {"damage_test-scale", "damage_test-fps", "damage_test-thickness", "damage_test-animation",
                            "damage_test-period"})
        EXPECT_NE(log.calls[0].find(key), std::string::npos) << log.calls[0];
    EXPECT_EQ(log.calls[0].find("damage_test-kept"), std::string::npos) << log.calls[0];
    EXPECT_EQ(log.calls[0].find("1e300"), std::string::npos) << "names the settings, not their values";

    // What is written back is the default, not the damaged value.
    ApplicationResource::SaveUserOptions(true);
    std::string const text = KALTO::Testing::ReadText(sandbox.optionsFile());
    // The prefix "3" matches 30 however many decimals are written.
    EXPECT_NE(text.find("damage_test-fps=3"), std::string::npos) << text;
    EXPECT_EQ(text.find("damage_test-fps=0"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
}
