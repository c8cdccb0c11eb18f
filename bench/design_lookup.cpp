// The calls the model manager's tick makes over a large project: model(id, false) and hasModelID over
// 10^5 held models against a plain Dictionary<UUID, ...>::find of the same ids (also taking a share of the
// found record, as model() does for its handle), stamping a model 20
// levels down, and a walk over 10^5 top models that the model callback prunes at once. Each case
// reports the heap allocations per call ("allocs"), counted by a replaced global operator new. The
// periodic update with four idle cameras and with one animating shows what the views cost the tick. The
// queries and their peers run on one thread and on four at once (the time is per call and thread). The
// borrowing query is what a caller holding the read lock pays per row.
#include "Base/Containers/Dictionary.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "bench/CountingNew.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace
{
using namespace KALTO;
using KALTO::Bench::g_allocations;

constexpr unsigned ModelCount = 100000;

struct BenchProject
{
    BenchProject()
    {
        lookup.addScene(scene, false);
        ids.reserve(ModelCount);
        for (unsigned i = 0; i < ModelCount; ++i)
        {
            Model model = scene.createChild();
            ids.push_back(model.uuid());
            table.emplace(model.uuid(), model.record());
        }
        std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    }
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("Bench")};
    std::vector<UUID> ids;
    Dictionary<UUID, DesignObjectBase::Pointer> table;
};

BenchProject& Shared()
{
    static BenchProject project;
    return project;
}

/// Where a thread starts in the id list: threads of a multi-threaded run ask for different ids.
std::size_t StartOf(benchmark::State const& state, BenchProject const& project)
{
    return project.ids.size() / static_cast<std::size_t>(state.threads()) *
           static_cast<std::size_t>(state.thread_index());
}

void Report(benchmark::State& state, std::uint64_t before)
{
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                  static_cast<double>(state.iterations()));
}

/// Asks for each id in turn (from this thread's start) what the query answers.
template <class Query> void QueryEachID(benchmark::State& state, Query const& query)
{
    BenchProject& project = Shared();
    std::size_t i = StartOf(state, project);
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        query(project.lookup, project.ids[i]);
        i = i + 1 == project.ids.size() ? 0 : i + 1;
    }
    Report(state, before);
}

void BM_LookupModel(benchmark::State& state)
{
    QueryEachID(state,
                [](DesignObjectLookup const& lookup, UUID const& id)
                {
                    Model model = lookup.model(id, false);
                    benchmark::DoNotOptimize(model);
                });
}
BENCHMARK(BM_LookupModel)->Threads(1)->Threads(4);

/// The borrowing query of a caller that holds the read lock over many queries (a table reading its rows):
/// the lock is taken once, and no share of the found record is taken.
void BM_LookupBorrowModel(benchmark::State& state)
{
    RLock const lock = Shared().lookup.readLock();
    QueryEachID(state, [](DesignObjectLookup const& lookup, UUID const& id)
                { benchmark::DoNotOptimize(&lookup.borrowModel(id, false)); });
}
BENCHMARK(BM_LookupBorrowModel)->Threads(1)->Threads(4);

void BM_LookupModelOrLayer(benchmark::State& state)
{
    QueryEachID(state,
                [](DesignObjectLookup const& lookup, UUID const& id)
                {
                    Model model = lookup.modelOrLayer(id, false);
                    benchmark::DoNotOptimize(model);
                });
}
BENCHMARK(BM_LookupModelOrLayer)->Threads(1)->Threads(4);

void BM_LookupHasModelID(benchmark::State& state)
{
    BenchProject& project = Shared();
    std::size_t i = StartOf(state, project);
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(project.lookup.hasModelID(project.ids[i], false));
        i = i + 1 == project.ids.size() ? 0 : i + 1;
    }
    Report(state, before);
}
BENCHMARK(BM_LookupHasModelID)->Threads(1)->Threads(4);

void BM_DictionaryFind(benchmark::State& state)
{
    BenchProject& project = Shared();
    std::size_t i = StartOf(state, project);
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        auto found = project.table.find(project.ids[i]);
        benchmark::DoNotOptimize(found);
        i = i + 1 == project.ids.size() ? 0 : i + 1;
    }
    Report(state, before);
}
BENCHMARK(BM_DictionaryFind)->Threads(1)->Threads(4);

/// A plain find that also reads the found record's kind: the memory a held-object query touches.
void BM_DictionaryFindAndKind(benchmark::State& state)
{
    BenchProject& project = Shared();
    std::size_t i = StartOf(state, project);
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        auto found = project.table.find(project.ids[i]);
        benchmark::DoNotOptimize(found->second->kind());
        i = i + 1 == project.ids.size() ? 0 : i + 1;
    }
    Report(state, before);
}
BENCHMARK(BM_DictionaryFindAndKind)->Threads(1)->Threads(4);

/// A plain find that takes a share of the found record: what model(id) hands its caller (a handle that keeps
/// the record), without the kind and deleted checks.
void BM_DictionaryFindAndShare(benchmark::State& state)
{
    BenchProject& project = Shared();
    std::size_t i = StartOf(state, project);
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        auto found = project.table.find(project.ids[i]);
        DesignObjectBase::Pointer shared = found->second;
        benchmark::DoNotOptimize(shared);
        i = i + 1 == project.ids.size() ? 0 : i + 1;
    }
    Report(state, before);
}
BENCHMARK(BM_DictionaryFindAndShare)->Threads(1)->Threads(4);

/// As above, but each search waits for the one before (the next index depends on the kind read): the
/// misses of one search cannot overlap the next ones, as they cannot when each search is a whole call.
void BM_DictionaryFindAndKindChained(benchmark::State& state)
{
    BenchProject& project = Shared();
    std::size_t i = StartOf(state, project);
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        auto found = project.table.find(project.ids[i]);
        std::uint8_t const kind = found->second->kind();
        benchmark::DoNotOptimize(kind);
        // No kind has every bit set, so the step is always 1, but the processor cannot know that in advance.
        i += 1 + (kind == 0xFF ? 1 : 0);
        if (i >= project.ids.size())
            i = 0;
    }
    Report(state, before);
}
BENCHMARK(BM_DictionaryFindAndKindChained)->Threads(1)->Threads(4);

/// The lookup's read lock alone: what model() and hasModelID pay on top of the table search.
void BM_LookupReadLock(benchmark::State& state)
{
    BenchProject& project = Shared();
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        RLock lock = project.lookup.readLock();
        benchmark::DoNotOptimize(lock);
    }
    Report(state, before);
}
BENCHMARK(BM_LookupReadLock)->Threads(1)->Threads(4);

void BM_StampDepth20(benchmark::State& state)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Deep"));
    lookup.addScene(scene, false);
    Model leaf = scene;
    for (int depth = 0; depth < 20; ++depth)
        leaf = leaf.createChild();
    std::uint64_t count = 1;
    leaf.updateModifiedTime(Time(count));
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
        leaf.updateModifiedTime(Time(++count));
    Report(state, before);
}
BENCHMARK(BM_StampDepth20);

void BM_ParseAllPrunedAtRoots(benchmark::State& state)
{
    Buffer<Model> roots;
    for (unsigned i = 0; i < ModelCount; ++i)
    {
        Model root = Model::Create();
        root.createChild().createChildGeometry();
        roots.add(root);
    }
    std::uint64_t visited = 0;
    BasicModelIterator walk([](Model const&, Geometry const&) { return ModelIterator::parse_children; });
    walk.setModelCallback(
        [&](Model const&)
        {
            ++visited;
            return ModelIterator::skip_children;
        });
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
        walk.parseAll(roots);
    Report(state, before);
    state.counters["ns_per_model"] = benchmark::Counter(static_cast<double>(ModelCount) * state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(visited);
}
BENCHMARK(BM_ParseAllPrunedAtRoots)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
/// A lookup with four cameras, as a main window with four views has.
struct CameraScene
{
    CameraScene()
    {
        for (int i = 0; i < 4; ++i)
        {
            cameras.push_back(lookup.createCamera(ViewportFormat()));
            lookup.addCamera(cameras.back());
        }
    }
    DesignObjectLookup lookup;
    std::vector<DynamicPointer<Camera>> cameras;
};

// The update of the idle case reads the cameras' motion flag only.
void BM_UpdateFourIdleCameras(benchmark::State& state)
{
    CameraScene scene;
    Time time = Time::SystemTime();
    scene.lookup.update(time, {});
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        time.setTime(time.time() + 1000000);
        scene.lookup.update(time, {});
    }
    Report(state, before);
}
BENCHMARK(BM_UpdateFourIdleCameras);

void BM_UpdateOneAnimatingCamera(benchmark::State& state)
{
    CameraScene scene;
    Time time = Time::SystemTime();
    // Long enough never to end while measured.
    scene.cameras[0]->addZoomMultiplierAnimation(8.0, TimeSpan(1.0e6), true);
    scene.lookup.update(time, {});
    std::uint64_t const before = g_allocations.load();
    for (auto _ : state)
    {
        time.setTime(time.time() + 1000000);
        scene.lookup.update(time, {});
    }
    Report(state, before);
    state.counters["animating"] = scene.cameras[0]->isAnimating() ? 1.0 : 0.0;
}
BENCHMARK(BM_UpdateOneAnimatingCamera);
} // namespace
