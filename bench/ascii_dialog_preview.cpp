// The delimited-text import dialog: setRequests (layout detection, header test, preview) of a 10^6-row
// "id;x;y;z" file against the same for a 10^4-row file and against reading 61 lines with fgets; then the
// import of the 10^6-row file through the dialog (confirmed until loaded) against AsciiFactory::readFile of the
// same request and against fread plus std::from_chars of the same file.
#include "Base/Files/File.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/ExchangeFormats.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "KALTO/ImportExport/AsciiModelFileDialog.h"
#include "KALTO/ImportExport/FieldChooser.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace KALTO;

// The lambda runs on the first call alone, and later calls return the same object. PreviewFiles
// calls this first in its constructor, so a benchmark that reaches Files() has an application from
// then on.
QApplication& PreviewBenchApplication()
{
    // Never deleted: at exit Qt's own statics may already be gone when a static application would end.
    static QApplication* const application = []
    {
        // Qt picks its platform plugin while the application is constructed, so this has to come
        // first; the 1 overwrites a value already in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv for its whole life, hence static storage
        // rather than locals of the lambda.
        static int argc = 1;
        static char name[] = "bench_ascii_dialog_preview";
        static char* argv[] = {name, nullptr};
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        return new QApplication(argc, argv);
    }();
    return *application;
}

/// Two generated point files in a private folder.
struct PreviewFiles
{
    // The folder must be set and created before write() runs, because write() builds its paths
    // from it.
    PreviewFiles()
    {
        PreviewBenchApplication();
        ExchangeFormats::EnableAll();
        // The process id keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("kalto_ascii_dialog_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        large = write("large.txt", 1000000);
        small = write("small.txt", 10000);
    }
    ~PreviewFiles()
    {
        // The error_code overload reports a failed removal through its argument, so no filesystem
        // error is thrown from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Writes one header line and then the rows, and returns the full path. Row 97 comes out as
    // "97;1024.250;2048.500;10.000": the last column starts over every 97 rows.
    std::string write(char const* name, int rows) const
    {
        std::string const path = (folder / name).string();
        std::FILE* const out = std::fopen(path.c_str(), "wb");
        std::fputs("id;x;y;z\n", out);
        for (int i = 0; i < rows; ++i)
            std::fprintf(out, "%d;%.3f;%.3f;%.3f\n", i, 1000.0 + i * 0.25, 2000.0 + i * 0.5, 10.0 + (i % 97) * 0.125);
        std::fclose(out);
        return path;
    }
    // The request holds the bare lookup pointer, so the lookup has to outlive its use. No columns
    // or delimiter are set here; BM_ReadFileDirect fills them in itself.
    FactoryParameters request(std::string const& path, DesignObjectLookup* lookup) const
    {
        FactoryParameters each(File(path.c_str()), AsciiFactory::PointFormat(), String("default"));
        each.lookup = lookup;
        return each;
    }

    std::filesystem::path folder;
    std::string large;
    std::string small;
};

// The first call generates both files. The two preview benchmarks make it while evaluating their
// path argument, before the timed loop starts.
PreviewFiles& Files()
{
    static PreviewFiles files;
    return files;
}

void SetRequests(benchmark::State& state, std::string const& path)
{
    // Declared before the dialog and so destroyed after it, which keeps the pointer in the
    // requests valid for the dialog's life.
    QTModelManager manager;
    AsciiModelFileDialog dialog(true, nullptr);
    for (auto _ : state)
    {
        dialog.reset();
        dialog.setRequests({Files().request(path, &manager)});
        dialog.updateUINow();
        benchmark::DoNotOptimize(dialog.columns().size());
    }
    dialog.reset();
}

void BM_PreviewLargeFile(benchmark::State& state)
{
    SetRequests(state, Files().large);
}
BENCHMARK(BM_PreviewLargeFile)->Unit(benchmark::kMillisecond);

void BM_PreviewSmallFile(benchmark::State& state)
{
    SetRequests(state, Files().small);
}
BENCHMARK(BM_PreviewSmallFile)->Unit(benchmark::kMillisecond);

void BM_Fgets61Lines(benchmark::State& state)
{
    std::string const path = Files().large;
    for (auto _ : state)
    {
        std::FILE* const in = std::fopen(path.c_str(), "rb");
        // The longest row, "999999;250999.750;501999.500;13.250" with its line feed, takes 36
        // characters, so each fgets call consumes exactly one line.
        char line[4096];
        int lines = 0;
        // The header and 60 rows. The count is tested first, so no 62nd line is read.
        while (lines < 61 && std::fgets(line, sizeof(line), in) != nullptr)
            ++lines;
        std::fclose(in);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_Fgets61Lines)->Unit(benchmark::kMillisecond);

void BM_ImportThroughDialog(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<QTModelManager>();
        auto dialog = std::make_unique<AsciiModelFileDialog>(true, nullptr);
        // The dialog's own confirm button, not the field chooser's of the same name.
        Button* confirm = nullptr;
        // Walks up the parents of each button of that name and keeps the first one with no
        // FieldChooser above it.
        for (Button* const button : dialog->findChildren<Button*>(QStringLiteral("confirm_button")))
        {
            bool in_chooser = false;
            for (QObject* above = button->parent(); above != nullptr && !in_chooser; above = above->parent())
                in_chooser = qobject_cast<FieldChooser*>(above) != nullptr;
            if (!in_chooser && confirm == nullptr)
                confirm = button;
        }
        state.ResumeTiming();
        bool loaded = false;
        QEventLoop loop;
        QObject::connect(dialog.get(), &AutoModelFileDialog::loaded, &loop,
                         [&loaded, &loop]()
                         {
                             loaded = true;
                             loop.quit();
                         });
        // Gives up after five minutes. With the loop as context object, the timer cannot fire once
        // the loop is gone.
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        dialog->reset();
        dialog->setRequests({Files().request(Files().large, manager.get())});
        dialog->beginProcess();
        if (confirm != nullptr)
            confirm->click();
        // The signal may already have arrived during the calls above. A quit() before exec() has
        // no effect, so entering the loop then would wait for the timeout.
        if (!loaded)
            loop.exec();
        state.PauseTiming();
        if (!loaded)
            state.SkipWithError("not loaded");
        // The dialog goes before the manager its request points to, and both are destroyed off the
        // clock.
        dialog.reset();
        manager.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportThroughDialog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadFileDirect(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new manager for each pass, so points from earlier passes don't pile up in it.
        auto manager = std::make_unique<QTModelManager>();
        FactoryParameters request = Files().request(Files().large, manager.get());
        // The defaults replace the whole options object, so they must be taken before the single
        // fields are set.
        request.options = AsciiFactory().defaultReadOptions(request);
        request.options.delimiter = ';';
        request.options.start_line = 1;
        // One entry per file column, in order: the id is passed over, then x, y and z go to
        // position components 0, 1 and 2.
        request.options.parameters = {AsciiFactory::NoneParameter(), DesignParameter(VertexProperty::POSITION, 0),
                                      DesignParameter(VertexProperty::POSITION, 1),
                                      DesignParameter(VertexProperty::POSITION, 2)};
        state.ResumeTiming();
        benchmark::DoNotOptimize(AsciiFactory().readFile(request));
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadFileDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FreadFromChars(benchmark::State& state)
{
    std::string const path = Files().large;
    for (auto _ : state)
    {
        std::FILE* const in = std::fopen(path.c_str(), "rb");
        std::fseek(in, 0, SEEK_END);
        long const size = std::ftell(in);
        std::fseek(in, 0, SEEK_SET);
        std::string text(static_cast<std::size_t>(size), '\0');
        benchmark::DoNotOptimize(std::fread(text.data(), 1, text.size(), in));
        std::fclose(in);
        std::vector<double> values;
        values.reserve(3000000);
        // The header's line feed is at offset 8, so parsing starts at offset 9, on the first id.
        char const* p = text.data() + text.find('\n') + 1;
        char const* const end = text.data() + text.size();
        while (p < end)
        {
            for (int c = 0; c < 4 && p < end; ++c)
            {
                double value = 0.0;
                // from_chars stops at the first character that is not part of the number and does
                // not skip separators itself, so p must be moved past each one before the next
                // call.
                p = std::from_chars(p, end, value).ptr;
                // Column 0 is the id: parsed to get past it, then dropped, which leaves the three
                // values per row that the reserve counts on.
                if (c > 0)
                    values.push_back(value);
                ++p; // the delimiter or the line feed
            }
        }
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_FreadFromChars)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
