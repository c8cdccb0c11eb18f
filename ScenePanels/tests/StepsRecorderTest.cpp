// The steps recorder on a system without one: a clear start-up error, nothing started.
#include "ScenePanels/Support/StepsRecorder.h"

#include "Base/Errors/Exception.h"
#include "Base/Time/Time.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"

#include <gtest/gtest.h>

using namespace KALTO;

TEST(StepsRecorder, BeginReportsTheMissingRecorderWithTheDefaultPath)
{
    // The scratch path ends with a separator, as the expected file name below is joined straight
    // onto it.
    Testing::ScratchFolder folder;
    String const log_path(folder.path().c_str());
    // This option is shared by the whole program, so the test puts it back to its default at the
    // end.
    FileAndFolderOptions::default_log_path.value.set(log_path);
    // Ahead of the real clock, so the clock never has to go back.
    Time::SetSystemTime(Time(2031, 3, 4, 5, 6, 7, true));
    StepsRecorder recorder;
    try
    {
        recorder.begin();
        // Reached only if begin() returns without throwing.
        FAIL() << "the recorder started";
    }
    catch (Exception const& error)
    {
        EXPECT_EQ(error.title().englishTranslation(), "Startup Error");
        EXPECT_EQ(error.title().translationID(), "startup_error");
        EXPECT_EQ(error.message().translationID(), "start_app_error");
        String const text = error.message().translation();
        // The default name is the system time with a two-digit year: 2031-03-04 05:06:07 becomes
        // 31_03_04_05_06_07.zip. This is why the clock is set before begin().
        String const quoted = String("\"") + log_path + "31_03_04_05_06_07.zip\"";
        EXPECT_NE(text.indexOf(quoted), String::npos) << text.c_str();
        EXPECT_NE(text.indexOf("C:/Windows/System32/psr.exe"), String::npos) << text.c_str();
        EXPECT_NE(text.indexOf("/start /output "), String::npos) << text.c_str();
        EXPECT_NE(text.indexOf("No steps recorder is available on this system"), String::npos) << text.c_str();
    }
    EXPECT_FALSE(recorder.isRunning());
    // Nothing runs, so ending does nothing, any number of times.
    recorder.end();
    recorder.end();
    EXPECT_FALSE(recorder.isRunning());
    // A path given by the caller must fail in the same way, and the shared instance must not count
    // as running after it.
    EXPECT_THROW(StepsRecorder::DefaultInstance().begin(File(String("/tmp/steps.zip"))), Exception);
    EXPECT_FALSE(StepsRecorder::DefaultInstance().isRunning());
    FileAndFolderOptions::default_log_path.setToDefault();
}

TEST(StepsRecorder, StartArgumentsQuoteThePath)
{
    // The space in the folder name is the point: without the quotes the path would split into two
    // arguments.
    EXPECT_EQ(StepsRecorder::StartArguments(File(String("/home/a b/log.zip"))),
              "/start /output \"/home/a b/log.zip\" /gui 0");
}
