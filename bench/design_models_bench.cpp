// Costs of the survey and parameter models: an accumulator reading Position X of 10^6 vertices as text with
// 2 decimals, against formatting the same doubles with String alone (goal: within 2x).
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
using namespace KALTO;

// --- Accumulated position texts --------------------------------------------------------------------------

constexpr std::uint32_t AccumulatorBenchVertices = 1000000;

struct AccumulatorBenchScene
{
    AccumulatorBenchScene()
    {
        model = scene.createChild();
        Geometry const geometry = model.createChildGeometry();
        geometry.setGeometryType(GeometryType::POINTS);
        geometry.setVertexSize(AccumulatorBenchVertices);
        TableColumn& positions =
            geometry.createVertexProperty(VertexProperty::POSITION, TypeInfo{24, 8, 3, true, false, true});
        for (std::uint32_t v = 0; v < AccumulatorBenchVertices; ++v)
        {
            positions.set(v, 0u, 1000.0 + v * 0.0137);
            positions.set(v, 1u, 2000.0 - v * 0.0071);
            positions.set(v, 2u, 10.0);
        }
    }
    Scene scene{TranslatedString("Bench")};
    Model model;
};

AccumulatorBenchScene& TheAccumulatorBenchScene()
{
    static AccumulatorBenchScene scene;
    return scene;
}

void BM_AccumulatorPositionXText(benchmark::State& state)
{
    AccumulatorBenchScene& scene = TheAccumulatorBenchScene();
    for (auto _ : state)
    {
        DesignParameterAccumulator accumulator(DesignParameter(VertexProperty::POSITION, 0), BitFlag(0x10));
        accumulator.setUnit(ConstPointer<Unit>());
        accumulator.setMinDecimals(2);
        accumulator.setMaxDecimals(2);
        accumulator.parseAll(scene.model);
        benchmark::DoNotOptimize(accumulator.values().size());
    }
    state.SetItemsProcessed(state.iterations() * AccumulatorBenchVertices);
}
BENCHMARK(BM_AccumulatorPositionXText)->Unit(benchmark::kMillisecond);

void BM_StringFormatsTheSameDoubles(benchmark::State& state)
{
    for (auto _ : state)
    {
        StringBuffer texts;
        texts.setCapacity(AccumulatorBenchVertices);
        for (std::uint32_t v = 0; v < AccumulatorBenchVertices; ++v)
            texts.add(String::NumberString(1000.0 + v * 0.0137, false, 2, 2));
        benchmark::DoNotOptimize(texts.size());
    }
    state.SetItemsProcessed(state.iterations() * AccumulatorBenchVertices);
}
BENCHMARK(BM_StringFormatsTheSameDoubles)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
