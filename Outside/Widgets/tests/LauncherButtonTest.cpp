// Launching outside programs: arguments as one command line, the finished callback, cancelling, errors.
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Services/ApplicationLauncherButtonManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "WidgetsTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace KALTO;

namespace
{
/// A script that writes each argument on a line of argv.txt beside it.
std::string MakeArgvRecorder(Testing::ScratchFolder const& folder)
{
    // The blank in the file name also checks that the program's own path is not split at blanks.
    std::string const script = folder / "record args.sh";
    // The script appends, so a second run would add lines and break the exact comparison made
    // later.
    Testing::WriteText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + (folder / "argv.txt") +
                                   "'; done\n");
    // The script needs its execute bit to be started as a program.
    chmod(script.c_str(), 0755);
    return script;
}
} // namespace

TEST(ApplicationLauncherButtonManagerTest, AQuotedPathWithBlanksStaysOneArgumentAndFinishedRunsOnce)
{
    Testing::ScratchFolder folder;
    ApplicationLauncherButtonManager manager(File(String(MakeArgvRecorder(folder).c_str())), String());
    manager.setMakeChildProcess(true);
    int launched = 0;
    int finished = 0;
    std::string const exchange = folder / "scene files/my scene.obj";
    // The arguments are set from inside the callback, so they must be read after it has run and
    // not when the button is created. This callback returns nothing, and the launch goes ahead.
    manager.setLaunchCallback(
        [&]()
        {
            launched++;
            manager.setArgs(String(("--import \"" + exchange + "\"").c_str()));
        });
    manager.setFinishedCallback([&]() { finished++; });

    std::unique_ptr<Button> button(manager.createButton());
    // The empty title makes the button fall back on the program's file name.
    EXPECT_EQ(button->text(), QString("record args.sh"));
    QTest::mouseClick(button.get(), Qt::LeftButton);
    EXPECT_EQ(launched, 1);
    // The end of the child process is reported through the event loop, so the test has to pump
    // events to see it.
    ASSERT_TRUE(Testing::PumpUntil([&] { return finished == 1; }));
    // Two lines mean two arguments: the quotes are removed and the blanks inside them are kept.
    EXPECT_EQ(Testing::ReadText(folder / "argv.txt"), "--import\n" + exchange + "\n");
    // Leaves time for a second finished call, which the next check would catch.
    Testing::PumpFor(30);
    EXPECT_EQ(finished, 1);
}

TEST(ApplicationLauncherButtonManagerTest, ACallbackAnsweringFalseStartsNothing)
{
    Testing::ScratchFolder folder;
    ApplicationLauncherButtonManager manager(File(String(MakeArgvRecorder(folder).c_str())), String("Viewer"));
    int finished = 0;
    manager.setArgs(String("one"));
    // Returning false vetoes the launch, although arguments are already set.
    manager.setLaunchCallback([]() { return false; });
    manager.setFinishedCallback([&]() { finished++; });
    manager.launch();
    // Gives a script started by mistake time to write argv.txt before its absence is checked.
    Testing::PumpFor(50);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(Testing::Exists(folder / "argv.txt"));
}

TEST(ApplicationLauncherButtonManagerTest, AMissingProgramIsAStartupErrorWithoutFinishedCallback)
{
    Testing::ScratchFolder folder;
    Testing::LinePipe log;
    // The log is global, so the previous pipe is kept and put back at the end; otherwise it would
    // point at a local object after the test.
    InfoPipe* const old_log = WidgetOptions::ui_log.get();
    WidgetOptions::ui_log.set(&log);
    int finished = 0;
    {
        ApplicationLauncherButtonManager manager(File(String((folder / "missing program").c_str())), String());
        manager.setMakeChildProcess(true);
        manager.setFinishedCallback([&]() { finished++; });
        manager.launch();
        // EXPECT rather than ASSERT: an early return here would skip restoring the global log.
        EXPECT_TRUE(Testing::PumpUntil(
            [&]
            {
                for (auto const& line : log.lines())
                    if (line.text.find("Startup Error") != std::string::npos)
                        return true;
                return false;
            }));
        Testing::PumpFor(30);
    }
    // Restored after the manager's scope has ended, so whatever it logs while being destroyed
    // still goes to the test's pipe.
    WidgetOptions::ui_log.set(old_log);
    EXPECT_EQ(finished, 0);
}
