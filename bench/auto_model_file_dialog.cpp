// Opening a project of 10 000 models through the automatic import dialog against a direct read of the same
// request (on the calling thread and on a new one), and exporting 1 000 of them through the export dialog
// against a direct write.
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/ImportExport/AutoModelFileDialog.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using namespace KALTO;

QApplication& DialogBenchApplication()
{
    // Never deleted: at exit Qt's own statics may already be gone when a static application would end.
    static QApplication* const application = []
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_auto_model_file_dialog";
        static char* argv[] = {name, nullptr};
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        return new QApplication(argc, argv);
    }();
    return *application;
}

/// Runs the dialog until it reports loaded, waiting in an event loop as the program does (a loop of
/// processEvents calls would spin beside the reading thread).
void RunUntilLoaded(AutoModelFileDialog& dialog, CachedFactoryIOThread::Requests const& requests)
{
    bool loaded = false;
    QEventLoop loop;
    QObject::connect(&dialog, &AutoModelFileDialog::loaded, &loop,
                     [&loaded, &loop]()
                     {
                         loaded = true;
                         loop.quit();
                     });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    dialog.reset();
    dialog.setRequests(requests);
    dialog.beginProcess();
    if (!loaded)
        loop.exec();
}

/// A project file of one scene with 10 000 named models, and a manager holding it for the exports.
struct DialogBench
{
    DialogBench()
    {
        DialogBenchApplication();
        Buffer<FileFormat> readers;
        ModelFactory::DefaultFactory().getSupportedFormatsForExtension(readers, true, ".kto");
        if (readers.isEmpty())
            ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
        folder = std::filesystem::temp_directory_path() / ("kalto_dialog_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        project = (folder / "project.kto").string();
        source = std::make_unique<QTModelManager>();
        Scene scene{TranslatedString(String("Bench Site"))};
        for (int i = 0; i < 10000; ++i)
        {
            Model child = scene.createChild();
            child.setProperty(DesignProperty::NAME, TranslatedString(("Model " + std::to_string(i)).c_str()));
            if (i < 1000)
                exported.add(child.uuid());
        }
        source->addScene(scene, false);
        FactoryParameters writing(File(project.c_str()), KTOFactory::KTOFormat(), String("default"));
        writing.lookup = source.get();
        writing.ids = Buffer<UUID>{scene.uuid()};
        ModelFactory::DefaultFactory().writeFile(writing);
        // One untimed open each way first: the process's first read pays for what every later one finds
        // ready (the file in the page cache, the reader's one-time set-up, the memory of the first reading
        // thread), and it would fall on whichever case runs first.
        {
            QTModelManager warm;
            FactoryParameters reading = request(project.c_str(), &warm);
            reading.options = ModelFactory::DefaultFactory().defaultReadOptions(reading);
            ModelFactory::DefaultFactory().readFile(reading);
        }
        {
            QTModelManager warm;
            AutoModelFileDialog dialog(true, nullptr);
            RunUntilLoaded(dialog, {request(project.c_str(), &warm)});
            dialog.reset();
        }
    }
    ~DialogBench()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    FactoryParameters request(char const* file, DesignObjectLookup* lookup) const
    {
        FactoryParameters each(File(file), KTOFactory::KTOFormat(), String("default"));
        each.lookup = lookup;
        return each;
    }

    std::filesystem::path folder;
    std::string project;
    std::unique_ptr<QTModelManager> source;
    Buffer<UUID> exported;
};

DialogBench& Bench()
{
    static DialogBench bench;
    return bench;
}

void OpenThroughImportDialog(benchmark::State& state)
{
    DialogBench& bench = Bench();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<QTModelManager>();
        auto dialog = std::make_unique<AutoModelFileDialog>(true, nullptr);
        state.ResumeTiming();
        RunUntilLoaded(*dialog, {bench.request(bench.project.c_str(), manager.get())});
        state.PauseTiming();
        state.counters["models"] = static_cast<double>(dialog->IDs().size());
        dialog.reset();
        manager.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenThroughImportDialog)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

/// ModelFactory::readFile of the dialog's request into an empty manager, on the calling thread or on a new
/// one as the dialog reads.
void ReadDirectly(benchmark::State& state, bool on_new_thread)
{
    DialogBench& bench = Bench();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<QTModelManager>();
        FactoryParameters reading = bench.request(bench.project.c_str(), manager.get());
        // The same request as the dialog hands over: the format's default read options.
        reading.options = ModelFactory::DefaultFactory().defaultReadOptions(reading);
        state.ResumeTiming();
        auto read = [&reading]() { benchmark::DoNotOptimize(ModelFactory::DefaultFactory().readFile(reading)); };
        if (on_new_thread)
            std::thread(read).join();
        else
            read();
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}

void OpenDirectRead(benchmark::State& state)
{
    ReadDirectly(state, false);
}
BENCHMARK(OpenDirectRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

// What a new reading thread costs by itself (its memory arena is filled afresh), apart from the dialog's own
// work.
void OpenDirectReadOnANewThread(benchmark::State& state)
{
    ReadDirectly(state, true);
}
BENCHMARK(OpenDirectReadOnANewThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void ExportThroughExportDialog(benchmark::State& state)
{
    DialogBench& bench = Bench();
    std::string const target = (bench.folder / "export_dialog.kto").string();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto dialog = std::make_unique<AutoModelFileDialog>(false, nullptr);
        FactoryParameters writing = bench.request(target.c_str(), bench.source.get());
        writing.ids = bench.exported;
        state.ResumeTiming();
        RunUntilLoaded(*dialog, {writing});
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(ExportThroughExportDialog)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void ExportDirectWrite(benchmark::State& state)
{
    DialogBench& bench = Bench();
    std::string const target = (bench.folder / "export_direct.kto").string();
    for (auto _ : state)
    {
        FactoryParameters writing = bench.request(target.c_str(), bench.source.get());
        writing.ids = bench.exported;
        benchmark::DoNotOptimize(ModelFactory::DefaultFactory().writeFile(writing));
    }
}
BENCHMARK(ExportDirectWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
} // namespace
