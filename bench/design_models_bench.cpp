// Costs of the survey, measurement and parameter models of the Design library: one line of sight, and an
// accumulator reading Position X of 10^6 vertices as text with 2 decimals against formatting the same doubles
// with String alone (goal: within 2x).
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"
#include "Outside/Design/Survey/LineOfSight.h"
#include "Outside/Design/Survey/StationModel.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
using namespace KALTO;

// --- Line of sight -------------------------------------------------------------------------------------
// One 91 × 91 line of sight over the whole sphere from a station 2 m above an uneven ground of 10^5
// triangles (a 224 × 224 grid of quads, 1 m apart, heights up to ±1.5 m): building the scene's tree and
// casting every ray, per calculation.

constexpr TypeInfo SightBenchDouble3{24, 8, 3, true, false, true};

// The scene is registered with the lookup while still empty, and the ground is built below it
// afterwards. The station and the sight start as default handles and are assigned last in the
// constructor, the sight as a child of the station.
struct SightBenchScene
{
    SightBenchScene()
    {
        lookup.addScene(scene, false);
        Model const ground = scene.createChild();
        Geometry const geometry = ground.createChildGeometry();
        geometry.setGeometryType(GeometryType::TRIANGLES);
        // n quads in a row need n + 1 corners: 225 × 225 = 50,625 vertices carry 224 × 224 × 2 =
        // 100,352 triangles.
        constexpr std::uint32_t quads = 224;
        constexpr std::uint32_t side = quads + 1;
        geometry.setVertexSize(side * side);
        TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, SightBenchDouble3);
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x)
            {
                // Centres the grid on the origin: x = 0 gives -112, x = 112 gives 0 and x = 224
                // gives 112, so the station at (0, 0) stands over the middle vertex.
                double const px = double(x) - quads / 2.0, py = double(y) - quads / 2.0;
                // The column is addressed by table row, so the geometry's vertexOffset() has to be
                // added to the vertex number.
                positions.set(geometry.vertexOffset() + y * side + x, 0u, px);
                positions.set(geometry.vertexOffset() + y * side + x, 1u, py);
                positions.set(geometry.vertexOffset() + y * side + x, 2u, 1.5 * std::sin(px * 0.21) * std::cos(py * 0.17));
            }
        Buffer<std::uint32_t> index;
        for (std::uint32_t y = 0; y < quads; ++y)
            for (std::uint32_t x = 0; x < quads; ++x)
            {
                // Corners in turn round the quad, split along a to c. The first quad has a = 0, b
                // = 1, c = 226, d = 225 and gives the triangles 0, 1, 226 and 0, 226, 225, both
                // counter-clockwise from above. Unlike the rows of the column, these numbers leave
                // out vertexOffset().
                std::uint32_t const a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
                for (std::uint32_t const i : {a, b, c, a, c, d})
                    index.add(i);
            }
        geometry.setIndices(index);
        station = StationModel::CreateDefault(scene);
        // 3.5 is the greatest possible height of the ground, 1.5, plus 2. Directly below the
        // station the ground is at sin(0) · cos(0) = 0.
        station.setLocation(Vector<3, double>(0.0, 0.0, 3.5));
        sight = LineOfSight(station.createChild());
    }
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("bench")};
    StationModel station;
    LineOfSight sight;
};

void BM_LineOfSight91x91(benchmark::State& state)
{
    SightBenchScene site;
    std::uint32_t hits = 0;
    for (auto _ : state)
    {
        LineOfSightArgs args;
        args.lookup = &site.lookup;
        // Overwritten rather than summed, so the counter shows the hits of one calculation however
        // many iterations run.
        hits = site.sight.createLineOfSite(args);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    // A fixed 8,281, not read from the arguments: it must be changed by hand if the default ray
    // grid of LineOfSightArgs changes.
    state.counters["rays"] = 91.0 * 91.0;
}
BENCHMARK(BM_LineOfSight91x91)->Unit(benchmark::kMillisecond);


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
            // X runs from 1000 to 14,699.9863. BM_StringFormatsTheSameDoubles repeats this
            // formula, and the two must stay equal or the benchmarks format different numbers.
            positions.set(geometry.vertexOffset() + v, 0u, 1000.0 + v * 0.0137);
            positions.set(geometry.vertexOffset() + v, 1u, 2000.0 - v * 0.0071);
            positions.set(geometry.vertexOffset() + v, 2u, 10.0);
        }
    }
    Scene scene{TranslatedString("Bench")};
    Model model;
};

// Built on the first call and kept, so that repeated runs of the benchmark function do not fill
// the million rows again.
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
        // A new accumulator in each iteration, so that no texts are carried over from the previous
        // one. Component 0 is the X written by the scene.
        DesignParameterAccumulator accumulator(DesignParameter(VertexProperty::POSITION, 0), BitFlag(0x10));
        accumulator.setUnit(ConstPointer<Unit>());
        // Equal minimum and maximum fix the number of decimals, as the 2, 2 given to NumberString
        // in the baseline: 1000.0137 becomes 1000.01.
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
        // Reserved up front, so the baseline measures formatting and storing, not the repeated
        // growth of the buffer.
        texts.setCapacity(AccumulatorBenchVertices);
        for (std::uint32_t v = 0; v < AccumulatorBenchVertices; ++v)
            texts.add(String::NumberString(1000.0 + v * 0.0137, false, 2, 2));
        benchmark::DoNotOptimize(texts.size());
    }
    // The same item count as in BM_AccumulatorPositionXText, so the two items-per-second figures
    // can be divided directly to check the goal.
    state.SetItemsProcessed(state.iterations() * AccumulatorBenchVertices);
}
BENCHMARK(BM_StringFormatsTheSameDoubles)->Unit(benchmark::kMillisecond);
} // namespace
