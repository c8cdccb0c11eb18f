// The symbol pane's tiling of 10 000 positions along a line: the first tiling (every copy made), a
// re-tiling after a small offset change (copies reused, only transforms written) and a re-tiling after
// another model was chosen (every copy deleted and made again); and the sweep of an 8-vertex profile along
// a 100 000-vertex path against a plain loop writing the same doubles into a std::vector.
#include "Base/Threads/WLock.h"
#include "KALTO/Editors/GeometryToSymbol.h"
#include "KALTO/Editors/SymbolGeometry.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using namespace KALTO;

// The using declarations make the inherited constructors, tileModel and tilesModel callable from
// the benchmarks, which drive the tiling directly and not through the pane's controls.
class BenchSymbolPane : public GeometryToSymbol
{
  public:
    using GeometryToSymbol::GeometryToSymbol;
    using GeometryToSymbol::tileModel;
    using GeometryToSymbol::tilesModel;
};

// Adds a child model to the parent, with one geometry holding the points. The child is not yet
// known to the manager; the caller passes it to addModel.
Model BenchGeometryModel(Model const& parent, GeometryType type, std::vector<Vertex<3, double>> const& points)
{
    Model model = parent.createChild();
    Geometry geometry = model.createChildGeometry();
    geometry.setGeometryType(type);
    geometry.setupVertexTable(static_cast<std::uint32_t>(points.size()), 7, 0, 0, 0, 0, 0, 0);
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    for (std::uint32_t i = 0; i < points.size(); ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + i, c, points[i][c]);
    if (type == GeometryType::LINEWORK)
    {
        // Line work also needs its drawing order: one strip through the points as given, here 0, 1
        // for the two ends of the line. These indices start at 0, without the vertex offset.
        Buffer<std::uint32_t> strip;
        for (std::uint32_t i = 0; i < points.size(); ++i)
            strip.add(i);
        geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP, strip);
    }
    return model;
}

// The members are destroyed in reverse order: the pane goes before the manager it was made from,
// and the application goes last. Keep that order when adding members.
struct SymbolBenchFixture
{
    SymbolBenchFixture()
    {
        // Has to be set before the application is constructed, because Qt chooses its platform
        // plugin there.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps a reference to argc and the argv pointer, so they must live as long
        // as it does; statics outlast this constructor.
        static int argc = 1;
        static char name[] = "bench_symbol_tiling_bench";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        scene = Scene(TranslatedString("Project"));
        manager->addScene(scene, false);
        // 9 999 units at spacing 1: 10 000 positions.
        line = BenchGeometryModel(scene, GeometryType::LINEWORK, {{0, 0, 0}, {9999.5, 0, 0}});
        tile = BenchGeometryModel(scene, GeometryType::POINTS, {{0, 0, 0}, {0.5, 0.2, 1}});
        other = BenchGeometryModel(scene, GeometryType::POINTS, {{0, 0, 0}, {0.3, 0.3, 2}});
        manager->addModel(line);
        manager->addModel(tile);
        manager->addModel(other);
        // The pane is made from the manager's object for the line, so the line has to be added to
        // the manager before this.
        pane = std::make_unique<BenchSymbolPane>(manager->getQTObject(line.uuid()), nullptr);
        options.spacing = 1.0;
    }

    /// What choosing another model does first: every copy leaves the lookup.
    void clearCopies()
    {
        Model const tiles = pane->tilesModel();
        // Nothing has been tiled yet, as on the first call from BM_FirstTiling, so there is
        // nothing to remove.
        if (!tiles.isValid())
            return;
        WLock const lock = manager->writeLock();
        for (Model const& child : tiles.getChildren())
        {
            // The id is read before the model is deleted, because the manager still needs it
            // afterwards to drop its own entry.
            UUID const id = child.uuid();
            child.deleteModel(true, true);
            manager->deleteObject(id);
        }
    }

    std::unique_ptr<QApplication> application;
    std::unique_ptr<QTModelManager> manager;
    Scene scene;
    Model line, tile, other;
    std::unique_ptr<BenchSymbolPane> pane;
    ModelTileOptions options;
};

// One fixture serves the three tiling benchmarks, so copies and options left by one are found by
// the next. Each therefore brings the copies into the state it needs before it measures.
SymbolBenchFixture& SymbolBench()
{
    static SymbolBenchFixture fixture;
    return fixture;
}

void BM_FirstTiling(benchmark::State& state)
{
    SymbolBenchFixture& f = SymbolBench();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Copies left from an earlier run would be reused and the result would not be a first
        // tiling. Removing them is kept off the clock.
        f.clearCopies();
        state.ResumeTiming();
        f.pane->tileModel(f.tile, f.options);
    }
    state.counters["copies"] = double(f.pane->tilesModel().childCount());
}
BENCHMARK(BM_FirstTiling)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RetileAfterOffset(benchmark::State& state)
{
    SymbolBenchFixture& f = SymbolBench();
    // Makes sure the copies exist before the loop, also when this benchmark is run alone, so that
    // the timed call can reuse them.
    f.pane->tileModel(f.tile, f.options);
    for (auto _ : state)
    {
        // Switches between 0 and 0.1, so each call differs from the tiling before it. After an odd
        // number of iterations 0.1 stays in the shared options.
        f.options.horizontal_offset = f.options.horizontal_offset == 0.0 ? 0.1 : 0.0;
        f.pane->tileModel(f.tile, f.options);
    }
    state.counters["copies"] = double(f.pane->tilesModel().childCount());
}
BENCHMARK(BM_RetileAfterOffset)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RetileAfterOtherModel(benchmark::State& state)
{
    SymbolBenchFixture& f = SymbolBench();
    f.pane->tileModel(f.tile, f.options);
    bool use_other = true;
    for (auto _ : state)
    {
        // Timed here, unlike in BM_FirstTiling: deleting the old copies is part of what choosing
        // another model costs.
        f.clearCopies();
        f.pane->tileModel(use_other ? f.other : f.tile, f.options);
        // The setup tiled with tile, so the first iteration uses other, and from then on the two
        // alternate. Each iteration changes the model.
        use_other = !use_other;
    }
    state.counters["copies"] = double(f.pane->tilesModel().childCount());
}
BENCHMARK(BM_RetileAfterOtherModel)->Iterations(1)->Unit(benchmark::kMillisecond);

SymbolGeometry::Line BenchPath()
{
    SymbolGeometry::Line path;
    path.setCapacity(100000);
    for (int i = 0; i < 100000; ++i)
        path.add(Vertex<3, double>(i * 0.5, std::sin(i * 0.01) * 20.0, std::cos(i * 0.003) * 5.0));
    return path;
}

SymbolGeometry::Line BenchProfile()
{
    SymbolGeometry::Line profile;
    // The step is close to an eighth of a turn, so the points lie on a circle of radius 0.3 around
    // (0, 0.5), from (0.3, 0.5) on. The first point is not repeated, so 8 points give 7 edges.
    for (int k = 0; k < 8; ++k)
        profile.add(Vertex<3, double>(std::cos(k * 0.785398) * 0.3, std::sin(k * 0.785398) * 0.3 + 0.5, 0.0));
    return profile;
}

void BM_SweepProfile(benchmark::State& state)
{
    SymbolGeometry::Line const path = BenchPath();
    SymbolGeometry::Line const profile = BenchProfile();
    std::size_t triangles_made = 0;
    for (auto _ : state)
    {
        // New buffers in each iteration, so their growth is timed, as is that of the unreserved
        // vector in the plain loop.
        Buffer<SymbolGeometry::Triangle> triangles;
        Buffer<Vertex<3, double>> vertices;
        SymbolGeometry::SweepProfile(triangles, vertices, profile, path, {0, 0, 1}, false,
                                     Matrix<double, 4, 4>::Identity());
        triangles_made += triangles.size();
        benchmark::DoNotOptimize(vertices.data());
    }
    // kIsRate divides the total by the measured time, so the counter shows triangles per second
    // and can be compared with that of BM_PlainVectorWrite.
    state.counters["triangles"] = benchmark::Counter(double(triangles_made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SweepProfile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainVectorWrite(benchmark::State& state)
{
    // The same number of doubles as the sweep's vertices (4 per quad, 7 quads per ring, 99 999 rings).
    std::size_t const quads = 7u * 99999u;
    std::size_t triangles_made = 0;
    for (auto _ : state)
    {
        std::vector<double> out;
        // 699,993 quads with 4 vertices of 3 values make 8,399,916 doubles.
        for (std::size_t q = 0; q < quads; ++q)
            for (int v = 0; v < 4; ++v)
            {
                out.push_back(double(q) * 0.5);
                out.push_back(double(v));
                out.push_back(1.0);
            }
        // Two triangles per quad, 1,399,986 in each iteration. They are only counted; no triangle
        // indices are written here.
        triangles_made += quads * 2;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = benchmark::Counter(double(triangles_made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainVectorWrite)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
