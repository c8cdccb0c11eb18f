// Importing a generated Visual Build file of 10 000 steps (every mapped action text, indents 0 to 6, macros,
// CDATA lists) into a fresh lookup, one import per iteration with the lookup's destruction outside the timed
// part; goal under 150 ms. `xmllint --noout` on the same file is the reference.
#include "Base/Files/File.h"
#include "Modules/KALTOBuildTools/importer/VSBuildFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace KALTO;

namespace
{
// Steps take these 19 texts in turn by step number, so step 19 is "Group" again, now at indent 5
// instead of 0. As 19 and 7 share no factor, every text meets every indent.
char const* const ActionTexts[] = {
    "Group",      "Loop",          "Git",          "Set Macro",    "Copy Files",      "Move Files", "Delete Files",
    "List Files", "Process Files", "Batch File",   "Run Program",  "Subroutine Call", "7-Zip",      "Zip Files",
    "Exit",       "Log Message",   "Make VS 2010", "Make VS 2019", "Make VS 2022"};

/// The file, written once per process under the temporary folder and removed at exit.
struct BenchFile
{
    std::string folder;
    std::string path;

    // The stream closes when the constructor returns, so the file is complete before a caller can
    // read its path.
    BenchFile()
    {
        // An unset or relative TMPDIR falls back to /tmp, which keeps the path absolute.
        char const* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-XXXXXX";
        // mkdtemp replaces the six X in place, hence the writable string, and the folder name is
        // valid only afterwards.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        path = folder + "/big.bld";
        std::ofstream out(path);
        out << "<?xml version='1.0' encoding='utf-8'?>\n<project version='6'>\n<macros>\n";
        for (int i = 0; i < 50; ++i)
            out << "<macro name='M" << i << "'><value>/tmp/value" << i << "/</value></macro>\n";
        out << "</macros>\n<steps type='0'>\n";
        for (int i = 0; i < 10000; ++i)
        {
            char const* action = ActionTexts[i % std::size(ActionTexts)];
            // The remainders vary the fields independently: step 10 is "Run Program" at indent 3
            // with command "pull", type 1, comparison 1, continueonfail 0 and force 1. The message
            // is escaped so that its parsed text reads "Text<tab>10".
            out << "<step action='" << action << "'><indent>" << (i % 7) << "</indent><name>Step " << i
                << "</name><Command>" << (i % 2 ? "clone" : "pull") << "</Command><Type>" << (i % 3)
                << "</Type><WorkDir>%M1%/w/</WorkDir><SourceDir>%M2%</SourceDir><DestDir>%M3%/d/</DestDir>"
                << "<FileExtensions><![CDATA[*.h\n*.cpp\n*.txt]]></FileExtensions>"
                << "<FileExcludeExt><![CDATA[*.o\n*.a]]></FileExcludeExt><Message>Text&lt;tab&gt;" << i
                << "</Message><retries>1</retries><Delay>0.5</Delay><condcomparison>" << (i % 9)
                << "</condcomparison><condexpr>%M4%</condexpr><condcompareto>x</condcompareto>"
                << "<continueonfail>" << (i % 2) << "</continueonfail><Force>" << (i % 3) << "</Force></step>\n";
        }
        out << "</steps>\n</project>\n";
    }
    ~BenchFile() { std::filesystem::remove_all(folder); }
};

BenchFile const& TheFile()
{
    static BenchFile const file;
    return file;
}

void BM_ImportVisualBuild(benchmark::State& state)
{
    // The first call writes the file, so this stays ahead of the timed loop.
    File const file(TheFile().path.c_str());
    for (auto _ : state)
    {
        auto lookup = std::make_unique<DesignObjectLookup>();
        FactoryParameters parameters(file, FileFormat(), "default");
        // The unique_ptr keeps ownership; the import works on the lookup through this pointer.
        parameters.lookup = lookup.get();
        if (!VSBuildFactory::DefaultFactory()->readFile(parameters))
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(parameters.ids);
        // Closing the project is not part of the import.
        state.PauseTiming();
        // Reset by hand while the clock is stopped: left to the end of the scope, the destruction
        // would run after ResumeTiming and be counted.
        lookup.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportVisualBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmllintReference(benchmark::State& state)
{
    std::string const command = "xmllint --noout '" + TheFile().path + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xmllint failed or is missing");
}
// Wall time is needed here because xmllint works in a child process, whose processor time is not
// counted as this one's.
BENCHMARK(BM_XmllintReference)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
