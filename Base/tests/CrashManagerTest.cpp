/*
 * Checks that a crash leaves a report on disk and that a later run announces it. Since a crash
 * ends its process, CrashChild forks, installs a CrashManager in the child and hands back the
 * signal that killed it; the parent then reads the reports from the shared dump folder. Installing
 * a manager in the parent plays the part of the next program start, where the callback receives
 * the stored report. The fixture saves and restores the signal handlers around each test, because
 * installing a manager changes them for the whole process.
 */
#include "Base/Errors/CrashManager.h"

#include "Base/Errors/Exception.h"
#include "Base/Platform/CrashHandler.h"
#include "Base/Threads/Thread.h"
#include "FileTestSupport.h"

#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;

namespace
{
// A folder that cannot be opened gives an empty list, the same as one without reports. The order
// is that of readdir, which is not sorted.
std::vector<std::string> Reports(std::string const& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            std::string const name = entry->d_name;
            // The size test comes first so that the subtraction cannot wrap around; it also leaves
            // out a file named just ".dmp".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Keeps the test process's own signal handlers (a sanitizer's, for one) around each test.
class CrashManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A null new action only reads the current handler. Each slot in m_saved belongs to the
        // signal at the same index in Signals, and TearDown relies on that pairing.
        for (int i = 0; i < 6; ++i)
            sigaction(Signals[i], nullptr, &m_saved[i]);
    }
    void TearDown() override
    {
        for (int i = 0; i < 6; ++i)
            sigaction(Signals[i], &m_saved[i], nullptr);
    }

    // Runs `crash` in a child with an installed crash manager; returns the signal that ended it.
    template <class F> int CrashChild(std::string const& dumps, bool with_callback, F&& crash)
    {
        pid_t const pid = fork();
        if (pid == 0)
        {
            // The manager is created after the fork, so its handlers exist only in the child.
            CrashManager manager;
            manager.setMiniDumpDirectory(File(dumps.c_str()));
            if (with_callback)
                manager.setCallback([](Exception const&) {});
            manager.setAsTopLevelExceptionHandler();
            crash();
            // Reached only if the crash did not happen. _exit skips the exit handlers and buffered
            // output inherited from the parent, and the caller then gets 0 instead of a signal.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    static constexpr int Signals[6] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
    struct sigaction m_saved[6];
};

// An address no page is mapped at; not null, so that the undefined-behaviour checker lets the store fault.
int volatile* volatile s_null = reinterpret_cast<int*>(64);

// Volatile, so the compiler cannot work out whether the limit is ever reached. With at least 256
// bytes a frame, 2^30 calls would need 256 GiB of stack.
int volatile s_depth_limit = 1 << 30;

// Deep enough to overflow any thread stack; the limit only keeps the compiler from seeing endless recursion.
int Recurse(int depth)
{
    // The volatile writes and reads keep the array in each frame, so every call really uses up
    // stack.
    char volatile pad[256];
    pad[0] = static_cast<char>(depth);
    if (depth >= s_depth_limit)
        return pad[0];
    // The addition after the call needs this frame's pad, so the recursion cannot be turned into a
    // loop that uses no stack.
    return Recurse(depth + 1) + pad[0];
}

// An alternate signal stack belongs to a single thread, so an overflow on a started Thread is a
// case apart from one on the main thread.
class OverflowThread : public Thread
{
  public:
    OverflowThread() : Thread(String("Overflow")) {}

  protected:
    void run() override { Recurse(0); }
};
} // namespace

TEST_F(CrashManagerTest, AccessViolationLeavesAReportAnnouncedOnce)
{
    ScratchFolder folder;
    // The trailing slash matters, as report names are appended directly. The test does not create
    // the folder; it has to come into being with the report.
    std::string const dumps = folder / "Dumps/";
    // The child must still die from the original signal after the report is written, so that its
    // parent sees the true cause.
    EXPECT_EQ(CrashChild(dumps, true, [] { *s_null = 1; }), SIGSEGV);

    auto const names = Reports(dumps);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.dmp"))) << names[0];
    std::string const report = ReadText(dumps + names[0]);
    EXPECT_EQ(report.rfind("Exception: EXCEPTION_ACCESS_VIOLATION\n" + std::string(66, '-') + "\n  Function: ", 0), 0u)
        << report;
    EXPECT_NE(report.find("\nMemory map:\n"), std::string::npos);
    // Declares the variable info, zero-filled by the empty braces; no new type is defined here.
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat info
    {
    };
    ASSERT_EQ(stat((dumps + names[0]).c_str(), &info), 0);
    // The report includes a memory map, and only the owner may read or write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::vector<std::string> messages;
    std::vector<std::string> titles;
    auto const callback = [&](Exception const& e)
    {
        messages.push_back(e.message().translation().c_str());
        titles.push_back(e.title().translation().c_str());
    };
    {
        CrashManager manager;
        manager.setMiniDumpDirectory(File(dumps.c_str()));
        manager.setCallback(callback);
        EXPECT_TRUE(manager.setAsTopLevelExceptionHandler());
        EXPECT_EQ(CrashManager::CurrentCrashManager(), &manager);
        // The message arrived during installation, with no crash in this process: the manager
        // found the report the child had left.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(titles[0], "General Error");
        EXPECT_EQ(messages[0].rfind("Exception: EXCEPTION_ACCESS_VIOLATION\n", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find("\n\nDump written to: " + dumps), std::string::npos) << messages[0];
        // A copy does not take over the role of the current manager. Once both have gone at the
        // end of the block, there is no current one.
        CrashManager copy(manager);
        EXPECT_EQ(CrashManager::CurrentCrashManager(), &manager);
    }
    EXPECT_EQ(CrashManager::CurrentCrashManager(), nullptr);
    CrashManager again;
    again.setMiniDumpDirectory(File(dumps.c_str()));
    again.setAsTopLevelExceptionHandler();
    // Here the callback is set after the installation, the other way round from above. Neither
    // step may announce the report a second time.
    again.setCallback(callback);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(CrashManagerTest, NoCallbackNoReport)
{
    ScratchFolder folder;
    std::string const dumps = folder / "Dumps/";
    // Without a callback the signal still ends the child, but no report is written.
    EXPECT_EQ(CrashChild(dumps, false, [] { *s_null = 1; }), SIGSEGV);
    EXPECT_TRUE(Reports(dumps).empty());
}

TEST_F(CrashManagerTest, OtherSignalsAndUncaughtExceptions)
{
    ScratchFolder folder;
    std::string const dumps = folder / "Dumps/";
    EXPECT_EQ(CrashChild(dumps, true, [] { raise(SIGFPE); }), SIGFPE);
    EXPECT_EQ(CrashChild(dumps, true,
                         []
                         {
                             // An exception that leaves a thread's function calls std::terminate,
                             // which aborts, so the child ends with SIGABRT.
                             std::thread thread([] { throw std::runtime_error("nobody caught me"); });
                             thread.join();
                         }),
              SIGABRT);
    auto const names = Reports(dumps);
    // Both children may crash within the same second, and their reports must still get separate
    // names.
    ASSERT_EQ(names.size(), 2u);
    // The reports come in no fixed order, so their texts are joined and searched as one.
    std::string all;
    for (auto const& name : names)
        all += ReadText(dumps + name);
    // A raised SIGFPE has no floating-point code, and an abort has none at all: both read as unknown.
    EXPECT_NE(all.find("Unknown Exception...\n"), std::string::npos);
    EXPECT_NE(all.find("Uncaught exception: nobody caught me"), std::string::npos);
}

TEST_F(CrashManagerTest, StackOverflowOnAThread)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer handles stack overflows itself";
#endif
    ScratchFolder folder;
    std::string const dumps = folder / "Dumps/";
    EXPECT_EQ(CrashChild(dumps, true,
                         []
                         {
                             OverflowThread thread;
                             thread.start();
                             thread.join();
                         }),
              SIGSEGV);
    auto const names = Reports(dumps);
    ASSERT_EQ(names.size(), 1u);
    // An overflow also arrives as SIGSEGV, so only the report's first line tells it from a plain
    // access violation.
    EXPECT_EQ(ReadText(dumps + names[0]).rfind("Exception: EXCEPTION_STACK_OVERFLOW\n", 0), 0u);
}

TEST_F(CrashManagerTest, FailedReportSaysSo)
{
    CrashManager manager;
    std::vector<std::string> messages;
    manager.setCallback([&](Exception const& e) { messages.push_back(e.message().translation().c_str()); });
    // No exception information and no dump folder are given, so the report cannot be written. The
    // call still returns true, and the callback receives the failure as its message.
    EXPECT_TRUE(manager.handleException(nullptr));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Could not write to dump file"), std::string::npos);
    CrashManager silent;
    EXPECT_TRUE(silent.handleException(nullptr));
}

TEST(CrashHandlerTest, ReportNames)
{
    char name[64];
    // 2024-03-05 14:07:09 local
    long long const seconds = 1709647629;
    // The last argument counts attempts at a free name: the first gives the bare time, the second
    // adds "(2)".
    Platform::CrashHandler::ReportName(name, sizeof name, seconds, 1);
    EXPECT_STREQ(name, "2024_03_05_14_07_09.dmp");
    Platform::CrashHandler::ReportName(name, sizeof name, seconds, 2);
    EXPECT_STREQ(name, "2024_03_05_14_07_09(2).dmp");
    // The year 2000 is divisible by 400 and therefore a leap year, unlike other full centuries, so
    // February 29 must come out.
    Platform::CrashHandler::ReportName(name, sizeof name, 951782400, 1);
    EXPECT_STREQ(name, "2000_02_29_00_00_00.dmp");
}
