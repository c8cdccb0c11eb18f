/*
 * Starts child programs with posix_spawn, each leading its own process group, and later signals,
 * polls, reaps or lists that group. ResolveProgram turns a name into the absolute path that
 * StartProcess can take, as StartProcess itself does not search PATH. The process id then serves
 * as the group id for the other functions. An ended child keeps its id until ReapProcess collects
 * it, so group signals must come before reaping; afterwards the number may belong to another
 * process.
 */
#include "Base/Platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace KALTO::Platform
{
namespace
{
// Folders usually pass the X_OK test as well, so the regular file test is needed to keep them out.
bool IsExecutableFile(std::string const& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Resetting to -1 makes a second call harmless, so cleanup can run over descriptors already closed
// or never opened.
void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

/// The content of a small file of /proc (at most 64 KiB); empty when it cannot be read.
std::string ReadSmallFile(std::string const& path)
{
    std::string content;
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t got = 0;
    // End of file or an error other than EINTR ends the loop, keeping what was read so far; an
    // interrupted read is repeated with nothing appended.
    while (content.size() < 65536 && ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0)
            content.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return content;
}

// Ties the spawn objects to a scope, so that every return path of StartProcess frees them.
struct SpawnAttributes
{
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnAttributes()
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnAttributes()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};
} // namespace

std::string ResolveProgram(std::string const& program)
{
    if (program.empty())
        return std::string();
    if (program.find('/') != std::string::npos)
    {
        std::string path = program;
        // Made absolute now, so that a child started in another working folder still gets the file
        // meant here.
        if (path[0] != '/')
        {
            std::vector<char> folder(4096);
            while (getcwd(folder.data(), folder.size()) == nullptr)
            {
                if (errno != ERANGE)
                    return std::string();
                folder.resize(folder.size() * 2);
            }
            path = std::string(folder.data()) + "/" + path;
        }
        return IsExecutableFile(path) ? path : std::string();
    }
    char const* search = std::getenv("PATH");
    // The default list serves only when PATH is unset; a PATH set to nothing yields one empty
    // entry, which is skipped, and so no program.
    std::string const entries = search ? search : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= entries.size())
    {
        std::size_t end = entries.find(':', start);
        if (end == std::string::npos)
            end = entries.size();
        std::string folder = entries.substr(start, end - start);
        // The last entry sets start to size + 1, which ends the loop: "/a:/b" has size 5 and start
        // goes 0, 3, 6.
        start = end + 1;
        // Only absolute entries: the current folder is never searched.
        if (folder.empty() || folder[0] != '/')
            continue;
        if (folder.back() != '/')
            folder += '/';
        if (IsExecutableFile(folder + program))
            return folder + program;
    }
    return std::string();
}

std::vector<std::string> CurrentEnvironment()
{
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry)
        out.emplace_back(*entry);
    return out;
}

// Returns 0 or an error number; on failure child stays reset and no pipe end remains open. The
// arguments become the whole argv, so the first one is the name the program sees for itself, and
// the environment replaces the current one instead of adding to it. With pipes the caller owns the
// three descriptors in child and must close them; without, input is /dev/null and both outputs are
// inherited.
int StartProcess(std::string const& program, std::vector<std::string> const& arguments,
                 std::vector<std::string> const& environment, std::string const& workingFolder, bool pipes,
                 ChildProcess& child)
{
    child = ChildProcess();
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    auto closeAll = [&]
    {
        for (int* fds : {input, output, error})
        {
            CloseIfOpen(fds[0]);
            CloseIfOpen(fds[1]);
        }
    };
    SpawnAttributes spawn;
    if (pipes)
    {
        // Close-on-exec keeps the parent's ends out of children. A child that inherited the write
        // end of its own input would never see end of file there.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0)
        {
            // Saved first, because the close calls may overwrite errno.
            int const code = errno;
            closeAll();
            return code;
        }
        // dup2 in the child clears close-on-exec on the standard descriptors only.
        posix_spawn_file_actions_adddup2(&spawn.actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&spawn.actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&spawn.actions, error[1], 2);
    }
    else
        posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&spawn.actions, workingFolder.c_str());

    // Own process group, so that ending the child ends what it started; signals we ignore
    // (SIGPIPE) are default again in the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so the effect of IgnoreBrokenPipes would
    // otherwise pass to the child.
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    // Signals blocked in the calling thread would otherwise stay blocked in the child.
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    // Zero makes the child's own id the group id, which is what lets SignalProcessGroup address
    // the group by pid.
    posix_spawnattr_setpgroup(&spawn.attributes, 0);
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // These arrays only borrow the callers' strings, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (auto const& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto const& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself; errno is not the place to look.
    int const code = posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
    if (code != 0)
    {
        closeAll();
        return code;
    }
    child.pid = pid;
    if (pipes)
    {
        // The parent must drop the child's ends: while it held a write end of output or error,
        // reading to the end would never finish.
        CloseIfOpen(input[0]);
        CloseIfOpen(output[1]);
        CloseIfOpen(error[1]);
        child.input = input[1];
        child.output = output[0];
        child.error = error[0];
    }
    return 0;
}

// Only looks: WNOWAIT leaves the child unreaped, so its id stays reserved and ReapProcess can
// still fetch the exit status.
bool HasProcessEnded(int pid, bool block)
{
    siginfo_t info;
    // With WNOHANG, waitid also returns 0 while the child runs; a si_pid still zero then tells
    // that case from an ended child.
    std::memset(&info, 0, sizeof(info));
    int result;
    do
        result = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return true; // not our child (any more)
    return info.si_pid == pid;
}

// Waits until the child ends and releases its id. An exit code is returned as it is and death by a
// signal as 128 plus its number, so SIGKILL (9) gives 137; -1 means there was no status to
// collect.
int ReapProcess(int pid)
{
    int status = 0;
    pid_t result;
    do
        result = waitpid(pid, &status, 0);
    while (result < 0 && errno == EINTR);
    if (result != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void SignalProcessGroup(int pid, int signal)
{
    // A pid of 0 would make kill signal the caller's own group.
    if (pid > 0)
        kill(-pid, signal);
}

// Asks with SIGTERM, polls every 5 ms until the leader ends or the grace time is over, then sends
// SIGKILL in either case, since other members may outlive the leader. The result is that of
// ReapProcess, such as 143 for a leader ended by SIGTERM (15).
int EndProcessGroup(int pid, int graceMilliseconds)
{
    if (pid <= 0)
        return -1;
    SignalProcessGroup(pid, SIGTERM);
    auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMilliseconds);
    while (!HasProcessEnded(pid, false) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The unreaped child keeps its id, so the group id cannot have been taken by another process.
    SignalProcessGroup(pid, SIGKILL);
    return ReapProcess(pid);
}

std::vector<GroupMember> ProcessGroupMembers(int group)
{
    std::vector<GroupMember> members;
    if (group <= 0)
        return members;
    DIR* folder = opendir("/proc");
    if (folder == nullptr)
        return members;
    while (dirent const* entry = readdir(folder))
    {
        char* end = nullptr;
        long const pid = std::strtol(entry->d_name, &end, 10);
        // Keeps only entries that are numbers throughout; /proc also holds names such as "self".
        if (pid <= 0 || end == entry->d_name || *end != '\0')
            continue;
        std::string const base = std::string("/proc/") + entry->d_name;
        std::string const stat = ReadSmallFile(base + "/stat");
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses, the last ")" ends it.
        std::size_t const close = stat.rfind(')');
        // Also covers a process that went away after readdir named it, whose stat then reads as
        // empty.
        if (close == std::string::npos || close + 2 >= stat.size())
            continue;
        char state = 0;
        int parent = 0;
        int process_group = 0;
        // Zombies are left out, so a leader that has ended but is not yet reaped does not count as
        // a member.
        if (std::sscanf(stat.c_str() + close + 2, "%c %d %d", &state, &parent, &process_group) != 3 ||
            process_group != group || state == 'Z' || state == 'X')
            continue;
        GroupMember member;
        member.pid = static_cast<int>(pid);
        std::string const arguments = ReadSmallFile(base + "/cmdline");
        // The arguments in cmdline each end in a zero byte: "ls", "-l" becomes "ls -l " and loses
        // the last blank below.
        for (char const c : arguments)
            member.command += c == '\0' ? ' ' : c;
        while (!member.command.empty() && member.command.back() == ' ')
            member.command.pop_back();
        if (member.command.empty())
        {
            std::size_t const open = stat.find('(');
            // Without a command line the name from stat stands in: "42 (sh) S" has its parentheses
            // at 3 and 6, so two characters from 4 give "[sh]".
            member.command = "[" + stat.substr(open + 1, close - open - 1) + "]";
        }
        members.push_back(member);
    }
    closedir(folder);
    std::sort(members.begin(), members.end(), [](GroupMember const& a, GroupMember const& b) { return a.pid < b.pid; });
    return members;
}

// Keeps an ended child from staying a zombie when nobody wants its exit code. The caller must not
// wait for or signal this pid afterwards, as the thread may reap it at any moment.
void ReapInBackground(int pid)
{
    if (pid <= 0)
        return;
    std::thread([pid] { ReapProcess(pid); }).detach();
}

// Makes a write to a pipe without a reader fail with EPIPE instead of ending the process. The
// setting is process-wide, so it is made once, and only over the default action; a handler already
// installed is kept.
void IgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       struct sigaction current;
                       if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
                           signal(SIGPIPE, SIG_IGN);
                   });
}
} // namespace KALTO::Platform
