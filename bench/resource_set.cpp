// Resource<T>::set with 0, 1 and 10 listeners against calling a vector of std::function<void()>.
// Without listeners set takes no lock.
#include "Base/Settings/Resource.h"
#include "Base/Settings/ResourceListener.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <vector>

using namespace KALTO;

namespace
{
// Does almost nothing per call, so the measured time is mainly that of the notification.
class Counter : public ResourceListener
{
  public:
    void onValueChanged() override { ++calls; }
    long calls = 0;
};

void ResourceSet(benchmark::State& state)
{
    Resource<int> value(0);
    std::vector<std::unique_ptr<Counter>> listeners;
    for (int i = 0; i < state.range(0); ++i)
    {
        listeners.push_back(std::make_unique<Counter>());
        // The resource gets a raw pointer. Each listener has its own allocation, so its address
        // holds when the vector grows.
        value.addListener(listeners.back().get(), true);
    }
    int next = 0;
    // Each value differs from the one before, starting with 1 against the initial 0, so every set
    // is a real change.
    for (auto _ : state)
        value.set(++next);
    // The listeners are destroyed before the resource, so they are removed first.
    for (auto& listener : listeners)
        value.removeListener(listener.get());
}
BENCHMARK(ResourceSet)->Arg(0)->Arg(1)->Arg(10);

void FunctionVector(benchmark::State& state)
{
    int value = 0;
    long calls = 0;
    std::vector<std::function<void()>> functions;
    for (int i = 0; i < state.range(0); ++i)
        functions.emplace_back([&calls] { ++calls; });
    int next = 0;
    for (auto _ : state)
    {
        ++next;
        // True on every round; it gives the baseline the comparison of a setter.
        if (value != next)
        {
            value = next;
            for (auto const& function : functions)
                function();
        }
        benchmark::DoNotOptimize(value);
    }
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(FunctionVector)->Arg(0)->Arg(1)->Arg(10);
} // namespace
