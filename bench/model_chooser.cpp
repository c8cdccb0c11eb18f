// The model chooser over a 10,000-model type: listing every added id, renaming every entry and dropping a mass
// deletion, each against setModels rebuilding the same list. Each should stay within twice the rebuild: the
// item map makes membership and index lookups constant, and a deletion compacts the lists in one pass.
#include "Base/Text/StringStream.h"
#include "KALTO/Library/ModelChooserCombo.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace
{
using namespace KALTO;

constexpr int model_count = 10'000;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_model_chooser";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// A manager holding one scene of model_count models of the type "valve", announced.
struct ValveScene
{
    ValveScene()
    {
        (void)Application();
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        Scene scene(TranslatedString("Project"));
        manager->addScene(scene, false);
        for (int n = 0; n < model_count; ++n)
        {
            Model model = scene.createChild();
            model.setType("valve");
            String name("Valve ");
            StringStream<int>::toString(n, name);
            model.setProperty(DesignProperty::NAME, name);
            manager->addModel(model);
            ids.add(model.uuid());
        }
        manager->requestQTUpdate();
        for (Model const& model : manager->getModelsByType("valve"))
            models.add(model);
    }

    std::unique_ptr<QTModelManager> manager;
    Buffer<UUID> ids;
    Buffer<Model> models;
};

/// A chooser on the scene's manager with the type's filter but nothing listed yet.
std::unique_ptr<ModelChooserCombo> EmptyChooser(ValveScene& scene)
{
    auto combo = std::make_unique<ModelChooserCombo>();
    combo->setModelFilter([](Model const& model) { return model.isOfType("valve"); });
    combo->setManager(scene.manager.get());
    return combo;
}

template <class F> double Seconds(F&& work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RebuildWithSetModels(benchmark::State& state)
{
    ValveScene scene;
    auto combo = EmptyChooser(scene);
    for (auto _ : state)
        state.SetIterationTime(Seconds([&] { combo->setModels(scene.models); }));
    if (combo->listedCount() != std::uint32_t(model_count))
        state.SkipWithError("not every model was listed");
}
BENCHMARK(BM_RebuildWithSetModels)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AddEveryID(benchmark::State& state)
{
    ValveScene scene;
    auto combo = EmptyChooser(scene);
    for (auto _ : state)
        state.SetIterationTime(Seconds([&] { combo->onObjectAddedSlot(scene.ids); }));
    if (combo->listedCount() != std::uint32_t(model_count))
        state.SkipWithError("not every model was listed");
}
BENCHMARK(BM_AddEveryID)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenameEveryEntry(benchmark::State& state)
{
    ValveScene scene;
    auto combo = EmptyChooser(scene);
    combo->setModels(scene.models);
    for (Model const& model : scene.models)
        model.setProperty(DesignProperty::NAME, model.displayName() + String(" renamed"));
    for (auto _ : state)
        state.SetIterationTime(Seconds([&] { combo->onObjectUpdatedSlot(scene.ids); }));
}
BENCHMARK(BM_RenameEveryEntry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MassDeletion(benchmark::State& state)
{
    ValveScene scene;
    auto combo = EmptyChooser(scene);
    combo->setModels(scene.models);
    // Nine in ten go, spread over the list so that every survivor's index moves.
    for (int n = 0; n < model_count; ++n)
    {
        if (n % 10 != 0)
            scene.manager->deleteObject(scene.ids[std::uint32_t(n)]);
    }
    for (auto _ : state)
        state.SetIterationTime(Seconds([&] { combo->onObjectsDeletedSlot(); }));
    if (combo->listedCount() != std::uint32_t(model_count / 10))
        state.SkipWithError("the deleted models were not all dropped");
}
BENCHMARK(BM_MassDeletion)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
