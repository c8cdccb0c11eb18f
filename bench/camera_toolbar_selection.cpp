// The camera toolbar's refresh on a cursor move (selection text and three coordinates in a metric unit),
// against three plain number formats set on labels.
#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Cameras/CameraToolbar.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "bench/QtBenchMain.h"

#include <QApplication>
#include <QLabel>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace KALTO;

namespace
{
// Times the refresh of one toolbar that is bound to a manager and a camera before the loop starts,
// so the setup stays out of the figure.
void UpdateSelection(benchmark::State& state)
{
    ViewportOptions::default_render_engine_fps.value.set(0.0);
    UnitManager& units = UnitManager::DefaultManager();
    // The metric defaults are applied only when no coordinate unit exists, which keeps a unit that
    // is already chosen.
    if (!units.unit(UnitCategory::COORDINATE))
        units.setToDefaultMetric(false);
    units.unitResource(UnitCategory::COORDINATE).set(units.unit(UnitCategory::COORDINATE));
    // The resource is checked after it was set. Without a unit the benchmark ends as an error
    // before its loop and gives no time.
    if (!units.unitResource(UnitCategory::COORDINATE).get())
    {
        state.SkipWithError("no coordinate unit");
        return;
    }
    QTModelManager manager;
    DynamicPointer<Camera> camera = manager.createCamera(ViewportFormat());
    manager.cameraManager().addCamera(camera);
    // The mouse controller is asked for by the camera's uuid, so the camera is added first.
    manager.cameraManager().mouseController(camera->uuid())->setSelectionText("Pole 7");
    // Declared after the manager whose address it receives, so it is destroyed before it.
    CameraToolbar toolbar(nullptr);
    toolbar.setManager(&manager);
    toolbar.setCamera(camera);
    double x = 1234.5;
    for (auto _ : state)
    {
        x += 0.001;
        toolbar.updateSelection(SelectionInfo(UUID(), Vector<3, double>(x, 2345.25, 12.75)));
    }
}
BENCHMARK(UpdateSelection)->Unit(benchmark::kMicrosecond);

void ThreeLabels(benchmark::State& state)
{
    QLabel labels[3];
    double x = 1234.5;
    for (auto _ : state)
    {
        x += 0.001;
        // The step of 0.001 changes the third decimal, so this text differs on each pass
        // (1234.501, then 1234.502), while the other two stay the same.
        labels[0].setText(QString::number(x, 'f', 3));
        labels[1].setText(QString::number(2345.25, 'f', 3));
        labels[2].setText(QString::number(12.75, 'f', 3));
    }
}
BENCHMARK(ThreeLabels)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv, "bench_camera_toolbar_selection"); }
