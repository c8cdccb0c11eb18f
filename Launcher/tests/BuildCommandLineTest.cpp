// Build actions named on the command line with bad input: each failure says in one line what is wrong and
// with which parameter, ends with status 1 and changes nothing outside its destination; a signal ends the
// run together with the program it started.
#include "ProgramSandbox.h"

#include <QThread>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace KALTO::Testing;

namespace
{
/// Every entry below the sandbox's working folder and its other folders with its size and modification
/// time, links not followed; the program's own home, temporary and runtime folders are left out.
std::map<std::string, std::string> Snapshot(std::string const& folder)
{
    std::map<std::string, std::string> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::end(it); ++it)
    {
        std::filesystem::directory_entry const& entry = *it;
        std::string const name = entry.path().filename().string();
        if (it.depth() == 0 && (name == "home" || name == "tmp" || name == "run"))
        {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info;
        if (lstat(entry.path().c_str(), &info) != 0)
            continue;
        entries[entry.path().string().substr(folder.size())] = std::to_string(info.st_size) + "@" +
                                                               std::to_string(info.st_mtim.tv_sec) + "." +
                                                               std::to_string(info.st_mtim.tv_nsec);
    }
    return entries;
}

/// The lines of the output that hold the text.
int LinesWith(std::string const& text, std::string const& part)
{
    int count = 0;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.substr(start, end - start).find(part) != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

/// The content of a file of /proc; empty when the process it belongs to has gone meanwhile (reading then
/// fails, and the stream's read throws).
std::string ProcFile(std::filesystem::path const& path)
{
    std::string content;
    std::ifstream in(path, std::ios::binary);
    try
    {
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    catch (std::exception const&)
    {
        content.clear();
    }
    return content;
}

/// The processes, not yet ended, whose command line is exactly the arguments.
std::vector<pid_t> ProcessesOf(std::vector<std::string> const& arguments)
{
    std::string wanted;
    for (std::string const& argument : arguments)
        wanted += argument + '\0';
    std::vector<pid_t> found;
    for (auto const& entry : std::filesystem::directory_iterator("/proc"))
    {
        std::string const name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (ProcFile(entry.path() / "cmdline") == wanted)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

/// Whether the process has ended: it no longer exists or is only a zombie waiting for its parent.
bool Ended(pid_t pid)
{
    std::string const stat = ProcFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t const close = stat.rfind(')');
    return stat.empty() || close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

/// Waits until every process has ended or the time is up.
bool AllGone(std::vector<pid_t> const& pids, std::chrono::milliseconds limit)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (true)
    {
        bool gone = true;
        for (pid_t const pid : pids)
            gone = gone && Ended(pid);
        if (gone)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(20);
    }
}

/// How long a process that was told to end may take to be seen gone: a bound for a stuck run only, long
/// enough for a loaded machine.
constexpr std::chrono::seconds EndLimit{20};

/// Waits for the started program to end (at most EndLimit), adding every process of the command line that
/// shows up meanwhile to the list; whether it ended.
bool FinishCollecting(QProcess& process, std::vector<std::string> const& arguments, std::vector<pid_t>& found)
{
    auto const deadline = std::chrono::steady_clock::now() + EndLimit;
    while (!process.waitForFinished(20))
    {
        if (process.state() == QProcess::NotRunning || std::chrono::steady_clock::now() >= deadline)
            break;
        for (pid_t const pid : ProcessesOf(arguments))
            found.push_back(pid);
    }
    return process.state() == QProcess::NotRunning;
}

/// The processes of the command line once the started program has them running (at most 20 s).
std::vector<pid_t> WaitForProcesses(std::vector<std::string> const& arguments, QProcess const& process)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<pid_t> found = ProcessesOf(arguments);
    while (found.empty() && std::chrono::steady_clock::now() < deadline && process.state() == QProcess::Running)
    {
        QThread::msleep(20);
        found = ProcessesOf(arguments);
    }
    return found;
}

/// A sandbox whose working folder holds in/a.h, in/b.cpp, in/sub/c.h, a folder made/ and out/en_US.tr.
struct Inputs
{
    ProgramSandbox sandbox;
    std::string const work = sandbox.path("work") + "/";
    Inputs()
    {
        std::filesystem::create_directories(work + "in/sub");
        std::filesystem::create_directories(work + "made");
        std::filesystem::create_directories(work + "out");
        WriteText(work + "in/a.h", "a\n");
        WriteText(work + "in/b.cpp", "b\n");
        WriteText(work + "in/sub/c.h", "c\n");
        WriteText(work + "out/en_US.tr", "kept=Kept\n");
    }
};
} // namespace

TEST(BuildCommandLineTest, BadInputIsOneClearLineAndChangesNothing)
{
    struct Case
    {
        char const* name;
        QStringList arguments;
        std::string line;
    };
    std::string const long_name(300, 'x');
    std::vector<Case> const cases = {
        {"missing source root",
         {"-translate", "-source_roots", "/typo/", "-translation_folder", "out/"},
         "Source root does not exist (parameter source_roots): /typo/"},
        {"a key where a value belongs",
         {"-zip", "-Source", "in/", "-Dest", "-out.zip"},
         "Parameter -Dest has no value"},
        {"no parameters", {"-zip"}, "Missing parameter: Source"},
        {"an archive that is a folder",
         {"-zip", "-Source", "in/", "-Dest", "made"},
         "Is a folder, not an archive (parameter Dest): "},
        {"an unknown kind", {"-frobnicate"}, "Unknown action kind: frobnicate"},
        {"an unknown kind among known ones",
         {"-log_message", "-Message", "x", "-frobnicate"},
         "Unknown action kind: frobnicate"},
        {"a name too long",
         {"-zip", "-Source", "in/", "-Dest", Q(long_name + "/a.zip")},
         "File name too long: A name of 300 bytes (at most 255) in parameter Dest: "},
        {"a device as source",
         {"-zip", "-Source", "/dev/zero", "-Dest", "z.zip"},
         "Not a regular file or folder (parameter Source): /dev/zero"},
        {"a pipe as source",
         {"-zip", "-Source", "fifo", "-Dest", "f.zip"},
         "Not a regular file or folder (parameter Source): "},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        ASSERT_EQ(mkfifo((inputs.work + "fifo").c_str(), 0600), 0);
        auto const before = Snapshot(inputs.sandbox.path(""));
        ProgramRun const run = inputs.sandbox.run(c.arguments, 20000);
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 1) << Describe(run);
        EXPECT_EQ(LinesWith(run.out + run.err, c.line), 1) << Describe(run);
        EXPECT_EQ(run.err.find("no display"), std::string::npos) << Describe(run);
        EXPECT_EQ(Snapshot(inputs.sandbox.path("")), before);
    }
}

TEST(BuildCommandLineTest, UnknownKindFailsAtOnceWithADisplay)
{
    ProgramSandbox sandbox;
    sandbox.set("QT_QPA_PLATFORM", "offscreen");
    sandbox.finishSetUp();
    ProgramRun const run = sandbox.run({"-frobnicate"}, 20000);
    ASSERT_TRUE(run.ended) << Describe(run);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_NE(run.err.find("Unknown action kind: frobnicate"), std::string::npos) << Describe(run);
}

TEST(BuildCommandLineTest, UnzipPasswordAndUnusedKeysAreNamed)
{
    Inputs inputs;
    ProgramSandbox const& sandbox = inputs.sandbox;
    ProgramRun const packed = sandbox.run({"-zip", "-Source", "in/", "-Dest", "secret.zip", "-password", "right"});
    ASSERT_EQ(packed.status, 0) << Describe(packed);
    struct Case
    {
        char const* name;
        QStringList arguments;
        std::string line;
    };
    std::vector<Case> const cases = {
        {"wrong password",
         {"-unzip", "-Source", "secret.zip", "-Dest", "x/", "-password", "wrong"},
         "Zip Error: wrong password (parameter password), or the archive is damaged: "},
        {"no password",
         {"-unzip", "-Source", "secret.zip", "-Dest", "y/"},
         "Zip Error: the archive is encrypted and no password was given (parameter password): "},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProgramRun const run = sandbox.run(c.arguments, 20000);
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 1) << Describe(run);
        EXPECT_EQ(LinesWith(run.out + run.err, c.line), 1) << Describe(run);
    }
    ProgramRun const warned = sandbox.run({"-log_message", "-Message", "hello", "-Mesage", "typo"});
    EXPECT_EQ(warned.status, 0) << Describe(warned);
    EXPECT_EQ(LinesWith(warned.out + warned.err, "Parameter -Mesage is not one of log_message; ignored"), 1)
        << Describe(warned);
    EXPECT_NE(warned.out.find("hello"), std::string::npos) << Describe(warned);
}

TEST(BuildCommandLineTest, ShadersWithoutTheSourceFolderVariableSayItOnce)
{
    ProgramSandbox sandbox;
    sandbox.remove("KALTO_SOURCE_DIR");
    ProgramRun const run = sandbox.run({"-build_shaders"}, 20000);
    ASSERT_TRUE(run.ended) << Describe(run);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_EQ(LinesWith(run.out + run.err, "KALTO_SOURCE_DIR"), 1) << Describe(run);
    EXPECT_EQ(LinesWith(run.out + run.err, "KALTO_SOURCE_DIR is not set, so the shader sources (parameter shader)"), 1)
        << Describe(run);
}

TEST(BuildCommandLineTest, ZipHonoursItsFilters)
{
    struct Case
    {
        char const* name;
        QStringList filters;
        std::string entries;
    };
    std::vector<Case> const cases = {
        {"no filter: the whole tree", {}, "a.h\nb.cpp\nsub/c.h\n"},
        {"one extension, top folder only", {"-Ext", ".h"}, "a.h\n"},
        {"one extension, with sub-folders", {"-Ext", ".h", "-search_sub_dirs"}, "a.h\nsub/c.h\n"},
        {"an exclusion", {"-ExclExt", "*.h", "-search_sub_dirs"}, "b.cpp\n"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        ASSERT_EQ(mkfifo((inputs.work + "in/pipe").c_str(), 0600), 0);
        QStringList arguments{"-zip", "-Source", "in/", "-Dest", "o.zip"};
        arguments << c.filters;
        ProgramRun const run = inputs.sandbox.run(arguments, 20000);
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 0) << Describe(run);
        EXPECT_EQ(Capture("unzip -Z1 '" + inputs.work + "o.zip' | grep -v '/$' | sort"), c.entries) << Describe(run);
    }
}

// Links in the packed folder go in as links, under their own names, whether they point at a file or a folder and
// whether that lies inside or outside: nothing is read through them.
TEST(BuildCommandLineTest, ZipStoresLinksAsLinks)
{
    Inputs inputs;
    std::filesystem::create_directories(inputs.work + "outside");
    WriteText(inputs.work + "outside/keep.txt", "secret\n");
    std::filesystem::create_symlink("../outside/keep.txt", inputs.work + "in/file_link");
    std::filesystem::create_symlink("../outside", inputs.work + "in/folder_link");
    std::filesystem::create_symlink("a.h", inputs.work + "in/inner_link");
    ProgramRun const run = inputs.sandbox.run({"-zip", "-Source", "in/", "-Dest", "o.zip"}, 20000);
    ASSERT_TRUE(run.ended) << Describe(run);
    EXPECT_EQ(run.status, 0) << Describe(run);
    std::string const archive = "'" + inputs.work + "o.zip'";
    EXPECT_EQ(Capture("unzip -tq " + archive + " >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(Capture("unzip -Z1 " + archive + " | grep -v '/$' | sort"),
              "a.h\nb.cpp\nfile_link\nfolder_link\ninner_link\nsub/c.h\n");
    // Each link entry has the link type and its target as its data.
    EXPECT_EQ(Capture("unzip -Z " + archive + " | grep '^l' | wc -l"), "3\n");
    EXPECT_EQ(Capture("unzip -p " + archive + " folder_link"), "../outside");
    EXPECT_EQ(Capture("unzip -p " + archive + " file_link"), "../outside/keep.txt");
}

// Ctrl-C, a time-out's SIGTERM or a closed terminal's SIGHUP ends the run and the program it started, and
// the status says so.
TEST(BuildCommandLineTest, SignalsEndTheRunAndItsChild)
{
    for (int const signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(signal);
        ProgramSandbox sandbox;
        // A length no other test uses, so that the check below finds only this run's child.
        std::string const seconds = "30." + std::to_string(getpid()) + std::to_string(signal);
        std::unique_ptr<QProcess> process(sandbox.start({"-run", "-command", "sleep", "-args", Q(seconds)}));
        std::vector<pid_t> const children = WaitForProcesses({"sleep", seconds}, *process);
        ASSERT_FALSE(children.empty()) << process->readAllStandardOutput().toStdString();
        ::kill(static_cast<pid_t>(process->processId()), signal);
        ASSERT_TRUE(process->waitForFinished(10000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 128 + signal) << process->readAllStandardOutput().toStdString();
        EXPECT_TRUE(AllGone(children, EndLimit));
    }
}

// One cancel holds for the rest of the run: the program step after the cancelled one never starts its
// program, and a file step after it deletes nothing.
TEST(BuildCommandLineTest, SignalKeepsTheLaterStepsFromStarting)
{
    ProgramSandbox sandbox;
    std::string const first = "30." + std::to_string(getpid()) + "1";
    std::string const second = "30." + std::to_string(getpid()) + "2";
    // Git runs the alias through the shell, as the git step's program.
    WriteText(sandbox.path("home/.gitconfig"), "[alias]\n\tnap = !sleep " + second + "\n");
    std::string const work = sandbox.path("work") + "/";
    std::filesystem::create_directories(work + "doomed");
    WriteText(work + "doomed/kept.txt", "kept\n");
    std::unique_ptr<QProcess> process(
        sandbox.start({"-run", "-command", "sleep", "-args", Q(first), "-git_action", "-WorkDir", Q(work), "-Command",
                       "nap", "-delete_files", "-path", Q(work + "doomed")}));
    std::vector<pid_t> children = WaitForProcesses({"sleep", first}, *process);
    ASSERT_FALSE(children.empty()) << process->readAllStandardOutput().toStdString();
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    // Whatever the later step might start before the run ends is looked for as well.
    ASSERT_TRUE(FinishCollecting(*process, {"sleep", second}, children));
    for (pid_t const pid : ProcessesOf({"sleep", second}))
        children.push_back(pid);
    std::string const out = process->readAllStandardOutput().toStdString();
    EXPECT_EQ(process->exitCode(), 128 + SIGINT) << out;
    EXPECT_TRUE(AllGone(children, EndLimit)) << out;
    EXPECT_TRUE(ProcessesOf({"sleep", second}).empty()) << out;
    EXPECT_EQ(LinesWith(out, "git_action not run"), 1) << out;
    EXPECT_EQ(LinesWith(out, "delete_files not run"), 1) << out;
    EXPECT_TRUE(std::filesystem::exists(work + "doomed/kept.txt"));
}

// A job that a run's program leaves in the background, detached from its output or holding it open, ends
// with the run's step: the run ends when the program has, and the log names what it ended.
TEST(BuildCommandLineTest, WhatTheProgramLeftRunningEndsWithTheStep)
{
    for (char const* redirect : {" >/dev/null 2>&1", ""})
    {
        SCOPED_TRACE(redirect);
        ProgramSandbox sandbox;
        std::string const seconds = "74." + std::to_string(getpid()) + std::to_string(std::strlen(redirect));
        WriteText(sandbox.path("work/job.sh"),
                  "sleep " + seconds + redirect + " &\necho $! > job.pid\necho job started\nexit 0\n");
        std::filesystem::permissions(sandbox.path("work/job.sh"), std::filesystem::perms::owner_all);
        ProgramRun const run = sandbox.run({"-run", "-command", "./job.sh"}, 60000);
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 0) << Describe(run);
        EXPECT_EQ(LinesWith(run.out, "job started"), 1) << Describe(run);
        EXPECT_EQ(LinesWith(run.out, "), left running by "), 1) << Describe(run);
        EXPECT_TRUE(AllGone(ProcessesOf({"sleep", seconds}), EndLimit)) << Describe(run);
        EXPECT_TRUE(ProcessesOf({"sleep", seconds}).empty());
    }
}
