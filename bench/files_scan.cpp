// Line and number reading of a generated 100 MB CSV file: BufferedScanner
// (whole file in memory) and Scanner (byte by byte through the stream) against
// a std::getline + std::from_chars loop; the line loops also timed back to back.
#include "Base/Files/BufferedScanner.h"
#include "Base/Files/Scanner.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace KALTO;

namespace
{
constexpr std::size_t TargetBytes = 100u << 20;
constexpr int Columns = 6;

/// The CSV file, written once: six numbers a line in mixed notations.
class CsvFile
{
  public:
    CsvFile()
    {
        char const* tmp = std::getenv("TMPDIR");
        m_path =
            std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-scan-" + std::to_string(getpid()) + ".csv";
        std::mt19937_64 random(12345);
        std::uniform_real_distribution<double> value(-1e4, 1e4);
        std::string text;
        text.reserve(TargetBytes + 256);
        char number[64];
        while (text.size() < TargetBytes)
        {
            for (int c = 0; c < Columns; ++c)
            {
                double const v = value(random);
                int const n = c % 3 == 2 ? std::snprintf(number, sizeof(number), "%.6e", v)
                                         : std::snprintf(number, sizeof(number), "%.*f", 1 + c % 5, v);
                text.append(number, static_cast<std::size_t>(n));
                text.push_back(c + 1 < Columns ? ',' : '\n');
            }
            ++m_lines;
        }
        std::ofstream(m_path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        m_bytes = text.size();
    }
    ~CsvFile() { std::remove(m_path.c_str()); }

    std::string const& path() const { return m_path; }
    std::int64_t lines() const { return m_lines; }
    std::int64_t bytes() const { return static_cast<std::int64_t>(m_bytes); }

  private:
    std::string m_path;
    std::int64_t m_lines = 0;
    std::size_t m_bytes = 0;
};

CsvFile const& Csv()
{
    static CsvFile const file;
    return file;
}

void Report(benchmark::State& state, std::int64_t lines, std::int64_t tokens)
{
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    if (tokens)
        state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(Csv().bytes() * state.iterations());
}

void StdGetlineLines(benchmark::State& state)
{
    Csv(); // written before the timing starts
    std::int64_t lines = 0;
    for (auto _ : state)
    {
        std::ifstream in(Csv().path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            ++lines;
        benchmark::DoNotOptimize(line.data());
    }
    Report(state, lines, 0);
}

void StdGetlineFromChars(benchmark::State& state)
{
    Csv(); // written before the timing starts
    std::int64_t lines = 0;
    std::int64_t tokens = 0;
    double sum = 0;
    for (auto _ : state)
    {
        std::ifstream in(Csv().path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line))
        {
            ++lines;
            char const* p = line.data();
            char const* const end = p + line.size();
            while (p < end)
            {
                double v = 0;
                auto const result = std::from_chars(p, end, v);
                sum += v;
                ++tokens;
                p = result.ptr;
                while (p < end && *p != ',')
                    ++p;
                ++p;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    Report(state, lines, tokens);
}

template <class ScannerType> void ScannerLines(benchmark::State& state)
{
    Csv(); // written before the timing starts
    std::int64_t lines = 0;
    for (auto _ : state)
    {
        ScannerType scanner(File(Csv().path().c_str()), ',', File::READ_BINARY);
        while (scanner.nextLine())
            ++lines;
        benchmark::DoNotOptimize(scanner.currentLine().c_str());
    }
    Report(state, lines, 0);
}

template <class ScannerType> void ScannerDoubles(benchmark::State& state)
{
    Csv(); // written before the timing starts
    std::int64_t lines = 0;
    std::int64_t tokens = 0;
    double sum = 0;
    for (auto _ : state)
    {
        ScannerType scanner(File(Csv().path().c_str()), ',', File::READ_BINARY);
        while (scanner.nextLine())
        {
            ++lines;
            while (scanner.hasNext())
            {
                sum += scanner.template getNext<double>();
                ++tokens;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    Report(state, lines, tokens);
}
/// The line and number passes of a BufferedScanner alone: its construction
/// (reading the file into a fresh block) is left out of the timing.
void BufferedScannerInMemory(benchmark::State& state)
{
    Csv(); // written before the timing starts
    bool const numbers = state.range(0) != 0;
    std::int64_t lines = 0;
    std::int64_t tokens = 0;
    double sum = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            BufferedScanner scanner(File(Csv().path().c_str()), ',', File::READ_BINARY);
            state.ResumeTiming();
            while (scanner.nextLine())
            {
                ++lines;
                while (numbers && scanner.hasNext())
                {
                    sum += scanner.getNext<double>();
                    ++tokens;
                }
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
    Report(state, lines, tokens);
}

/// BufferedScanner's line loop timed back to back with the std::getline loop over the same file, on one
/// thread and on four at once (each thread its own pair; figures averaged over the threads): scanner time ÷
/// getline time (goal: at most 1.5). The first pair of a process is reported apart
/// ("first_*"): its scanner is the first to fill 100 MB of memory the process never had, and on a virtual
/// machine that hands freed memory back to its host each such page costs the host a fault too; the later
/// pairs reuse memory the process has just freed.
void BufferedScannerAgainstGetline(benchmark::State& state)
{
    Csv(); // written before the timing starts
    using Clock = std::chrono::steady_clock;
    double scanner_ms = 0, getline_ms = 0, first_scanner_ms = 0, first_getline_ms = 0;
    std::int64_t lines = 0;
    bool first = true;
    for (auto _ : state)
    {
        auto const t0 = Clock::now();
        {
            BufferedScanner scanner(File(Csv().path().c_str()), ',', File::READ_BINARY);
            while (scanner.nextLine())
                ++lines;
            benchmark::DoNotOptimize(scanner.currentLine().c_str());
        }
        auto const t1 = Clock::now();
        {
            std::ifstream in(Csv().path(), std::ios::binary);
            std::string line;
            while (std::getline(in, line))
                --lines;
            benchmark::DoNotOptimize(line.data());
        }
        auto const t2 = Clock::now();
        double const s = std::chrono::duration<double, std::milli>(t1 - t0).count();
        double const g = std::chrono::duration<double, std::milli>(t2 - t1).count();
        if (first)
        {
            first_scanner_ms = s;
            first_getline_ms = g;
            first = false;
            continue;
        }
        scanner_ms += s;
        getline_ms += g;
    }
    if (lines != 0)
        state.SkipWithError("the two loops read different line counts");
    double const n = static_cast<double>(state.iterations() - 1);
    state.counters["scanner_ms"] = benchmark::Counter(scanner_ms / n, benchmark::Counter::kAvgThreads);
    state.counters["getline_ms"] = benchmark::Counter(getline_ms / n, benchmark::Counter::kAvgThreads);
    state.counters["ratio"] = benchmark::Counter(scanner_ms / getline_ms, benchmark::Counter::kAvgThreads);
    state.counters["first_scanner_ms"] = benchmark::Counter(first_scanner_ms, benchmark::Counter::kAvgThreads);
    state.counters["first_getline_ms"] = benchmark::Counter(first_getline_ms, benchmark::Counter::kAvgThreads);
    state.counters["first_ratio"] =
        benchmark::Counter(first_scanner_ms / first_getline_ms, benchmark::Counter::kAvgThreads);
}
} // namespace

BENCHMARK(BufferedScannerAgainstGetline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6)
    ->Threads(1)
    ->Threads(4);
BENCHMARK(StdGetlineLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScannerLines<BufferedScanner>)->Name("BufferedScannerLines")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScannerLines<Scanner>)->Name("ScannerLines")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StdGetlineFromChars)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScannerDoubles<BufferedScanner>)
    ->Name("BufferedScannerGetNextDouble")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ScannerDoubles<Scanner>)->Name("ScannerGetNextDouble")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BufferedScannerInMemory)
    ->Name("BufferedScannerInMemory")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
