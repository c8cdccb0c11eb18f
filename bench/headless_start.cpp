// The whole program started for one trivial build action (`-log_message`, `-run -command true`) without a
// display, against a minimal offscreen QApplication that starts and quits (this program run with
// "--quit-at-once"). Each case starts the process and waits for its end; the ratio of the two is the figure
// to watch (goal: 2).
#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
std::string g_self;

/// Starts the program with the arguments and waits for it; its output goes to /dev/null.
void RunProcess(benchmark::State& state, std::vector<std::string> const& arguments)
{
    std::vector<char*> argv;
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state)
    {
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        {
            state.SkipWithError("cannot start");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the process failed");
    }
    posix_spawn_file_actions_destroy(&actions);
}

void WorkbenchLogMessage(benchmark::State& state)
{
    RunProcess(state, {KALTO_PROGRAM, "-log_message", "-Message", "x"});
}
BENCHMARK(WorkbenchLogMessage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void WorkbenchRunTrue(benchmark::State& state)
{
    RunProcess(state, {KALTO_PROGRAM, "-run", "-command", "true"});
}
BENCHMARK(WorkbenchRunTrue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void MinimalApplication(benchmark::State& state)
{
    RunProcess(state, {g_self, "--quit-at-once"});
}
BENCHMARK(MinimalApplication)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc > 1 && std::strcmp(argv[1], "--quit-at-once") == 0)
    {
        int qt_argc = 1;
        QApplication application(qt_argc, argv);
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
        return application.exec();
    }
    // The workbench is started without a display and with a home of its own, as a command-line run is.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    char home[] = "/tmp/kalto-bench-home-XXXXXX";
    if (mkdtemp(home) != nullptr)
        setenv("HOME", home, 1);
    g_self = argv[0][0] == '/' ? argv[0] : std::string(getcwd(nullptr, 0)) + "/" + argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system((std::string("rm -rf '") + home + "'").c_str());
    return 0;
}
