// The session's bookkeeping on the CPU driver with validation on: the descriptor pool's sizing, the order of render
// objects, mirrored models, stale managers, the topology table; and the swapchain rules of the render pipeline.
#include "Base/Settings/ResourceResolver.h"
#include "Base/tests/FileTestSupport.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Materials/VulkanMaterial.h"
#include "Modules/GpuRenderer/Pipeline/VulkanRenderPipeline.h"
#include "Modules/GpuRenderer/RenderPasses/VulkanRenderDefinition.h"
#include "Modules/GpuRenderer/Scene/VulkanRenderObject.h"
#include "Modules/GpuRenderer/Session/QtVulkanSession.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Modules/GpuRenderer/tests/VulkanTestScene.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Modules/KALTOGraphics/Capture/QCustomImage.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Modules/KALTOGraphics/core/Images/Image.h"
#include "Outside/Design/Input/WindowInstance.h"

#include <QColor>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace KALTO::Testing
{
namespace
{
/// A scene of `count` triangles, each its own model with its own material.
Scene SessionScene(char const* name, std::uint32_t count, float opacity = 1.0f)
{
    Scene const scene{TranslatedString(name)};
    for (std::uint32_t i = 0; i < count; ++i)
    {
        Model const model = scene.createChild();
        Material const material = model.createChildMaterial(PrimitiveProperty::SOLID, true);
        material.setUVMode(UVType(0), Material::UVMode::SOLID_COLOR);
        material.setUVColor(UVType(0), RGBColor(std::uint8_t(10 * i), 100, 200));
        if (opacity < 1.0f)
            material.setPropertyText(Material::OPACITY, String("0.5"));
        Geometry const geometry = model.createChildGeometry();
        SetupVulkanTestVertices(geometry, 3);
        SetVulkanTestColumn(geometry, VertexProperty::POSITION, 0, 0.0, 0.0, 0.0);
        SetVulkanTestColumn(geometry, VertexProperty::POSITION, 1, 1.0, 0.0, 0.0);
        SetVulkanTestColumn(geometry, VertexProperty::POSITION, 2, 0.0, 1.0, 0.0);
        geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2});
    }
    return scene;
}

struct SessionRig
{
    explicit SessionRig(DynamicPointer<VulkanDevice> const& device, InfoPipe* log)
        : session(new QtVulkanSession(device))
    {
        for (char const* name : {"Normal", "Integer", "Gouraud", "BackgroundGradiant"})
            session->readShader(String(name));
        args.lookup = &lookup;
        args.log = log;
        args.multisample = 1;
    }
    /// The scene and a new orthographic camera in the lookup and in the session.
    DynamicPointer<Camera> show(Scene const& scene)
    {
        lookup.addScene(scene, false);
        DynamicPointer<Camera> const camera = lookup.createCamera(ViewportFormat(false));
        lookup.addCamera(camera);
        session->addScene(scene.uuid());
        session->addCamera(camera->uuid());
        return camera;
    }
    /// The updater's recreation pass.
    bool create()
    {
        args.setModelRecreation(true);
        args.setPipelineRecreationNeeded();
        args.time = Time::SystemTime();
        return session->createPipeline(args);
    }
    DesignObjectLookup lookup;
    DynamicPointer<VulkanSession> session;
    GraphicsUpdateArguments args;
};

/// A window without a surface: only grab frames, one per grab image.
class HeadlessWindow : public WindowInstance
{
  public:
    HeadlessWindow() { setSurfaceUpdateTime(Time(Time::InvalidValue)); }
};
} // namespace

using VulkanSessionTest = VulkanDeviceTest;

TEST_F(VulkanSessionTest, DescriptorPoolIsSizedWithHeadroomAndGrownOnlyWhenOutgrown)
{
    SessionRig rig(device, &log);
    // Two materials of the scene and the camera's own.
    Scene const first = SessionScene("two", 2);
    rig.lookup.addScene(first, false);
    DynamicPointer<Camera> const camera = rig.lookup.createCamera(ViewportFormat(false));
    rig.lookup.addCamera(camera);
    ASSERT_TRUE(camera->hasMaterial(PrimitiveProperty::SOLID));
    rig.session->addScene(first.uuid());
    rig.session->addCamera(camera->uuid());
    ASSERT_TRUE(rig.create());
    // 1 camera and 3 materials: capacities 3, 14 and 106, so 31 uniform buffers, 106 samplers and 17 sets.
    EXPECT_EQ(rig.session->cameraCount(), 1u);
    EXPECT_EQ(rig.session->materialCount(), 3u);
    EXPECT_EQ(rig.session->cameraCapacity(), 3u);
    EXPECT_EQ(rig.session->materialCapacity(), 14u);
    EXPECT_EQ(rig.session->samplerCapacity(), 106u);
    EXPECT_EQ(rig.session->cameraCapacity() + 2 * rig.session->materialCapacity(), 31u);
    EXPECT_EQ(rig.session->cameraCapacity() + rig.session->materialCapacity(), 17u);
    VkDescriptorPool const pool = rig.session->descriptorPool();
    ASSERT_NE(pool, VkDescriptorPool(VK_NULL_HANDLE));
    for (VulkanRenderObject const* object : rig.session->renderObjects())
        EXPECT_NE(object->pipeline(), VkPipeline(VK_NULL_HANDLE));

    // A fourth material fits the headroom; the fifteenth does not.
    Scene const second = SessionScene("one more", 1);
    rig.lookup.addScene(second, false);
    rig.session->addScene(second.uuid());
    ASSERT_TRUE(rig.create());
    EXPECT_EQ(rig.session->materialCount(), 4u);
    EXPECT_EQ(rig.session->descriptorPool(), pool);
    EXPECT_EQ(rig.session->materialCapacity(), 14u);
    Scene const third = SessionScene("eleven more", 11);
    rig.lookup.addScene(third, false);
    rig.session->addScene(third.uuid());
    ASSERT_TRUE(rig.create());
    EXPECT_EQ(rig.session->materialCount(), 15u);
    EXPECT_EQ(rig.session->materialCapacity(), 38u);
    EXPECT_EQ(rig.session->samplerCapacity(), 2u * 7u * 15u + 64u);

    // Removing a material from the scene: its record goes, then the pool, in that order, at the next creation.
    Material const gone = third.getSceneModels(false, false)[0].getMaterial(PrimitiveProperty::SOLID);
    rig.lookup.deleteObject(gone.uuid());
    rig.args.setModelRecreation(false);
    ASSERT_TRUE(rig.session->createPipeline(rig.args));
    std::vector<std::string> removals;
    for (auto const& line : log.lines())
        if (line.first.rfind("Destroying", 0) == 0)
            removals.push_back(line.first);
    ASSERT_GE(removals.size(), 2u);
    EXPECT_EQ(removals[removals.size() - 2], "Destroying material manager");
    EXPECT_EQ(removals.back(), "Destroying descriptor pool");

    // A camera the lookup never had and a whole scene gone at once: cameras, scenes, materials, geometries,
    // then the pool, each at level 1.
    ASSERT_TRUE(rig.create());
    ASSERT_NE(rig.session->descriptorPool(), VkDescriptorPool(VK_NULL_HANDLE));
    ASSERT_TRUE(rig.session->cameraManager(UUID::CreateUUID()));
    rig.lookup.deleteObject(second.uuid());
    std::size_t const before = log.lines().size();
    rig.args.setModelRecreation(false);
    ASSERT_TRUE(rig.session->createPipeline(rig.args));
    std::vector<std::string> order;
    std::vector<std::pair<std::string, int>> const lines = log.lines();
    for (std::size_t i = before; i < lines.size(); ++i)
        if (lines[i].first.rfind("Destroying", 0) == 0)
        {
            EXPECT_EQ(lines[i].second, 1) << lines[i].first;
            order.push_back(lines[i].first);
        }
    EXPECT_EQ(order, (std::vector<std::string>{"Destroying Camera Manager", "Destroying scene manager",
                                               "Destroying material manager", "Destroying geometry manager",
                                               "Destroying descriptor pool"}));
    EXPECT_EQ(rig.session->materialCount(), 13u);
}

TEST_F(VulkanSessionTest, OpaqueBeforeTransparentAndMirroredModelsInTheirOwnObject)
{
    SessionRig rig(device, &log);
    // The transparent scene goes in first, so that insertion order alone would be wrong.
    Scene const glass = SessionScene("glass", 1, 0.5f);
    Scene const solid = SessionScene("solid", 2);
    // Both models of the solid scene share one material; the second is mirrored.
    Buffer<Model> models;
    for (Model const& model : solid.getSceneModels(false, false))
        if (model.getGeometry().isValid())
            models.add(model);
    ASSERT_EQ(models.size(), 2u);
    Material const shared = models[0].getMaterial(PrimitiveProperty::SOLID);
    models[1].setMaterial(PrimitiveProperty::SOLID, shared);
    Matrix<double, 4, 4> mirror = Matrix<double, 4, 4>::Identity();
    mirror(0, 0) = -1.0;
    models[1].setTransform(mirror);
    rig.lookup.addScene(glass, false);
    rig.lookup.addScene(solid, false);
    rig.session->addScene(glass.uuid());
    rig.session->addScene(solid.uuid());
    ASSERT_TRUE(rig.create());

    Buffer<VulkanRenderObject*> const& objects = rig.session->renderObjects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_FALSE(objects[0]->material()->transparent());
    EXPECT_FALSE(objects[1]->material()->transparent());
    EXPECT_TRUE(objects[2]->material()->transparent());
    // The mirrored one: its own object, parity 1, ahead of parity 0 for the same material.
    EXPECT_EQ(objects[0]->material().get(), objects[1]->material().get());
    EXPECT_EQ(objects[0]->parity(), 1);
    EXPECT_EQ(objects[1]->parity(), 0);
    for (std::uint32_t i = 0; i + 1 < objects.size(); ++i)
        EXPECT_FALSE(VulkanSession::RenderObjectBefore(objects[i + 1], objects[i])) << i;
    EXPECT_FALSE(VulkanSession::RenderObjectBefore(objects[0], objects[0]));

    // A camera the session does not know draws nothing and makes the next update set up again.
    rig.args.camera = UUID::CreateUUID();
    rig.session->setNeedsSetup(false);
    EXPECT_FALSE(rig.session->drawCamera(rig.args));
    EXPECT_TRUE(rig.session->needsSetup());
}

TEST(VulkanSessionRulesTest, TopologyTable)
{
    struct Row
    {
        std::uint32_t mode;
        PrimitiveProperty property;
        bool wire;
        VkPrimitiveTopology topology;
        bool restart;
    };
    Row const rows[] = {
        {1, PrimitiveProperty::SOLID, false, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, false},
        {6, PrimitiveProperty::SOLID, false, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, false},
        {9, PrimitiveProperty::LINES, false, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, false},
        {2, PrimitiveProperty::LINES, false, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, false},
        {3, PrimitiveProperty::LINES, false, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP, true},
        {4, PrimitiveProperty::SOLID, false, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, false},
        {5, PrimitiveProperty::SOLID, false, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN, true},
        {5, PrimitiveProperty::SOLID, true, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP, true},
        {5, PrimitiveProperty::LINES, false, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP, true},
        {7, PrimitiveProperty::SOLID, false, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, true},
        {8, PrimitiveProperty::SOLID, true, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, true},
    };
    for (Row const& row : rows)
    {
        VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
        bool restart = !row.restart;
        VulkanSession::Topology(row.mode, row.property, row.wire, topology, restart);
        EXPECT_EQ(topology, row.topology) << row.mode;
        EXPECT_EQ(restart, row.restart) << row.mode;
    }
}

TEST(VulkanSessionRulesTest, SwapchainCountFormatAndSizeLimits)
{
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = 2;
    caps.maxImageCount = 0;
    EXPECT_EQ(VulkanRenderPipeline::SwapchainImageCount(caps), 3u);
    caps.maxImageCount = 2;
    EXPECT_EQ(VulkanRenderPipeline::SwapchainImageCount(caps), 2u);
    caps.minImageCount = 3;
    caps.maxImageCount = 0;
    EXPECT_EQ(VulkanRenderPipeline::SwapchainImageCount(caps), 4u);

    Buffer<VkSurfaceFormatKHR> formats;
    formats.add({VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR});
    EXPECT_EQ(VulkanRenderPipeline::ChooseSurfaceFormat(formats).format, VK_FORMAT_B8G8R8A8_UNORM);
    formats.clear();
    formats.add({VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR});
    formats.add({VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR});
    EXPECT_EQ(VulkanRenderPipeline::ChooseSurfaceFormat(formats).format, VK_FORMAT_B8G8R8A8_UNORM);
    // What lavapipe offers on X: sRGB first, then UNORM.
    formats.clear();
    formats.add({VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR});
    formats.add({VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR});
    EXPECT_EQ(VulkanRenderPipeline::ChooseSurfaceFormat(formats).format, VK_FORMAT_B8G8R8A8_UNORM);
    formats.clear();
    try
    {
        (void)VulkanRenderPipeline::ChooseSurfaceFormat(formats);
        ADD_FAILURE() << "no formats is refused";
    }
    catch (GraphicsException const& error)
    {
        EXPECT_NE(EnglishOf(error).find("Must have some available formats"), std::string::npos) << EnglishOf(error);
    }

    try
    {
        VulkanRenderPipeline::CheckFramebufferLimits(Vector<2, std::uint32_t>(20000, 100), 16384, 16384);
        ADD_FAILURE() << "20000 wide exceeds 16384";
    }
    catch (GraphicsException const& error)
    {
        EXPECT_NE(EnglishOf(error).find("Window Size 20000,100 exceeds max of {16384, 16384}"), std::string::npos)
            << EnglishOf(error);
    }
    EXPECT_NO_THROW(VulkanRenderPipeline::CheckFramebufferLimits(Vector<2, std::uint32_t>(16384, 100), 16384, 16384));
}

TEST_F(VulkanSessionTest, AMaterialRecordNothingDrawsIsDroppedSoUpdatesSettle)
{
    SessionRig rig(device, &log);
    Scene const scene = SessionScene("unused", 2);
    // A model without geometry: the scene knows its material, nothing draws it.
    Material const unused = scene.createChild().createChildMaterial(PrimitiveProperty::SOLID, true);
    rig.show(scene);
    ASSERT_TRUE(rig.lookup.hasMaterialID(unused.uuid(), false));
    // A record asked for it (as a camera's override material is), left without a material.
    rig.session->materialRecord(unused.uuid());
    ASSERT_TRUE(rig.create());
    // The updater's passes: each creation is followed by the uniform update, until none asks for more.
    std::uint32_t passes = 1;
    for (; passes < 10; ++passes)
    {
        rig.args.finishPipelineRecreation();
        rig.session->updateUniformBuffer(rig.args);
        if (!rig.args.needsPipelineRecreation())
            break;
        rig.args.time = Time::SystemTime();
        ASSERT_TRUE(rig.session->createPipeline(rig.args));
    }
    EXPECT_LT(passes, 10u);
    EXPECT_FALSE(rig.args.needsModelRecreation());
}

TEST_F(VulkanSessionTest, HeadlessPipelineKeepsDepthForSmallGrowthAndRemakesItForAThird)
{
    SessionRig rig(device, &log);
    Scene const scene = SessionScene("depth", 1);
    DynamicPointer<Camera> const camera = rig.show(scene);
    ASSERT_TRUE(rig.create());
    HeadlessWindow window;
    VulkanRenderPipeline pipeline(rig.session.get());
    pipeline.setupSurface(&window);
    GraphicsUpdateArguments frame = rig.args;
    pipeline.init(frame);
    EXPECT_EQ(pipeline.grabImageCount(), 1u);
    frame.camera = camera->uuid();
    auto draw = [&](std::uint32_t w, std::uint32_t h)
    {
        window.setSize(Vector<2, std::uint32_t>(w, h));
        frame.pixelSize = window.pixelSize();
        frame.screenDraw.add(camera->uuid(), true);
        frame.time = Time::SystemTime();
        pipeline.render(frame);
    };
    draw(200, 100);
    ASSERT_FALSE(pipeline.depthImage().isNull());
    EXPECT_EQ(pipeline.extent()[0], 200u);
    EXPECT_TRUE(pipeline.windowFrames().empty());
    EXPECT_EQ(pipeline.grabFrames().size(), 1u);
    EXPECT_EQ(pipeline.depthImage()->extent()[0], 260u);
    VulkanImageData const* depth = pipeline.depthImage().get();
    draw(220, 110);
    EXPECT_EQ(pipeline.extent()[0], 220u);
    EXPECT_EQ(pipeline.depthImage().get(), depth);
    draw(115, 58);
    Time const drawn = Time::SystemTime();
    EXPECT_EQ(pipeline.extent()[0], 115u);
    EXPECT_NE(pipeline.depthImage().get(), depth);

    // A frame recorded at T stands for the scene up to T − 0.5 s only, so that changes made while it was being
    // recorded are not lost: an older change leaves it, a change of that last half second has it recorded again.
    Time const recorded = pipeline.grabFrames()[0].recordTime;
    ASSERT_GT(recorded.time(), 0u);
    EXPECT_LE(recorded.time() + 500'000'000ull, drawn.time());
    frame.sceneChangeTime = Time(recorded.time() - 100'000'000ull);
    draw(115, 58);
    // Drawn (the camera's mark is cleared), but not recorded.
    EXPECT_FALSE(frame.screenDraw.find(camera->uuid())->second);
    EXPECT_EQ(pipeline.grabFrames()[0].recordTime, recorded);
    frame.sceneChangeTime = Time(drawn.time() - 200'000'000ull);
    draw(115, 58);
    EXPECT_GT(pipeline.grabFrames()[0].recordTime, recorded);
    pipeline.releaseSurface();
}

TEST_F(VulkanSessionTest, GrabsComeInRedGreenBlueAlphaOrderFromBlueFirstAndRedFirstFrames)
{
    SessionRig rig(device, &log);
    Scene const scene = SessionScene("grab", 1);
    DynamicPointer<Camera> const camera = rig.show(scene);
    ASSERT_TRUE(rig.create());
    VulkanRenderDefinition& definition = *VulkanRenderPipeline::RenderDefinitionFor(device);
    // Without a surface the frames are blue-first.
    EXPECT_EQ(definition.colorFormat(), VK_FORMAT_B8G8R8A8_UNORM);
    // Last, a loader without the swapchain function: one grab frame more, and the grab is drawn all the same.
    struct Case
    {
        VkFormat format;
        bool swapchainFunction;
    };
    PFN_vkVoidFunction* const createSwapchain = VulkanGlobalEntryPoint("vkCreateSwapchainKHR");
    ASSERT_NE(createSwapchain, nullptr);
    PFN_vkVoidFunction const realCreateSwapchain = *createSwapchain;
    for (Case const c : {Case{VK_FORMAT_B8G8R8A8_UNORM, true}, Case{VK_FORMAT_R8G8B8A8_UNORM, true},
                         Case{VK_FORMAT_R8G8B8A8_UNORM, false}})
    {
        VkFormat const format = c.format;
        if (definition.colorFormat() != format)
        {
            // As a surface of another format does: the passes go and the session asks for new pipelines.
            definition.retireRenderPasses();
            definition.setColorFormat(format);
            rig.session->markRenderPassesChanged();
            rig.args.setModelRecreation(false);
            rig.session->updateUniformBuffer(rig.args);
            EXPECT_TRUE(rig.args.needsModelRecreation());
            ASSERT_TRUE(rig.create());
        }
        HeadlessWindow window;
        window.setSize(Vector<2, std::uint32_t>(64, 32));
        VulkanRenderPipeline pipeline(rig.session.get());
        *createSwapchain = c.swapchainFunction ? realCreateSwapchain : nullptr;
        pipeline.setupSurface(&window);
        GraphicsUpdateArguments frame = rig.args;
        pipeline.init(frame);
        QCustomImage grabbed(QImage(64, 32, QImage::Format_RGBA8888));
        grabbed.image().fill(Qt::black);
        frame.camera = camera->uuid();
        frame.pixelSize = window.pixelSize();
        std::uint8_t const background[4] = {200, 80, 40, 255};
        std::memcpy(frame.background, background, 4);
        frame.grabImage = &grabbed;
        frame.screenDraw.add(camera->uuid(), true);
        frame.time = Time::SystemTime();
        pipeline.render(frame);
        std::uint32_t const grabFrames = c.swapchainFunction ? 1u : 2u;
        EXPECT_EQ(pipeline.grabImageCount(), grabFrames);
        EXPECT_EQ(pipeline.grabFrames().size(), grabFrames);
        EXPECT_TRUE(pipeline.windowFrames().empty());
        for (auto const& grab : pipeline.grabFrames())
            EXPECT_EQ(grab.image->format(), format);
        QColor const corner = grabbed.image().pixelColor(0, 0);
        EXPECT_EQ(corner, QColor(200, 80, 40)) << format << " " << corner.name().toStdString();
        pipeline.releaseSurface();
        *createSwapchain = realCreateSwapchain;
    }
    definition.retireRenderPasses();
    definition.setColorFormat(VK_FORMAT_B8G8R8A8_UNORM);
}
} // namespace KALTO::Testing

namespace KALTO::Testing
{
namespace
{
/// Answers "Shaders/Broken/<variant>.spv" with prepared paths: a real module, a file of other bytes, a folder
/// that cannot be read as a file, and a path that does not exist.
class BrokenShaderResolver : public ResourceResolver
{
  public:
    bool resolve(String const& name, Callback const& callback, bool) override
    {
        std::string const text(name.c_str(), name.size());
        std::string const prefix = "Shaders/Broken/";
        if (text.rfind(prefix, 0) != 0)
            return false;
        std::string const variant = text.substr(prefix.size());
        std::string path;
        if (variant == "solid.spv")
            path = std::string(KALTO_RENDERER_SHADER_DIR) + "Gouraud/solid.spv";
        else if (variant == "solid_grid.spv")
            path = garbage;
        else if (variant == "points.spv")
            path = folder;
        else if (variant == "linework.spv")
            path = folder + "/missing.spv";
        else
            return false;
        if (callback)
            callback(true, String(path.c_str()));
        return true;
    }
    std::string garbage;
    std::string folder;
};
} // namespace

TEST_F(VulkanSessionTest, ShaderFilesThatCannotBeReadWholeOrAreNoSpirvLeaveTheirSlotsEmpty)
{
    ScratchFolder scratch;
    static BrokenShaderResolver resolver;
    resolver.folder = scratch.path() + "folder";
    ASSERT_EQ(mkdir(resolver.folder.c_str(), 0700), 0);
    resolver.garbage = scratch.path() + "garbage.spv";
    {
        std::FILE* file = std::fopen(resolver.garbage.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not a shader module at all, just text", file);
        std::fclose(file);
    }
    static bool const added = (ResourceResolver::AddResolver(&resolver), true);
    (void)added;

    DynamicPointer<QtVulkanSession> session(new QtVulkanSession(device));
    session->readShader(String("Broken"));
    // Slot 3 ("solid") holds the real module; 4 (other bytes), 0 (not found), 1 (a folder) and 2 (missing)
    // hold nothing.
    EXPECT_NO_THROW((void)session->shaderManager()->getShader(String("Broken"), 3));
    for (int empty : {0, 1, 2, 4, 5})
        EXPECT_THROW((void)session->shaderManager()->getShader(String("Broken"), empty), Exception) << empty;
}

TEST_F(VulkanSessionTest, RenderDefinitionTableHandsOneDefinitionPerDeviceToConcurrentCallers)
{
    std::vector<VulkanRenderDefinition*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = VulkanRenderPipeline::RenderDefinitionFor(device).get(); });
    for (std::thread& thread : threads)
        thread.join();
    for (VulkanRenderDefinition* definition : seen)
        EXPECT_EQ(definition, seen[0]);
    ASSERT_NE(seen[0], nullptr);
    // Off-screen frames have a colour format before any surface chose one.
    EXPECT_EQ(seen[0]->colorFormat(), VK_FORMAT_B8G8R8A8_UNORM);
    seen[0]->createRenderPass(1, true);
    EXPECT_NE(seen[0]->renderPass(1, true), VkRenderPass(VK_NULL_HANDLE));
    // The device's clean-up destroys its passes before the logical device goes (validation reports a leak else).
}
} // namespace KALTO::Testing
