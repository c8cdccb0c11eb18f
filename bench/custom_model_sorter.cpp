// The scene tree sorting 100 workflows of 100 actions each with the workflow logic's sorter registered,
// against the same tree of plain models sorted by the tree's own rule; and the object context menu built
// for a selection of 1,000 actions.
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/ui/BuildActionProgramLogic.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "bench/BenchApplication.h"

#include <QMenu>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using namespace KALTO;

// Sets the frame rate option again at each call. The scene's constructor calls this before it
// makes a manager, because Qt widgets need an application object first.
QApplication& SorterBenchApplication()
{
    QApplication& application = BenchApplication("bench_custom_model_sorter");
    ViewportOptions::default_render_engine_fps.value.set(0.0);
    return application;
}

// One instance serves both workflow scenes, and each scene registers it with its own manager.
BuildActionProgramLogic& SorterBenchLogic()
{
    // Registered for the program's life, as the module does.
    static auto* const logic = new BuildActionProgramLogic();
    return *logic;
}

/// 100 top-level models of 100 children each, expanded; workflows and actions or plain models.
struct SorterBenchScene
{
    explicit SorterBenchScene(bool workflows)
    {
        SorterBenchApplication();
        manager = std::make_unique<QTModelManager>();
        // Registered before the first scene is added, so the logic is in place when the manager
        // receives the workflows.
        if (workflows)
            SorterBenchLogic().registerAll(manager.get());
        unsigned const expanded = DesignPropertyRoles::Number(ModelProperty(4));
        for (int w = 0; w < 100; ++w)
        {
            Scene scene{TranslatedString(("Workflow" + std::to_string(w)).c_str())};
            if (workflows)
                BuildActionDefinition(scene).setAction(BuildAction::workflow);
            scene.setProperty(expanded, true);
            for (int a = 0; a < 100; ++a)
            {
                Model const child = scene.createChild();
                if (workflows)
                    BuildActionDefinition(child).setAction(BuildAction::log_message);
                child.setProperty(DesignProperty::NAME, TranslatedString(("Action" + std::to_string(a)).c_str()));
                // Keeps the first 1,000 of the 10,000 children, which are the actions of workflows
                // 0 to 9. The menu benchmark uses them as its selection.
                if (actions.size() < 1000)
                    actions.add(child.uuid());
            }
            // The scene is handed over once its 100 children exist and are named.
            manager->addScene(scene, false);
        }
        // Two rounds of request and drain, so that work queued by the first round is handled
        // before a benchmark starts.
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QTModelManager> manager;
    Buffer<UUID> actions;
};

// Builds one pane for the whole run and times the proxy alone. The proxy belongs to the pane's
// tree, so the pointer is used only while the pane lives.
void SortTree(SorterBenchScene& scene, benchmark::State& state)
{
    SceneTreeWidget pane(scene.manager.get());
    pane.resize(400, 900);
    ProxyModelViewFilter* const proxy = pane.tree()->proxy();
    for (auto _ : state)
    {
        // In Qt's sort proxies column -1 restores the source order. Without this step the next
        // call would find its rows already sorted by column 0.
        proxy->sort(-1);
        proxy->sort(0, Qt::AscendingOrder);
        benchmark::DoNotOptimize(proxy->rowCount());
    }
}

void BM_SortWorkflowsWithLogicSorter(benchmark::State& state)
{
    // Static because the library may call this function several times with different iteration
    // counts, and 10,000 models are costly to rebuild.
    static SorterBenchScene scene(true);
    SortTree(scene, state);
}
BENCHMARK(BM_SortWorkflowsWithLogicSorter)->Unit(benchmark::kMillisecond);

void BM_SortPlainModelsByTreeRule(benchmark::State& state)
{
    // The same tree shape and names without the logic registered, so the gap to the workflow case
    // comes from the workflows and their sorter.
    static SorterBenchScene scene(false);
    SortTree(scene, state);
}
BENCHMARK(BM_SortPlainModelsByTreeRule)->Unit(benchmark::kMillisecond);

void BM_ContextMenuForThousandActions(benchmark::State& state)
{
    static SorterBenchScene scene(true);
    for (auto _ : state)
    {
        // A fresh menu per pass, so entries do not pile up from one pass to the next. Its
        // construction and destruction are part of the time.
        QMenu menu;
        scene.manager->contextMenuManager()->buildMenu(&menu, scene.actions, SelectionInfo());
        benchmark::DoNotOptimize(menu.actions().size());
    }
}
BENCHMARK(BM_ContextMenuForThousandActions)->Unit(benchmark::kMillisecond);
} // namespace
