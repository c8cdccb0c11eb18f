// The interactive controllers of the views: snapping the pointer over a large scene, and the preview of a
// translate drag over many selected models. Goal: each inside one 60 Hz frame (16.7 ms).
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Snaps/SnapController.h"

#include <benchmark/benchmark.h>

using namespace KALTO;

namespace
{

// One project scene, registered with a lookup, and a camera looking at its centre. The benchmarks
// add their points afterwards.
struct BenchScene
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("Project")};
    DynamicPointer<Camera> camera;

    BenchScene()
    {
        // Made for what its constructor does to the scene, and done before the scene is named the
        // active project.
        Project project(scene);
        (void)project;
        lookup.addScene(scene, false);
        lookup.setActiveProject(scene.uuid());
        camera = lookup.createCamera(ViewportFormat());
        lookup.addCamera(camera);
        camera->setWindowSize(Vector<2, std::uint32_t>(1920u, 1080u));
        camera->setOrientation(Vector<3, double>(0.0, -16384.0, 0.0));
        camera->setLookat(Vector<3, double>(0.0, 0.0, 0.0));
        camera->setPosition(Vector<3, double>(0.0, 0.0, 200.0));
    }

    /// count models of vertices points each, spread over a square of 200 m.
    void addPoints(std::uint32_t models, std::uint32_t vertices)
    {
        for (std::uint32_t m = 0; m < models; ++m)
        {
            Model model = scene.createChild();
            Buffer<Vector<3, double>> points;
            for (std::uint32_t v = 0; v < vertices; ++v)
            {
                // Numbers the points across the models, so the layout depends on the total and not
                // on how it is divided. Point 1500 is column 500 of row 1, at (0.0, -99.8).
                std::uint32_t const i = m * vertices + v;
                points.add(
                    Vector<3, double>(double(i % 1000) * 0.2 - 100.0, double(i / 1000 % 1000) * 0.2 - 100.0, 0.0));
            }
            ControllerGeometry::WriteShape(model.createChildGeometry(), GeometryType::POINTS, points,
                                           Buffer<std::uint32_t>());
            // Added once its geometry is written, so the lookup receives a model that has its
            // points.
            lookup.addModel(model);
        }
    }
};

void BM_SnapOverMillionVertices(benchmark::State& state)
{
    BenchScene scene;
    // The product stays at 1,000,000 vertices: one model holding them all, or 1,000 models of
    // 1,000.
    scene.addPoints(std::uint32_t(state.range(0)), 1000000u / std::uint32_t(state.range(0)));
    SnapController snaps(&scene.lookup);
    double x = 700.0;
    for (auto _ : state)
    {
        // Moves the pointer along the middle row of the 1080 pixel window, so that successive
        // snaps differ. After 136 steps x reaches 1203.2 and the next pass returns to 700.
        x = x > 1200.0 ? 700.0 : x + 3.7;
        benchmark::DoNotOptimize(snaps.snapPixel(Vector<2, double>{x, 540.0}, *scene.camera));
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SnapOverMillionVertices)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TranslatePreviewThousandModels(benchmark::State& state)
{
    BenchScene scene;
    scene.addPoints(1000u, 4u);
    Buffer<UUID> ids;
    for (Model const& model : scene.lookup.getDescendentsOf(Buffer<UUID>{scene.scene.uuid()}, false))
        ids.add(model.uuid());
    // The selection is set before the press, since the drag acts on the selected models.
    scene.lookup.setSelected(ids);
    ModelEditController edit(&scene.lookup, nullptr);
    DynamicPointer<SnapsManager> grid_only(new SnapsManager());
    // Everything is switched off first and the grid on afterwards; the other order would switch
    // the grid off again. The drag then does not include a search for vertices to snap to.
    grid_only->setAllEnabled(false);
    grid_only->setSnapEnabled(SnapPoint::GRID, true);
    edit.setCustomSnapManager(grid_only);
    edit.setMode(ModelEditController::TRANSLATE);
    MouseEvent press;
    press.type = MouseEvent::PRESS;
    press.button = MouseEvent::LEFT;
    press.position = Vector<2, float>(100.0f, 100.0f);
    // The press begins the drag that the timed events continue, so it is sent once, outside the
    // loop.
    edit.processMouseEvent(press, &scene.lookup, scene.camera.get());
    // Copied from the press to keep the left button; the type and the position are what change.
    MouseEvent drag = press;
    drag.type = MouseEvent::DRAG;
    float x = 100.0f;
    for (auto _ : state)
    {
        // Steps of 9 pixels take x from 100 to 1801 in 189 passes, inside the 1920 pixel window,
        // and then it starts over.
        x = x > 1800.0f ? 100.0f : x + 9.0f;
        drag.position = Vector<2, float>(x, 120.0f);
        edit.processMouseEvent(drag, &scene.lookup, scene.camera.get());
    }
    // No release event is sent, so the drag is ended here while the lookup and the camera still
    // exist.
    edit.cancel();
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TranslatePreviewThousandModels)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
