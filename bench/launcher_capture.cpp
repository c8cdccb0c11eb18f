// Capturing a program's output: the launcher against a bare read() loop on the same bytes, and what the
// parent spends while a quiet child runs.
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KALTO;

// POSIX leaves this declaration to the program. PlainRead hands it to posix_spawnp so that the
// child gets the parent's environment.
extern char** environ;

namespace
{
// A lower bound for the file size, 200 MiB: SourceFile stops after the line that reaches it.
constexpr std::size_t TotalBytes = 200u * 1024u * 1024u;

// Counts the text it is given and drops it, so a run measures the capture and not the storing of
// output. It answers no to both cancel queries and hands out new guard ids without keeping them.
class CountingPipe : public InfoPipe
{
  public:
    std::size_t bytes = 0;
    std::size_t lines = 0;

    void addMessage(TranslatedString const& message, unsigned char) override { count(message.translation().size()); }
    void addMessage(char const* const message, unsigned char) override
    {
        count(std::char_traits<char>::length(message));
    }
    void addMessage(String const& message, unsigned char) override { count(message.size()); }
    void addMessage(LogMessage const&) override {}
    bool cancelRequested(unsigned int) const override { return false; }
    bool cancelRequested() const override { return false; }
    void requestCancel(unsigned int) override {}
    void requestCancel() override {}
    void addInput(String&) override {}
    void addInput(String&, unsigned int) override {}
    void addProgressGuard(TranslatedString const&, unsigned int, float) override {}
    unsigned int addProgressGuard(TranslatedString const&, float) override { return NewGuardID(); }
    void removeProgressGuard(unsigned int) override {}
    void setProgress(unsigned int, float) override {}
    void addCancelGuard(TranslatedString const&, unsigned int) override {}
    unsigned int addCancelGuard(TranslatedString const&) override { return NewGuardID(); }
    void removeCancelGuard(unsigned int) override {}
    void addInputGuard(TranslatedString const&, unsigned int) override {}
    unsigned int addInputGuard(TranslatedString const&) override { return NewGuardID(); }
    void removeInputGuard(unsigned int) override {}
    void clearInput(unsigned int) override {}

  private:
    void count(std::size_t size)
    {
        // One byte is added per message for a line break, so a 10-character message counts as 11
        // bytes.
        bytes += size + 1;
        ++lines;
    }
};

// A file of build-output-like lines, made once.
std::string const& SourceFile()
{
    static std::string const path = []
    {
        std::string name = "/tmp/kalto-capture-bench-XXXXXX";
        // mkstemp overwrites the six X characters inside name, so from here on name is the real
        // path that the lambda returns.
        int const fd = mkstemp(name.data());
        FILE* file = fdopen(fd, "w");
        std::string line;
        std::size_t written = 0;
        for (unsigned i = 0; written < TotalBytes; ++i)
        {
            line = "[" + std::to_string(i % 977) + "/977] Building CXX object src/module_" + std::to_string(i) +
                   ".cpp.o -- ok\n";
            std::fwrite(line.data(), 1, line.size(), file);
            written += line.size();
        }
        std::fclose(file);
        std::atexit([] { unlink(SourceFile().c_str()); });
        return name;
    }();
    return path;
}

// Adds the user and system time of this process, all its threads included. RUSAGE_SELF leaves out
// child processes, so work done by cat or sleep does not show. For example, 1 s 250 000 µs user
// and 0 s 500 000 µs system give 1.75.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void LauncherCapture(benchmark::State& state)
{
    std::string const& file = SourceFile();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        // A new pipe per iteration starts at zero, and it is declared before the launcher so that
        // it outlives the launcher holding its address.
        CountingPipe pipe;
        LocalApplicationLauncher launcher{String("cat")};
        launcher.argumentList.add(String(file.c_str()));
        launcher.log = &pipe;
        launcher.execute();
        bytes += pipe.bytes;
        benchmark::DoNotOptimize(pipe.lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void PlainRead(benchmark::State& state)
{
    std::string const& file = SourceFile();
    std::size_t bytes = 0;
    static char buffer[65536];
    for (auto _ : state)
    {
        int fds[2];
        // O_CLOEXEC closes both original ends in the child at exec. The copy that dup2 puts on
        // descriptor 1 does not inherit the flag and stays open as cat's output.
        if (pipe2(fds, O_CLOEXEC) != 0)
            state.SkipWithError("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(file.c_str()), nullptr};
        pid_t pid = 0;
        posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its own write end: while that is open, read never reports the end
        // of the file and the loop below would hang.
        close(fds[1]);
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
            bytes += std::size_t(n);
        close(fds[0]);
        int status = 0;
        // Reaps the child, which would otherwise stay a zombie until the benchmark exits.
        waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The parent's processor time while the child sleeps two seconds: close to zero means no busy waiting.
void QuietChild(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state)
    {
        CountingPipe pipe;
        LocalApplicationLauncher launcher{String("sleep")};
        launcher.argumentList.add(String("2"));
        launcher.log = &pipe;
        double const before = CpuSeconds();
        launcher.execute();
        cpu += CpuSeconds() - before;
    }
    // kAvgIterations divides the sum by the iteration count, which gives milliseconds per launch.
    state.counters["parent_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}
} // namespace

// Wall time is used because part of the work happens in the child, which this process's own CPU
// time misses.
BENCHMARK(LauncherCapture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(QuietChild)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
