// Translation extraction over a generated 5 000-file tree (Headers and Source folders, about 200 lines a
// file, a few percent carrying text-marking calls of every kind) against `grep -r -E` of the same marker
// alternatives; and the code statistics of the tree against `wc -l`. The tree is written once per run.
#include "Base/Files/File.h"
#include "Modules/KALTOBuildTools/generators/CodeStatistics.h"
#include "Modules/KALTOBuildTools/generators/TranslationExtractor.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace KALTO;

namespace
{
// 50 libraries with two folders of 50 files each make 5,000 files, and at 200 lines a file about a
// million lines to scan.
constexpr int Libraries = 50;
constexpr int FilesPerFolder = 50;
constexpr int LinesPerFile = 200;

// Filler with no marker in it, picked by (line * 7 + file) % 10. The 10 must stay equal to the
// number of entries. As 7 and 10 share no factor, ten lines in a row without a marked one show all
// ten entries.
char const* const Ordinary[] = {
    "    for (unsigned int i = 0; i < count; ++i)",
    "        total += values[i] * weights[i];",
    "    // Keeps the running sum in double precision.",
    "class Accumulator : public Base",
    "{",
    "}",
    "    std::size_t const size = buffer.size();",
    "    if (size == 0)",
    "        return;",
    "",
};
// The first five entries are chosen by index 0 to 4. The sixth is the second half of the fifth and
// is written only after it, so a new entry means changing the % 5 and the fixed index 5 in Tree's
// constructor as well.
char const* const Marked[] = {
    "    label->setText(_t(\"Open the file [name]\"));",
    "    status(_tq(\"Saved \\\"[file]\\\" to disk\"));",
    "    report(_td(\"file_saved\", \"Saved [file], done\"));",
    "    button->setText(QCoreApplication::translate(\"ExportUI\", \"Export\", nullptr));",
    "    hint(_to(\"A text that goes \"",
    "             \"on over two lines\"));",
};

class Tree
{
  public:
    // Writes the whole tree to disk. The generator has a fixed seed, so runs built with the same
    // standard library get the same text and their times can be compared.
    Tree()
    {
        char const* tmp = std::getenv("TMPDIR");
        // An unset, empty or relative TMPDIR falls back to /tmp. The process id keeps runs at the
        // same time apart, and the closing slash is needed because users of root() append "src/"
        // or "tr/" directly.
        m_root = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-tr-" + std::to_string(getpid()) + "/";
        std::mt19937 random(7);
        std::uniform_int_distribution<int> percent(0, 99);
        for (int library = 0; library < Libraries; ++library)
            for (char const* kind : {"Headers", "Source"})
            {
                std::string const folder = m_root + "src/Lib" + std::to_string(library) + "/" + kind + "/";
                std::filesystem::create_directories(folder);
                for (int file = 0; file < FilesPerFolder; ++file)
                {
                    std::string text;
                    for (int line = 0; line < LinesPerFile; ++line)
                    {
                        // The draw is 0 to 99, so 0, 1 and 2 pass: about 6 marked lines in a file
                        // of 200.
                        if (percent(random) < 3)
                        {
                            // The continued literal (the last two lines) always comes whole.
                            int const kind = (line + file) % 5;
                            text.append(Marked[kind]);
                            if (kind == 4)
                                text.append("\n").append(Marked[5]);
                        }
                        else
                            text.append(Ordinary[(line * 7 + file) % 10]);
                        text.push_back('\n');
                    }
                    // The stream is a temporary, so the file is flushed and closed at the end of
                    // this statement.
                    std::ofstream(folder + "File" + std::to_string(file) + (kind[0] == 'H' ? ".h" : ".cpp")) << text;
                }
            }
        // Lies beside src/, so the searches and counts over src/ never enter it.
        std::filesystem::create_directories(m_root + "tr/");
    }
    ~Tree() { std::filesystem::remove_all(m_root); }
    std::string const& root() const { return m_root; }

  private:
    std::string m_root;
};

Tree const& SharedTree()
{
    // Built on the first call and removed at normal exit. Each benchmark calls this before its
    // timed loop, so writing the files is not measured.
    static Tree const tree;
    return tree;
}

void BM_TranslationExtractorBuild(benchmark::State& state)
{
    Tree const& tree = SharedTree();
    for (auto _ : state)
    {
        // A new extractor for each pass, so no results held in the object carry over; its set-up
        // is part of the measured time.
        TranslationExtractor extractor;
        extractor.source_roots = {String((tree.root() + "src/").c_str())};
        extractor.translation_folder = File(String((tree.root() + "tr/").c_str()));
        benchmark::DoNotOptimize(extractor.build());
    }
}
BENCHMARK(BM_TranslationExtractorBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepMarkers(benchmark::State& state)
{
    Tree const& tree = SharedTree();
    // Single quotes keep the shell away from the double quotes and backslashes. Each alternative
    // wants a quote right after the bracket, so the second half of a continued literal does not
    // match.
    std::string const command =
        "grep -r -E '_t\\(\"|_tq\\(\"|_tqa\\(\"|_tqs\\(\"|_to\\(\"|_ti\\(\"|_td\\(\"|_tdq\\(\"|_tid\\(\"|"
        "QApplication::translate\\(\"|QCoreApplication::translate\\(\"' '" +
        tree.root() + "src/' > /dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}
// The work happens in child processes, whose processor time is not charged to this one, so wall
// time is the usable measure. It includes starting the shell.
BENCHMARK(BM_GrepMarkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CodeStatisticsCollect(benchmark::State& state)
{
    Tree const& tree = SharedTree();
    for (auto _ : state)
    {
        CodeStatistics statistics(File(String((tree.root() + "src/").c_str())), nullptr);
        benchmark::DoNotOptimize(statistics.collect());
    }
}
BENCHMARK(BM_CodeStatisticsCollect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WcLines(benchmark::State& state)
{
    Tree const& tree = SharedTree();
    // The plus sign makes find pass many files to each wc, so the time is not mostly process
    // starts.
    std::string const command = "find '" + tree.root() + "src/' -type f -exec wc -l {} + > /dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
