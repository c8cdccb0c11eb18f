// The built program with a damaged or switched-off module switch in modules.ini: build actions named on the
// command line either run or end at once with a reason, never by opening the window.
#include "Outside/Widgets/tests/WidgetsTestSupport.h"
#include "ProgramSandbox.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace KALTO::Testing;

TEST(ModuleSwitchRunTest, ADamagedSwitchKeepsTheModuleOnAndASwitchedOffOneEndsAtOnce)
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
