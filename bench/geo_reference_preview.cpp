// The geo-referencing preview over a dataset A of 10,000 models with 50 station pairs: switching the
// combined preview on and off (the solve and two transforms of every model and station) against a plain loop
// of Model::updateTransform with the same matrix and its inverse over the same models. Also: 10^4 change
// callbacks of the measure panel's manager from a worker thread, and the refreshes they post to the
// user-interface thread (counter "posted": the jobs the user-interface thread ran for a burst).
#include "Base/Threads/WLock.h"
#include "KALTO/Commands/GeoReferenceDialog.h"
#include "KALTO/Commands/MeasurementCommandsWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
using namespace KALTO;
using M4 = Matrix<double, 4, 4>;

constexpr int ModelCount = 10000;
constexpr int PairCount = 50;

void EnsureApplication()
{
    static std::unique_ptr<QApplication> application = []
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_geo_reference_preview";
        static char* argv[] = {name, nullptr};
        auto made = std::make_unique<QApplication>(argc, argv);
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        return made;
    }();
}

/// A project of 10,000 models (dataset A) and one more (dataset B), and the dialog with 50 pairs whose B
/// stations are the A stations turned by 20 degrees and shifted.
struct Fixture
{
    Fixture()
    {
        EnsureApplication();
        manager = std::make_unique<QTModelManager>();
        Scene project{TranslatedString("Project")};
        Project const as_project(project);
        manager->addScene(project, false);
        manager->setActiveProject(project.uuid());
        {
            WLock const guard = manager->writeLock();
            for (int i = 0; i < ModelCount; ++i)
            {
                Model model = project.createChild();
                model.setTransform(M4::Translation(Vector<3, double>(i % 100, i / 100, 0.0)));
                manager->addModel(model);
                ids.add(model.uuid());
            }
            Model other = project.createChild();
            manager->addModel(other);
        }
        dialog = std::make_unique<GeoReferenceDialog>(nullptr);
        dialog->setModelManager(manager.get());
        dialog->setDatasetA(ids, true);
        double const a = 20.0 * 3.14159265358979323846 / 180.0;
        for (int i = 0; i < PairCount; ++i)
        {
            double const x = (i * 37) % 100, y = (i * 53) % 100, z = i % 7;
            dialog->createReferenceStationScene(0, Vertex<3, double>(x, y, z));
            dialog->createReferenceStationScene(1,
                                                Vertex<3, double>(std::cos(a) * x - std::sin(a) * y + 500.0,
                                                                  std::sin(a) * x + std::cos(a) * y - 200.0, z + 3.0));
        }
        matrix = dialog->calculateMergeMatrix();
    }

    std::unique_ptr<QTModelManager> manager;
    std::unique_ptr<GeoReferenceDialog> dialog;
    Buffer<UUID> ids;
    M4 matrix;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_PreviewOnAndOff(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
    {
        f.dialog->setupForCombinedPreview(true);
        f.dialog->setupForCombinedPreview(false);
    }
    state.SetItemsProcessed(state.iterations() * 2 * (ModelCount + PairCount));
}
BENCHMARK(BM_PreviewOnAndOff)->Unit(benchmark::kMillisecond);

/// The peer: the same two products over the same models in a plain loop.
void BM_PlainTransformLoop(benchmark::State& state)
{
    Fixture& f = Shared();
    M4 const inverse = f.matrix.invert();
    for (auto _ : state)
    {
        for (M4 const* m : {static_cast<M4 const*>(&f.matrix), &inverse})
        {
            WLock const guard = f.manager->writeLock();
            for (UUID const& id : f.ids)
            {
                Model const model = f.manager->model(id);
                model.updateTransform(*m * model.getTransform(), nullptr);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * ModelCount);
}
BENCHMARK(BM_PlainTransformLoop)->Unit(benchmark::kMillisecond);

/// Counts the custom events the user-interface thread delivers (a filter on the application sees every
/// object's): the jobs posted to it.
class PostedCounter : public QObject
{
  public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser)
            ++posted;
        return false;
    }
    long posted = 0;
};

void BM_MeasurementChangesFromAWorker(benchmark::State& state)
{
    Fixture& f = Shared();
    MeasurementCommandsWidget panel(f.manager.get(), nullptr);
    PostedCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.posted = 0;
    long bursts = 0;
    for (auto _ : state)
    {
        std::thread worker(
            [&panel]()
            {
                for (int i = 0; i < 10000; ++i)
                    panel.measurementManager().setRootName(TranslatedString(String(i % 2 ? "a" : "b")));
            });
        worker.join();
        QCoreApplication::processEvents();
        ++bursts;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
    state.counters["posted"] = benchmark::Counter(double(counter.posted) / double(bursts > 0 ? bursts : 1));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MeasurementChangesFromAWorker)->Unit(benchmark::kMillisecond);
} // namespace
