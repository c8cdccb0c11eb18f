#pragma once
#include <string>
#include <vector>

namespace KALTO::Platform
{
/// A started child process and the parent's ends of its pipes (-1 when not piped).
struct ChildProcess
{
    int pid = -1;
    int input = -1;
    int output = -1;
    int error = -1;
};

/// The file a program text names: a text with '/' names that file (made absolute against the
/// current folder); any other text is searched in the absolute entries of PATH, never in "." or
/// an empty entry. Empty when nothing executable is found.
std::string ResolveProgram(std::string const& program);

/// The process environment as NAME=value entries.
std::vector<std::string> CurrentEnvironment();

/// Starts the program file with the argument vector (argv[0] included) and the environment, in
/// its own process group, in the working folder when that is not empty. With pipes, the child's
/// standard streams are fresh pipes whose parent ends are returned; without, its input is
/// /dev/null and its output and error are ours. Returns 0 or the error number.
int StartProcess(std::string const& program, std::vector<std::string> const& arguments,
                 std::vector<std::string> const& environment, std::string const& workingFolder, bool pipes,
                 ChildProcess& child);

/// Whether the child has ended, without reaping it; with block set, waits for the end.
bool HasProcessEnded(int pid, bool block);
/// Reaps an ended (or ending) child and returns its exit code: the status it returned, or 128 + the
/// signal that ended it.
int ReapProcess(int pid);
/// Sends a signal to the child's whole process group.
void SignalProcessGroup(int pid, int signal);
/// Ends the child's process group: SIGTERM, SIGKILL after the grace time, then reaps the child.
/// Returns the child's exit code.
int EndProcessGroup(int pid, int graceMilliseconds = 2000);
/// A process of a process group and its command line (arguments joined by blanks; its name in brackets
/// when it has none).
struct GroupMember
{
    int pid = -1;
    std::string command;
};
/// The processes of the process group that have not ended (zombies left out), by increasing id.
std::vector<GroupMember> ProcessGroupMembers(int group);
/// Reaps the child in the background once it ends, so it does not stay a zombie.
void ReapInBackground(int pid);
/// Makes a write to a closed pipe return EPIPE instead of ending the process.
void IgnoreBrokenPipes();
} // namespace KALTO::Platform
