// The model manager's tick over a large scene: about 10^5 models (100 root trees, fan-out 10, depth 4),
// each with a cached handle. The lookup has no update thread of its own, so the tick runs its update.
// Also: many models added under one scene of a fresh manager before its first tick (an import or a paste).
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "bench/BenchApplication.h"
#include "bench/CountingNew.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{
using namespace KALTO;
using KALTO::Bench::g_allocations;

/// The application of every case, made once.
void EnsureApplication()
{
    // Both the shared fixture and the many-additions case call this before they construct a
    // manager, so the frame rate below is in place by then.
    BenchApplication("bench_model_manager_tick");
    ViewportOptions::default_render_engine_fps.value.set(0.0);
}

/// The scene, made once for every case.
struct Fixture
{
    // Each of the 100 trees holds 1 + 10 + 100 + 1000 = 1111 models, so the scene has 111,100
    // models, of which 100,000 are leaves. Handles are requested only after every tree is
    // complete, one for each ID in the list.
    Fixture()
    {
        EnsureApplication();
        manager = std::make_unique<QTModelManager>();
        for (int root = 0; root < 100; ++root)
        {
            Scene scene{TranslatedString("Root")};
            // The first tree is the active project, as in a working session.
            if (root == 0)
                Project(static_cast<Model const&>(scene));
            manager->addScene(scene, false);
            grow(scene, 1);
            roots.add(scene);
        }
        for (UUID const& id : all)
            handles.add(manager->getQTObject(id));
        settle();
    }

    // Works depth first and records a parent before its children. The root is called with depth 1,
    // so a model at depth 4 stops the recursion and becomes a leaf; the levels above it get ten
    // children each.
    void grow(Model const& parent, int depth)
    {
        all.add(parent.uuid());
        if (depth > 3)
        {
            leaves.add(parent);
            return;
        }
        for (int i = 0; i < 10; ++i)
            grow(parent.createChild(), depth + 1);
    }

    // The first tick's queued events are delivered, then a second tick takes up what their
    // handlers changed. Cases call this before their loop so that work left by an earlier case is
    // not timed.
    void settle()
    {
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        manager->requestQTUpdate();
    }

    std::unique_ptr<QTModelManager> manager;
    Buffer<Scene> roots;
    Buffer<Model> leaves;
    Buffer<UUID> all;
    // Declared after the manager, so these handles are released before the manager is destroyed.
    Buffer<DynamicPointer<QTDesignObject>> handles;
};

Fixture& Shared()
{
    // Built on the first call, which each case makes before its timed loop. Later cases get the
    // same scene, including the changes earlier ones made to it.
    static Fixture fixture;
    return fixture;
}

void IdleTick(benchmark::State& state)
{
    Fixture& fixture = Shared();
    fixture.settle();
    std::uint64_t allocations = 0;
    for (auto _ : state)
    {
        // The counter is global, so allocations made by other threads during the tick count too.
        // Relaxed loads suffice because only the difference between two readings is used.
        std::uint64_t const before = g_allocations.load(std::memory_order_relaxed);
        fixture.manager->requestQTUpdate();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["models"] = double(fixture.all.size());
    state.counters["allocations_per_tick"] = double(allocations) / double(state.iterations());
}
BENCHMARK(IdleTick)->Unit(benchmark::kMillisecond);

void OneLeafTick(benchmark::State& state)
{
    Fixture& fixture = Shared();
    fixture.settle();
    std::uint32_t next = 0;
    for (auto _ : state)
    {
        // Moves to another leaf on each round and wraps at the end of the list, so the modified
        // model varies. Stamping the time is part of the measurement.
        fixture.leaves[next++ % fixture.leaves.size()].updateModifiedTime(Time::SystemTime());
        fixture.manager->requestQTUpdate();
    }
}
BENCHMARK(OneLeafTick)->Unit(benchmark::kMillisecond);

void AdditionsTick(benchmark::State& state)
{
    Fixture& fixture = Shared();
    fixture.settle();
    for (auto _ : state)
    {
        state.PauseTiming();
        Model const parent = fixture.roots[0];
        // The new models are not recorded in the fixture's lists, so the reported model count
        // stays at the size of the original scene.
        for (int i = 0; i < 1000; ++i)
            fixture.manager->addModel(parent.createChild());
        state.ResumeTiming();
        fixture.manager->requestQTUpdate();
    }
}
// The fixed count bounds the growth of the shared scene: 20 rounds of 1000 leave 20,000 added
// models.
BENCHMARK(AdditionsTick)->Unit(benchmark::kMillisecond)->Iterations(20);

void DeletionsTick(benchmark::State& state)
{
    Fixture& fixture = Shared();
    fixture.settle();
    for (auto _ : state)
    {
        state.PauseTiming();
        Model const parent = fixture.roots[1];
        Buffer<UUID> made;
        for (int i = 0; i < 1000; ++i)
        {
            Model child = parent.createChild();
            fixture.manager->addModel(child);
            made.add(child.uuid());
        }
        // The manager takes in the new models before any is deleted, so the timed tick handles
        // deletions and not a mix with pending additions.
        fixture.settle();
        for (UUID const& id : made)
            fixture.manager->deleteObject(id);
        state.ResumeTiming();
        fixture.manager->requestQTUpdate();
        // Unlike the additions case, delivery of the queued events is timed here as well.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(DeletionsTick)->Unit(benchmark::kMillisecond)->Iterations(20);

// Adding the models and the tick that announces them; making the models and the manager is not timed.
void ManyAdditionsBeforeTick(benchmark::State& state)
{
    EnsureApplication();
    auto const count = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<QTModelManager>();
        Scene scene{TranslatedString("Import")};
        manager->addScene(scene, false);
        // Ticks once with only the scene, which keeps the scene's own announcement out of the
        // timed tick.
        manager->requestQTUpdate();
        Buffer<Model> models(count);
        for (std::uint32_t i = 0; i < count; ++i)
            models.add(scene.createChild());
        state.ResumeTiming();
        for (Model const& model : models)
            manager->addModel(model);
        manager->requestQTUpdate();
        state.PauseTiming();
        manager.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["models"] = double(count);
}
// The sizes are ten times apart, so a cost that is linear in the models shows up as ten times the
// time.
BENCHMARK(ManyAdditionsBeforeTick)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void NaiveWalk(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state)
    {
        // A baseline without the manager: it reads the modified time of every descendant and keeps
        // the maximum so that the reads are not optimised away.
        std::uint64_t latest = 0;
        for (Scene const& root : fixture.roots)
            for (Model const& model : root.getDescendents(true, false))
                latest = std::max(latest, model.getModifiedTime().time());
        benchmark::DoNotOptimize(latest);
    }
}
BENCHMARK(NaiveWalk)->Unit(benchmark::kMillisecond);
} // namespace
