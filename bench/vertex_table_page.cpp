// The vertex table over a 1,000,000-vertex linework model (500,000 separate segments, so one row per vertex):
// collecting the values, then the display texts of a visible page of 50 rows x 3 position columns, each under
// the read lock and formatted in the coordinate unit, against a QStandardItemModel holding the same texts.
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/QTVertexManagerView.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace
{
using namespace KALTO;

constexpr std::uint32_t VertexBenchVertices = 1000000;
constexpr int VertexBenchPageRows = 50;
constexpr int VertexBenchPageColumns = 3;

QApplication& VertexBenchApplication()
{
    // Qt needs argc and argv to stay valid as long as the application lives, hence the statics.
    // The platform variable must be set before the constructor, which picks the platform plugin.
    static std::unique_ptr<QApplication> application = []
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_vertex_table_page";
        static char* argv[] = {name, nullptr};
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *application;
}

/// The manager with the linework model and a table bound to it, made once.
struct VertexBench
{
    // The order matters: application first, then units, manager, scene and geometry, and last the
    // view, which needs the manager's object for the model. The application's static is finished
    // inside this constructor, so at exit it is destroyed after the bench and its widgets and
    // models.
    VertexBench()
    {
        VertexBenchApplication();
        UnitManager::DefaultManager().setToDefaultMetric(false);
        manager = std::make_unique<QTModelManager>();
        Scene scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        Model model = scene.createChild();
        Geometry geometry = model.createChildGeometry();
        geometry.setGeometryType(GeometryType::LINEWORK);
        geometry.setupVertexTable(VertexBenchVertices, 7, 0, 0, 0, 0, 0, 0);
        TableColumn& positions = geometry.column(VertexProperty::POSITION);
        Buffer<std::uint32_t> pairs;
        // Reserves room for all indices at once, ahead of a million add calls.
        pairs.setCapacity(VertexBenchVertices);
        for (std::uint32_t i = 0; i < VertexBenchVertices; ++i)
        {
            // Coordinates differ from row to row, so the texts do too. Vertex 500,000, the first
            // of the page, gets x = 1000 + 125000 = 126000, y = 2000 - 62500 = -60500 and, as
            // 500000 % 97 is 62, z = 100.62.
            positions.set(geometry.vertexOffset() + i, 0, 1000.0 + i * 0.25);
            positions.set(geometry.vertexOffset() + i, 1, 2000.0 - i * 0.125);
            positions.set(geometry.vertexOffset() + i, 2, 100.0 + (i % 97) * 0.01);
            pairs.add(i);
        }
        // Line mode takes the indices two by two: 0-1, 2-3 and so on. No vertex is shared, which
        // gives 500,000 separate segments.
        geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINES, pairs);
        manager->addModel(model);
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        manager->requestQTUpdate();
        // The lookup is by the model's uuid, so the model has been added and the updates requested
        // before this point.
        view = std::make_unique<QTVertexManagerView>(manager->getQTObject(model.uuid()));
        // The same texts, held by Qt's own item model.
        items = std::make_unique<QStandardItemModel>(VertexBenchPageRows, VertexBenchPageColumns);
        // Item row r takes the text of view row PageStart + r, so rows 0 to 49 hold view rows
        // 500,000 to 500,049. The texts are copied once here and do not follow later updates of
        // the view. The item model owns the items passed to setItem.
        for (int r = 0; r < VertexBenchPageRows; ++r)
            for (int c = 0; c < VertexBenchPageColumns; ++c)
                items->setItem(r, c, new QStandardItem(view->data(view->index(PageStart + r, c)).toString()));
    }

    // Halfway down the table. PageStart + VertexBenchPageRows must stay within the row count.
    static constexpr int PageStart = 500000;
    // Members are destroyed in reverse order, so the view goes before the manager whose object it
    // was made from; keep the manager declared first.
    std::unique_ptr<QTModelManager> manager;
    std::unique_ptr<QTVertexManagerView> view;
    std::unique_ptr<QStandardItemModel> items;
};

VertexBench& Bench()
{
    // Shared by the three benchmarks and built by whichever runs first, outside its timed loop.
    static VertexBench bench;
    return bench;
}

void VertexTableCacheValues(benchmark::State& state)
{
    VertexBench& bench = Bench();
    for (auto _ : state)
    {
        // Collects the values of the whole table again on each pass, not just those of the page.
        bench.view->updateSlot();
        benchmark::DoNotOptimize(bench.view->rowCount());
    }
    // With one row per vertex this reads 1,000,000; another figure means the times belong to a
    // different table.
    state.counters["rows"] = bench.view->rowCount();
}
// The count is fixed at three passes instead of being worked out by the library from trial runs.
BENCHMARK(VertexTableCacheValues)->Unit(benchmark::kMillisecond)->Iterations(3);

// One iteration asks for 50 x 3 = 150 display texts, so divide by 150 for the time per cell.
void VertexTablePage(benchmark::State& state)
{
    VertexBench& bench = Bench();
    for (auto _ : state)
        for (int r = 0; r < VertexBenchPageRows; ++r)
            for (int c = 0; c < VertexBenchPageColumns; ++c)
                benchmark::DoNotOptimize(bench.view->data(bench.view->index(VertexBench::PageStart + r, c)));
}
BENCHMARK(VertexTablePage)->Unit(benchmark::kMicrosecond);

// Reads the same 150 texts, already formatted, so the gap to VertexTablePage is the price of
// producing them on demand.
void StandardItemModelPage(benchmark::State& state)
{
    VertexBench& bench = Bench();
    for (auto _ : state)
        for (int r = 0; r < VertexBenchPageRows; ++r)
            for (int c = 0; c < VertexBenchPageColumns; ++c)
                benchmark::DoNotOptimize(bench.items->data(bench.items->index(r, c)));
}
BENCHMARK(StandardItemModelPage)->Unit(benchmark::kMicrosecond);
} // namespace
