/*
 * Checks the text log file from the form of a line to the stream that writes it. Messages added to
 * the stream go into a queue, and a writer thread puts them into the file, so the tests poll the
 * file for a known text before they go on. Closing the stream writes what is still queued. The
 * file may be switched while messages arrive, and the queue outlives a stopped writer or a file
 * that can't be opened.
 */
#include "Base/Logging/AsciiFileOutputStream.h"
#include "Base/Logging/AsciiWriteThread.h"
#include "Base/Logging/DebugStream.h"
#include "Base/Logging/Log.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Threads/ThreadFunctions.h"
#include "FileTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// Waits (up to ten seconds) until the file holds the text.
bool WaitForText(std::string const& path, std::string const& part)
{
    // The writer works on its own thread at its own pace, so the file is read anew on each try
    // instead of once after a fixed wait.
    for (int i = 0; i < 500; ++i)
    {
        if (ReadText(path).find(part) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// 2024-03-05 14:07:09.120034 UTC
constexpr std::uint64_t SampleTime = 1709647629ull * 1'000'000'000ull + 120'034'567ull;
} // namespace

TEST(LogFileTest, LineFormat)
{
    String line;
    // A tab or line break in the text would split the line into wrong fields, so both are written
    // as a backslash and a letter, and the colour sequence is dropped. The 120034567 nanoseconds
    // are cut to 120034 microseconds.
    AsciiWriteThread::AppendLine(line, LogMessage(Time(SampleTime), "a\tb\nc\033[31m!", 250));
    EXPECT_STREQ(line.c_str(), "24-03-05 14:07:09:120034\t250\ta\\tb\\nc!\n");

    // The fast time text matches the general one, also across day and year ends.
    for (std::uint64_t t : std::initializer_list<std::uint64_t>{
             SampleTime, 0ull, 946684799ull * 1'000'000'000ull + 999'999'999ull,
             4102444800ull * 1'000'000'000ull + 1'000ull, 951782400ull * 1'000'000'000ull})
    {
        // The times cover the edges of the calendar: the epoch, the last nanosecond of 1999, one
        // microsecond into 2100 and the leap day 29 February 2000.
        String fast;
        AsciiWriteThread::AppendTime(fast, Time(t));
        EXPECT_STREQ(fast.c_str(), Time(t).toString(false, String("YY-MM-DD HH:mm:ss:ffffff")).c_str()) << t;
    }

    // Tildes and braces have no special meaning in a written line, and level 0 is written out like
    // any other.
    String plain;
    AsciiWriteThread::AppendLine(plain, LogMessage(Time(SampleTime), "~/src ~~~^~~~ {x}", 0));
    EXPECT_STREQ(plain.c_str(), "24-03-05 14:07:09:120034\t0\t~/src ~~~^~~~ {x}\n");
}

TEST(LogFileTest, WritesQueuedMessagesAndReadsThemBack)
{
    ScratchFolder folder;
    std::string const path = folder / "logs/build.txt";
    {
        AsciiFileOutputStream stream(File(path.c_str()), true);
        // The later time is queued first: the file keeps the order of adding and doesn't sort by
        // time.
        stream.addMessage(LogMessage(Time(SampleTime + 1'000'000'000ull), "second", 5));
        stream.addMessage(LogMessage(Time(SampleTime), "first\twith tab", 50));
        // Waiting for the second message means that both are in the file before the exact
        // comparison.
        ASSERT_TRUE(WaitForText(path, "with tab"));
        EXPECT_EQ(ReadText(path), "24-03-05 14:07:10:120034\t5\tsecond\n"
                                  "24-03-05 14:07:09:120034\t50\tfirst\\twith tab\n");
        TranslatedString form(String("done_id"), String("Done: [file]"));
        form.replace(String("[file]"), String("/out"));
        stream.addMessage(LogMessage(form, 5));
    }
    // The destructor's last pass wrote the message that was still queued.
    EXPECT_NE(ReadText(path).find("\t5\tDone: /out\n"), std::string::npos);

    Log log;
    AsciiFileOutputStream::ReadLogFile(&log, File(path.c_str()));
    // A null log is accepted and leaves the first result untouched, as the count of 3 below shows.
    AsciiFileOutputStream::ReadLogFile(nullptr, File(path.c_str()));
    ASSERT_EQ(log.size(), 3u);
    // Reading back keeps whole seconds: 14:07:10.120034 in the file becomes 14:07:10 exactly.
    EXPECT_EQ(log[0].recordTime().time(), SampleTime / 1'000'000'000ull * 1'000'000'000ull + 1'000'000'000ull);
    EXPECT_EQ(log[1].logRecordLevel(), 50);
    // The escape is not undone on reading, so the text holds a backslash and a t where the tab
    // was.
    EXPECT_STREQ(log[1].rawMessage().c_str(), "first\\twith tab");
    EXPECT_FALSE(log[2].isTextForm());
}

TEST(LogFileTest, AppendOrEmptyAtConstruction)
{
    ScratchFolder folder;
    std::string const kept = folder / "kept.txt";
    std::string const emptied = folder / "emptied.txt";
    WriteText(kept, "old line\n");
    WriteText(emptied, "old line\n");
    {
        AsciiFileOutputStream append(File(kept.c_str()), true);
        AsciiFileOutputStream truncate(File(emptied.c_str()), false);
        // Checked before a message is added: passing false empties the file in the constructor,
        // not at the first write.
        EXPECT_EQ(ReadText(emptied), "");
        append.addMessage(LogMessage(Time(SampleTime), "new", 5));
    }
    EXPECT_EQ(ReadText(kept), "old line\n24-03-05 14:07:09:120034\t5\tnew\n");
    std::string const created = folder / "created.txt";
    {
        // No message is added, yet the file must exist once the stream is closed.
        AsciiFileOutputStream nothing(File(created.c_str()), true);
    }
    EXPECT_TRUE(File(created.c_str()).exists());
}

TEST(LogFileTest, SwitchingFiles)
{
    ScratchFolder folder;
    std::string const a = folder / "a.txt";
    std::string const b = folder / "sub/b.txt";
    std::string const c = folder / "c.txt";
    std::string const d = folder / "d.txt";
    AsciiFileOutputStream stream(File(a.c_str()), true);
    stream.addMessage(LogMessage(Time(SampleTime), "in a", 5));
    // Each switch below waits first, so that the message is known to be in the file it was meant
    // for.
    ASSERT_TRUE(WaitForText(a, "in a"));

    stream.moveFile(File(b.c_str()));
    EXPECT_FALSE(File(a.c_str()).exists());
    stream.addMessage(LogMessage(Time(SampleTime), "in b", 5));
    ASSERT_TRUE(WaitForText(b, "in b"));
    // A move takes the lines already written along to the new path.
    EXPECT_NE(ReadText(b).find("in a"), std::string::npos);

    stream.copyFile(File(c.c_str()));
    stream.addMessage(LogMessage(Time(SampleTime), "in c", 5));
    ASSERT_TRUE(WaitForText(c, "in c"));
    EXPECT_EQ(ReadText(b).find("in c"), std::string::npos);

    stream.setFile(File(d.c_str()), true);
    stream.addMessage(LogMessage(Time(SampleTime), "in d", 5));
    ASSERT_TRUE(WaitForText(d, "in d"));
    EXPECT_STREQ(stream.file().getPath().c_str(), d.c_str());

    // With an empty file there is nowhere to write, so a new message is dropped instead of piling
    // up in the queue.
    stream.setFile(File(), true);
    stream.addMessage(LogMessage(Time(SampleTime), "dropped", 5));
    EXPECT_EQ(stream.writer()->queuedCount(), 0u);
}

TEST(LogFileTest, StoppedWriterKeepsMessagesForTheNextPass)
{
    ScratchFolder folder;
    std::string const path = folder / "stop.txt";
    AsciiFileOutputStream stream(File(path.c_str()), true);
    // Put straight into the writer's queue, past the stream. Stopping keeps this message, while
    // one added through the stream afterwards is not queued, so the count stays 1.
    stream.writer()->enqueue(LogMessage(Time(SampleTime), "queued", 5));
    stream.writer()->stopThread();
    stream.addMessage(LogMessage(Time(SampleTime), "dropped", 5));
    EXPECT_EQ(stream.writer()->queuedCount(), 1u);
    // Setting the same path again starts the writing anew, and the kept message goes out.
    stream.setFile(File(path.c_str()), true);
    ASSERT_TRUE(WaitForText(path, "queued"));
    EXPECT_EQ(ReadText(path).find("dropped"), std::string::npos);
}

TEST(LogFileTest, UnwritableFileKeepsTheQueue)
{
    ScratchFolder folder;
    // A plain file stands where the log's folder would have to be, so the log file can't be
    // created.
    std::string const blocker = folder / "blocker";
    WriteText(blocker, "a file where a folder should be");
    std::string const path = blocker + "/log.txt";
    AsciiFileOutputStream stream(File(path.c_str()), true);
    stream.addMessage(LogMessage(Time(SampleTime), "waiting", 5));
    // Gives the writer time to try and fail; the message must still be queued afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(stream.writer()->queuedCount(), 1u);
    std::string const good = folder / "good.txt";
    stream.setFile(File(good.c_str()), true);
    ASSERT_TRUE(WaitForText(good, "waiting"));
}

TEST(LogFileTest, ThreadsAddWhileTheFileChanges)
{
    ScratchFolder folder;
    Log log;
    AsciiFileOutputStream stream(File((folder / "t0.txt").c_str()), true);
    log.addStream(&stream, false);
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back(
            [&log]
            {
                for (int i = 0; i < 300; ++i)
                    log.addMessage(String("work"), 5);
            });
    for (int i = 1; i <= 3; ++i)
    {
        // The rounds alternate: t1 and t3 are reached by a move, t2 by setting a new file. Nothing
        // checks the contents; the test passes if the switches and the 900 messages get through
        // together.
        std::string const next = folder / ("t" + std::to_string(i) + ".txt");
        if (i % 2)
            stream.moveFile(File(next.c_str()));
        else
            stream.setFile(File(next.c_str()), true);
    }
    for (auto& worker : workers)
        worker.join();
    // The stream is declared after the log and so is destroyed first; it has to be detached before
    // that.
    log.removeStream(&stream);
}

TEST(LogFileTest, DebugStreamShowsCoarseProgress)
{
    setenv("KALTO_DEBUG_OUTPUT", "1", 1);
    DebugStream stream;
    ::testing::internal::CaptureStderr();
    stream.setProgress(0.5f);
    // Just 0.02 above the last value shown, so nothing is printed; 0.56 is 0.06 above it and
    // appears as 56%. NaN prints nothing.
    stream.setProgress(0.52f);
    stream.setProgress(0.56f);
    stream.setProgress(std::nanf(""));
    stream.addMessage(LogMessage("~Foo() failed", 150));
    std::string const out = ::testing::internal::GetCapturedStderr();
    // The variable belongs to the whole process, so it is cleared for the tests that follow.
    unsetenv("KALTO_DEBUG_OUTPUT");
    EXPECT_EQ(out, "50%56%150,~Foo() failed\n");
}
