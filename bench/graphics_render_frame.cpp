// One frame of the graphics framework with a pipeline that draws nothing: the updater's update, then the
// renderer's checkout, argument refresh (a 1,000-entry screen-draw table copied, a 100,000-entry draw filter
// shared), draw and check-in; against the pipeline's render called alone. Also a typed value written into a
// host-memory graphics buffer against the same write into a table column.
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <benchmark/benchmark.h>

using namespace KALTO;
using namespace KALTO::GraphicsTesting;

namespace
{
// Measures what the framework adds around a pipeline whose render does nearly nothing. Frame
// connects one idle pipeline to the renderer and a second to the updater, both on the same fake
// device, and fills the draw filter and screen-draw table that each frame has to carry. The
// framework case runs the update and then the render; the baseline calls the pipeline with the
// renderer's own arguments. The last two benchmarks write the same values into a buffer and a
// table column of equal type and length.
class IdlePipeline : public GraphicsPipeline
{
  public:
    explicit IdlePipeline(DynamicPointer<GraphicsDevice> device) : m_device(std::move(device)) {}
    bool drawCamera(GraphicsUpdateArguments&) override { return true; }
    void updateCameraUniform(GraphicsUpdateArguments&) override {}
    void updateUniformBuffer(GraphicsUpdateArguments&) override {}
    bool createPipeline(GraphicsUpdateArguments& args) override
    {
        // Nothing is built here, but the model recreation flag is still cleared before success is
        // reported.
        args.setModelRecreation(false);
        return true;
    }
    DynamicPointer<GraphicsDevice> const& device() override { return m_device; }
    DynamicPointer<GraphicsDevice> const& device() const override { return m_device; }
    bool hasPendingWork() override { return false; }
    // Marks one argument as used, so that the optimizer cannot drop the otherwise empty body.
    void render(GraphicsUpdateArguments& args) override { benchmark::DoNotOptimize(args.time); }
    void ensureLastRenderComplete() override {}
    void cleanup() override {}
    void setupSurface(WindowInstance*) override {}
    void releaseSurface() override {}
    void init(GraphicsUpdateArguments&) override {}

  private:
    DynamicPointer<GraphicsDevice> m_device;
};

struct Frame
{
    Frame()
    {
        // This is a global default, not a setting of this Frame: it is changed before the renderer
        // is initialised and stays off for the rest of the process.
        ViewportOptions::default_multithreaded_render.value.set(false);
        lookup.addCamera(camera);
        DynamicPointer<Dictionary<UUID, bool>> filter(new Dictionary<UUID, bool>());
        for (int i = 0; i < 100000; ++i)
            filter->add(UUID::CreateUUID(), true);
        camera->setDrawFilter(filter);
        renderer.init(&lookup);
        // The updater gets a bare address. The session is a member declared before the renderer,
        // so it is destroyed after it.
        renderer.updater()->addPipeline(&session);
        for (int i = 0; i < 1000; ++i)
            renderer.updater()->args().screenDraw.add(UUID::CreateUUID(), true);
        renderer.setActive(true);
    }

    // Members are initialised in this order and destroyed in reverse. The device must precede both
    // pipelines, and the camera, window and pipeline must precede the renderer, which is given all
    // three. Moving the renderer up would hand it members not yet constructed.
    DesignObjectLookup lookup;
    DynamicPointer<Camera> camera{new Camera()};
    FakeWindow window;
    DynamicPointer<GraphicsDevice> device{new FakeDevice()};
    DynamicPointer<IdlePipeline> pipeline{new IdlePipeline(device)};
    IdlePipeline session{device};
    Renderer renderer{DynamicPointer<GraphicsPipeline>(pipeline), ConstPointer<Camera>(camera), &window, nullptr};
};

void BM_FrameThroughTheFramework(benchmark::State& state)
{
    Frame frame;
    for (auto _ : state)
    {
        frame.renderer.updater()->update();
        frame.renderer.render(true, true);
    }
}
BENCHMARK(BM_FrameThroughTheFramework)->Unit(benchmark::kMicrosecond);

void BM_PipelineRenderAlone(benchmark::State& state)
{
    Frame frame;
    // Fetched once outside the timed loop, so the baseline contains the render call and no
    // argument refresh.
    GraphicsUpdateArguments& args = frame.renderer.getArguments();
    for (auto _ : state)
        frame.pipeline->render(args);
}
BENCHMARK(BM_PipelineRenderAlone)->Unit(benchmark::kMicrosecond);

TypeInfo ThreeFloats()
{
    // Works on a copy, so the shared Float type stays unchanged. Size and component count must
    // agree: 3 floats × 4 bytes = 12.
    TypeInfo type = ColumnTypes::Float;
    type.size = 12;
    type.componentCount = 3;
    return type;
}

void BM_BufferSetValue(benchmark::State& state)
{
    HostBuffer buffer;
    buffer.setType(ThreeFloats());
    buffer.setSize(1024);
    std::uint32_t row = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(buffer.set(row, 2u, double(row)));
        // Wraps the row without a division: 1023 + 1 = 1024, and 1024 & 1023 = 0. This works
        // because 1024 is a power of two; the mask has to change together with the size set above.
        row = (row + 1) & 1023u;
    }
}
BENCHMARK(BM_BufferSetValue);

void BM_ColumnSetValue(benchmark::State& state)
{
    // Same type and row count as the buffer benchmark, so the two results differ only by the
    // container.
    TableColumn column(String("column"), ThreeFloats());
    column.resize(1024);
    std::uint32_t row = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(column.set(row, 2u, double(row)));
        row = (row + 1) & 1023u;
    }
}
BENCHMARK(BM_ColumnSetValue);
} // namespace
