#pragma once
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace KALTO::Testing
{
/// This test program's own file.
inline std::string SelfProgram()
{
    char buffer[4096];
    ssize_t const n = readlink("/proc/self/exe", buffer, sizeof(buffer));
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

/// Runs this test program again with the environment changed as given (a null value removes the
/// variable) and waits for it. A test file plays the child in a static object that looks for its
/// own variable and ends the process before any test starts. Returns the exit status, or -1 when
/// the child did not exit normally.
inline int RunSelf(std::vector<std::pair<std::string, char const*>> const& changes,
                   std::vector<std::string> const& arguments = {})
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        std::string const text = *entry;
        bool replaced = false;
        for (auto const& [name, value] : changes)
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            environment.push_back(text);
    }
    for (auto const& [name, value] : changes)
        if (value)
            environment.push_back(name + "=" + value);
    std::string const program = SelfProgram();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t const pid = fork();
    if (pid == 0)
    {
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

/// This process's arguments, the program first.
inline std::vector<std::string> OwnArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> out;
    std::string argument;
    while (std::getline(in, argument, '\0'))
        out.push_back(argument);
    return out;
}
} // namespace KALTO::Testing
