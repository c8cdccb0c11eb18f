// Scene-side costs the renderer pays each frame: a pick under the pointer through 1,000 geometries of 1,000
// triangles each, stacked along the pick ray so that none is passed over by its bounds (the worst case), and
// bringing a copy of a vertex column (10^6 rows) level after 1 to 10^4 single-vertex edits with updateFrom,
// against copying the whole column.
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <benchmark/benchmark.h>
#include <random>

namespace
{
using namespace KALTO;

constexpr TypeInfo BenchDouble3{24, 8, 3, true, false, true};
constexpr TypeInfo BenchFloat3{12, 4, 3, true, false, true};

struct PickBenchScene
{
    /// farthest_first: the geometries are met back to front, so none can be passed over by its box.
    explicit PickBenchScene(bool farthest_first)
    {
        lookup.addScene(scene, false);
        // 1,000 triangles a geometry: a 23 × 22 grid of quads, two triangles each, cut to 1,000.
        for (unsigned g = 0; g < 1000; ++g)
        {
            Model const model = scene.createChild();
            Geometry geometry = model.createChildGeometry();
            geometry.setGeometryType(GeometryType::TRIANGLES);
            constexpr unsigned side = 24;
            geometry.setVertexSize(side * side);
            TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, BenchDouble3);
            for (unsigned y = 0; y < side; ++y)
                for (unsigned x = 0; x < side; ++x)
                {
                    std::uint32_t const row = geometry.vertexOffset() + y * side + x;
                    positions.set(row, 0u, double(x) / (side - 1) - 0.5);
                    positions.set(row, 1u, double(y) / (side - 1) - 0.5);
                    positions.set(row, 2u, (farthest_first ? double(g) - 1000.0 : -double(g)) * 0.01);
                }
            Buffer<std::uint32_t> index;
            unsigned triangles = 0;
            for (unsigned y = 0; y + 1 < side && triangles < 1000; ++y)
                for (unsigned x = 0; x + 1 < side && triangles < 1000; ++x)
                {
                    std::uint32_t const a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
                    for (std::uint32_t const i : {a, b, c, a, c, d})
                        index.add(i);
                    triangles += 2;
                }
            geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, index);
        }
        camera.setWindowSize(Vector<2, std::uint32_t>(1920u, 1080u));
        camera.setOrientation(Vector<3, double>(0.0, -16384.0, 0.0));
        camera.setLookat(Vector<3, double>(0.1, 0.1, 0.0));
        camera.setPosition(Vector<3, double>(0.1, 0.1, 5.0));
    }
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("bench")};
    Camera camera;
};

void BM_PickThroughThousandGeometries(benchmark::State& state)
{
    PickBenchScene bench(state.range(0) != 0);
    MouseEvent event;
    event.position = Vector<2, float>(960.0f, 540.0f);
    for (auto _ : state)
    {
        SelectionInfo info = bench.camera.createSelectionInfo(event);
        bench.lookup.processSelection(info);
        benchmark::DoNotOptimize(info.nearestModel());
    }
}
// 0: nearest first, the usual case for boxes met in any order; 1: back to front, the worst case.
BENCHMARK(BM_PickThroughThousandGeometries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t ReplayRows = 1000000;

/// state.range(0) single-vertex edits at random rows, then the copy is brought level by replaying them.
void BM_ReplayVertexEdits(benchmark::State& state)
{
    TableColumn source("position", BenchFloat3);
    source.resize(ReplayRows);
    TableColumn copy("position", BenchFloat3);
    copy.updateFrom(source);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> row(0, ReplayRows - 1);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i)
            source.set(row(random), 1u, float(i));
        state.ResumeTiming();
        copy.updateFrom(source);
        // The owner forgets the changes once every copy is level (beyond 1,024 the list is one whole-column
        // change).
        state.PauseTiming();
        source.clearUpdates();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplayVertexEdits)->Arg(1)->Arg(16)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

/// The same copy brought level by copying the whole column.
void BM_CopyWholeVertexColumn(benchmark::State& state)
{
    TableColumn source("position", BenchFloat3);
    source.resize(ReplayRows);
    TableColumn copy("position", BenchFloat3);
    for (auto _ : state)
    {
        state.PauseTiming();
        source.updateAll();
        state.ResumeTiming();
        copy.updateFrom(source);
    }
}
BENCHMARK(BM_CopyWholeVertexColumn)->Unit(benchmark::kMicrosecond);
} // namespace
