// 10^6 messages through Log::addMessage into a text log file, against plain buffered fwrite of the same
// lines. Reports lines per second reaching the file and the caller's p50/p99 latency.
#include "Base/Logging/AsciiFileOutputStream.h"
#include "Base/Logging/AsciiWriteThread.h"
#include "Base/Logging/Log.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr unsigned int Messages = 1'000'000;

// The process id keeps the files of runs going on at the same time apart.
std::string TempPath(char const* name)
{
    char const* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/kalto-bench-" + std::to_string(getpid()) + "-" + name;
}

// Counts the calling thread only, so a difference means something only when both readings come
// from the same thread.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Returns 0 for a file that cannot be opened, so a bytes counter of 0 can also mean that there was
// no file.
long long FileSize(std::string const& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_END);
    long long const size = std::ftell(f);
    std::fclose(f);
    return size;
}

void LogToFile(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        std::string const path = TempPath("log.txt");
        std::remove(path.c_str());
        // Allocated and zeroed before the clock starts, so the samples do not pay for first
        // touching this memory.
        std::vector<std::uint32_t> latencies(Messages);
        auto const start = Clock::now();
        double const cpuStart = ThreadCpuSeconds();
        {
            // This scope ends before the total time is taken, so lines_per_s includes what the
            // stream's destructor still writes. The stream is declared after the log and is
            // therefore destroyed first.
            KALTO::Log log;
            KALTO::AsciiFileOutputStream stream(KALTO::File(path.c_str()), false);
            log.addStream(&stream, false);
            KALTO::String const text("Compiling module 42 of the build with its usual options");
            for (unsigned int i = 0; i < Messages; ++i)
            {
                auto const before = Clock::now();
                log.addMessage(text, 5);
                // Each sample includes the cost of reading the clock. 32 bits of nanoseconds hold
                // up to about 4.29 seconds.
                latencies[i] = static_cast<std::uint32_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count());
            }
            // Taken before the wait for the writer: this is the time to hand over the messages,
            // not to write them.
            state.counters["produce_s"] = std::chrono::duration<double>(Clock::now() - start).count();
            // Processor time of the calling thread alone: on a busy machine the wall time includes waiting.
            state.counters["produce_cpu_s"] = ThreadCpuSeconds() - cpuStart;
            // Wait until the writer has emptied its queue (the destructor writes the rest anyway).
            while (stream.writer()->queuedCount() != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Detaches the stream while both objects are alive, before the stream is destroyed
            // ahead of the log.
            log.removeStream(&stream);
        }
        double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::sort(latencies.begin(), latencies.end());
        state.counters["lines_per_s"] = Messages / seconds;
        // After sorting, the median is at index 500,000 and p99 at 990,000, with 10,000 samples
        // from there to the end.
        state.counters["p50_ns"] = latencies[Messages / 2];
        state.counters["p99_ns"] = latencies[Messages / 100 * 99];
        state.counters["bytes"] = static_cast<double>(FileSize(path));
        std::remove(path.c_str());
    }
}
BENCHMARK(LogToFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Formats with the same AppendLine() as the log's write thread but on the calling thread, so no
// queue or second thread is involved.
void PlainFwrite(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        std::string const path = TempPath("plain.txt");
        auto const start = Clock::now();
        std::FILE* f = std::fopen(path.c_str(), "w");
        KALTO::LogMessage const message(KALTO::String("Compiling module 42 of the build with its usual options"), 5);
        KALTO::String line;
        for (unsigned int i = 0; i < Messages; ++i)
        {
            // AppendLine() adds to the string, so without clearing, each write would repeat all
            // earlier lines.
            line.clear();
            KALTO::AsciiWriteThread::AppendLine(line, message);
            std::fwrite(line.c_str(), 1, line.size(), f);
        }
        // Closing flushes stdio's buffer, so it has to come before the time is taken.
        std::fclose(f);
        double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["lines_per_s"] = Messages / seconds;
        std::remove(path.c_str());
    }
}
BENCHMARK(PlainFwrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
