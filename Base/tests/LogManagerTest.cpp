/*
 * Checks the manager that keeps logs by name and passes on to them what it receives. Asking for a
 * log creates it with a session line at the top, and streams attached to the manager also reach
 * logs created later. Once a default path is set, the logs get text files there, and a later
 * change of path moves them or starts new ones, depending on the mode. Files are written in the
 * background, so the tests wait for a text to appear before they compare.
 */
#include "Base/Logging/LogManager.h"

#include "Base/Logging/AsciiFileOutputStream.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Logging/LogStream.h"
#include "Base/Logging/STDOutputStream.h"
#include "FileTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// Tries 500 times with 20 milliseconds between, so it gives up after about ten seconds.
bool WaitForText(std::string const& path, std::string const& part)
{
    for (int i = 0; i < 500; ++i)
    {
        if (ReadText(path).find(part) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Keeps the text of each message it receives, one entry per delivery, so a message sent through
// two logs appears twice. It detaches in its own destructor, while its overrides still exist,
// because a pipe that kept the pointer would call into a destroyed object. The list has no lock,
// so use it from one thread.
class CountingStream : public LogStream
{
  public:
    ~CountingStream() override { detachFromAllPipes(); }
    void setProgress(float) override {}
    void addMessage(LogMessage const& m) override { texts.push_back(m.rawMessage().c_str()); }
    std::vector<std::string> texts;
};

File Folder(ScratchFolder const& folder, std::string const& sub)
{
    std::string const path = folder / sub;
    return File(path.c_str());
}
} // namespace

TEST(LogManagerTest, LogsStartWithTheSessionSeparator)
{
    LogManager manager;
    EXPECT_FALSE(manager.hasLog(String("build")));
    EXPECT_FALSE(manager.hasLog(String("build"))); // asking creates nothing
    // The first request creates the log; the next one with the same name returns the same object.
    InfoPipe* pipe = manager.getLog(String("build"));
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(manager.getLog(String("build")), pipe);
    auto* log = dynamic_cast<Log*>(pipe);
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ((*log)[0].logRecordLevel(), 2);
    std::string const separator = (*log)[0].rawMessage().c_str();
    EXPECT_TRUE(std::regex_match(separator, std::regex("-{30}Session \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d-{30}")))
        << separator;
    // A different log has the very same separator, time included, so the text belongs to the
    // manager's session and not to the moment a log is created.
    auto* other = dynamic_cast<Log*>(manager.defaultLog());
    EXPECT_STREQ((*other)[0].rawMessage().c_str(), separator.c_str());

    // A manager listed among its own logs would forward to itself without end, so the request is
    // ignored.
    manager.addLog(String("self"), &manager);
    EXPECT_FALSE(manager.hasLog(String("self")));
    Log replacement;
    // The name is already taken: the existing log stays, and pointers handed out earlier keep
    // their meaning.
    manager.addLog(String("build"), &replacement);
    EXPECT_EQ(manager.getLog(String("build")), pipe);
}

TEST(LogManagerTest, ForwardsToEveryLog)
{
    LogManager empty;
    // Without logs there is nobody to ask, so an unknown guard counts as finished and not
    // cancelled.
    EXPECT_EQ(empty.progress(5), 1.0f);
    EXPECT_FALSE(empty.cancelRequested());

    LogManager manager;
    CountingStream stream;
    manager.getLog(String("a"));
    manager.addStream(&stream, false);
    manager.getLog(String("b")); // attached without replay: no separator
    manager.addMessage(String("to all"), 5);
    // One entry from each of the two logs. No separator is among them, since the stream was
    // attached without replay.
    EXPECT_EQ(stream.texts, (std::vector<std::string>{"to all", "to all"}));

    InfoPipe& pipe = manager;
    // One number stands for the guard in all logs, so the caller can ask and cancel through the
    // manager as if it were a single log.
    unsigned int const cancel = pipe.addCancelGuard(TranslatedString(String("c")));
    EXPECT_FALSE(pipe.cancelRequested(cancel));
    pipe.requestCancel(cancel);
    EXPECT_TRUE(pipe.cancelRequested(cancel));
    unsigned int const progress = pipe.addProgressGuard(TranslatedString(String("p")), 0.25f);
    EXPECT_EQ(pipe.progress(progress), 0.25f);
    unsigned int const input = pipe.addInputGuard(TranslatedString(String("i")));
    String typed("x");
    pipe.addInput(typed, input);
    String out;
    // The input went into the buffer of both logs, and reading through the manager joins them: "x"
    // and "x" give "xx".
    pipe.getInput(out, input, true);
    EXPECT_STREQ(out.c_str(), "xx"); // one buffer per log
    manager.removeStream(&stream);
    manager.addMessage(String("after"), 5);
    EXPECT_EQ(stream.texts.back(), "p"); // the progress label was the last it heard
}

TEST(LogManagerTest, TextFilesFollowTheDefaultPath)
{
    ScratchFolder folder;
    LogManager manager;
    // Created before there is a path; it must get its file, separator included, once the path is
    // set.
    manager.getLog(String("early"));
    // The bar in the name keeps this log from getting a file, while the log itself can still be
    // used.
    manager.getLog(String("no|file"));
    manager.setDefaultAsciiLogPath(Folder(folder, "one/"), LogManager::MOVE_FILES);
    EXPECT_TRUE(manager.hasLog(String("DEFAULT")));
    {
        // After its separator the default log holds the application, computer and system blocks.
        auto* defaultLog = dynamic_cast<Log*>(manager.defaultLog());
        ASSERT_NE(defaultLog, nullptr);
        Buffer<LogMessage> const messages = defaultLog->messages();
        // Needed before the index below: the separator is at 0 and the application block starts at
        // 1.
        ASSERT_GT(messages.size(), 4u);
        EXPECT_TRUE(messages[1].rawMessage().beginsWith(String("Application Name: "), false));
    }
    InfoPipe* build = manager.getLog(String("build"));
    build->addMessage(String("hello"), 5);
    build->addMessage(String("~Foo() failed"), 50);
    std::string const first = folder / "one/build.txt";
    // The last message is awaited so that the separator and "hello", queued before it, are in the
    // text read next.
    ASSERT_TRUE(WaitForText(first, "~Foo() failed"));
    std::string const text = ReadText(first);
    EXPECT_TRUE(
        std::regex_search(text, std::regex("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{6}\\t2\\t-{30}Session ")))
        << text;
    EXPECT_TRUE(
        std::regex_search(text, std::regex("\\n\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{6}\\t5\\thello\\n")))
        << text;
    EXPECT_TRUE(WaitForText(folder / "one/early.txt", "Session"));
    EXPECT_FALSE(File((folder / "one/no|file.txt").c_str()).exists());

    // The same path again changes nothing; a move onto a folder that holds build.txt goes on in build(2).txt.
    manager.setDefaultAsciiLogPath(Folder(folder, "one/"), LogManager::COPY_FILES);
    // The folder and a foreign build.txt exist before the move, which forces the choice of another
    // name; the foreign file must stay as it is.
    ASSERT_EQ(mkdir((folder / "two").c_str(), 0700), 0);
    WriteText(folder / "two/build.txt", "someone else's\n");
    manager.setDefaultAsciiLogPath(Folder(folder, "two/"), LogManager::MOVE_FILES);
    EXPECT_FALSE(File(first.c_str()).exists());
    // The pipe obtained before the move still works: the log stays the same and just its file
    // changes.
    build->addMessage(String("moved on"), 5);
    ASSERT_TRUE(WaitForText(folder / "two/build(2).txt", "moved on"));
    EXPECT_NE(ReadText(folder / "two/build(2).txt").find("hello"), std::string::npos);
    EXPECT_EQ(ReadText(folder / "two/build.txt"), "someone else's\n");

    manager.setDefaultAsciiLogPath(Folder(folder, "three/"), LogManager::START_NEW_FILES);
    build->addMessage(String("fresh"), 5);
    ASSERT_TRUE(WaitForText(folder / "three/build.txt", "fresh"));
    EXPECT_EQ(ReadText(folder / "three/build.txt").find("hello"), std::string::npos);

    manager.setDefaultAsciiLogPath(File(), LogManager::MOVE_FILES);
    build->addMessage(String("nowhere"), 5);
    // Absence can't be awaited, so the writer gets a quarter of a second in which a wrong write
    // would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(ReadText(folder / "three/build.txt").find("nowhere"), std::string::npos);
}

TEST(LogManagerTest, MessageWithTildeReachesTheConsoleWhole)
{
    LogManager manager;
    STDOutputStream console;
    manager.getLog(String("build"));
    manager.addStream(&console, false);
    // Output still buffered from before would otherwise end up in the captured text. The second
    // flush pushes the message itself out before the capture is read.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    manager.addMessage(String("~Foo() failed"), 150);
    std::fflush(stdout);
    // The console shows the bare text, without the time and level that the file lines carry.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "~Foo() failed\n");
    // The console is declared after the manager and is destroyed first, so it is taken off before
    // that.
    manager.removeStream(&console);
}
