// The project tree over a 10^5-object scene (100 roots x 100 children x 10, all expanded) in a 400 x 900
// pane: the viewport painted while scrolling from top to bottom with a panel open on a row, against the same
// QTreeView and proxy with a plain QItemDelegate; and the frames of the 100 ms opening animation with three
// registered suppliers that add nothing, reporting the panel's layout rebuilds.
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/SceneTree/SceneTreeModelDelegate.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "bench/BenchApplication.h"

#include <QItemDelegate>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using namespace KALTO;

QApplication& TreeBenchApplication()
{
    QApplication& application = BenchApplication("bench_scene_tree");
    ViewportOptions::default_render_engine_fps.value.set(0.0);
    return application;
}

struct TreeBenchScene
{
    TreeBenchScene()
    {
        TreeBenchApplication();
        manager = std::make_unique<QTModelManager>();
        unsigned const expanded = DesignPropertyRoles::Number(ModelProperty(4));
        for (int r = 0; r < 100; ++r)
        {
            Scene scene{TranslatedString(("Root" + std::to_string(r)).c_str())};
            scene.setProperty(expanded, true);
            for (int c = 0; c < 100; ++c)
            {
                Model child = scene.createChild();
                child.setProperty(DesignProperty::NAME, TranslatedString(("Child" + std::to_string(c)).c_str()));
                child.setProperty(expanded, true);
                for (int g = 0; g < 10; ++g)
                    child.createChild().setProperty(DesignProperty::NAME,
                                                    TranslatedString(("Leaf" + std::to_string(g)).c_str()));
                if (r == 0 && c == 0)
                    first = child.uuid();
            }
            manager->addScene(scene, false);
        }
        settle();
    }
    void settle()
    {
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QTModelManager> manager;
    UUID first;
};

TreeBenchScene& TreeScene()
{
    static TreeBenchScene scene;
    return scene;
}

/// Paints the viewport at every page from top to bottom.
void ScrollThrough(QTreeView& tree, benchmark::State& state)
{
    QScrollBar* const bar = tree.verticalScrollBar();
    for (auto _ : state)
    {
        for (int value = bar->minimum(); value <= bar->maximum(); value += std::max(1, bar->pageStep() * 40))
        {
            bar->setValue(value);
            benchmark::DoNotOptimize(tree.viewport()->grab());
        }
    }
}

void BM_SceneTreeScrollWithPanel(benchmark::State& state)
{
    TreeBenchScene& scene = TreeScene();
    SceneTreeWidget pane(scene.manager.get());
    pane.resize(400, 900);
    pane.show();
    SceneTree* const tree = pane.tree();
    tree->expandAll();
    tree->delegate()->indexSelected(tree->proxy()->getIndex(scene.first));
    tree->delegate()->animation()->setCurrentTime(100);
    QCoreApplication::processEvents();
    ScrollThrough(*tree, state);
}
BENCHMARK(BM_SceneTreeScrollWithPanel)->Unit(benchmark::kMillisecond);

/// The same pane with the rows drawn by a plain delegate: what the tree costs without the panel.
void BM_SceneTreeScrollPlainDelegate(benchmark::State& state)
{
    TreeBenchScene& scene = TreeScene();
    SceneTreeWidget pane(scene.manager.get());
    QItemDelegate plain;
    pane.tree()->setItemDelegate(&plain);
    pane.resize(400, 900);
    pane.show();
    pane.tree()->expandAll();
    QCoreApplication::processEvents();
    ScrollThrough(*pane.tree(), state);
}
BENCHMARK(BM_SceneTreeScrollPlainDelegate)->Unit(benchmark::kMillisecond);

void BM_PlainTreeScroll(benchmark::State& state)
{
    TreeBenchScene& scene = TreeScene();
    ProxyModelViewFilter proxy(scene.manager.get());
    QTreeView tree;
    QItemDelegate plain;
    tree.setItemDelegate(&plain);
    tree.setSortingEnabled(true);
    tree.sortByColumn(0, Qt::AscendingOrder);
    tree.setModel(&proxy);
    tree.resize(400, 900);
    tree.show();
    tree.expandAll();
    QCoreApplication::processEvents();
    ScrollThrough(tree, state);
}
BENCHMARK(BM_PlainTreeScroll)->Unit(benchmark::kMillisecond);

/// A scene of roots x children x leaves, stored collapsed, for the expansion cases.
struct ExpansionScene
{
    ExpansionScene(int roots, int children, int leaves)
    {
        TreeBenchApplication();
        manager = std::make_unique<QTModelManager>();
        for (int r = 0; r < roots; ++r)
        {
            Scene scene{TranslatedString(("Root" + std::to_string(r)).c_str())};
            for (int c = 0; c < children; ++c)
            {
                Model child = scene.createChild();
                child.setProperty(DesignProperty::NAME, TranslatedString(("Child" + std::to_string(c)).c_str()));
                for (int g = 0; g < leaves; ++g)
                    child.createChild().setProperty(DesignProperty::NAME,
                                                    TranslatedString(("Leaf" + std::to_string(g)).c_str()));
            }
            manager->addScene(scene, false);
        }
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 2; ++i)
        {
            manager->requestQTUpdate();
            QCoreApplication::processEvents();
        }
    }
    /// Runs the expansion commands the last case posted and stores every row collapsed again.
    void collapseAll()
    {
        settle();
        unsigned const expanded = DesignPropertyRoles::Number(ModelProperty(4));
        WLock const guard = manager->writeLock();
        for (UUID const& id : manager->getRootObjectIDs(false))
        {
            Buffer<Model> open{manager->model(id)};
            while (!open.isEmpty())
            {
                Model const model = open.last();
                open.removeLast();
                model.setProperty(expanded, false);
                for (Model const& child : model.getChildren())
                    open.add(child);
            }
        }
    }
    std::unique_ptr<QTModelManager> manager;
};

ExpansionScene& ExpansionSceneOf(std::int64_t rows)
{
    static ExpansionScene small(5, 10, 9);     // 505 rows
    static ExpansionScene medium(80, 10, 9);   // 8,080 rows
    static ExpansionScene large(100, 100, 10); // 110,100 rows
    return rows <= 505 ? small : rows <= 8080 ? medium : large;
}

/// Called with the clock paused: shows the window that holds the tree and times the tree's expandAll alone; the
/// clock is paused again after.
void TimeExpandAll(benchmark::State& state, QWidget& window, QTreeView& tree)
{
    window.resize(400, 900);
    window.show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    tree.expandAll();
    state.PauseTiming();
}

/// expandAll of the project tree pane, which stores each row's state with a command of its own.
void BM_SceneTreeExpandAll(benchmark::State& state)
{
    ExpansionScene& scene = ExpansionSceneOf(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto pane = std::make_unique<SceneTreeWidget>(scene.manager.get());
        TimeExpandAll(state, *pane, *pane->tree());
        pane.reset();
        scene.collapseAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneTreeExpandAll)->Arg(505)->Arg(8080)->Arg(110100)->Unit(benchmark::kMillisecond);

/// The same rows in a plain QTreeView over the same proxy.
void BM_PlainTreeExpandAll(benchmark::State& state)
{
    ExpansionScene& scene = ExpansionSceneOf(state.range(0));
    ProxyModelViewFilter proxy(scene.manager.get());
    for (auto _ : state)
    {
        state.PauseTiming();
        auto tree = std::make_unique<QTreeView>();
        tree->setModel(&proxy);
        TimeExpandAll(state, *tree, *tree);
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTreeExpandAll)->Arg(505)->Arg(8080)->Arg(110100)->Unit(benchmark::kMillisecond);

/// The same, over a proxy made afresh before each expansion and sorted by the view as the pane makes and
/// sorts its own: the proxy's first walk (mapping, filtering and sorting every row it opens) is then timed
/// on both sides.
void BM_PlainTreeExpandAllFreshProxy(benchmark::State& state)
{
    ExpansionScene& scene = ExpansionSceneOf(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto proxy = std::make_unique<ProxyModelViewFilter>(scene.manager.get());
        auto tree = std::make_unique<QTreeView>();
        tree->setModel(proxy.get());
        tree->setSortingEnabled(true);
        tree->sortByColumn(0, Qt::AscendingOrder);
        TimeExpandAll(state, *tree, *tree);
        tree.reset();
        proxy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTreeExpandAllFreshProxy)->Arg(505)->Arg(8080)->Arg(110100)->Unit(benchmark::kMillisecond);

class SilentTreeWidgets final : public CustomTreeWidgets
{
  public:
    explicit SilentTreeWidgets(int number) : m_id(UUID::CreateUUID("bench_scene_tree").appendUUID(number)) {}
    void setTreeWidgetsForSelection(UUID const&, Buffer<QWidget*>&, SceneTree*) override {}
    [[nodiscard]] UUID id() const override { return m_id; }

  private:
    UUID m_id;
};

void BM_PanelAnimationFrames(benchmark::State& state)
{
    TreeBenchScene& scene = TreeScene();
    SilentTreeWidgets suppliers[] = {SilentTreeWidgets(1), SilentTreeWidgets(2), SilentTreeWidgets(3)};
    for (auto& supplier : suppliers)
        SceneTreeModelDelegate::AddWidgetCallback(&supplier);
    SceneTreeWidget pane(scene.manager.get());
    pane.resize(400, 900);
    pane.show();
    SceneTreeModelDelegate* const delegate = pane.tree()->delegate();
    delegate->indexSelected(pane.tree()->proxy()->getIndex(scene.first));
    unsigned const before = delegate->layoutRebuilds();
    for (auto _ : state)
    {
        // The frames of one 100 ms run at 60 Hz.
        for (int frame = 0; frame <= 6; ++frame)
            delegate->setSelectedSize(frame / 6.0);
    }
    state.counters["layout_rebuilds"] = double(delegate->layoutRebuilds() - before);
    for (auto& supplier : suppliers)
        SceneTreeModelDelegate::RemoveWidgetCallback(supplier.id());
}
BENCHMARK(BM_PanelAnimationFrames)->Unit(benchmark::kMicrosecond);
} // namespace
