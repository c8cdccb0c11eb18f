#include "Base/Application/LocalApplicationLauncher.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ProcessGroupGuard.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KALTO;

namespace
{
// The test program doubles as the child that the launcher runs: with this variable set it plays
// the child and ends before any test starts.
constexpr char const* ChildVariable = "KALTO_LAUNCHER_TEST_CHILD";

void WriteAll(int fd, std::string const& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        ssize_t const n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            _exit(3);
        done += std::size_t(n);
    }
}

[[noreturn]] void RunChild(std::string const& mode)
{
    if (mode == "lines")
    {
        std::string out, err;
        for (int i = 0; i < 100000; ++i)
        {
            out += "out " + std::to_string(i) + "\n";
            err += "err " + std::to_string(i) + "\n";
            if (out.size() > 8192)
            {
                WriteAll(1, out);
                WriteAll(2, err);
                out.clear();
                err.clear();
            }
        }
        WriteAll(1, out);
        WriteAll(2, err);
        WriteAll(1, "tail without break");
        _exit(7);
    }
    if (mode == "grandchild")
    {
        pid_t const pid = fork();
        if (pid == 0)
        {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        WriteAll(1, "grandchild " + std::to_string(pid) + "\n");
        for (;;)
            pause();
    }
    _exit(2);
}

struct ChildMode
{
    ChildMode()
    {
        if (char const* mode = std::getenv(ChildVariable))
            RunChild(mode);
    }
} const childMode;

std::string SelfPath()
{
    char buffer[4096];
    ssize_t const n = readlink("/proc/self/exe", buffer, sizeof(buffer));
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

struct EnvironmentSetting
{
    std::string name;
    EnvironmentSetting(char const* name, char const* value) : name(name) { setenv(name, value, 1); }
    ~EnvironmentSetting() { unsetenv(name.c_str()); }
};

/// A log that keeps every line with its level; safe for the launcher's thread and the test's.
class LinePipe : public InfoPipe
{
  public:
    std::vector<std::pair<std::string, int>> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::function<void(std::string const&)> onLine;
    std::atomic<bool> cancel{false};
    std::atomic<int> guards{0};
    /// The label of the last progress guard opened.
    std::string label;

    void typeInput(std::string const& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_input += text;
    }

    void addMessage(TranslatedString const& message, unsigned char level) override
    {
        add(message.translation().c_str(), level);
    }
    void addMessage(char const* const message, unsigned char level) override { add(message, level); }
    void addMessage(String const& message, unsigned char level) override
    {
        add(std::string(message.c_str(), message.size()), level);
    }
    void addMessage(LogMessage const&) override {}
    bool cancelRequested(unsigned int) const override { return cancel; }
    bool cancelRequested() const override { return cancel; }
    void requestCancel(unsigned int) override { cancel = true; }
    void requestCancel() override { cancel = true; }
    void addInput(String& input) override { typeInput(input.c_str()); }
    void addInput(String& input, unsigned int) override { typeInput(input.c_str()); }
    void addProgressGuard(TranslatedString const&, unsigned int, float) override { ++guards; }
    unsigned int addProgressGuard(TranslatedString const& text, float) override
    {
        ++guards;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            label = text.translation().c_str();
        }
        return NewGuardID();
    }
    void removeProgressGuard(unsigned int) override { --guards; }
    void setProgress(unsigned int, float) override {}
    void addCancelGuard(TranslatedString const&, unsigned int) override { ++guards; }
    unsigned int addCancelGuard(TranslatedString const&) override
    {
        ++guards;
        return NewGuardID();
    }
    void removeCancelGuard(unsigned int) override { --guards; }
    void addInputGuard(TranslatedString const&, unsigned int) override { ++guards; }
    unsigned int addInputGuard(TranslatedString const&) override
    {
        ++guards;
        return NewGuardID();
    }
    void removeInputGuard(unsigned int) override { --guards; }
    void getInput(String& out, unsigned int, bool clear) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        out.append(m_input.c_str(), static_cast<unsigned int>(m_input.size()));
        if (clear)
            m_input.clear();
    }
    void clearInput(unsigned int) override {}

  private:
    void add(std::string const& line, int level)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(line, level);
        }
        if (onLine)
            onLine(line);
    }
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, int>> m_lines;
    std::string m_input;
};

std::vector<std::string> Texts(Buffer<String> const& lines)
{
    std::vector<std::string> out;
    for (String const& line : lines)
        out.emplace_back(line.c_str(), line.size());
    return out;
}

bool ProcessGone(pid_t pid)
{
    // A killed orphan may stay a zombie until the system reaps it: that counts as gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    std::size_t const close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}
} // namespace

TEST(LocalApplicationLauncher, MakeSafeForCommandLineQuotesOnlyTextsWithBlanksAndNoQuotes)
{
    struct Case
    {
        char const* in;
        char const* out;
    } const cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"with blank", "\"with blank\""},
        {"has \"quote\" and blank", "has \"quote\" and blank"},
        {"C:\\My Folder\\", "\"C:\\My Folder\\\\\""},
        {"C:\\My Folder\\\\", "\"C:\\My Folder\\\\\""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ApplicationResource::MakeSafeForCommandLine(String(c.in)), String(c.out)) << c.in;
}

TEST(LocalApplicationLauncher, SplitArgumentsReadsWhatTheQuotingWrites)
{
    struct Case
    {
        char const* in;
        std::vector<std::string> out;
    } const cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  --open \"/my folder/file x\"  ", {"--open", "/my folder/file x"}},
        {"\"\" x", {"", "x"}},
        {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
        {"\"ends in\\\\\" next", {"ends in\\", "next"}},
        {"ab\"c d\"e", {"abc de"}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Texts(LocalApplicationLauncher::SplitArguments(String(c.in))), c.out) << c.in;

    for (char const* text : {"plain", "with blank", "trailing one\\", "a \\b\\c"})
    {
        String const quoted = ApplicationResource::MakeSafeForCommandLine(String(text));
        EXPECT_EQ(Texts(LocalApplicationLauncher::SplitArguments(quoted)), std::vector<std::string>{text}) << text;
    }
}

TEST(LocalApplicationLauncher, LineSplittingKeepsTheUnterminatedRest)
{
    String text("a\r\nb\rc");
    EXPECT_EQ(Texts(LocalApplicationLauncher::TakeCompleteLines(text)), (std::vector<std::string>{"a", "b\r"}));
    EXPECT_EQ(text, "c");

    String status("50%\r");
    EXPECT_EQ(Texts(LocalApplicationLauncher::TakeCompleteLines(status)), std::vector<std::string>{"50%\r"});
    EXPECT_TRUE(status.isEmpty());
    status.append("\nnext");
    EXPECT_EQ(Texts(LocalApplicationLauncher::TakeCompleteLines(status)), std::vector<std::string>{""});
    EXPECT_EQ(status, "next");

    // A carriage return followed later by a line feed stays inside its line.
    String mixed("x\ry\nz");
    EXPECT_EQ(Texts(LocalApplicationLauncher::TakeCompleteLines(mixed)), std::vector<std::string>{"x\ry"});
    EXPECT_EQ(mixed, "z");

    String none("no break");
    EXPECT_TRUE(LocalApplicationLauncher::TakeCompleteLines(none).isEmpty());
    EXPECT_EQ(none, "no break");
}

TEST(LocalApplicationLauncher, RandomChunksGiveTheSameLines)
{
    std::string all;
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i)
    {
        expected.push_back("line " + std::to_string(i * 7919));
        all += expected.back() + "\n";
    }
    std::mt19937 random(12345);
    for (int round = 0; round < 5; ++round)
    {
        String pending;
        std::vector<std::string> got;
        std::size_t at = 0;
        while (at < all.size())
        {
            std::size_t const size = std::min<std::size_t>(all.size() - at, 1 + random() % 4095);
            pending.append(all.data() + at, static_cast<unsigned int>(size));
            at += size;
            for (auto const& line : Texts(LocalApplicationLauncher::TakeCompleteLines(pending)))
                got.push_back(line);
        }
        EXPECT_TRUE(pending.isEmpty());
        EXPECT_EQ(got, expected);
    }
}

TEST(LocalApplicationLauncher, BothStreamsArriveCompleteAndInOrder)
{
    EnvironmentSetting const child(ChildVariable, "lines");
    LinePipe pipe;
    LocalApplicationLauncher launcher{String(SelfPath().c_str())};
    launcher.log = &pipe;
    bool finished = false;
    launcher.onFinished = [&] { finished = !launcher.isRunning(); };
    launcher.execute();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(launcher.isRunning());
    EXPECT_EQ(launcher.exitCode(), 7);
    EXPECT_EQ(pipe.guards, 0);

    int out = 0, err = 0;
    bool inOrder = true;
    auto const lines = pipe.lines();
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    {
        auto const& [text, level] = lines[i];
        if (level == 10)
            inOrder &= text == "out " + std::to_string(out++);
        else if (level == 50)
            inOrder &= text == "err " + std::to_string(err++);
        else
            inOrder = false;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(out, 100000);
    EXPECT_EQ(err, 100000);
    EXPECT_EQ(lines.back(), (std::pair<std::string, int>("tail without break", 10)));
}

TEST(LocalApplicationLauncher, UnterminatedErrorOutputArrivesAtLevelTen)
{
    LinePipe pipe;
    LocalApplicationLauncher launcher{String("sh")};
    launcher.argumentList.add(String("-c"));
    launcher.argumentList.add(String("printf 'e1\\ne2' >&2; exit 3"));
    launcher.log = &pipe;
    launcher.execute();
    EXPECT_EQ(launcher.exitCode(), 3);
    auto const lines = pipe.lines();
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, int>>{{"e1", 50}, {"e2", 10}}));
}

TEST(LocalApplicationLauncher, InputReachesTheChildAndAClosedInputDoesNotEndUs)
{
    LinePipe pipe;
    pipe.typeInput("first line\nsecond\n");
    LocalApplicationLauncher launcher{String("/bin/sh")};
    launcher.arguments = String("-c \"read a; read b; echo \\\"$b $a\\\"\"");
    launcher.log = &pipe;
    launcher.execute();
    EXPECT_EQ(pipe.lines(), (std::vector<std::pair<std::string, int>>{{"second first line", 10}}));

    // The child never reads and ends at once: what we still write must not raise SIGPIPE.
    LinePipe closed;
    closed.typeInput(std::string(1 << 20, 'x'));
    LocalApplicationLauncher early{String("/bin/sh")};
    early.argumentList.add(String("-c"));
    early.argumentList.add(String("exec 0<&-; echo done"));
    early.log = &closed;
    early.execute();
    EXPECT_EQ(early.exitCode(), 0);
    EXPECT_EQ(closed.lines(), (std::vector<std::pair<std::string, int>>{{"done", 10}}));
}

TEST(LocalApplicationLauncher, CancelEndsTheProgramAndWhatItStarted)
{
    EnvironmentSetting const child(ChildVariable, "grandchild");
    LinePipe pipe;
    std::atomic<int> grandchild{0};
    pipe.onLine = [&](std::string const& line)
    {
        if (line.rfind("grandchild ", 0) == 0)
        {
            grandchild = std::atoi(line.c_str() + 11);
            pipe.cancel = true;
        }
    };
    LocalApplicationLauncher launcher{String(SelfPath().c_str())};
    launcher.log = &pipe;
    auto const start = std::chrono::steady_clock::now();
    launcher.execute();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(launcher.exitCode(), 1);
    EXPECT_FALSE(launcher.isRunning());
    auto const lines = pipe.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (std::pair<std::string, int>("Cancel Requested", 10)));
    ASSERT_GT(grandchild.load(), 0);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i)
    {
        gone = ProcessGone(grandchild);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST(LocalApplicationLauncher, TheGuardLabelHidesAddressSecrets)
{
    LinePipe pipe;
    LocalApplicationLauncher launcher{String("true")};
    launcher.argumentList.add(String("https://user:token@example.invalid/r.git"));
    launcher.log = &pipe;
    launcher.execute();
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_NE(pipe.label.find("https://user:****@example.invalid/r.git"), std::string::npos) << pipe.label;
    EXPECT_EQ(pipe.label.find("token"), std::string::npos) << pipe.label;
}

TEST(LocalApplicationLauncher, AMissingProgramIsAStartupError)
{
    for (char const* name : {"kalto-no-such-program", "/nonexistent/folder/program", "setup.msi"})
    {
        LinePipe pipe;
        LocalApplicationLauncher launcher{String(name)};
        launcher.log = &pipe;
        bool finished = false;
        launcher.onFinished = [&] { finished = true; };
        try
        {
            launcher.execute();
            ADD_FAILURE() << name;
        }
        catch (Exception const& e)
        {
            EXPECT_EQ(e.title().englishTranslation(), "Startup Error");
            std::string const message = e.message().translation().c_str();
            EXPECT_NE(message.find(std::string("Unable to start program ") + name + " with args "), std::string::npos)
                << message;
        }
        EXPECT_FALSE(launcher.isRunning());
        EXPECT_FALSE(finished);
        EXPECT_TRUE(pipe.lines().empty());
    }
}

TEST(LocalApplicationLauncher, TheCurrentFolderIsNeverSearched)
{
    char folder[] = "/tmp/kalto-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string const script = std::string(folder) + "/kalto-stub";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\necho ran\n";
    }
    chmod(script.c_str(), 0755);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    std::string const path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (std::string(".::") + path).c_str(), 1);
    LocalApplicationLauncher bare{String("kalto-stub")};
    EXPECT_THROW(bare.execute(), Exception);
    // With a folder in its text the program runs as named, relative to the current folder.
    LinePipe pipe;
    LocalApplicationLauncher named{String("./kalto-stub")};
    named.log = &pipe;
    named.execute();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_EQ(pipe.lines(), (std::vector<std::pair<std::string, int>>{{"ran", 10}}));
    unlink(script.c_str());
    rmdir(folder);
}

TEST(LocalApplicationLauncher, TheChildRunsInItsFolderWithTheExtraPath)
{
    LinePipe pipe;
    LocalApplicationLauncher launcher{String("/bin/sh")};
    launcher.argumentList.add(String("-c"));
    launcher.argumentList.add(String("pwd; echo \"$PATH\"; echo \"$KALTO_KEPT\""));
    launcher.extraPath = String("/opt/kalto tools");
    EnvironmentSetting const kept("KALTO_KEPT", "kept value");
    launcher.log = &pipe;
    launcher.execute();
    auto const lines = pipe.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].first == "/bin" || lines[0].first == "/usr/bin") << lines[0].first;
    std::string const path = std::getenv("PATH");
    EXPECT_EQ(lines[1].first, path + ":/opt/kalto tools");
    EXPECT_EQ(lines[2].first, "kept value");
}

TEST(LocalApplicationLauncher, AGivenWorkingFolderReplacesTheProgramFolder)
{
    char pattern[] = "/tmp/kalto-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    LinePipe pipe;
    LocalApplicationLauncher launcher{String("/bin/sh")};
    launcher.argumentList.add(String("-c"));
    launcher.argumentList.add(String("pwd"));
    launcher.workingFolder = String(pattern);
    launcher.log = &pipe;
    launcher.execute();
    auto const lines = pipe.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, std::string(pattern));
    rmdir(pattern);
}

TEST(LocalApplicationLauncher, WithoutALogItWaitsOrReturnsAtOnce)
{
    LocalApplicationLauncher waited{String("/bin/sh")};
    waited.arguments = String("-c \"exit 4\"");
    waited.execute();
    EXPECT_EQ(waited.exitCode(), 4);

    LocalApplicationLauncher quick{String("sleep")};
    quick.arguments = String("0.3");
    quick.waitForExit = false;
    auto const start = std::chrono::steady_clock::now();
    quick.execute();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_FALSE(quick.isRunning());
    EXPECT_EQ(quick.exitCode(), -1);
    pid_t const pid = static_cast<pid_t>(quick.processId);
    // The background reaper collects the child, so no zombie stays behind.
    bool reaped = false;
    for (int i = 0; i < 300 && !reaped; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reaped = !std::ifstream("/proc/" + std::to_string(pid) + "/stat").good();
    }
    EXPECT_TRUE(reaped);
}

TEST(LocalApplicationLauncher, KillProcessFromAnotherThreadEndsAWaitedChild)
{
    LocalApplicationLauncher launcher{String("sleep")};
    launcher.arguments = String("30");
    std::thread killer(
        [&]
        {
            while (launcher.processHandle.load() <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            launcher.killProcess();
        });
    launcher.execute();
    killer.join();
    EXPECT_EQ(launcher.exitCode(), 128 + SIGTERM);
}

TEST(LocalApplicationLauncher, ShellScriptsRunAndBatchFilesAreRefused)
{
    char folder[] = "/tmp/kalto-scripts-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    auto const write = [&](std::string const& name, std::string const& text, mode_t mode)
    {
        std::string const path = std::string(folder) + "/" + name;
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
        return path;
    };
    struct Case
    {
        std::string name, text;
        mode_t mode;
    };
    // Without an interpreter line, or without the execute bit, the script still runs through the shell.
    for (Case const& c : {Case{"plain.sh", "echo \"plain $1\"\n", 0644}, Case{"noline.sh", "echo \"plain $1\"\n", 0755},
                          Case{"unexec.sh", "#!/bin/sh\necho \"plain $1\"\n", 0644},
                          Case{"direct.sh", "#!/bin/sh\necho \"plain $1\"\n", 0755}})
    {
        LinePipe pipe;
        LocalApplicationLauncher launcher{String(write(c.name, c.text, c.mode).c_str())};
        launcher.argumentList.add(String("a b"));
        launcher.log = &pipe;
        launcher.execute();
        EXPECT_EQ(pipe.lines(), (std::vector<std::pair<std::string, int>>{{"plain a b", 10}})) << c.name;
        EXPECT_EQ(launcher.exitCode(), 0) << c.name;
    }
    for (char const* name : {"build.bat", "BUILD.CMD"})
    {
        LocalApplicationLauncher launcher{String(write(name, "echo hi\n", 0755).c_str())};
        try
        {
            launcher.execute();
            ADD_FAILURE() << name;
        }
        catch (Exception const& e)
        {
            EXPECT_EQ(e.title().englishTranslation(), "Startup Error");
        }
        EXPECT_FALSE(launcher.isRunning());
    }
    std::string const command = std::string("rm -rf ") + folder;
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// The run returns when the program has ended, with what it wrote until then, also while a job it left in
// the background holds the output open; the job runs on until the guard ends, which names and ends it.
TEST(LocalApplicationLauncher, TheRunEndsWithTheProgramAndTheGuardEndsWhatItLeft)
{
    for (char const* redirect : {" >/dev/null 2>&1", ""})
    {
        SCOPED_TRACE(redirect);
        std::string const script = std::string("sleep 30") + redirect + " & echo job $!; echo done";
        LinePipe pipe;
        int job = 0;
        {
            ProcessGroupGuard guard(&pipe);
            LocalApplicationLauncher launcher{String("/bin/sh")};
            launcher.argumentList = {String("-c"), String(script.c_str())};
            launcher.log = &pipe;
            launcher.execute();
            EXPECT_EQ(launcher.exitCode(), 0);
            auto const lines = pipe.lines();
            ASSERT_EQ(lines.size(), 2u);
            ASSERT_EQ(lines[0].first.rfind("job ", 0), 0u);
            job = std::atoi(lines[0].first.c_str() + 4);
            EXPECT_EQ(lines[1], (std::pair<std::string, int>("done", 10)));
            ASSERT_GT(job, 0);
            EXPECT_FALSE(ProcessGone(job));
        }
        EXPECT_TRUE(ProcessGone(job));
        auto const lines = pipe.lines();
        ASSERT_EQ(lines.size(), 3u);
        // Named as it runs: the job's own command once it has started it.
        std::string const shown = ApplicationResource::MakeSafeForCommandLine(String(script.c_str())).c_str();
        EXPECT_EQ(lines[2].first.rfind("Ending ", 0), 0u) << lines[2].first;
        EXPECT_NE(lines[2].first.find(" (process " + std::to_string(job) + "), left running by /bin/sh -c " + shown),
                  std::string::npos)
            << lines[2].first;
        EXPECT_EQ(lines[2].second, 50);
    }
}

// One that does not end when asked is killed after the grace time, and named again.
TEST(LocalApplicationLauncher, TheGuardKillsWhatIgnoresTheRequest)
{
    LinePipe pipe;
    int stubborn = 0;
    {
        ProcessGroupGuard guard(&pipe, 100'000'000);
        LocalApplicationLauncher launcher{String("/bin/sh")};
        // The job is told only once it ignores the request: when it runs sleep.
        launcher.argumentList = {String("-c"), String("(trap '' TERM; exec sleep 30) >/dev/null 2>&1 & j=$!; "
                                                      "until tr '\\0' ' ' < /proc/$j/cmdline | grep -q '^sleep'; "
                                                      "do :; done; echo $j")};
        launcher.log = &pipe;
        launcher.execute();
        auto const lines = pipe.lines();
        ASSERT_EQ(lines.size(), 1u);
        stubborn = std::atoi(lines[0].first.c_str());
    }
    ASSERT_GT(stubborn, 0);
    EXPECT_TRUE(ProcessGone(stubborn));
    auto const lines = pipe.lines();
    std::string all;
    for (auto const& line : lines)
        all += line.first + "\n";
    ASSERT_EQ(lines.size(), 3u) << all;
    EXPECT_EQ(lines[1].first.rfind("Ending sleep 30 (process " + std::to_string(stubborn) + ")", 0), 0u) << all;
    EXPECT_EQ(lines[2].first.rfind("Killing sleep 30 (process " + std::to_string(stubborn) + ")", 0), 0u) << all;
}
