// The scene item model over a 10^5-object scene (100 roots x 100 children x 10) held by a model manager:
// rebuilding from the roots, additions in one batch, answers through the filter proxy and a natural sort of
// 10 000 siblings, each against Qt's own QStandardItemModel or QCollator. Also the layer list's refresh of 500
// layers, unchanged and with a new colour each.
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/SceneTree/LayerModel.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "bench/BenchApplication.h"

#include <QCollator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace KALTO;

QApplication& SceneBenchApplication()
{
    QApplication& application = BenchApplication("bench_scene_item_model");
    ViewportOptions::default_render_engine_fps.value.set(0.0);
    return application;
}

/// The manager with the 10^5-object scene, made once.
struct SceneBench
{
    // Builds 100 roots, 10,000 children and 100,000 leaves, 110,100 objects in all. Each tree is
    // complete and named before its scene goes to the manager, and only the root IDs are kept for
    // the cases.
    SceneBench()
    {
        SceneBenchApplication();
        manager = std::make_unique<QTModelManager>();
        for (int r = 0; r < 100; ++r)
        {
            Scene scene{TranslatedString(("Root" + std::to_string(r)).c_str())};
            for (int c = 0; c < 100; ++c)
            {
                Model child = scene.createChild();
                child.setProperty(DesignProperty::NAME, TranslatedString(("Child" + std::to_string(c)).c_str()));
                for (int g = 0; g < 10; ++g)
                    child.createChild().setProperty(DesignProperty::NAME,
                                                    TranslatedString(("Leaf" + std::to_string(g)).c_str()));
            }
            manager->addScene(scene, false);
            roots.add(scene.uuid());
        }
        settle();
        // The view is fetched after the scene has been taken in, then everything is settled again
        // so that no work from creating the view runs into a case. The pointer is not owned here
        // and is used only while the manager lives.
        view = manager->modelManagerView();
        settle();
    }

    void settle()
    {
        // Two rounds are needed because handlers run by the first event delivery can leave work
        // for the next tick, which can queue events in turn.
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QTModelManager> manager;
    QTModelManagerView* view = nullptr;
    Buffer<UUID> roots;
};

SceneBench& Scene10e5()
{
    // Cases share this one scene, so a case that changes it has to put it back, as the batch
    // addition does.
    static SceneBench bench;
    return bench;
}

/// The same tree in Qt's own item model.
std::unique_ptr<QStandardItemModel> StandardTree()
{
    auto model = std::make_unique<QStandardItemModel>();
    // One icon is shared by all items, so looking it up is not repeated per row.
    QIcon const icon = QIcon::fromTheme("folder");
    QStandardItem* top = model->invisibleRootItem();
    for (int r = 0; r < 100; ++r)
    {
        // Each subtree is assembled before it is attached to the model, which therefore sees 100
        // insertions at the top and not one for each of the 110,100 items. appendRow takes
        // ownership of the items, so nothing is deleted by hand.
        auto* root = new QStandardItem(icon, QString("Root%1").arg(r));
        for (int c = 0; c < 100; ++c)
        {
            auto* child = new QStandardItem(icon, QString("Child%1").arg(c));
            for (int g = 0; g < 10; ++g)
                child->appendRow(new QStandardItem(icon, QString("Leaf%1").arg(g)));
            root->appendRow(child);
        }
        top->appendRow(root);
    }
    return model;
}

void SetRootModels(benchmark::State& state)
{
    SceneBench& bench = Scene10e5();
    for (auto _ : state)
    {
        // The same roots are passed on every round, so the time is that of rebuilding the rows for
        // an unchanged scene.
        bench.view->setRootModels(bench.roots);
        state.PauseTiming();
        // The icon requests of the records are answered later on the user-interface thread.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // 100 roots + 10,000 children + 100,000 leaves, so the rate is given per object.
    state.SetItemsProcessed(state.iterations() * 110100);
}
BENCHMARK(SetRootModels)->Unit(benchmark::kMillisecond)->Iterations(3);

void StandardItemModelBuild(benchmark::State& state)
{
    SceneBenchApplication();
    for (auto _ : state)
    {
        // The model goes out of scope at the end of the round, so freeing its items is timed
        // together with building them.
        std::unique_ptr<QStandardItemModel> model = StandardTree();
        benchmark::DoNotOptimize(model.get());
    }
    state.SetItemsProcessed(state.iterations() * 110100);
}
BENCHMARK(StandardItemModelBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

/// modelAdded of a batch of new children spread over the roots' first children.
void ModelAddedBatch(benchmark::State& state)
{
    SceneBench& bench = Scene10e5();
    auto const count = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        Buffer<UUID> ids;
        {
            // The write lock covers only the making of the children and is released at the end of
            // this block, before the view is called.
            WLock const guard = bench.manager->writeLock();
            for (std::uint32_t i = 0; i < count; ++i)
            {
                Model const root = bench.manager->model(bench.roots[i % 100]);
                // The index picks the root by its last two digits and the child by the next two:
                // 1234 goes to root 34, child 12. A batch of 1000 reaches the first ten children
                // of each root, and one of 10,000 gives every child exactly one new leaf.
                ids.add(root.getChild(i / 100 % 100).createChild().uuid());
            }
        }
        state.ResumeTiming();
        // The view is told directly with the whole batch, so the manager's tick is not part of the
        // time.
        bench.view->modelAdded(ids);
        state.PauseTiming();
        QCoreApplication::processEvents();
        {
            // Deletes the batch again so that the next round, and the cases after this one, start
            // from the same scene. The view is then rebuilt from the roots to match.
            WLock const guard = bench.manager->writeLock();
            for (UUID const& id : ids)
                bench.manager->model(id).deleteModel(true, false);
        }
        bench.view->setRootModels(bench.roots);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ModelAddedBatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Display, decoration and background of every row, through the model given.
std::int64_t SceneBenchVisit(QAbstractItemModel const& model, QModelIndex const& parent)
{
    // Counts three calls for each row plus those of its subtree. With all 110,100 rows present
    // this gives 330,300, and a model that filters rows out reports fewer. An invalid parent index
    // stands for the top level.
    std::int64_t calls = 0;
    int const rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row)
    {
        QModelIndex const at = model.index(row, 0, parent);
        benchmark::DoNotOptimize(model.data(at, Qt::DisplayRole));
        benchmark::DoNotOptimize(model.data(at, Qt::DecorationRole));
        benchmark::DoNotOptimize(model.data(at, Qt::BackgroundRole));
        calls += 3 + SceneBenchVisit(model, at);
    }
    return calls;
}

void ProxyDataEveryRow(benchmark::State& state)
{
    SceneBench& bench = Scene10e5();
    // Starts from freshly built rows, whatever the case before left in the view.
    bench.view->setRootModels(bench.roots);
    ProxyModelViewFilter proxy(bench.view);
    // The first walk maps and filters every row; the answers afterwards are what a painting view asks for.
    SceneBenchVisit(proxy, QModelIndex());
    std::int64_t calls = 0;
    for (auto _ : state)
        calls += SceneBenchVisit(proxy, QModelIndex());
    state.SetItemsProcessed(calls);
}
void ViewDataEveryRow(benchmark::State& state)
{
    SceneBench& bench = Scene10e5();
    bench.view->setRootModels(bench.roots);
    // An untimed first walk, as in the proxy case, so that both measure repeated answers and the
    // difference between them is the cost of the proxy.
    SceneBenchVisit(*bench.view, QModelIndex());
    std::int64_t calls = 0;
    for (auto _ : state)
        calls += SceneBenchVisit(*bench.view, QModelIndex());
    state.SetItemsProcessed(calls);
}
BENCHMARK(ViewDataEveryRow)->Unit(benchmark::kMillisecond)->Iterations(3);

void ProxyFirstWalk(benchmark::State& state)
{
    SceneBench& bench = Scene10e5();
    bench.view->setRootModels(bench.roots);
    std::int64_t calls = 0;
    for (auto _ : state)
    {
        // A new proxy on every round has no mapping yet, so each walk pays for it. Creating and
        // destroying the proxy is timed as well.
        ProxyModelViewFilter proxy(bench.view);
        calls += SceneBenchVisit(proxy, QModelIndex());
    }
    state.SetItemsProcessed(calls);
}
BENCHMARK(ProxyFirstWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The peer of the first walk: Qt's own filter proxy, made afresh over the same tree in Qt's own item model.
void StandardProxyFirstWalk(benchmark::State& state)
{
    SceneBenchApplication();
    std::unique_ptr<QStandardItemModel> model = StandardTree();
    std::int64_t calls = 0;
    for (auto _ : state)
    {
        QSortFilterProxyModel proxy;
        // No filter is set, so every source row is accepted and the walk covers the whole tree.
        proxy.setSourceModel(model.get());
        calls += SceneBenchVisit(proxy, QModelIndex());
    }
    state.SetItemsProcessed(calls);
}
BENCHMARK(StandardProxyFirstWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(ProxyDataEveryRow)->Unit(benchmark::kMillisecond)->Iterations(3);

void StandardItemModelDataEveryRow(benchmark::State& state)
{
    SceneBenchApplication();
    std::unique_ptr<QStandardItemModel> model = StandardTree();
    // Warmed up like the other repeated walks, so the three figures can be compared.
    SceneBenchVisit(*model, QModelIndex());
    std::int64_t calls = 0;
    for (auto _ : state)
        calls += SceneBenchVisit(*model, QModelIndex());
    state.SetItemsProcessed(calls);
}
BENCHMARK(StandardItemModelDataEveryRow)->Unit(benchmark::kMillisecond)->Iterations(3);

/// "Item1" ... "Item10000" under one scene, in shuffled order.
struct SiblingBench
{
    // The scene's children and the name list are filled in the same shuffled order, so the proxy
    // and the collator start from the same permutation. The fixed seed matters here: each of the
    // two cases builds its own instance, and both must get the same order.
    SiblingBench()
    {
        SceneBenchApplication();
        manager = std::make_unique<QTModelManager>();
        std::vector<int> numbers(10000);
        for (int i = 0; i < 10000; ++i)
            numbers[static_cast<std::size_t>(i)] = i + 1;
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(10000));
        Scene scene{TranslatedString("Siblings")};
        for (int number : numbers)
        {
            std::string const name = "Item" + std::to_string(number);
            scene.createChild().setProperty(DesignProperty::NAME, TranslatedString(name.c_str()));
            names.append(QString::fromStdString(name));
        }
        manager->addScene(scene, false);
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QTModelManager> manager;
    QStringList names;
};

void ProxySort10000Siblings(benchmark::State& state)
{
    static SiblingBench bench;
    ProxyModelViewFilter proxy(bench.manager.get());
    // Without this the proxy could sort on its own when the source changes; now the sorting asked
    // for is that of the timed calls.
    proxy.setDynamicSortFilter(false);
    // The siblings as top rows, so that a sort orders all of them at once.
    {
        // The lock is held while the model is looked up and its child IDs are read, and ends
        // before the timed loop.
        RLock const guard = bench.manager->readLock();
        proxy.setRootModels(bench.manager->model(bench.manager->getRootObjectIDs(false)[0]).getChildrenIDs());
    }
    // If the siblings were not top rows, the sort would order something else and the figure would
    // mean nothing. After the error is set the timed loop runs no rounds.
    if (proxy.rowCount() != 10000)
        state.SkipWithError("the siblings are not rows");
    bool ascending = true;
    for (auto _ : state)
    {
        // The direction flips on each round, so every call asks for another order than the one the
        // rows already have.
        proxy.sort(0, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(ProxySort10000Siblings)->Unit(benchmark::kMillisecond)->Iterations(5);

void CollatorSort10000Siblings(benchmark::State& state)
{
    static SiblingBench bench;
    QCollator collator;
    // Runs of digits compare as numbers, so "Item2" comes before "Item10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state)
    {
        // A fresh copy is sorted on each round, so the input is always the shuffled list. The copy
        // shares its data until the sort first writes to it, so the real copying falls within the
        // timed part.
        QStringList names = bench.names;
        std::sort(names.begin(), names.end(),
                  [&collator](QString const& a, QString const& b) { return collator.compare(a, b) < 0; });
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(CollatorSort10000Siblings)->Unit(benchmark::kMillisecond)->Iterations(5);

/// 500 layers in a layer list; with a new colour, each layer's colour changes before every refresh.
void LayerRefresh500(benchmark::State& state)
{
    SceneBenchApplication();
    bool const recolour = state.range(0) != 0;
    // Declared before the layer model, which keeps a pointer to it and is therefore destroyed
    // first.
    QTModelManager manager;
    Scene scene{TranslatedString("Layers")};
    manager.addScene(scene, false);
    Buffer<Model> layers;
    for (int i = 0; i < 500; ++i)
        layers.add(manager.createLayer(scene, TranslatedString(("Layer" + std::to_string(i)).c_str())));
    LayerModel model(&manager);
    std::vector<int> rows;
    // Rows are one higher than positions in the layer list, so the layer at position 0 is in row
    // 1. They are looked up once, which holds as long as a refresh does not reorder the layers.
    for (Model const& layer : layers)
        rows.push_back(static_cast<int>(model.layers().indexOf(layer.uuid())) + 1);
    // The cache key identifies an icon's content, so comparing keys tells whether an icon was
    // replaced without comparing pixels.
    auto icon_key = [&model](int row)
    { return model.index(row, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(); };
    std::int64_t drawn = 0;
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (recolour)
        {
            // Raised before use, so the red part is 1 in the first round, 2 in the second, and two
            // successive rounds never set the same colour.
            ++round;
            for (Model const& layer : layers)
                layer.setProperty(ModelProperty::STATUS_COLOR, RGBColor(round % 256, 40, 200));
        }
        // Read after the recolouring and outside the timed part, so a key that differs later shows
        // an icon replaced since this point.
        std::vector<qint64> before;
        for (int row : rows)
            before.push_back(icon_key(row));
        state.ResumeTiming();
        // Each layer is refreshed by its own call, 500 per round, and only these calls are timed.
        for (Model const& layer : layers)
            model.layerUpdated(layer.uuid());
        state.PauseTiming();
        for (std::size_t i = 0; i < rows.size(); ++i)
            drawn += icon_key(rows[i]) != before[i] ? 1 : 0;
        state.ResumeTiming();
    }
    // A total over all rounds, not an average: 5 rounds of 500 layers give at most 2500.
    state.counters["icons_drawn"] = static_cast<double>(drawn);
    state.SetItemsProcessed(state.iterations() * 500);
}
// Argument 0 leaves the colours alone and shows the cost of a refresh with nothing new; argument 1
// recolours every layer first.
BENCHMARK(LayerRefresh500)->Arg(0)->Arg(1)->ArgName("new_colour")->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
