// The built program with settings a user may have: a damaged or switched-off module switch in modules.ini
// (build actions named on the command line either run or end at once with a reason, never by opening the
// window), and a home folder that cannot be written (settings stay private, one instance per user).
#include "Outside/Widgets/tests/WidgetsTestSupport.h"
#include "ProgramSandbox.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace KALTO::Testing;

TEST(UserSettingsRunTest, ADamagedSwitchKeepsTheModuleOnAndASwitchedOffOneEndsAtOnce)
{
    ProgramSandbox sandbox;
    sandbox.finishSetUp();
    sandbox.set("QT_QPA_PLATFORM", "offscreen");
    std::string const folder = sandbox.path("home/.local/share/KALTO/Modules/KALTO/");
    std::filesystem::create_directories(folder);
    QStringList const echo{"-run", "-command", "echo", "-args", "hi"};
    {
        SCOPED_TRACE("a value that is no switch");
        WriteText(folder + "modules.ini", "KALTOBuildTools_enabled=maybe\n");
        ProgramRun const run = sandbox.run(echo, 30000);
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 0) << Describe(run);
        EXPECT_NE(run.out.find("hi"), std::string::npos) << Describe(run);
    }
    {
        SCOPED_TRACE("switched off");
        WriteText(folder + "modules.ini", "KALTOBuildTools_enabled=F\n");
        ProgramRun const run = sandbox.run(echo, 30000);
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 1) << Describe(run);
        EXPECT_NE(run.err.find("switched off"), std::string::npos) << Describe(run);
        EXPECT_NE(run.err.find("KALTOBuildTools_enabled"), std::string::npos) << Describe(run);
        // The switch is left as the user set it.
        EXPECT_EQ(ReadText(folder + "modules.ini"), "KALTOBuildTools_enabled=F\n");
    }
}

TEST(UserSettingsRunTest, AHomeThatCannotBeWrittenKeepsSettingsPrivateAndOneInstancePerUser)
{
    ProgramSandbox sandbox;
    // The data, cache and runtime folders cannot be had: files stand where the folders should be.
    WriteText(sandbox.path("blocked"), "not a folder");
    sandbox.set("XDG_DATA_HOME", sandbox.path("blocked"));
    sandbox.set("XDG_CACHE_HOME", sandbox.path("blocked"));
    sandbox.remove("XDG_RUNTIME_DIR");
    std::string const own = sandbox.path("tmp/kalto-" + std::to_string(geteuid()) + "/");

    ProgramRun const action = sandbox.run({"-log_message", "-Message", "hi"}, 30000);
    ASSERT_TRUE(action.ended) << Describe(action);
    EXPECT_EQ(action.status, 0) << Describe(action);
    EXPECT_NE(action.err.find("will not be kept"), std::string::npos) << Describe(action);
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("tmp/user_settings"))) << "no folder that all users share";

    sandbox.set("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QProcess> first(sandbox.start({}));
    bool const listening = PumpUntil(
        [&]
        {
            struct stat info
            {
            };
            return lstat((own + "kalto-KALTO_Workbench.sock").c_str(), &info) == 0 ||
                   first->state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(listening && first->state() == QProcess::Running)
        << first->readAllStandardOutput().toStdString() << first->readAllStandardError().toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A second start of the same user defers to the running one and ends.
    ProgramRun const second = sandbox.run({}, 10000);
    EXPECT_TRUE(second.ended) << Describe(second);
    EXPECT_EQ(second.status, 0) << Describe(second);
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished(5000);
}
