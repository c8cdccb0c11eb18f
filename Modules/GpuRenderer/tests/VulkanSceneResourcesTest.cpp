// The scene's GPU resources on the CPU driver with validation on: vertex manager, camera and material records,
// render objects and the renderer's shader set.
#include "Base/Files/File.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Cameras/VulkanCameraManager.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Materials/VulkanMaterial.h"
#include "Modules/GpuRenderer/RenderPasses/VulkanRenderDefinition.h"
#include "Modules/GpuRenderer/Scene/VulkanRenderObject.h"
#include "Modules/GpuRenderer/Scene/VulkanVertexManager.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace KALTO::Testing
{
namespace
{
// Edge length in pixels of the square render target. The pipeline states, the framebuffer, the
// read-back buffer and the pixel lookup depend on it; the lookup in the hand-built scene test
// multiplies by 32.0, half of this value, so the two change together.
constexpr std::uint32_t SceneTargetSize = 64;

// Works in two passes, first registering the SPIR-V of six variants for each of the four programs,
// then creating the modules per program. Each call returns a new manager, so a test that compares
// shader pointers has to take both from the same manager.
DynamicPointer<VulkanShaderManager> SceneShaders(DynamicPointer<VulkanDevice> const& device)
{
    DynamicPointer<VulkanShaderManager> shaders(new VulkanShaderManager(device));
    for (char const* program : {"Normal", "Integer", "Gouraud", "BackgroundGradiant"})
        for (int variant = 0; variant < 6; ++variant)
        {
            String const& name = ShaderVariantNames()[variant];
            // Nothing is put between the directory macro and the program name, so the macro has to
            // supply the separator. For program "Normal" the rest of the path is "Normal/", the
            // variant's name and ".spv".
            std::string const path = std::string(KALTO_RENDERER_SHADER_DIR) + program + "/" + name.c_str() + ".spv";
            shaders->setShaderCode(String(program), variant, File(String(path.c_str())));
        }
    // Runs only after the code of all variants has been set, so that a program is created from its
    // complete set of six.
    for (char const* program : {"Normal", "Integer", "Gouraud", "BackgroundGradiant"})
        shaders->createShaders(String(program));
    return shaders;
}

/// The camera record the tests draw with: identity transform, origin 0, one scene unit per pixel.
class SceneTestCamera : public VulkanCameraManager
{
  public:
    using VulkanCameraManager::VulkanCameraManager;
    // Starts from the default record, then zeroes origin, light and eye, so that positions reach
    // the shader without an offset. Call it before updateDescriptorSet, as the drawing test does.
    void useIdentity()
    {
        m_uniform = CameraUniformObject::Default();
        for (int i = 0; i < 4; ++i)
            m_uniform.origin[i] = 0;
        for (int i = 0; i < 4; ++i)
            m_uniform.light[i] = m_uniform.eye[i] = 0.0f;
        m_uniform.pixelScale = 1.0f;
        // The members above are written directly, so the change has to be flagged by hand.
        m_uniform_changed = true;
    }
};

// Owns the raw Vulkan handles a test creates itself and destroys them in its destructor, which
// also runs when a failed ASSERT leaves the test early. Pass it by reference, because a copy would
// destroy the same handles a second time. Declare it before objects that take descriptor sets from
// its pool, so that the pool outlives them.
struct SceneVulkan
{
    VolkDeviceTable vk{};
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    Buffer<VkPipeline> pipelines;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    explicit SceneVulkan(VulkanDevice& owner) : device(owner.device())
    {
        // Fills a function table of its own. Calls through vk therefore still reach the driver
        // while a test has replaced one of the global entry points.
        volkLoadDeviceTable(&vk, device);
        VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16},
                                         {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 32}};
        // The pool is made without the flag for freeing single sets, so sets taken from it live
        // until the pool is destroyed. All sets of a test together have to fit into 8 sets, 16
        // uniform buffers and 32 samplers.
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = 8;
        info.poolSizeCount = 2;
        info.pPoolSizes = sizes;
        EXPECT_EQ(vk.vkCreateDescriptorPool(device, &info, nullptr, &pool), VK_SUCCESS);
    }
    ~SceneVulkan()
    {
        for (VkPipeline pipeline : pipelines)
            vk.vkDestroyPipeline(device, pipeline, nullptr);
        // Stays null in tests that build pipelines or sets but render no frame.
        if (framebuffer)
            vk.vkDestroyFramebuffer(device, framebuffer, nullptr);
        vk.vkDestroyDescriptorPool(device, pool, nullptr);
    }
};

/// A pipeline with the session's fixed state: static 64 × 64 viewport, dynamic line width and depth bias,
/// depth test, the shared pipeline layout; mode 6 draws as points, 7 and 8 as restart strips.
VkPipeline BuildScenePipeline(SceneVulkan& vulkan, DynamicPointer<VulkanDevice> const& device, VkRenderPass pass,
                              Buffer<VkPipelineShaderStageCreateInfo> const& stages,
                              Buffer<VkVertexInputBindingDescription> const& bindings,
                              Buffer<VkVertexInputAttributeDescription> const& attributes, unsigned kind)
{
    VkPipelineVertexInputStateCreateInfo input{};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.vertexBindingDescriptionCount = bindings.size();
    input.pVertexBindingDescriptions = bindings.data();
    input.vertexAttributeDescriptionCount = attributes.size();
    input.pVertexAttributeDescriptions = attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // Indexed by kind, so kind must lie in 0 to 8. Kind 4, for example, gives a triangle list
    // without restart, and kind 8 a triangle strip with restart.
    VkPrimitiveTopology const topologies[9] = {
        VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_PRIMITIVE_TOPOLOGY_POINT_LIST,    VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
        VK_PRIMITIVE_TOPOLOGY_LINE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
        VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP};
    assembly.topology = topologies[kind];
    // Restart is enabled for the two strip kinds at the end of the table only; on list topologies
    // Vulkan allows it just with an additional device feature.
    assembly.primitiveRestartEnable = kind >= 7 ? VK_TRUE : VK_FALSE;
    TestPipelineStates const states(SceneTargetSize, VK_COMPARE_OP_LESS_OR_EQUAL, true);
    // Values declared dynamic are not taken from the pipeline, so whoever records a draw with it
    // has to set line width and depth bias in the command buffer first.
    VkDynamicState const dynamics[2] = {VK_DYNAMIC_STATE_LINE_WIDTH, VK_DYNAMIC_STATE_DEPTH_BIAS};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamics;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = stages.size();
    info.pStages = stages.data();
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    states.fill(info);
    // Dynamic state, layout and render pass are assigned after fill, so these values stand
    // whatever fill has written to the structure.
    info.pDynamicState = &dynamic;
    // Descriptor sets can only be used with a pipeline whose layout is compatible with the one
    // they are bound with, hence the render object's own layout instead of one made here.
    info.layout = VulkanRenderObject::PipelineLayout(device);
    info.renderPass = pass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // A fatal ASSERT cannot be used in a function that returns a value. After a failure the handle
    // is null, and the pairing test checks for that itself.
    EXPECT_EQ(vulkan.vk.vkCreateGraphicsPipelines(vulkan.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
              VK_SUCCESS);
    return pipeline;
}

// The module stays with its shader manager and must exist until the pipeline has been created. The
// entry point name is a string literal, so the pointer remains valid after the return.
VkPipelineShaderStageCreateInfo SceneStage(VkShaderStageFlagBits stage, VkShaderModule module)
{
    VkPipelineShaderStageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage = stage;
    info.module = module;
    info.pName = "main";
    return info;
}

// The vertex number counts from the geometry's own first vertex and is turned into a column row by
// adding the geometry's offset. With an offset of 3, vertex 1 is written to row 4. The offset is
// read on each call, so it may change between calls.
void SetScenePosition(Geometry const& geometry, std::uint32_t vertex, double x, double y, double z)
{
    TableColumn& column = geometry.column(VertexProperty::POSITION);
    std::uint32_t const row = geometry.vertexOffset() + vertex;
    column.set(row, 0u, x);
    column.set(row, 1u, y);
    column.set(row, 2u, z);
}

// Adds a new child geometry to the model: a triangle 0.4 wide and 0.6 high around (x, y) at depth
// 0.5. For (0, 0) the corners are (-0.2, -0.3), (0.2, -0.3) and (0, 0.3), counter-clockwise with y
// pointing up.
Geometry SceneTriangle(Model const& owner, double x, double y)
{
    Geometry const geometry = owner.createChildGeometry();
    geometry.setupVertexTable(3, 5, 0, 0, 0, 0, 0, 0);
    SetScenePosition(geometry, 0, x - 0.2, y - 0.3, 0.5);
    SetScenePosition(geometry, 1, x + 0.2, y - 0.3, 0.5);
    SetScenePosition(geometry, 2, x, y + 0.3, 0.5);
    // The indices count from the geometry's own first vertex, which is why a second triangle in
    // the same scene also passes 0, 1, 2.
    geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2});
    return geometry;
}

/// A render object of one primitive mode over a scene's own buffers, drawn with a material of the scene.
struct SceneObjectRig
{
    // The scene has to be registered in args.lookup beforehand, and geometries should already hold
    // their data, because createPipeline fills the vertex and index buffers here. The rig adds no
    // geometry and sets no pipeline; that is left to the test.
    SceneObjectRig(DynamicPointer<VulkanDevice> const& device, Scene const& scene, GraphicsUpdateArguments& args,
                   PrimitiveProperty property, PrimitiveMode mode)
        : shaders(SceneShaders(device)), manager(new VulkanVertexManager(device)), record(new VulkanMaterial(device)),
          object(device)
    {
        // The id has to be set before createPipeline, which receives the scene only indirectly,
        // through the lookup in args.
        manager->setSceneId(scene.uuid());
        manager->createPipeline(args, shaders);
        record->addMaterial(scene.createChildMaterial(false));
        object.setPrimitiveProperty(property);
        object.setPrimitiveMode(mode);
        object.setVertexManager(manager);
        object.setMaterial(record);
    }
    // Members are constructed in this order and destroyed in reverse, so the render object goes
    // first, before the record, the vertex manager and the shaders it was given.
    DynamicPointer<VulkanShaderManager> shaders;
    DynamicPointer<VulkanVertexManager> manager;
    DynamicPointer<VulkanMaterial> record;
    VulkanRenderObject object;
};

// Draw-call recording: the stub counts and forwards to the driver.
struct SceneDrawCall
{
    // Arguments of one indexed draw without its vertex offset. The first instance tells which
    // model's instance slot a call starts at.
    std::uint32_t count, instances, first, firstInstance;
};
// A global, because a Vulkan entry point is a plain function pointer and can carry no state. It is
// cleared before each recorded frame, so it holds the calls of the latest frame.
std::vector<SceneDrawCall> g_sceneIndexedDraws;
// Has to be set before the stub is installed, since the stub calls it without a check.
PFN_vkCmdDrawIndexed g_sceneRealDrawIndexed = nullptr;
// Forwards after counting, so the frame is really drawn and its pixels can be examined together
// with the calls.
void VKAPI_PTR SceneCountingDrawIndexed(VkCommandBuffer commands, std::uint32_t count, std::uint32_t instances,
                                        std::uint32_t first, std::int32_t vertexOffset, std::uint32_t firstInstance)
{
    g_sceneIndexedDraws.push_back({count, instances, first, firstInstance});
    g_sceneRealDrawIndexed(commands, count, instances, first, vertexOffset, firstInstance);
}

// Byte order of VK_FORMAT_B8G8R8A8_UNORM, blue first. Four bytes without padding let a whole
// read-back image be copied into an array of it; the blue clear colour reads as b 255, g 0, r 0, a
// 255.
struct ScenePixel
{
    std::uint8_t b, g, r, a;
};
} // namespace

using VulkanSceneResourcesTest = VulkanDeviceTest;

// Follows one vertex manager from its first createPipeline through the bindings and attributes it
// reports to a scene that outgrows its buffers.
TEST_F(VulkanSceneResourcesTest, VertexManagerDefaultsChannelsAndVertexInput)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("vertex input"));
    lookup.addScene(scene, false);
    Geometry const geometry = SceneTriangle(scene.createChild(), 0.0, 0.0);
    geometry.createVertexProperty(String("depth"), ColumnTypes::Float);
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    VulkanVertexManager manager(device);
    manager.setSceneId(scene.uuid());
    manager.createPipeline(args, SceneShaders(device));
    EXPECT_FALSE(manager.rebuildRequested());

    // A missing colour column: one packed 0x00FEFFFF row bound with stride 0; positions stay three floats.
    GraphicsBuffer& colour = *manager.propertyBuffer(VertexProperty::COLOR);
    ASSERT_EQ(colour.size(), 1u);
    std::uint32_t packed = 0;
    std::memcpy(&packed, colour.mapMemory(0, 4), 4);
    colour.unmapMemory();
    // In little-endian memory these are the bytes 255, 255, 254, 0, the same default that the
    // colour slots of the material record hold.
    EXPECT_EQ(packed, 0x00FEFFFFu);
    EXPECT_TRUE(manager.isPresent(VertexProperty::POSITION));
    EXPECT_FALSE(manager.isPresent(VertexProperty::COLOR));
    // Three components of four bytes, although the positions were written as doubles.
    EXPECT_EQ(manager.propertyBuffer(VertexProperty::POSITION)->type().size, 12u);

    // The text before the dot names the vertex property and the letter after it picks the
    // component. The chosen channel comes as the eighth entry, after seven fixed properties.
    Buffer<VkVertexInputBindingDescription> const bindings = manager.vertexBindings(args, String("depth.y"));
    Buffer<VkVertexInputAttributeDescription> const attributes = manager.vertexAttributes(args, String("depth.y"));
    ASSERT_EQ(bindings.size(), 8u);
    ASSERT_EQ(attributes.size(), 8u);
    EXPECT_EQ(bindings[0].stride, 12u);
    EXPECT_EQ(bindings[4].stride, 0u);
    EXPECT_EQ(attributes[0].format, VK_FORMAT_R32G32B32_SFLOAT);
    EXPECT_EQ(attributes[4].format, VK_FORMAT_R32_UINT);
    // Offsets are the component number times four bytes, so y gives 4 and z gives 8. Upper case is
    // accepted, while an unknown letter or a name with two dots falls back to 0.
    EXPECT_EQ(VulkanVertexManager::ChannelOffset(String("depth.y")), 4u);
    EXPECT_EQ(VulkanVertexManager::ChannelOffset(String("depth.Z")), 8u);
    EXPECT_EQ(VulkanVertexManager::ChannelOffset(String("depth.q")), 0u);
    EXPECT_EQ(VulkanVertexManager::ChannelOffset(String("a.b.y")), 0u);
    EXPECT_EQ(attributes[7].location, 7u);
    // Array position and binding number differ here: the entry at index 7 has binding number 8.
    // Code that pairs the two lists has to go by the number and not by the position.
    EXPECT_EQ(attributes[7].binding, 8u);
    EXPECT_EQ(attributes[7].format, VK_FORMAT_R32_SFLOAT);

    // A channel with no entry binds property buffer 0 in its place.
    Buffer<VkBuffer> handles;
    manager.vertexBuffers(handles, String("nothing"));
    ASSERT_EQ(handles.size(), 8u);
    EXPECT_EQ(handles[7], handles[0]);

    // Growth beyond the capacity waits for pipeline creation.
    std::uint32_t const capacity = manager.propertyBuffer(VertexProperty::POSITION)->capacity();
    // Adding as many vertices as the buffer can hold to the three that exist exceeds it whatever
    // its size; a capacity of 8 would end at 11 rows.
    for (std::uint32_t i = 0; i < capacity; ++i)
        SetScenePosition(geometry, geometry.addVertex(), 0.0, 0.0, 0.0);
    GraphicsUpdateArguments frame;
    frame.lookup = &lookup;
    // Clears the pipeline request in the arguments, so that the flag checked below can only have
    // been set by update.
    frame.finishPipelineRecreation();
    manager.update(frame);
    EXPECT_TRUE(manager.rebuildRequested());
    EXPECT_TRUE(frame.pipelineRecreation);
    // update only asks for the rebuild. The buffer keeps its three rows until createPipeline runs,
    // so a frame in between still works with the old data.
    EXPECT_EQ(manager.propertyBuffer(VertexProperty::POSITION)->size(), 3u);
    // The shader manager may be null here; the buffers grow without it.
    manager.createPipeline(frame, DynamicPointer<VulkanShaderManager>());
    EXPECT_EQ(manager.propertyBuffer(VertexProperty::POSITION)->size(), 3u + capacity);
}

// Covers the descriptor set rules of the camera, then the byte layout of a material's default
// records, then the codes a material gives its colour channel.
TEST_F(VulkanSceneResourcesTest, CameraSetsAndMaterialDefaults)
{
    SceneVulkan vulkan(*device);
    VulkanCameraManager camera(device);
    try
    {
        camera.createDescriptorSet(VK_NULL_HANDLE);
        // Reached only when no exception was thrown. The failure is not fatal, so the checks below
        // still run.
        ADD_FAILURE() << "a null pool is refused";
    }
    catch (GraphicsException const& error)
    {
        EXPECT_EQ(EnglishOf(error), "Vulkan View");
    }
    camera.createDescriptorSet(vulkan.pool);
    VkDescriptorSet const first = camera.descriptorSet();
    // A repeated call with a pool keeps the existing set, so callers need not check first whether
    // the camera already has one.
    camera.createDescriptorSet(vulkan.pool);
    EXPECT_EQ(camera.descriptorSet(), first);
    VulkanCameraManager second(camera);
    // The layout is made once per device and shared. Separate layouts would give two different
    // handles.
    EXPECT_EQ(VulkanCameraManager::descriptorSetLayout(device), VulkanCameraManager::descriptorSetLayout(device));

    VulkanMaterial record(device);
    float vertex[4];
    // The mapped pointer is valid only until the buffer is unmapped, so the bytes are copied out
    // before they are checked.
    std::memcpy(vertex, record.vertexUniformBuffer()->mapMemory(0, 16), 16);
    record.vertexUniformBuffer()->unmapMemory();
    EXPECT_EQ(vertex[0], 1.0f);
    EXPECT_EQ(vertex[1], 0.0f);
    EXPECT_EQ(vertex[3], 0.0f);
    // The record's 176 bytes are checked in pieces: 64 zero bytes, twelve colours of 4 bytes from
    // 64, eight integers from 112, four floats from 144 and four integers from 160. 64 + 48 + 32 +
    // 16 + 16 gives 176, so a field added or moved shifts these offsets.
    std::uint8_t fragment[176];
    std::memcpy(fragment, record.fragmentUniformBuffer()->mapMemory(0, 176), 176);
    record.fragmentUniformBuffer()->unmapMemory();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(fragment[i], 0) << i;
    for (int slot = 0; slot < 12; ++slot)
    {
        // Slot 11, the last one, starts at 64 + 44 = 108 and ends at 112, where the integers
        // begin.
        std::uint8_t const* c = fragment + 64 + 4 * slot;
        EXPECT_TRUE(c[0] == 255 && c[1] == 255 && c[2] == 254 && c[3] == 0) << slot;
    }
    std::int32_t ints[8];
    std::memcpy(ints, fragment + 112, 32);
    for (std::int32_t value : ints)
        EXPECT_EQ(value, -1);
    float floats[4];
    std::memcpy(floats, fragment + 144, 16);
    EXPECT_FLOAT_EQ(floats[0], 99.9f);
    EXPECT_FLOAT_EQ(floats[1], 500.0f);
    EXPECT_FLOAT_EQ(floats[2], 1.0f);
    EXPECT_FLOAT_EQ(floats[3], 1.0f);
    std::int32_t tail[4];
    std::memcpy(tail, fragment + 160, 16);
    EXPECT_EQ(tail[0], -1);
    EXPECT_EQ(tail[1], 0);
    EXPECT_EQ(tail[2], 0);
    EXPECT_EQ(tail[3], 0);

    // A palette past twelve colours stops at twelve.
    Scene const scene(TranslatedString("palette"));
    Material const material = scene.createChildMaterial(false);
    // The cases below are about colour codes: in this mode the text of the colour channel property
    // decides the code.
    material.setUVMode(UVType(0), Material::UVMode::COLOR_BY_CHANNEL);
    // Named columns and the colour mode list's parameter ids of the same columns give the same codes.
    struct Channel
    {
        char const* name;
        // In most of these codes the tens stand for the property and the ones for the component.
        // Position gives 10 to 12 and normal 20 to 22, so "Normal.Y" is 2 * 10 + 1 = 21, in any
        // letter case. "v0", "v1" and "v3" with a component give the tens 1, 2 and 3, "v5:0" gives
        // 100, and the remaining names give 1.
        std::int32_t code;
    } const channels[] = {{"Normal.Y", 21}, {"position.z", 12}, {"v0:2", 12}, {"v0:0", 10}, {"v1:1", 21},
                          {"v3:2", 32},     {"v5:0", 100},      {"v4:0", 1},  {"v0", 1},    {"distance", 1}};
    for (Channel const& channel : channels)
    {
        material.setPropertyText(Material::COLOR_CHANNEL, String(channel.name));
        // colorCode works from the material passed to it; this one was never added to the record.
        EXPECT_EQ(record.colorCode(material), channel.code) << channel.name;
    }
    material.setUVMode(UVType(0), Material::UVMode::BACKGROUND_CONTRAST_PLUS);
    // The channel property still holds the last name of the loop, "distance", but in this mode the
    // channel text no longer counts and the code comes from the mode alone.
    EXPECT_EQ(record.colorCode(material), 4);
}

// Lists the shader combinations a draw can ask for and builds a pipeline for each, so that stages
// whose interfaces do not fit each other or the vertex input show up here and not in the middle of
// a frame.
TEST_F(VulkanSceneResourcesTest, PipelinesForEveryProgramPairing)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("pairings"));
    lookup.addScene(scene, false);
    SceneTriangle(scene.createChild(), 0.0, 0.0);
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    DynamicPointer<VulkanShaderManager> const shaders = SceneShaders(device);
    DynamicPointer<VulkanVertexManager> manager(new VulkanVertexManager(device));
    manager->setSceneId(scene.uuid());
    manager->createPipeline(args, shaders);
    VulkanRenderObject object(device);
    object.setVertexManager(manager);
    Buffer<VkVertexInputBindingDescription> const bindings = object.vertexBindings(args);
    Buffer<VkVertexInputAttributeDescription> const floatAttributes = object.vertexAttributes(args);
    // One binding and seven attributes more than the eight and eight of the vertex manager's own
    // lists; the render object adds them.
    ASSERT_EQ(bindings.size(), 9u);
    ASSERT_EQ(floatAttributes.size(), 15u);
    Buffer<VkVertexInputAttributeDescription> integerAttributes = floatAttributes;
    // Only the position differs for the "Integer" program. Vulkan requires the attribute's numeric
    // type to match the shader input, and the size stays 12 bytes, so the same bindings serve both
    // programs.
    integerAttributes[0].format = VK_FORMAT_R32G32B32_SINT;

    VulkanRenderDefinition definition(device);
    definition.setColorFormat(VK_FORMAT_B8G8R8A8_UNORM);
    definition.createRenderPass(1, true);
    VkRenderPass const pass = definition.renderPass(1, true);
    SceneVulkan vulkan(*device);

    // Every (vertex program, vertex variant, fragment program, fragment variant, kind class) the choice rules give.
    std::set<std::tuple<int, int, int, int, unsigned>> pairings;
    // The loops make 9 * 8 * 4 = 288 insertions, and the set folds equal ones. Line kinds, for
    // example, ignore all three flags and leave one entry per program pair.
    for (unsigned kind = 0; kind <= 8; ++kind)
        for (int grid = 0; grid < 2; ++grid)
            for (int textured = 0; textured < 2; ++textured)
                for (int lit = 0; lit < 2; ++lit)
                {
                    // Variant 1 remains for the point kinds 0 and 1 and the restart strips 7 and
                    // 8. Among the triangle kinds, texture takes precedence over grid.
                    int vertexVariant = 1;
                    if (kind == 2 || kind == 3)
                        vertexVariant = 2;
                    else if (kind >= 4 && kind <= 6)
                        vertexVariant = textured ? 5 : grid ? 4 : 3;
                    // Differs from the vertex choice in two places: lighting matters only for
                    // points, and restart strips pair fragment variant 4 with vertex variant 1.
                    int fragmentVariant = 0;
                    if (kind <= 1)
                        fragmentVariant = lit ? 1 : 0;
                    else if (kind <= 3)
                        fragmentVariant = 2;
                    else if (kind <= 6)
                        fragmentVariant = textured ? 5 : grid ? 4 : 3;
                    else
                        fragmentVariant = 4;
                    // Kind 6 combines the triangle variants with a point list, so it is stored
                    // under topology 0. It stays apart from kind 0 because the vertex variant is 3
                    // to 5 and not 1.
                    unsigned const topology = kind == 6 ? 0 : kind;
                    for (int program = 0; program < 2; ++program)
                        for (int integer = 0; integer < 2; ++integer)
                            pairings.insert({integer, vertexVariant, program, fragmentVariant, topology});
                }
    // The try block sits inside the loop, so an exception from the shader lookup is reported with
    // the pairing that caused it.
    for (auto const& [integer, vertexVariant, program, fragmentVariant, topology] : pairings)
        try
        {
            Buffer<VkPipelineShaderStageCreateInfo> stages;
            stages.add(SceneStage(VK_SHADER_STAGE_VERTEX_BIT,
                                  shaders->getShader(String(integer ? "Integer" : "Normal"), vertexVariant)->module()));
            stages.add(SceneStage(
                VK_SHADER_STAGE_FRAGMENT_BIT,
                shaders->getShader(String(program ? "BackgroundGradiant" : "Gouraud"), fragmentVariant)->module()));
            VkPipeline const pipeline = BuildScenePipeline(vulkan, device, pass, stages, bindings,
                                                           integer ? integerAttributes : floatAttributes, topology);
            ASSERT_NE(pipeline, VkPipeline(VK_NULL_HANDLE));
            // Destroyed at once, so only one of these pipelines exists at a time.
            vulkan.vk.vkDestroyPipeline(vulkan.device, pipeline, nullptr);
        }
        catch (Exception const& error)
        {
            FAIL() << EnglishOf(error) << " at " << integer << " " << vertexVariant << " " << program << " "
                   << fragmentVariant << " " << topology;
        }
    // The rules above give 17 combinations of variants and topology, which with four program pairs
    // makes 68. The bound guards against a loop that no longer produces most of them.
    EXPECT_GE(pairings.size(), 40u);
}

// Goes the whole way by hand: scene, vertex buffers, material and camera sets, render object,
// pipeline, one frame, then the recorded draw calls and the pixels. The order matters, because
// each step uses what the earlier ones created.
TEST_F(VulkanSceneResourcesTest, HandBuiltSceneDrawsRunsOfVisibleModels)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("hand built"));
    lookup.addScene(scene, false);
    // Its own parent is never added to the render object. Drawn untransformed, it would cover the
    // point (0, 0.2), which is checked below for the hidden model.
    Geometry const shared = SceneTriangle(scene.createChild(), 0.0, 0.0);
    Geometry const other = SceneTriangle(scene.createChild(), 0.0, -0.6);
    Model models[3] = {scene.createChild(), scene.createChild(), scene.createChild()};
    // Gives x offsets of -0.6, 0 and 0.6 at y 0.3, so the three copies do not overlap and each can
    // be checked at a pixel of its own.
    for (int i = 0; i < 3; ++i)
        models[i].setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(-0.6 + 0.6 * i, 0.3, 0.0)));
    // Hides the one in the middle, so that the visible models do not form one unbroken run of
    // instances.
    models[1].updateVisible(false);
    Material const material = scene.createChildMaterial(false);
    // With constant shading and a solid colour the pixel is exactly the red set below, with no
    // lighting to allow for.
    material.setShadingModel(Material::ShadingModel::CONSTANT);
    material.setUVMode(UVType(0), Material::UVMode::SOLID_COLOR);
    material.setUVColor(UVType(0), RGBColor(255, 0, 0));

    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    DynamicPointer<VulkanShaderManager> const shaders = SceneShaders(device);
    SceneVulkan vulkan(*device);
    DynamicPointer<VulkanVertexManager> manager(new VulkanVertexManager(device));
    manager->setSceneId(scene.uuid());
    manager->createPipeline(args, shaders);
    DynamicPointer<VulkanMaterial> record(new VulkanMaterial(device));
    record->addMaterial(material);
    VulkanImageCache images(device);
    record->setup(args, shaders, images, vulkan.pool);
    record->uploadUniforms();
    EXPECT_EQ(record->programName(), String("Gouraud"));
    SceneTestCamera camera(device);
    camera.useIdentity();
    camera.updateDescriptorSet(vulkan.pool);

    VulkanRenderObject object(device);
    object.setPrimitiveProperty(PrimitiveProperty::SOLID);
    object.setPrimitiveMode(PrimitiveMode::TRIANGLES);
    object.setVertexManager(manager);
    object.setMaterial(record);
    // The same geometry under three models becomes one entry with three instances, and the
    // geometry added after the loop a second entry with one.
    for (Model const& model : models)
        object.addGeometry(shared, model, material);
    object.addGeometry(other, other.getParent(), material);
    object.updateGeometries(args);
    ASSERT_EQ(object.entries().size(), 2u);
    ASSERT_EQ(object.instanceCount(), 4u);
    // A hidden model keeps its instance slot, so the slots after it do not move when visibility
    // changes.
    EXPECT_FALSE(object.entries()[0].models[1].visible);

    VulkanRenderDefinition definition(device);
    definition.setColorFormat(VK_FORMAT_B8G8R8A8_UNORM);
    definition.createRenderPass(1, true);
    VkRenderPass const pass = definition.renderPass(1, true);
    Buffer<VkVertexInputBindingDescription> const bindings = object.vertexBindings(args);
    Buffer<VkVertexInputAttributeDescription> const attributes = object.vertexAttributes(args);
    // Kind 4 is the triangle list that belongs to PrimitiveMode::TRIANGLES. Attributes and
    // bindings are those the pipeline was built with, and the object gets the same lists.
    object.setPipeline(BuildScenePipeline(vulkan, device, pass, object.shaderStages(), bindings, attributes, 4),
                       attributes, bindings);

    Vector<2, std::uint32_t> const extent(SceneTargetSize, SceneTargetSize);
    DynamicPointer<VulkanImageData> colour(new VulkanImageData(
        device, extent, VK_FORMAT_B8G8R8A8_UNORM, VK_IMAGE_TILING_OPTIMAL,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    DynamicPointer<VulkanImageData> depth(
        new VulkanImageData(device, extent, device->findDepthFormat(), VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    VulkanImageView colourView(colour, VK_IMAGE_ASPECT_COLOR_BIT, true);
    VulkanImageView depthView(depth, VK_IMAGE_ASPECT_DEPTH_BIT, true);
    // The order, colour before depth, has to match the render pass and the clear values in
    // drawFrame.
    VkImageView attachments[] = {colourView.view(), depthView.view()};
    VkFramebufferCreateInfo framebuffer{};
    framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer.renderPass = pass;
    framebuffer.attachmentCount = 2;
    framebuffer.pAttachments = attachments;
    framebuffer.width = framebuffer.height = SceneTargetSize;
    framebuffer.layers = 1;
    ASSERT_EQ(vulkan.vk.vkCreateFramebuffer(vulkan.device, &framebuffer, nullptr, &vulkan.framebuffer), VK_SUCCESS);

    auto drawFrame = [&]()
    {
        // Needed on each frame, because the read-back further down leaves the image in the
        // transfer layout.
        colour->transitionImageLayout(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        VkCommandBuffer commands = device->beginSingleTimeCommands();
        VkClearValue clear[2]{};
        // Blue background, so that an untouched pixel differs from the red triangles. Depth is
        // cleared to 1, the far end, so with the less-or-equal test the first fragment at a pixel
        // passes.
        clear[0].color = {{0.0f, 0.0f, 1.0f, 1.0f}};
        clear[1].depthStencil = {1.0f, 0};
        VkRenderPassBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = pass;
        begin.framebuffer = vulkan.framebuffer;
        begin.renderArea = {{0, 0}, {SceneTargetSize, SceneTargetSize}};
        begin.clearValueCount = 2;
        begin.pClearValues = clear;
        vulkan.vk.vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
        // recordDraw has no parameter for the command buffer; it is passed as an integer handle in
        // args.
        args.backEndContext = reinterpret_cast<std::uint64_t>(commands);
        PFN_vkVoidFunction* slot = VulkanGlobalEntryPoint("vkCmdDrawIndexed");
        // The driver's function is saved before the slot is overwritten and put back right after
        // recordDraw. No check that could return early stands in between, so the stub does not
        // remain installed for later frames.
        PFN_vkVoidFunction const real = *slot;
        g_sceneRealDrawIndexed = reinterpret_cast<PFN_vkCmdDrawIndexed>(real);
        *slot = reinterpret_cast<PFN_vkVoidFunction>(&SceneCountingDrawIndexed);
        g_sceneIndexedDraws.clear();
        bool const drawn = object.recordDraw(args, camera.descriptorSet());
        *slot = real;
        vulkan.vk.vkCmdEndRenderPass(commands);
        device->endSingleTimeCommands(commands);
        return drawn;
    };
    ASSERT_TRUE(drawFrame());
    // The shared geometry: the first and third model, one instanced call each; then the other geometry.
    ASSERT_EQ(g_sceneIndexedDraws.size(), 3u);
    EXPECT_EQ(g_sceneIndexedDraws[0].firstInstance, 0u);
    EXPECT_EQ(g_sceneIndexedDraws[0].instances, 1u);
    // Slots 0 to 2 belong to the shared geometry's models and slot 3 to the other geometry. Hidden
    // slot 1 ends the first call after one instance, so the second starts at 2.
    EXPECT_EQ(g_sceneIndexedDraws[1].firstInstance, 2u);
    EXPECT_EQ(g_sceneIndexedDraws[1].instances, 1u);
    EXPECT_EQ(g_sceneIndexedDraws[2].firstInstance, 3u);
    EXPECT_EQ(g_sceneIndexedDraws[0].count, 3u);

    // The copy requires the image in this layout, so the transition comes before the copy is
    // recorded.
    colour->transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VulkanBuffer readBack(String("Read Back"), device);
    readBack.setType(ColumnTypes::UInt32);
    // One 32-bit value per pixel: 64 * 64 = 4096 values, 16384 bytes.
    readBack.setSize(SceneTargetSize * SceneTargetSize);
    VkCommandBuffer commands = device->beginSingleTimeCommands();
    // Row length and image height stay zero, which means tightly packed rows. The lookup relies on
    // that when it multiplies the row by the target size.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {SceneTargetSize, SceneTargetSize, 1};
    vulkan.vk.vkCmdCopyImageToBuffer(commands, colour->image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack.buffer(),
                                     1, &region);
    device->endSingleTimeCommands(commands);
    std::vector<ScenePixel> pixels(SceneTargetSize * SceneTargetSize);
    std::memcpy(pixels.data(), readBack.mapMemory(0, pixels.size() * 4), pixels.size() * 4);
    readBack.unmapMemory();
    // Centres (in pixels) of the models' triangles at x −0.6, 0, 0.6 and y 0.2; the other geometry at y −0.4.
    // The camera record's y points up, the framebuffer's rows down.
    auto at = [&](double x, double y)
    { return pixels[std::uint32_t((1.0 - y) * 32.0) * SceneTargetSize + std::uint32_t((x + 1.0) * 32.0)]; };
    // At (-0.6, 0.2) the lookup takes column 0.4 * 32 = 12.8, cut to 12, and row 0.8 * 32 = 25.6,
    // cut to 25. The moved triangle reaches from y 0 to 0.6 and is about 0.27 wide at that height,
    // so the pixel lies some four columns inside its edges.
    for (double x : {-0.6, 0.6})
    {
        ScenePixel const p = at(x, 0.2);
        EXPECT_EQ(p.r, 255) << x;
        EXPECT_EQ(p.g, 0) << x;
        EXPECT_EQ(p.b, 0) << x;
    }
    ScenePixel const hidden = at(0.0, 0.2);
    EXPECT_EQ(hidden.r, 0);
    EXPECT_EQ(hidden.b, 255);
    // The other triangle reaches from y -0.9 to -0.3. This point falls on row 54, inside it.
    EXPECT_EQ(at(0.0, -0.7).r, 255);

    // Indices past the vertices (a damaged file) still draw without reading outside the buffers.
    TableColumn& indices = shared.primitiveColumn();
    // Overwrites the second of the triangle's three indices; the scene holds only six vertices.
    indices.set(shared.indexOffset(PrimitiveProperty::SOLID) + 1, std::uint32_t(100000));
    // Repeats the preparation in the same order, vertex manager before render object, so that the
    // second frame is recorded from the changed index column. Only the result of recordDraw is
    // checked, not the pixels.
    manager->update(args);
    manager->createPipeline(args, shaders);
    object.update(args);
    object.uploadMatrixUniforms();
    EXPECT_TRUE(drawFrame());
}

// Shows how a centre far from the origin is stored. Near one million a 32-bit float advances in
// steps of 0.0625, so the whole part goes into an integer and only the small remainder into a
// float.
TEST_F(VulkanSceneResourcesTest, InstanceRecordSplitsTheCentreIntoOffsetAndFractions)
{
    Scene const scene(TranslatedString("centre"));
    Model const model = scene.createChild();
    Geometry const geometry = model.createChildGeometry();
    geometry.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    SetScenePosition(geometry, 0, 1000000.5, 2.0, -3.5);
    SetScenePosition(geometry, 1, 1000001.0, 3.0, -3.0);
    Vector<3, double> const centre = model.globalCenterOfRotation();
    // The centre is halfway between the two vertices: 1000000.75 in x, 2.5 in y and -3.25 in z.
    ASSERT_DOUBLE_EQ(centre[0], 1000000.75);
    VulkanRenderObject object(device);
    VulkanRenderObject::InstanceRecord const record = object.buildInstanceRecord(model, geometry);
    EXPECT_EQ(record.offset[0], 1000000);
    EXPECT_EQ(record.offset[1], 2);
    // Cut towards zero and not rounded down: -3.25 becomes -3 with a remainder of -0.25, not -4
    // with 0.75. Offset and fraction share their sign and add up to the centre.
    EXPECT_EQ(record.offset[2], -3);
    // The fractions are the fourth value of each row of four, at indices 3, 7 and 11.
    EXPECT_FLOAT_EQ(record.matrix[3], 0.75f);
    EXPECT_FLOAT_EQ(record.matrix[7], 0.5f);
    EXPECT_FLOAT_EQ(record.matrix[11], -0.25f);
    // Both bits of the mask have to be set; the others are not looked at.
    EXPECT_EQ(record.flags[0] & 0x81, 0x81);
    EXPECT_EQ(record.colour[2], 0xFE);
}
} // namespace KALTO::Testing

namespace KALTO::Testing
{
namespace
{
// Counts indexed and plain draws together, so a test for "nothing drawn" covers both paths.
std::uint32_t g_sceneStubDraws = 0;
// Unlike the counting stub of the drawing test it does not forward, so a draw can be recorded
// without a command buffer, a bound pipeline or descriptor sets.
void VKAPI_PTR SceneStubDrawIndexed(VkCommandBuffer, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,
                                    std::uint32_t)
{
    ++g_sceneStubDraws;
}
void VKAPI_PTR SceneStubDraw(VkCommandBuffer, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
    ++g_sceneStubDraws;
}
// This stub and those below leave their arguments untouched, since null handles may be passed to
// them.
void VKAPI_PTR SceneStubBindIndex(VkCommandBuffer, VkBuffer, VkDeviceSize, VkIndexType) {}
void VKAPI_PTR SceneStubBindVertex(VkCommandBuffer, std::uint32_t, std::uint32_t, VkBuffer const*, VkDeviceSize const*)
{
}
void VKAPI_PTR SceneStubLineWidth(VkCommandBuffer, float) {}
void VKAPI_PTR SceneStubDepthBias(VkCommandBuffer, float, float, float) {}
void VKAPI_PTR SceneStubBindPipeline(VkCommandBuffer, VkPipelineBindPoint, VkPipeline) {}
void VKAPI_PTR SceneStubBindSets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, std::uint32_t, std::uint32_t,
                                 VkDescriptorSet const*, std::uint32_t, std::uint32_t const*)
{
}

// Counts from the moment of the call. Tests raise the offset from one call to the next, so that
// each time is later than the one before even if the clock has not advanced in between.
Time SceneLater(std::uint64_t nanoseconds)
{
    return Time(Time::SystemTime().time() + nanoseconds);
}

/// Replaces the recorded commands by stubs for its lifetime.
class SceneRecordingStubs
{
  public:
    // Replaces eight global entry points. A command not listed here still goes to the driver, so
    // recording code that starts to use another one needs a stub for it before it can run without
    // a command buffer.
    SceneRecordingStubs()
    {
        put("vkCmdDrawIndexed", &SceneStubDrawIndexed);
        put("vkCmdDraw", &SceneStubDraw);
        put("vkCmdBindIndexBuffer", &SceneStubBindIndex);
        put("vkCmdBindVertexBuffers", &SceneStubBindVertex);
        put("vkCmdSetLineWidth", &SceneStubLineWidth);
        put("vkCmdSetDepthBias", &SceneStubDepthBias);
        put("vkCmdBindPipeline", &SceneStubBindPipeline);
        put("vkCmdBindDescriptorSets", &SceneStubBindSets);
        g_sceneStubDraws = 0;
    }
    // Being a destructor, it also restores the slots when a failed ASSERT ends the test, so the
    // following tests get the driver's functions back.
    ~SceneRecordingStubs()
    {
        for (auto const& [slot, real] : m_saved)
            *slot = real;
    }

  private:
    // Saves the slot's old pointer before overwriting it. The cast hides a wrong signature from
    // the compiler, so each stub has to match its Vulkan prototype exactly.
    template <class F> void put(char const* name, F function)
    {
        PFN_vkVoidFunction* slot = VulkanGlobalEntryPoint(name);
        m_saved.emplace_back(slot, *slot);
        *slot = reinterpret_cast<PFN_vkVoidFunction>(function);
    }
    // Pairs of slot and former function, read back by the destructor.
    std::vector<std::pair<PFN_vkVoidFunction*, PFN_vkVoidFunction>> m_saved;
};
} // namespace

// Follows a column's type through to the buffer format and from there to the vertex program, then
// checks a strip object that has no index buffer.
TEST_F(VulkanSceneResourcesTest, ColumnTypesBecomeShaderInputTypes)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("types"));
    lookup.addScene(scene, false);
    Geometry const geometry = scene.createChild().createChildGeometry();
    geometry.setupVertexTable(2, 7, 0, 0, 0, 0, 0, 0);
    SetScenePosition(geometry, 0, 1.5, -2.25, 3.0);
    SetScenePosition(geometry, 1, 4.0, 5.0, 6.5);
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    DynamicPointer<VulkanShaderManager> const shaders = SceneShaders(device);
    VulkanVertexManager manager(device);
    manager.setSceneId(scene.uuid());
    manager.createPipeline(args, shaders);
    // Doubles arrive as three 32-bit floats, the format a vec3 input reads.
    GraphicsBuffer& positions = *manager.propertyBuffer(VertexProperty::POSITION);
    EXPECT_EQ(positions.type().size, 12u);
    EXPECT_TRUE(positions.type().isFloat);
    float values[6];
    // Two vertices of three floats without gaps: values[1] is the y of the first vertex and
    // values[5] the z of the second. The numbers fit a float exactly, so they are compared without
    // tolerance.
    std::memcpy(values, positions.mapMemory(0, 24), 24);
    positions.unmapMemory();
    EXPECT_EQ(values[1], -2.25f);
    EXPECT_EQ(values[5], 6.5f);
    EXPECT_EQ(static_cast<VulkanBuffer&>(positions).vertexFormat(), VK_FORMAT_R32G32B32_SFLOAT);
    // Compares pointers, so both sides have to come from the same shader manager. A triangle mode
    // with both flags false gives variant 3, as in the pairing test without grid and texture.
    EXPECT_EQ(manager.vertexShader(PrimitiveMode::TRIANGLES, false, false).get(),
              shaders->getShader(String("Normal"), 3).get());

    // An integer column selects the "Integer" program, its buffer three 32-bit integers.
    Scene const integers(TranslatedString("integers"));
    lookup.addScene(integers, false);
    Geometry const grid = integers.createChild().createChildGeometry();
    // 12 bytes in all, three components of 4 bytes.
    TypeInfo const int3{12, 4, 3, true, false, false};
    grid.createVertexProperty(VertexProperty::POSITION, int3);
    // The rows are never filled; for these checks the column's type is enough.
    grid.setVertexSize(2);
    VulkanVertexManager integerManager(device);
    integerManager.setSceneId(integers.uuid());
    integerManager.createPipeline(args, shaders);
    EXPECT_EQ(static_cast<VulkanBuffer&>(*integerManager.propertyBuffer(VertexProperty::POSITION)).vertexFormat(),
              VK_FORMAT_R32G32B32_SINT);
    EXPECT_EQ(integerManager.vertexShader(PrimitiveMode::LINES, false, false).get(),
              shaders->getShader(String("Integer"), 2).get());

    // Restart strips without an index buffer draw nothing.
    DynamicPointer<VulkanVertexManager> shared(new VulkanVertexManager(device));
    shared->setSceneId(integers.uuid());
    shared->createPipeline(args, shaders);
    DynamicPointer<VulkanMaterial> record(new VulkanMaterial(device));
    record->addMaterial(integers.createChildMaterial(false));
    VulkanRenderObject strips(device);
    strips.setPrimitiveMode(PrimitiveMode::TRIANGLE_STRIP_RESTART);
    strips.setVertexManager(shared);
    strips.setMaterial(record);
    strips.addGeometry(grid, grid.getParent(), Material());
    strips.updateGeometries(args);
    // Has to exist before recordDraw: args carries no command buffer here and the descriptor set
    // is null, which only the stubs can take.
    SceneRecordingStubs stubs;
    strips.recordDraw(args, VK_NULL_HANDLE);
    EXPECT_EQ(g_sceneStubDraws, 0u);
}

TEST_F(VulkanSceneResourcesTest, RestartStripsDrawTheirOwnIndexRows)
{
    // Two outlines broken by a restart, after a triangle of another geometry in the scene's shared index rows:
    // the strips draw their own rows only, not the triangle's as lines.
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("strips"));
    lookup.addScene(scene, false);
    SceneTriangle(scene.createChild(), 0.0, 0.0);
    Geometry const outline = scene.createChild().createChildGeometry();
    outline.setupVertexTable(6, 5, 0, 0, 0, 0, 0, 0);
    for (std::uint32_t v = 0; v < 6; ++v)
        SetScenePosition(outline, v, 0.1 * v, 0.1 * (v % 2), 0.5);
    // Nine indices: four for the first outline, one restart marker and four for the second, each
    // outline closing on its first vertex. 0xFFFFFFFF is the restart value Vulkan defines for
    // 32-bit indices, and it counts as an index in indexCount.
    outline.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP_RESTART,
                                {0, 1, 2, 0, 0xFFFFFFFFu, 3, 4, 5, 3});
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    SceneObjectRig rig(device, scene, args, PrimitiveProperty::LINES, PrimitiveMode::LINE_STRIP_RESTART);
    ASSERT_FALSE(rig.manager->indexBuffer().isNull());
    // The buffer also holds the triangle's three indices. Were it no larger than the outline's
    // nine, drawing the whole buffer would look the same as drawing the right rows.
    ASSERT_GT(rig.manager->indexBuffer()->size(), outline.primitiveIndexCount(PrimitiveProperty::LINES));
    VulkanRenderObject& strips = rig.object;
    strips.addGeometry(outline, outline.getParent(), Material());
    strips.updateGeometries(args);
    ASSERT_EQ(strips.entries().size(), 1u);
    // The start is a row in the shared index buffer, not a position within the geometry.
    EXPECT_EQ(strips.entries()[0].firstIndex, outline.indexOffset(PrimitiveProperty::LINES));
    EXPECT_EQ(strips.entries()[0].indexCount, 9u);
}

TEST_F(VulkanSceneResourcesTest, AGeometryRebuiltWhileEmptyIsDrawnOnceItHoldsVerticesAgain)
{
    // Handles that come and go: a geometry emptied, the objects rebuilt (as a new pipeline has them), then filled
    // again while its model stays as it was.
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("handles"));
    lookup.addScene(scene, false);
    Model const owner = scene.createChild();
    Geometry const handles = owner.createChildGeometry();
    handles.setupVertexTable(0, 5, 0, 0, 0, 0, 0, 0);
    GraphicsUpdateArguments args;
    args.lookup = &lookup;
    SceneObjectRig rig(device, scene, args, PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES);
    VulkanRenderObject& object = rig.object;
    object.addGeometry(handles, owner, Material());
    object.updateGeometries(args);
    ASSERT_EQ(object.entries().size(), 1u);
    // The model itself was not hidden; the flag is false because its geometry has no vertices.
    EXPECT_FALSE(object.entries()[0].models[0].visible) << "nothing to draw";
    args.time = SceneLater(1000);
    // Brings the object up to date while the geometry is still empty, so the later update has to
    // notice the refilling by itself.
    object.update(args);

    handles.setupVertexTable(3, 5, 0, 0, 0, 0, 0, 0);
    for (std::uint32_t v = 0; v < 3; ++v)
        SetScenePosition(handles, v, 0.1 * v, 0.2 * (v % 2), 0.5);
    handles.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0, 1, 2});
    // Lies between the two update times, so the second update sees the geometry as newer than the
    // first one did. The model's own time is not touched.
    handles.updateModifiedTime(SceneLater(2000));
    args.time = SceneLater(3000);
    object.update(args);
    EXPECT_EQ(object.entries()[0].vertexCount, 3u);
    EXPECT_TRUE(object.entries()[0].drawable);
    // Visibility has to be worked out again when only the geometry changed; testing the model's
    // time alone would leave the flag false.
    EXPECT_TRUE(object.entries()[0].models[0].visible) << "filled again, the geometry is not drawn";
}

// Takes one material through successive changes and looks at the values the record stores and at
// the rebuilds it requests. Each step sets the material's modified time later than before and the
// frame's time later still.
TEST_F(VulkanSceneResourcesTest, MaterialRecordFollowsItsMaterial)
{
    Scene const scene(TranslatedString("material"));
    Material const material = scene.createChildMaterial(false);
    material.setUVMode(UVType(0), Material::UVMode::COLOR_BY_CHANNEL);
    material.setPropertyText(Material::COLOR_CHANNEL, String("normal.x"));
    material.setPropertyText(Material::PIXEL_THICKNESS, String("1000"));
    material.setPropertyText(Material::GRID_LINE_MODE, String("1"));
    // A line value is stored as a whole part and a fraction in units of 1/100000, both with the
    // value's sign: 2.5 gives 2 and 50000, -2.5 gives -2 and -50000. NaN gives -1 in both fields.
    material.setGridValues(Vector<4, double>(2.5, -2.5, std::nan(""), 0.0));
    material.updateModifiedTime(Time::SystemTime());
    VulkanMaterial record(device);
    record.addMaterial(material);
    GraphicsUpdateArguments args;
    // Both requests are cleared first, so the first update starts from a frame that asks for
    // nothing.
    args.finishPipelineRecreation();
    args.setModelRecreation(false);
    record.update(args);
    float const* range = device->deviceProperties().limits.pointSizeRange;
    // The thickness of 1000 is limited to the device's largest point size, which shows only where
    // that limit lies below 1000.
    EXPECT_EQ(record.lineWidth(), range[1]);
    VulkanMaterial::FragmentUniform const& fragment = record.storedFragmentUniform();
    // "normal.x" is property 2, component 0: 2 * 10 + 0.
    EXPECT_EQ(fragment.colorCode, 20);
    EXPECT_EQ(fragment.colorCount, 3u);
    EXPECT_EQ(fragment.gridInt[0], 2);
    EXPECT_EQ(fragment.gridFrac[0], 50000);
    EXPECT_EQ(fragment.gridInt[1], -2);
    EXPECT_EQ(fragment.gridFrac[1], -50000);
    EXPECT_EQ(fragment.gridInt[2], -1);
    EXPECT_EQ(fragment.gridFrac[2], -1);
    // With the grid line mode set to 1, triangles use variant 4, the one the pairing test selects
    // for a grid.
    EXPECT_EQ(record.fragmentVariant(PrimitiveMode::TRIANGLES), 4);

    // Leaving code 1 (or reaching it) asks for new pipelines.
    GraphicsUpdateArguments next;
    next.finishPipelineRecreation();
    next.setModelRecreation(false);
    // Like "distance" in the code table above, this name gives code 1, so the code changes from 20
    // to 1.
    material.setPropertyText(Material::COLOR_CHANNEL, String("intensity"));
    material.updateModifiedTime(SceneLater(1000));
    next.time = SceneLater(2000);
    record.update(next);
    EXPECT_EQ(record.storedFragmentUniform().colorCode, 1);
    EXPECT_TRUE(next.pipelineRecreation);

    // Becoming transparent asks for new models once; opaque again asks for nothing.
    GraphicsUpdateArguments clear;
    clear.setModelRecreation(false);
    material.setPropertyText(Material::OPACITY, String("0.5"));
    material.updateModifiedTime(SceneLater(3000));
    clear.time = SceneLater(4000);
    record.update(clear);
    EXPECT_TRUE(clear.needsModelRecreation());
    EXPECT_TRUE(record.transparent());
    // New arguments for the way back to opaque, so that the request from the step before cannot be
    // mistaken for a new one.
    GraphicsUpdateArguments opaque;
    opaque.setModelRecreation(false);
    material.setPropertyText(Material::OPACITY, String("1"));
    material.updateModifiedTime(SceneLater(5000));
    opaque.time = SceneLater(6000);
    record.update(opaque);
    EXPECT_FALSE(opaque.needsModelRecreation());

    // Shading model 13 draws backgrounds; points of a constant material stay square.
    DynamicPointer<VulkanShaderManager> const shaders = SceneShaders(device);
    material.setShadingModel(13u);
    record.updateShader(material, shaders);
    EXPECT_EQ(record.programName(), String("BackgroundGradiant"));
    material.setShadingModel(0u);
    record.updateShader(material, shaders);
    EXPECT_EQ(record.programName(), String("Gouraud"));
    EXPECT_EQ(record.fragmentVariant(PrimitiveMode::POINTS), 0);

    // A palette longer than the record's twelve slots stops there.
    VulkanMaterial::FragmentUniform uniform;
    Buffer<RGBColor> palette;
    // The red value equals the position in the palette, so a slot shows which colour it received:
    // slot 11 has to hold 11, and colours 12 to 14 have no slot.
    for (int i = 0; i < 15; ++i)
        palette.add(RGBColor(i, 0, 0));
    VulkanMaterial::FillPalette(uniform, palette, 1.0f);
    EXPECT_EQ(uniform.colorCount, 12u);
    EXPECT_EQ(uniform.colours[11][0], 11);
    // The same default the camera and material test reads at byte 144 of the mapped buffer.
    EXPECT_EQ(uniform.f144, 99.9f);
}
} // namespace KALTO::Testing
