// The selection report of 100 000 models reaching the layer chooser, against a bare walk of the same ids
// through the lookup and each model's layer: all on one layer, and half on a second layer (the walk stops
// at the first model of the second).
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Library/LayerWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "bench/QtBenchMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

using namespace KALTO;

namespace
{
constexpr std::uint32_t c_models = 100000;

/// One manager with the models, made once: the first half on layer A, the second on A or B.
struct Selection
{
    Selection()
    {
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        Scene const site{TranslatedString("Site")};
        manager->addScene(site, false);
        Model const a = manager->createLayer(site, TranslatedString("A"));
        Model const b = manager->createLayer(site, TranslatedString("B"));
        WLock const lock = manager->writeLock();
        for (std::uint32_t i = 0; i < c_models; ++i)
        {
            Model const one = site.createChild();
            one.setLayer(a);
            manager->addModel(one);
            one_layer.add(one.uuid());
            Model const mixed_one = site.createChild();
            mixed_one.setLayer(i < c_models / 2 ? a : b);
            manager->addModel(mixed_one);
            mixed.add(mixed_one.uuid());
        }
    }

    std::unique_ptr<QTModelManager> manager;
    Buffer<UUID> one_layer;
    Buffer<UUID> mixed;
};

Selection& Shared()
{
    static Selection selection;
    return selection;
}

void ReportToChooser(benchmark::State& state, Buffer<UUID> const& ids)
{
    Selection& selection = Shared();
    LayerWidget chooser(selection.manager.get(), nullptr);
    for (auto _ : state)
        emit selection.manager->onSelectedSignal(ids, true);
    benchmark::DoNotOptimize(chooser.currentLayer());
}

/// The same walk without the widget: one read lock, the model and its layer per id.
void BareWalk(benchmark::State& state, Buffer<UUID> const& ids)
{
    QTModelManager& manager = *Shared().manager;
    for (auto _ : state)
    {
        UUID candidate;
        RLock const lock = manager.readLock();
        for (UUID const& id : ids)
        {
            Model const model = manager.model(id, false);
            if (!model.isValid() || !model.hasLayer())
                continue;
            UUID const layer = model.getLayer().uuid();
            if (candidate == UUID())
                candidate = layer;
            else if (candidate != layer)
                break;
        }
        benchmark::DoNotOptimize(candidate);
    }
}

void ChooserOneLayer(benchmark::State& state)
{
    ReportToChooser(state, Shared().one_layer);
}
void BareWalkOneLayer(benchmark::State& state)
{
    BareWalk(state, Shared().one_layer);
}
void ChooserTwoLayers(benchmark::State& state)
{
    ReportToChooser(state, Shared().mixed);
}
void BareWalkTwoLayers(benchmark::State& state)
{
    BareWalk(state, Shared().mixed);
}
BENCHMARK(ChooserOneLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWalkOneLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(ChooserTwoLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWalkTwoLayers)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv, "bench_layer_widget_selection"); }
