// Bursts of 10,000 controller update callbacks fired from a worker thread into the draw and the model command
// panels, drained by the event loop, against 10,000 plain queued calls. A burst should cost at most 2 panel
// refreshes, and its drain less than a tenth of the plain calls' drain.
#include "KALTO/Commands/DrawCommandsWidget.h"
#include "KALTO/Commands/ModelCommandsWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Selection/SelectionController.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using namespace KALTO;

constexpr int c_burst = 10000;
/// Bursts per run. The manual time counts the drain alone, so left to itself the library would run tens of
/// thousands of bursts (their firing unmeasured) before a drain of microseconds adds up to its minimum time: a
/// run of a minute or more.
constexpr int c_bursts = 50;

QApplication& PanelsBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench_command_panels_refresh";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// Counts the jobs handed to the event loop through the tools' posting (the panels' refreshes during a burst)
/// and the plain queued calls, seen by an application-wide filter.
class PostedJobCounter : public QObject
{
  public:
    PostedJobCounter()
    {
        // The event type of a posted job, learnt from one job posted here.
        QObject probe;
        job_type = QEvent::None;
        learning = true;
        QCoreApplication::instance()->installEventFilter(this);
        QTTools::postToThread([]() {}, &probe);
        QCoreApplication::processEvents();
        learning = false;
    }
    ~PostedJobCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (learning && event->type() >= QEvent::User)
            job_type = event->type();
        else if (!learning && (event->type() == job_type || event->type() == QEvent::MetaCall))
            ++posted;
        return false;
    }
    QEvent::Type job_type = QEvent::None;
    bool learning = false;
    long posted = 0;
};

struct PanelsScene
{
    PanelsScene()
    {
        (void)PanelsBenchApplication();
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        Scene scene(TranslatedString("Project"));
        manager->addScene(scene, false);
        manager->setActiveProject(scene.uuid());
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QTModelManager> manager;
};

/// Fires the burst on a worker, then drains; returns the seconds the drain took and the posted jobs counted.
double RunBurst(std::function<void(int)> const& fire, long& posted)
{
    PostedJobCounter counter;
    std::thread worker(
        [&]()
        {
            for (int i = 0; i < c_burst; ++i)
                fire(i);
        });
    worker.join();
    auto const start = std::chrono::steady_clock::now();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto const end = std::chrono::steady_clock::now();
    posted = counter.posted;
    return std::chrono::duration<double>(end - start).count();
}

void BM_PlainQueuedCalls(benchmark::State& state)
{
    (void)PanelsBenchApplication();
    QObject target;
    long ran = 0;
    for (auto _ : state)
    {
        long posted = 0;
        double const seconds = RunBurst(
            [&](int)
            {
                QMetaObject::invokeMethod(
                    &target, [&ran]() { ++ran; }, Qt::QueuedConnection);
            },
            posted);
        state.SetIterationTime(seconds);
        state.counters["runs_per_burst"] = double(posted);
    }
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_PlainQueuedCalls)->UseManualTime()->Iterations(c_bursts)->Unit(benchmark::kMillisecond);

void BM_DrawPanelMakerCallbacks(benchmark::State& state)
{
    PanelsScene scene;
    // What the same calls post without a panel: a maker of its own, without callbacks.
    long baseline = 0;
    {
        GeometryMaker bare(scene.manager.get());
        (void)RunBurst([&](int) { bare.deleteAllCreatedModels(); }, baseline);
    }
    DrawCommandsWidget panel(scene.manager.get(), nullptr);
    panel.setControl(GeometryMaker::POINT);
    QCoreApplication::processEvents();
    GeometryMaker& maker = panel.geometryMaker();
    for (auto _ : state)
    {
        long posted = 0;
        double const seconds = RunBurst([&](int) { maker.deleteAllCreatedModels(); }, posted);
        state.SetIterationTime(seconds);
        state.counters["refreshes_per_burst"] = double(posted - baseline);
    }
    panel.setControl(GeometryMaker::NO_TOOL);
}
BENCHMARK(BM_DrawPanelMakerCallbacks)->UseManualTime()->Iterations(c_bursts)->Unit(benchmark::kMillisecond);

void BM_ModelPanelControllerCallbacks(benchmark::State& state)
{
    PanelsScene scene;
    DynamicPointer<ModelEditController> const controller = scene.manager->editManager();
    DynamicPointer<SelectionController> const selection = scene.manager->selectionController();
    UUID const ids[] = {UUID::CreateUUID(), UUID::CreateUUID()};
    auto const fire = [&](int i)
    {
        if (i % 2 == 0)
            controller->setActiveModel(ids[(i / 2) % 2]);
        else
            selection->setInvertedSelection((i / 2) % 2 == 0);
    };
    // What the same calls post before any panel set the controllers' callbacks.
    long baseline = 0;
    (void)RunBurst(fire, baseline);
    ModelCommandsWidget panel(scene.manager.get(), nullptr);
    QCoreApplication::processEvents();
    for (auto _ : state)
    {
        long posted = 0;
        double const seconds = RunBurst(fire, posted);
        state.SetIterationTime(seconds);
        state.counters["refreshes_per_burst"] = double(posted - baseline);
    }
    selection->setInvertedSelection(false);
    controller->setActiveModel(UUID());
}
BENCHMARK(BM_ModelPanelControllerCallbacks)->UseManualTime()->Iterations(c_bursts)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
