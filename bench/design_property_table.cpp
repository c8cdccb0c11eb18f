// A layer table of 5,000 layers (name, visibility and material columns) shown offscreen at 1,000 x 800, its
// viewport grabbed page by page while scrolling from top to bottom, against the same view with a plain item
// delegate whose material column shows the colour as text. Goal: within three times the plain view.
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/LayerTable.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemDelegate>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace
{
using namespace KALTO;

constexpr int layer_count = 5'000;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_design_property_table";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// A manager whose project holds layer_count layers, announced.
struct LayerScene
{
    LayerScene()
    {
        (void)Application();
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        Scene scene(TranslatedString("Project"));
        manager->addScene(scene, false);
        manager->setActiveProject(scene.uuid());
        for (int n = 0; n < layer_count; ++n)
            manager->createLayer(scene, TranslatedString("Layer"));
        manager->requestQTUpdate();
    }
    std::unique_ptr<QTModelManager> manager;
};

/// The material column as the colour's text, as a plain table would show it.
class ColourTextProxy : public QIdentityProxyModel
{
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(QModelIndex const& index, int role) const override
    {
        if (index.column() == 2 && role == Qt::DisplayRole)
            return QStringLiteral("#3daee9");
        return QIdentityProxyModel::data(index, role);
    }
};

template <class F> double Seconds(F&& work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Grabs the viewport once per page from the top to the bottom.
void ScrollAndGrab(QAbstractItemView* view)
{
    QScrollBar* const bar = view->verticalScrollBar();
    for (int value = bar->minimum();; value += bar->pageStep())
    {
        bar->setValue(std::min(value, bar->maximum()));
        benchmark::DoNotOptimize(view->viewport()->grab());
        if (value >= bar->maximum())
            break;
    }
}

void BM_LayerTableScroll(benchmark::State& state)
{
    LayerScene scene;
    LayerTable table(scene.manager.get(), nullptr);
    table.resize(1000, 800);
    table.show();
    QApplication::processEvents();
    if (table.view()->model()->rowCount() != layer_count)
        state.SkipWithError("not every layer was listed");
    for (auto _ : state)
        state.SetIterationTime(Seconds([&] { ScrollAndGrab(table.view()); }));
}
BENCHMARK(BM_LayerTableScroll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainDelegateScroll(benchmark::State& state)
{
    LayerScene scene;
    LayerTable table(scene.manager.get(), nullptr);
    ColourTextProxy colours;
    colours.setSourceModel(table.proxy());
    QTableView plain;
    plain.setModel(&colours);
    plain.setItemDelegate(new QItemDelegate(&plain));
    plain.setAlternatingRowColors(true);
    plain.setShowGrid(false);
    plain.verticalHeader()->hide();
    plain.resize(1000, 800);
    plain.show();
    QApplication::processEvents();
    for (auto _ : state)
        state.SetIterationTime(Seconds([&] { ScrollAndGrab(&plain); }));
}
BENCHMARK(BM_PlainDelegateScroll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
