// Selecting 10,000 line models at once through the model manager, with a shown selection panel following
// the selection (intake, information panel, controls) and with no panel; and 1,000 target updates inside
// 50 ms, which must give a single controls update. Goal: the selection with the panel within twice the
// time of the one without.
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/SceneTree/SelectionWidget.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "bench/BenchApplication.h"
#include "bench/LineModels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{
using namespace KALTO;

/// A manager whose scene holds the line models, announced.
struct SelectionScene
{
    // Builds the whole scene outside the timed loops: count models, each added to the manager
    // under the lock, then one update request whose events are run before the constructor returns.
    // ids keeps the order of creation, so ids[0] is the model made with n = 0.
    explicit SelectionScene(int count)
    {
        (void)BenchApplication("bench_selection_panel");
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        Scene scene(TranslatedString("Project"));
        manager->addScene(scene, false);
        {
            // Held for all the additions and released at the end of this block, before the update
            // request and the event loop run.
            WLock const lock = manager->writeLock();
            for (int n = 0; n < count; ++n)
            {
                Model model = AddLineModel(scene, double(n));
                manager->addModel(model);
                ids.add(model.uuid());
            }
        }
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
    }
    // Owns the manager that the panels reach by raw pointer. A panel must therefore be declared
    // after the scene, so that it is destroyed first.
    std::unique_ptr<QTModelManager> manager;
    Buffer<UUID> ids;
};

void SelectAndDeselect(benchmark::State& state, bool with_panel)
{
    SelectionScene scene(int(state.range(0)));
    std::unique_ptr<SelectionWidget> panel;
    if (with_panel)
    {
        panel = std::make_unique<SelectionWidget>(scene.manager.get(), nullptr);
        panel->resize(900, 200);
        panel->show();
        QCoreApplication::processEvents();
    }
    for (auto _ : state)
    {
        scene.manager->setSelected(scene.ids);
        // Run inside the timed part, so work that the selection queued on the event loop counts as
        // part of its cost.
        QCoreApplication::processEvents();
        state.PauseTiming();
        // The selection is emptied off the clock, so every iteration starts from nothing selected
        // and again has all the ids to select.
        scene.manager->setSelected(Buffer<UUID>());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The last step of the loop emptied the selection, so a panel that follows it must have no
    // targets left here.
    if (panel && panel->targetIDs().size() != 0)
        state.SkipWithError("the panel kept targets");
}

void BM_SelectWithPanel(benchmark::State& state)
{
    SelectAndDeselect(state, true);
}

void BM_SelectWithoutPanel(benchmark::State& state)
{
    SelectAndDeselect(state, false);
}

/// 1,000 updates of a changed target within 50 ms; the counter is the controls updates they gave.
void BM_FoldedTargetUpdates(benchmark::State& state)
{
    SelectionScene scene(100);
    SelectionWidget panel(scene.manager.get(), nullptr);
    panel.resize(900, 200);
    panel.show();
    QCoreApplication::processEvents();
    // Makes the first model one of the panel's targets before the slot is called for it.
    scene.manager->setSelected(scene.ids);
    QCoreApplication::processEvents();
    UUID const first = scene.ids[0];
    double updates = 0.0;
    double runs = 0.0;
    for (auto _ : state)
    {
        {
            WLock const lock = scene.manager->writeLock();
            // A time ahead of the system clock marks the target as changed before each burst. The
            // lock ends with this block, before the slot calls.
            scene.manager->model(first).updateModifiedTime(Time(Time::SystemTime().time() + 1000000000ull));
        }
        std::uint64_t const before = panel.controlsUpdateCount();
        QElapsedTimer within;
        within.start();
        // Direct calls with no event loop between them: whatever the panel posts or delays can
        // only run in the wait below.
        for (int i = 0; i < 1000; ++i)
            panel.onTargetUpdatedSlot(first);
        if (within.elapsed() >= 50)
            state.SkipWithError("1,000 updates took 50 ms or more");
        state.PauseTiming();
        QElapsedTimer wait;
        wait.start();
        // Keeps the event loop running for 150 ms, three times the burst's limit, so a delayed
        // controls update is still counted in this run.
        while (wait.elapsed() < 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        updates += double(panel.controlsUpdateCount() - before);
        runs += 1.0;
        state.ResumeTiming();
    }
    // Mean over the bursts: 5 updates in 5 runs give 1.0. Without a run it is 0 instead of a
    // division by zero.
    state.counters["controls_updates_per_burst"] = runs > 0.0 ? updates / runs : 0.0;
}
} // namespace

BENCHMARK(BM_SelectWithPanel)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectWithoutPanel)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FoldedTargetUpdates)->Unit(benchmark::kMicrosecond)->Iterations(5);
