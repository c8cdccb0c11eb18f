// One frame of a 10⁶-triangle mesh (a 708 × 708 grid, one material, one model) captured without a window at
// 800 × 600 on Mesa's CPU driver: through the session and the render pipeline (record, submit, read back into a
// QCustomImage), against a minimal Vulkan program in this file that draws the same vertex and index buffers with
// the same SPIR-V pipeline and render pass and reads back the same way. Also the pipeline batch of the renderer's
// test scene. Run with LP_NUM_THREADS=2 and 6 (default 2).
#include "Base/Settings/LocalResourceResolver.h"
#include "Base/Time/Time.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Cameras/VulkanCameraManager.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Materials/VulkanMaterial.h"
#include "Modules/GpuRenderer/Pipeline/VulkanRenderPipeline.h"
#include "Modules/GpuRenderer/RenderPasses/VulkanRenderDefinition.h"
#include "Modules/GpuRenderer/Scene/VulkanRenderObject.h"
#include "Modules/GpuRenderer/Scene/VulkanVertexManager.h"
#include "Modules/GpuRenderer/Session/QtVulkanSession.h"
#include "Modules/GpuRenderer/tests/VulkanTestScene.h"
#include "Modules/KALTOGraphics/Capture/QCustomImage.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Design/Input/WindowInstance.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace KALTO;

namespace
{
// The window, the target QImage and the images of the hand-written frame all take their size from
// these two constants, so both frame benchmarks fill and copy the same 480,000 pixels.
constexpr std::uint32_t FrameWidth = 800;
constexpr std::uint32_t FrameHeight = 600;
// 708 × 708 cells of two triangles give 1,002,528 triangles. A side has one vertex more than it
// has cells, so the mesh holds 709 × 709 = 502,681 vertices.
constexpr std::uint32_t GridCells = 708;

// Builds the device on the first call and returns the same one afterwards, so instance creation
// stays out of later measurements. The environment has to be filled in before the VulkanInstance
// is made, because the Vulkan loader reads it when it looks for drivers.
DynamicPointer<VulkanDevice> const& FrameBenchDevice()
{
    static DynamicPointer<VulkanDevice> const device = []
    {
        String const manifest = FindSoftwareDriverManifest();
        // Newer Vulkan loaders read VK_DRIVER_FILES and older ones know only VK_ICD_FILENAMES, so
        // both get the manifest. The last argument of 1 replaces a value that is already set.
        setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
        setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
        // A thread count from the caller's environment is kept and otherwise becomes 2. The driver
        // has to find it when it starts, so it is set before the instance exists.
        setenv("LP_NUM_THREADS", std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "2", 1);
        LocalResourceResolver::Register();
        DynamicPointer<VulkanInstance> instance(new VulkanInstance());
        DynamicPointer<VulkanDevice> made(new VulkanDevice(instance));
        made->initialize();
        return made;
    }();
    return device;
}

/// A window without a surface: the pipeline draws into its grab frame.
class FrameBenchWindow : public WindowInstance
{
  public:
    FrameBenchWindow()
    {
        setSurfaceUpdateTime(Time(Time::InvalidValue));
        // BM_RendererFrame passes this size on through pixelSize(). It has to agree with the
        // QImage in FrameBenchScene.
        setSize(Vector<2, std::uint32_t>(FrameWidth, FrameHeight));
    }
};

/// The grid mesh in its own scene, a camera above it, a session with its pipelines built.
struct FrameBenchScene
{
    // Builds from the data up to the GPU: geometry and indices first, then the lookup that
    // resolves uuids, then the session, its shaders, its scene and camera, and last the pipelines.
    // The session is given only uuids and finds the objects through args.lookup, so the scene and
    // camera must be in the lookup before createPipeline() runs.
    FrameBenchScene()
    {
        DynamicPointer<VulkanDevice> const& device = FrameBenchDevice();
        Scene const scene{TranslatedString("grid")};
        Model const model = scene.createChild();
        Material const material = model.createChildMaterial(PrimitiveProperty::SOLID, true);
        material.setShadingModel(Material::ShadingModel::GOURAUD);
        material.setUVMode(UVType(0), Material::UVMode::SOLID_COLOR);
        material.setUVColor(UVType(0), RGBColor(200, 80, 40));
        Geometry const geometry = model.createChildGeometry();
        std::uint32_t const side = GridCells + 1;
        Testing::SetupVulkanTestVertices(geometry, side * side);
        // Vertices are stored row by row, with vertex (x, y) at y * side + x. The cast to double
        // keeps the division from truncating: x = 0 gives -0.5, x = 354 gives 0 and x = 708 gives
        // 0.5, so the grid is a unit square around the origin in the plane z = 0.
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x)
                Testing::SetVulkanTestColumn(geometry, VertexProperty::POSITION, y * side + x,
                                             double(x) / GridCells - 0.5, double(y) / GridCells - 0.5, 0.0);
        Buffer<std::uint32_t> indices;
        for (std::uint32_t y = 0; y < GridCells; ++y)
            for (std::uint32_t x = 0; x < GridCells; ++x)
            {
                // The corner a and its neighbours form two triangles that share the diagonal from
                // a to a + side + 1. Cell 0 gives 0, 1, 710 and 0, 710, 709. Both run
                // counter-clockwise seen from positive z, which is the side the camera stands on,
                // so the whole grid has one facing.
                std::uint32_t const a = y * side + x;
                for (std::uint32_t i : {a, a + 1, a + side + 1, a, a + side + 1, a + side})
                    indices.add(i);
            }
        geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, indices);
        lookup.addScene(scene, false);
        camera = lookup.createCamera(ViewportFormat(false));
        camera->setPosition(Vector<3, double>(0.0, 0.0, 3.0));
        camera->setLookat(Vector<3, double>(0.0, 0.0, 0.0));
        // BM_MinimalVulkanFrame repeats this colour by hand as its clear value, so the two have to
        // be changed together.
        camera->setBackgroundColor(RGBColor(30, 40, 60));
        lookup.addCamera(camera);

        session = DynamicPointer<VulkanSession>(new QtVulkanSession(device));
        for (char const* name : {"Normal", "Integer", "Gouraud", "BackgroundGradiant"})
            session->readShader(String(name));
        session->addScene(scene.uuid());
        session->addCamera(camera->uuid());
        // The arguments keep a raw pointer to the lookup member of this same object. A copied or
        // moved FrameBenchScene would still point into the old one, which is why the scene is
        // built in place and handed out by reference.
        args.lookup = &lookup;
        // One sample per pixel, the same count as the render pass that BM_MinimalVulkanFrame asks
        // for. The object's pipeline can be bound there only while the two passes are compatible.
        args.multisample = 1;
        args.camera = camera->uuid();
        args.setModelRecreation(true);
        session->createPipeline(args);
        session->updateUniformBuffer(args);
        // Four bytes per pixel in the order red, green, blue, alpha, so a row holds 3,200 bytes of
        // pixels. The copy loop of the hand-written frame depends on this format for its row
        // length and its byte order.
        image.image() = QImage(int(FrameWidth), int(FrameHeight), QImage::Format_RGBA8888);
    }

    DesignObjectLookup lookup;
    DynamicPointer<Camera> camera;
    DynamicPointer<VulkanSession> session;
    GraphicsUpdateArguments args;
    QCustomImage image;
};

// Created on first use and never deleted, so no session is torn down among the static destructors
// at exit. Both frame benchmarks receive the same object and therefore draw the same GPU buffers
// and write into the same image.
FrameBenchScene& SharedFrameScene()
{
    static auto* scene = new FrameBenchScene();
    return *scene;
}

// Surface setup and init() run before the loop, so an iteration covers only filling the frame
// arguments and render(), which puts the picture into the shared image.
void BM_RendererFrame(benchmark::State& state)
{
    FrameBenchScene& scene = SharedFrameScene();
    FrameBenchWindow window;
    VulkanRenderPipeline pipeline(scene.session.get());
    pipeline.setupSurface(&window);
    // Works on a copy, so the changes made for each frame do not reach the shared arguments.
    GraphicsUpdateArguments frame = scene.args;
    pipeline.init(frame);
    frame.pixelSize = window.pixelSize();
    for (auto _ : state)
    {
        // The grab target and the camera entry are set again for every frame, so a frame does not
        // depend on what the previous render() left in the arguments.
        frame.grabImage = &scene.image;
        frame.screenDraw.add(scene.camera->uuid(), true);
        frame.time = Time::SystemTime();
        pipeline.render(frame);
        benchmark::DoNotOptimize(scene.image.image().constBits());
    }
    pipeline.releaseSurface();
}
// A fixed count of eight replaces the library's own search for an iteration count. The
// hand-written frame uses the same number, so both times are averages over equally many frames.
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond)->Iterations(8);

/// The same frame by hand: own colour, depth and readback images and framebuffer on the definition's pass, the
/// render object's pipeline, descriptor sets and buffers, one submission and a fence.
void BM_MinimalVulkanFrame(benchmark::State& state)
{
    FrameBenchScene& scene = SharedFrameScene();
    DynamicPointer<VulkanDevice> const& device = FrameBenchDevice();
    VkDevice const vk = device->device();
    // A table of its own holds function pointers fetched for this device. Calls through it skip
    // the loader's dispatch step, which keeps the baseline as thin as possible.
    VolkDeviceTable t{};
    volkLoadDeviceTable(&t, vk);
    DynamicPointer<VulkanRenderDefinition> const definition = VulkanRenderPipeline::RenderDefinitionFor(device);
    // The pass is created before it is fetched with the same arguments. It has to be compatible
    // with the pass the render object's pipeline was built for, because that pipeline is bound
    // inside it.
    definition->createRenderPass(1, true);
    VkRenderPass const pass = definition->renderPass(1, true);
    Vector<2, std::uint32_t> const extent(FrameWidth, FrameHeight);
    // The colour image is drawn to and then copied from, so it needs both usages. Depth below is
    // used only within the pass and needs no transfer usage.
    DynamicPointer<VulkanImageData> colour(new VulkanImageData(
        device, extent, definition->colorFormat(), VK_IMAGE_TILING_OPTIMAL,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    DynamicPointer<VulkanImageData> depth(
        new VulkanImageData(device, extent, device->findDepthFormat(), VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    // Linear tiling gives the host a row layout it can query, and coherent memory makes the writes
    // readable without invalidating the mapped range. The format may differ from that of the
    // colour image: vkCmdCopyImage copies texels as raw bytes between formats of equal texel size
    // and converts nothing.
    DynamicPointer<VulkanImageData> readback(new VulkanImageData(
        device, extent, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_LINEAR, VK_IMAGE_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
    VulkanImageView colourView(colour, VK_IMAGE_ASPECT_COLOR_BIT, true);
    VulkanImageView depthView(depth, VK_IMAGE_ASPECT_DEPTH_BIT, true);
    // The position in this array is the attachment number in the render pass: colour is 0 and
    // depth is 1. The clear values in the loop follow the same order.
    VkImageView attachments[] = {colourView.view(), depthView.view()};
    VkFramebufferCreateInfo framebufferInfo{};
    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = pass;
    framebufferInfo.attachmentCount = 2;
    framebufferInfo.pAttachments = attachments;
    framebufferInfo.width = FrameWidth;
    framebufferInfo.height = FrameHeight;
    framebufferInfo.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    t.vkCreateFramebuffer(vk, &framebufferInfo, nullptr, &framebuffer);
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = device->commandPool();
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    t.vkAllocateCommandBuffers(vk, &allocate, &commands);
    // With no flags set the fence starts unsignalled, as vkQueueSubmit requires.
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    t.vkCreateFence(vk, &fenceInfo, nullptr, &fence);

    // The scene has one model with one geometry and one material, and the first render object is
    // taken as the one that carries it. Further objects would not be drawn by this benchmark.
    VulkanRenderObject* object = scene.session->renderObjects()[0];
    DynamicPointer<VulkanCameraManager> const cameraManager = scene.session->cameraManager(scene.camera->uuid());
    // Camera, material and matrices stay the same for all iterations, so their uniforms are
    // uploaded once here and the timed loop contains no uniform upload.
    cameraManager->uploadUniform();
    object->material()->uploadUniforms();
    object->uploadMatrixUniforms();
    // The place in this list is the vertex binding number, because the draw binds it starting at
    // 0. The instance buffer therefore has to be added before the vertex columns.
    Buffer<VkBuffer> buffers;
    buffers.add(static_cast<VulkanBuffer&>(*object->instanceBuffer()).buffer());
    object->vertexManager()->vertexBuffers(buffers, object->material()->colorChannel());
    // Vulkan reads one offset for each bound buffer, so the vector is sized only after the list is
    // complete. Zero makes every buffer start at its first byte.
    std::vector<VkDeviceSize> offsets(buffers.size(), 0);
    VkBuffer const index = static_cast<VulkanBuffer&>(*object->vertexManager()->indexBuffer()).buffer();
    // Six indices per cell give 3,007,584. The count is worked out here and not asked from the
    // vertex manager, so it has to follow the index loop in FrameBenchScene.
    std::uint32_t const indexCount = GridCells * GridCells * 6;
    // The type has to match how the manager stored the indices, or the draw would read them with
    // the wrong stride. The highest index of this grid is 502,680, far beyond the 65,535 that 16
    // bits can hold.
    VkIndexType const indexType =
        object->vertexManager()->hasUint32Indices() ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16;
    // The array index is the set number in the pipeline layout, so the camera is set 0 and the
    // material is set 1.
    VkDescriptorSet const sets[2] = {cameraManager->descriptorSet(), object->material()->descriptorSet()};
    VkQueue const queue = device->graphicsQueue();

    for (auto _ : state)
    {
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        // Beginning a command buffer that was recorded before resets it implicitly, which needs a
        // pool that allows resetting single buffers. The fence wait at the end of the previous
        // iteration ensures that the GPU no longer uses it.
        t.vkBeginCommandBuffer(commands, &begin);
        VkClearValue clears[2]{};
        // Vulkan takes clear colours for such targets as floats, so each 8-bit part of the
        // background is divided by 255. Depth is cleared to 1.0, the far end of the viewport's
        // depth range.
        clears[0].color = {{30 / 255.0f, 40 / 255.0f, 60 / 255.0f, 1.0f}};
        clears[1].depthStencil = {1.0f, 0};
        VkRenderPassBeginInfo passInfo{};
        passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        passInfo.renderPass = pass;
        passInfo.framebuffer = framebuffer;
        passInfo.renderArea = {{0, 0}, {FrameWidth, FrameHeight}};
        passInfo.clearValueCount = 2;
        passInfo.pClearValues = clears;
        t.vkCmdBeginRenderPass(commands, &passInfo, VK_SUBPASS_CONTENTS_INLINE);
        // Viewport, scissor and depth bias are recorded as dynamic state, so they must be in the
        // command buffer before the draw.
        VkViewport const viewport{0, 0, float(FrameWidth), float(FrameHeight), 0, 1};
        VkRect2D const scissor{{0, 0}, {FrameWidth, FrameHeight}};
        t.vkCmdSetViewport(commands, 0, 1, &viewport);
        t.vkCmdSetScissor(commands, 0, 1, &scissor);
        t.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, VulkanRenderObject::PipelineLayout(device),
                                  0, 2, sets, 0, nullptr);
        t.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, object->pipeline());
        if (device->enabledFeatures().wideLines)
            t.vkCmdSetLineWidth(commands, 1.0f);
        // The arguments are the constant factor, the clamp and the slope factor. A clamp of 0
        // leaves the bias unlimited.
        t.vkCmdSetDepthBias(commands, 0.1f, 0.0f, 0.1f);
        t.vkCmdBindVertexBuffers(commands, 0, buffers.size(), buffers.data(), offsets.data());
        t.vkCmdBindIndexBuffer(commands, index, 0, indexType);
        t.vkCmdDrawIndexed(commands, indexCount, 1, 0, 0, 0);
        t.vkCmdEndRenderPass(commands);
        // Both transitions go into one barrier call. The colour image has to wait for the
        // attachment writes before the copy reads it, while the readback image only needs to
        // become a valid copy target.
        VkImageMemoryBarrier barriers[2]{};
        for (VkImageMemoryBarrier& barrier : barriers)
        {
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        }
        barriers[0].image = colour->image();
        // This must be the layout in which the render pass leaves the colour attachment when it
        // ends.
        barriers[0].oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        barriers[0].newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barriers[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        barriers[0].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barriers[1].image = readback->image();
        // Undefined as the old layout drops the former contents, which is fine because the copy
        // overwrites every pixel. It also lets the first iteration and the later ones, which find
        // the image in the general layout, use the same barrier. The source access mask stays 0 as
        // there is no earlier write to wait for.
        barriers[1].oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barriers[1].newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barriers[1].dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        t.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                               0, 0, nullptr, 0, nullptr, 2, barriers);
        VkImageCopy region{};
        region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.extent = {FrameWidth, FrameHeight, 1};
        t.vkCmdCopyImage(commands, colour->image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->image(),
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // The second barrier is reused for the way to the host. A fence alone does not make
        // transfer writes visible to host reads, so the host stage and access are named here, and
        // the host may read a linear image in the general layout.
        barriers[1].oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barriers[1].newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barriers[1].srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barriers[1].dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        t.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 0,
                               nullptr, 1, &barriers[1]);
        t.vkEndCommandBuffer(commands);
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        t.vkQueueSubmit(queue, 1, &submit, fence);
        // Waiting without a time limit makes each iteration a complete frame with nothing left in
        // flight. The fence is reset afterwards so that the next submission finds it unsignalled.
        t.vkWaitForFences(vk, 1, &fence, VK_TRUE, UINT64_MAX);
        t.vkResetFences(vk, 1, &fence);
        VkImageSubresource const subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
        VkSubresourceLayout layout{};
        // The driver chooses the row pitch and may pad rows beyond their 3,200 bytes of pixels, so
        // the pitch is queried and not computed.
        t.vkGetImageSubresourceLayout(vk, readback->image(), &subresource, &layout);
        void* mapped = nullptr;
        // The mapping begins at the offset of the subresource, so row r starts at r * rowPitch
        // from the mapped pointer.
        t.vkMapMemory(vk, readback->memory(), layout.offset, VK_WHOLE_SIZE, 0, &mapped);
        QImage& target = scene.image.image();
        for (std::uint32_t row = 0; row < FrameHeight; ++row)
        {
            std::uint8_t* line = target.scanLine(int(row));
            std::memcpy(line, static_cast<std::uint8_t const*>(mapped) + row * layout.rowPitch, FrameWidth * 4);
            // Exchanges the first and third byte of each pixel, turning blue-first texels into the
            // red-first order of the QImage. A background pixel stored as 60, 40, 30, 255 becomes
            // 30, 40, 60, 255. The raw image copy did no such conversion.
            for (std::uint32_t x = 0; x < FrameWidth * 4; x += 4)
                std::swap(line[x], line[x + 2]);
        }
        t.vkUnmapMemory(vk, readback->memory());
        benchmark::DoNotOptimize(target.constBits());
    }
    // The last fence wait has ended all GPU work, so these handles are free to go. The framebuffer
    // is destroyed before the views and images it refers to, which are released with the
    // function's locals.
    t.vkDestroyFence(vk, fence, nullptr);
    t.vkFreeCommandBuffers(vk, device->commandPool(), 1, &commands);
    t.vkDestroyFramebuffer(vk, framebuffer, nullptr);
}
BENCHMARK(BM_MinimalVulkanFrame)->Unit(benchmark::kMillisecond)->Iterations(8);

/// The session's pipeline batch for the renderer's test scene (one per render object, one call).
void BM_TestScenePipelineBatch(benchmark::State& state)
{
    // Only the device is shared with the frame benchmarks. Lookup and session are local, so this
    // batch leaves their scene and pipelines alone.
    DynamicPointer<VulkanDevice> const& device = FrameBenchDevice();
    DesignObjectLookup lookup;
    Testing::VulkanTestSceneIds const ids = Testing::BuildVulkanTestScene(lookup);
    DynamicPointer<VulkanSession> session(new QtVulkanSession(device));
    for (char const* name : {"Normal", "Integer", "Gouraud", "BackgroundGradiant"})
        session->readShader(String(name));
    session->addScene(ids.scene.uuid());
    session->addCamera(ids.topCamera);
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    args.multisample = 1;
    for (auto _ : state)
    {
        // Recreation is requested again before every call, so a later iteration does not depend on
        // whether createPipeline() cleared the request.
        args.setModelRecreation(true);
        args.time = Time::SystemTime();
        session->createPipeline(args);
    }
    // Read after the loop, it allows the time of one batch to be divided by the number of objects.
    state.counters["render_objects"] = double(session->renderObjects().size());
}
BENCHMARK(BM_TestScenePipelineBatch)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
