// Walking a model's children by index (childCount, then getChild(i) for each i), as the workflow table and
// the importer's callers do, against one getChildren() list of the same children. Child counts of 1 000,
// 10 000 and 40 000: a walk by index should grow like the list does, not with the square of the count.
#include "Outside/Design/Objects/Model.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace KALTO;

Model Parent(std::int64_t count)
{
    Model parent = Model::Create();
    for (std::int64_t i = 0; i < count; ++i)
        parent.createChild();
    return parent;
}

void IndexWalk(benchmark::State& state)
{
    Model const parent = Parent(state.range(0));
    for (auto _ : state)
    {
        std::uint32_t const count = parent.childCount();
        for (std::uint32_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(parent.getChild(i));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(IndexWalk)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void ListWalk(benchmark::State& state)
{
    Model const parent = Parent(state.range(0));
    for (auto _ : state)
        for (Model const& child : parent.getChildren())
            benchmark::DoNotOptimize(child);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ListWalk)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
} // namespace
