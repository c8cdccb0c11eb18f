// The information panel's refresh over 1,000 and 10,000 selected line models: the collection of what their
// geometry holds and the measurement sums (linework only, so no volume thread). Both are single passes over
// the id list: 10,000 models should take at most 12 times as long as 1,000.
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignWidget.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace
{
using namespace KALTO;

QApplication& PanelBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench_design_widget_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// A manager whose scene holds the line models (three vertices, two segments each), announced.
struct LineSelection
{
    explicit LineSelection(int count)
    {
        (void)PanelBenchApplication();
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        Scene scene(TranslatedString("Project"));
        manager->addScene(scene, false);
        constexpr TypeInfo double3{24, 8, 3, true, false, true};
        WLock const lock = manager->writeLock();
        for (int n = 0; n < count; ++n)
        {
            Model model = scene.createChild();
            Geometry geometry = model.createChildGeometry();
            geometry.setGeometryType(GeometryType::LINEWORK);
            geometry.setVertexSize(3);
            TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, double3);
            for (std::uint32_t v = 0; v < 3; ++v)
            {
                positions.set(geometry.vertexOffset() + v, 0u, double(n) + v);
                positions.set(geometry.vertexOffset() + v, 1u, double(v % 2));
                positions.set(geometry.vertexOffset() + v, 2u, 0.0);
            }
            Buffer<std::uint32_t> index;
            for (std::uint32_t i : {0u, 1u, 1u, 2u})
                index.add(i);
            geometry.setIndices(index);
            manager->addModel(model);
            ids.add(model.uuid());
        }
    }
    std::unique_ptr<QTModelManager> manager;
    Buffer<UUID> ids;
};

void BM_DesignWidgetRefresh(benchmark::State& state)
{
    LineSelection selection(int(state.range(0)));
    selection.manager->requestQTUpdate();
    QCoreApplication::processEvents();
    DesignWidget panel(selection.manager.get());
    {
        WLock const lock(&panel.volumePending);
        panel.targets = selection.ids;
    }
    for (auto _ : state)
        panel.updateFromTargets();
    if (!panel.collectedProperties().linesShown)
        state.SkipWithError("the lines were not collected");
    state.counters["models"] = double(state.range(0));
}
BENCHMARK(BM_DesignWidgetRefresh)->Arg(1'000)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
