// UnitManager::unit() on a keyword ("feet"), a catalogue name that is no keyword ("hertz"), a composite
// name ("ENH:meters", which builds a new unit) and a miss, and parseUnit("12.5 m", DISTANCE), against
// std::unordered_map<std::string, ConstPointer<Unit>>::find over the same keys.
#include "Base/Application/FileResource.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"

#include <benchmark/benchmark.h>
#include <string>
#include <unordered_map>

namespace
{
using namespace KALTO;

UnitManager& Manager()
{
    // Held by a plain pointer and never deleted, so no destructor runs at exit. The resource path
    // is set before the manager is constructed, so its constructor already meets the temporary
    // folder.
    static UnitManager* const manager = []
    {
        FileResource::SetPathToUserDynamicResources(FileResource::OSTempFolder());
        UnitManager* made = new UnitManager();
        made->setToDefaultMetric(false);
        return made;
    }();
    return *manager;
}

// The keys are the exact texts the benchmarks pass in. "12.5 m" is stored whole, so finding it
// involves no number parsing and gives the floor for BM_ParseUnit.
std::unordered_map<std::string, ConstPointer<Unit>> const& Map()
{
    static std::unordered_map<std::string, ConstPointer<Unit>> const map = {
        {"feet", UnitDefinitions::Feet()},
        {"hertz", UnitDefinitions::Hertz()},
        {"ENH:meters", UnitDefinitions::EastingNorthingElevation(UnitDefinitions::Meters())},
        {"meters", UnitDefinitions::Meters()},
        {"12.5 m", UnitDefinitions::Meters()},
    };
    return map;
}

void BM_Unit(benchmark::State& state, char const* text)
{
    UnitManager const& manager = Manager();
    // Made before the loop, so that turning the characters into a String is not timed.
    String const key(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.unit(key));
}

void BM_MapFind(benchmark::State& state, char const* text)
{
    auto const& map = Map();
    std::string const key(text);
    for (auto _ : state)
    {
        auto found = map.find(key);
        // Both outcomes yield a ConstPointer by value: a hit copies the stored one, a miss makes
        // an empty one. That cost is part of the baseline.
        benchmark::DoNotOptimize(found == map.end() ? ConstPointer<Unit>() : found->second);
    }
}

// Times the split of number and unit together with the lookup, within the distance category.
void BM_ParseUnit(benchmark::State& state)
{
    UnitManager const& manager = Manager();
    String const text("12.5 m");
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.parseUnit(text, UnitCategory::DISTANCE));
}
} // namespace

// The second argument only labels the case in the report; the third is the text looked up. Cases
// come in pairs with the same key, so neighbouring report lines compare directly.
BENCHMARK_CAPTURE(BM_Unit, keyword_feet, "feet");
BENCHMARK_CAPTURE(BM_MapFind, keyword_feet, "feet");
BENCHMARK_CAPTURE(BM_Unit, catalogue_hertz, "hertz");
BENCHMARK_CAPTURE(BM_MapFind, catalogue_hertz, "hertz");
BENCHMARK_CAPTURE(BM_Unit, composite_enh_meters, "ENH:meters");
BENCHMARK_CAPTURE(BM_MapFind, composite_enh_meters, "ENH:meters");
// This key is absent from Map() too, so both sides measure a failed lookup.
BENCHMARK_CAPTURE(BM_Unit, miss, "furlongs per fortnight");
BENCHMARK_CAPTURE(BM_MapFind, miss, "furlongs per fortnight");
BENCHMARK(BM_ParseUnit);
// Partner of BM_ParseUnit above.
BENCHMARK_CAPTURE(BM_MapFind, parse_12_5_m, "12.5 m");
