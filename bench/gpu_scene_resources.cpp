// A scene's GPU resources on Mesa's CPU driver: the vertex manager's per-frame update after a whole-column change
// of a 1 M-row float position column (against memcpy of its 12 MB), after a double column (converted) and after
// one contiguous 1 % range; render objects' per-frame update and draw recording into recording stubs for 10,000
// models on 100 geometries of an unchanged scene, with the draw calls against one per model.
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Materials/VulkanMaterial.h"
#include "Modules/GpuRenderer/Scene/VulkanRenderObject.h"
#include "Modules/GpuRenderer/Scene/VulkanVertexManager.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KALTO;

namespace
{
// A position of three floats takes 12 bytes, so a full column of this many rows fills 12,000,000
// bytes on the GPU.
constexpr std::uint32_t SceneRows = 1'000'000;
// Passed as the range to mark no rows at all. It is needed because 0 already stands for the whole
// column.
constexpr std::uint32_t NoChange = 0xFFFFFFFFu;

// One device for all benchmarks of this file, made on the first call. The driver variables must be
// set before the instance is created. No thread count is set here, so the driver uses its own
// default or the caller's environment.
DynamicPointer<VulkanDevice> const& SceneBenchDevice()
{
    static DynamicPointer<VulkanDevice> const device = []
    {
        String const manifest = FindSoftwareDriverManifest();
        setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
        setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
        DynamicPointer<VulkanInstance> instance(new VulkanInstance());
        DynamicPointer<VulkanDevice> made(new VulkanDevice(instance));
        made->initialize();
        return made;
    }();
    return device;
}

// The lower bound for the whole-column update. Both vectors are written when they are constructed,
// so the first touch of their pages falls outside the loop.
void BM_Memcpy12MB(benchmark::State& state)
{
    std::vector<std::uint8_t> source(SceneRows * 12, 7), target(SceneRows * 12);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}
BENCHMARK(BM_Memcpy12MB)->Unit(benchmark::kMillisecond);

// mode 5: three floats; 7: three doubles. range: rows changed per iteration (all when 0).
void RunVertexUpdate(benchmark::State& state, unsigned mode, std::uint32_t range)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("bench"));
    lookup.addScene(scene, false);
    Geometry const geometry = scene.createChild().createChildGeometry();
    geometry.setupVertexTable(SceneRows, mode, 0, 0, 0, 0, 0, 0);
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    VulkanVertexManager manager(SceneBenchDevice());
    manager.setSceneId(scene.uuid());
    // The first build happens before timing starts, so the loop measures update() on a manager
    // that is already set up. The shader manager is passed as an empty pointer.
    manager.createPipeline(args, DynamicPointer<VulkanShaderManager>());
    TableColumn& column = scene.vertexColumn(VertexProperty::POSITION);
    for (auto _ : state)
    {
        // Marks rows as changed without writing new values, so the loop measures the transfer and
        // not the editing. A range of 10,000 starts at row 0 and leaves the other 990,000 rows
        // unmarked. With NoChange neither branch runs and update() meets an untouched column.
        if (range == 0)
            column.updateAll();
        else if (range != NoChange)
            column.updateRows(0, range);
        args.time = Time::SystemTime();
        manager.update(args);
    }
    // Counts 12 bytes per row, the size of three floats, even when the source holds doubles of 24
    // bytes, so the rates of both column types can be compared. One percent comes to 120,000 bytes
    // per iteration. An unchanged column moves nothing and reports no rate.
    if (range != NoChange)
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(range ? range : SceneRows) * 12);
}

void BM_VertexUpdateWholeFloatColumn(benchmark::State& state)
{
    RunVertexUpdate(state, 5, 0);
}
BENCHMARK(BM_VertexUpdateWholeFloatColumn)->Unit(benchmark::kMillisecond);

void BM_VertexUpdateWholeDoubleColumn(benchmark::State& state)
{
    RunVertexUpdate(state, 7, 0);
}
BENCHMARK(BM_VertexUpdateWholeDoubleColumn)->Unit(benchmark::kMillisecond);

// 1,000,000 / 100 gives 10,000 rows in one piece from the start of the column.
void BM_VertexUpdateOnePercentRange(benchmark::State& state)
{
    RunVertexUpdate(state, 5, SceneRows / 100);
}
BENCHMARK(BM_VertexUpdateOnePercentRange)->Unit(benchmark::kMillisecond);

// Measures what a frame pays just to find out that nothing has to be uploaded, hence the finer
// time unit.
void BM_VertexUpdateUnchanged(benchmark::State& state)
{
    RunVertexUpdate(state, 5, NoChange);
}
BENCHMARK(BM_VertexUpdateUnchanged)->Unit(benchmark::kMicrosecond);

// Recording stubs: count draws, record nothing.
std::uint64_t g_benchDraws = 0;
// The stubs are called through Vulkan function pointers, so their parameters and calling
// convention must match the real prototypes exactly.
void VKAPI_PTR BenchDrawIndexed(VkCommandBuffer, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,
                                std::uint32_t)
{
    ++g_benchDraws;
}
void VKAPI_PTR BenchDraw(VkCommandBuffer, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
    ++g_benchDraws;
}
// The state-setting stubs have empty bodies, so the measured recording time is that of the render
// object's own work plus a plain call.
void VKAPI_PTR BenchBindIndex(VkCommandBuffer, VkBuffer, VkDeviceSize, VkIndexType) {}
void VKAPI_PTR BenchBindVertex(VkCommandBuffer, std::uint32_t, std::uint32_t, VkBuffer const*, VkDeviceSize const*) {}
void VKAPI_PTR BenchLineWidth(VkCommandBuffer, float) {}
void VKAPI_PTR BenchDepthBias(VkCommandBuffer, float, float, float) {}
void VKAPI_PTR BenchBindPipeline(VkCommandBuffer, VkPipelineBindPoint, VkPipeline) {}
void VKAPI_PTR BenchBindSets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, std::uint32_t, std::uint32_t,
                             VkDescriptorSet const*, std::uint32_t, std::uint32_t const*)
{
}

// Overwrites the global pointer behind the given name, so every caller that goes through it
// reaches the stub until the old value is put back. The cast removes the signature, and the
// compiler cannot notice a function placed under the wrong name.
template <class F> void BenchSubstitute(char const* name, F function)
{
    *VulkanGlobalEntryPoint(name) = reinterpret_cast<PFN_vkVoidFunction>(function);
}

// Sets up one render object, brings it up to date once and then times update, recording or both on
// a scene that no longer changes. The entry points are swapped only around the loop.
void BM_RenderObjectsFrame(benchmark::State& state)
{
    int const part = int(state.range(0)); // 0 both, 1 update only, 2 recording only
    DynamicPointer<VulkanDevice> const& device = SceneBenchDevice();
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("models"));
    lookup.addScene(scene, false);
    Material const material = scene.createChildMaterial(false);
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    DynamicPointer<VulkanVertexManager> manager(new VulkanVertexManager(device));
    manager->setSceneId(scene.uuid());
    DynamicPointer<VulkanMaterial> record(new VulkanMaterial(device));
    record->addMaterial(material);
    VulkanRenderObject object(device);
    object.setVertexManager(manager);
    object.setMaterial(record);
    std::vector<Geometry> geometries;
    for (int g = 0; g < 100; ++g)
    {
        // Each geometry has its own parent and holds three vertices with one triangle, which keeps
        // the vertex data negligible beside the cost per model.
        Geometry const geometry = scene.createChild().createChildGeometry();
        geometry.setupVertexTable(3, 5, 0, 0, 0, 0, 0, 0);
        geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2});
        geometries.push_back(geometry);
    }
    // Runs after all geometries have been created, so the vertex tables it sees are complete.
    manager->createPipeline(args, DynamicPointer<VulkanShaderManager>());
    // Adds every geometry 100 times under the same parent, which gives 100 × 100 = 10,000 entries.
    // One draw per entry would mean 10,000 draw calls, the figure to hold the draw counter
    // against.
    for (Geometry const& geometry : geometries)
        for (int m = 0; m < 100; ++m)
            object.addGeometry(geometry, geometry.getParent(), material);
    // The first update handles all the new entries. Doing it here leaves only the steady state for
    // the loop.
    object.updateGeometries(args);
    object.update(args);

    // The three steps of saving, replacing and restoring share the index into names, so the order
    // of the stubs below has to follow this array. All pointers are saved before the first one is
    // replaced.
    PFN_vkVoidFunction saved[8];
    char const* names[8] = {
        "vkCmdDrawIndexed",  "vkCmdDraw",         "vkCmdBindIndexBuffer", "vkCmdBindVertexBuffers",
        "vkCmdSetLineWidth", "vkCmdSetDepthBias", "vkCmdBindPipeline",    "vkCmdBindDescriptorSets"};
    for (int i = 0; i < 8; ++i)
        saved[i] = *VulkanGlobalEntryPoint(names[i]);
    BenchSubstitute(names[0], &BenchDrawIndexed);
    BenchSubstitute(names[1], &BenchDraw);
    BenchSubstitute(names[2], &BenchBindIndex);
    BenchSubstitute(names[3], &BenchBindVertex);
    BenchSubstitute(names[4], &BenchLineWidth);
    BenchSubstitute(names[5], &BenchDepthBias);
    BenchSubstitute(names[6], &BenchBindPipeline);
    BenchSubstitute(names[7], &BenchBindSets);
    std::uint64_t draws = 0;
    for (auto _ : state)
    {
        args.time = Time::SystemTime();
        if (part != 2)
            object.update(args);
        // Reset for every iteration, so the reported figure is the draws of a single recording and
        // not a sum. It stays 0 when only the update is measured.
        g_benchDraws = 0;
        // A null command buffer is enough because the stubs ignore it. The real functions would
        // need a buffer in the recording state, so this call depends on the substitution above.
        if (part != 1)
            benchmark::DoNotOptimize(object.recordDraw(args, VK_NULL_HANDLE));
        draws = g_benchDraws;
    }
    // Other code in the process calls through the same pointers, so they must be restored before
    // the benchmark returns.
    for (int i = 0; i < 8; ++i)
        *VulkanGlobalEntryPoint(names[i]) = saved[i];
    state.counters["draw_calls"] = double(draws);
    state.counters["models"] = double(object.instanceCount());
}
BENCHMARK(BM_RenderObjectsFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
} // namespace
