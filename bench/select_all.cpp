// Select all in a large project: 10⁴, 10⁵ and 10⁶ line models selected at once through the model manager while
// the selection panel is shown, against inserting the same ids into a std::unordered_set in the same run.
// Goal: the time grows linearly with the count and stays within twice the set's. The selection without a
// panel shows the manager's own share; groups (models without geometry) with the panel shown show the
// panel's walks over targets none of which settles its state at once.
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/SceneTree/SelectionWidget.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "bench/LineModels.h"
#include "bench/QtBenchMain.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <unordered_set>
#include <vector>

namespace
{
using namespace KALTO;

/// A manager whose scene holds the models (a line each, as a survey's, or empty groups), announced. Kept
/// between the repetitions of one count: building a million models takes longer than selecting them.
struct LargeProject
{
    LargeProject(int count, bool groups)
    {
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        Scene scene(TranslatedString("Project"));
        manager->addScene(scene, false);
        {
            WLock const lock = manager->writeLock();
            for (int n = 0; n < count; ++n)
            {
                Model const model = groups ? scene.createChild() : AddLineModel(scene, double(n));
                manager->addModel(model);
                ids.add(model.uuid());
            }
        }
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QTModelManager> manager;
    Buffer<UUID> ids;
};

/// The last one is never destroyed: the application it needs is gone when static destructors run.
LargeProject& ProjectOf(int count, bool groups = false)
{
    static LargeProject* project = nullptr;
    static int made = -1;
    static bool made_groups = false;
    if (made != count || made_groups != groups)
    {
        delete project;
        project = nullptr;
        project = new LargeProject(count, groups);
        made = count;
        made_groups = groups;
    }
    return *project;
}

/// Selects all and clears again (untimed), with the selection panel shown or without one (the manager's
/// own share).
void SelectAll(benchmark::State& state, bool with_panel, bool groups = false)
{
    LargeProject& project = ProjectOf(int(state.range(0)), groups);
    std::unique_ptr<SelectionWidget> panel;
    if (with_panel)
    {
        panel = std::make_unique<SelectionWidget>(project.manager.get(), nullptr);
        panel->resize(900, 200);
        panel->show();
        QCoreApplication::processEvents();
    }
    for (auto _ : state)
    {
        project.manager->setSelected(project.ids);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (project.manager->selected().size() != project.ids.size())
            state.SkipWithError("not all selected");
        project.manager->setSelected(Buffer<UUID>());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SelectAllWithPanel(benchmark::State& state)
{
    SelectAll(state, true);
}

void BM_SelectAllWithoutPanel(benchmark::State& state)
{
    SelectAll(state, false);
}

void BM_SelectAllGroupsWithPanel(benchmark::State& state)
{
    SelectAll(state, true, true);
}

void BM_UnorderedSetInsert(benchmark::State& state)
{
    Buffer<UUID> const& ids = ProjectOf(int(state.range(0))).ids;
    for (auto _ : state)
    {
        std::unordered_set<UUID> set;
        for (UUID const& id : ids)
            set.insert(id);
        benchmark::DoNotOptimize(set.size());
        state.PauseTiming();
        set = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

double Minimum(std::vector<double> const& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

/// Each count's peer runs right before the selections, on the same project's ids (the groups are another
/// project of as many).
void Register()
{
    for (int const count : {10000, 100000, 1000000})
    {
        benchmark::RegisterBenchmark("BM_UnorderedSetInsert", BM_UnorderedSetInsert)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics("min", Minimum);
        benchmark::RegisterBenchmark("BM_SelectAllWithoutPanel", BM_SelectAllWithoutPanel)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics("min", Minimum);
        benchmark::RegisterBenchmark("BM_SelectAllWithPanel", BM_SelectAllWithPanel)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics("min", Minimum);
        benchmark::RegisterBenchmark("BM_SelectAllGroupsWithPanel", BM_SelectAllGroupsWithPanel)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ComputeStatistics("min", Minimum);
    }
}
} // namespace

int main(int argc, char** argv)
{
    Register();
    return RunQtBenchmarks<QApplication>(argc, argv, "bench_select_all");
}
