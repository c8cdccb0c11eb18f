// Bring-up: a triangle drawn into an off-screen image on the CPU driver with validation on, read back through
// a host-visible buffer.
#include "Base/Files/File.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/RenderPasses/VulkanRenderDefinition.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Outside/Database/Tables/ColumnTypes.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <cstring>

namespace KALTO::Testing
{
namespace
{
// Renders one triangle and checks its pixels on the CPU side. The test makes the shaders, colour
// and depth images, render pass, pipeline and framebuffer, records the draw, copies the colour
// image into a buffer and compares the corners and the centre with the expected bytes. Control
// moves through image layouts in a fixed order: attachment for the draw, transfer source for the
// copy, then present. The size below is shared by the images, viewport, framebuffer, render area
// and read-back, so they have to change together, along with the literal pixel coordinates in the
// checks.
constexpr std::uint32_t TriangleTargetSize = 64;

// Owns the layout, pipeline and framebuffer but only borrows the device. Pass it by reference,
// since a copy would destroy the same handles twice.
struct TrianglePipeline
{
    // Its function pointers stay null until volkLoadDeviceTable fills them, which has to happen
    // before the first handle is created.
    VolkDeviceTable vk{};
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    // Null handles are skipped, so an assertion that leaves the test half-way still releases
    // exactly what was created.
    ~TrianglePipeline()
    {
        if (pipeline)
            vk.vkDestroyPipeline(device, pipeline, nullptr);
        if (layout)
            vk.vkDestroyPipelineLayout(device, layout, nullptr);
        if (framebuffer)
            vk.vkDestroyFramebuffer(device, framebuffer, nullptr);
    }
};

// A failed ASSERT here returns from this function only, so the caller has to check the pipeline
// handle before going on.
void BuildTrianglePipeline(TrianglePipeline& p, VkRenderPass pass, VkShaderModule vertex, VkShaderModule fragment)
{
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    ASSERT_EQ(p.vk.vkCreatePipelineLayout(p.device, &layoutInfo, nullptr, &p.layout), VK_SUCCESS);

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex;
    stages[0].pName = "main";
    // The copy carries over the structure type and the entry point name; only stage and module
    // differ.
    stages[1] = stages[0];
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment;
    // No bindings or attributes are declared, so the vertex shader has to produce the three
    // positions without a vertex buffer.
    VkPipelineVertexInputStateCreateInfo input{};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // The create-info keeps pointers into this object, so it has to live until the pipeline has
    // been created.
    TestPipelineStates const states(TriangleTargetSize, VK_COMPARE_OP_LESS, false);
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    states.fill(info);
    info.layout = p.layout;
    info.renderPass = pass;
    ASSERT_EQ(p.vk.vkCreateGraphicsPipelines(p.device, VK_NULL_HANDLE, 1, &info, nullptr, &p.pipeline), VK_SUCCESS);
}

// B8G8R8A8 pixel bytes in memory order.
struct TrianglePixel
{
    std::uint8_t b, g, r, a;
};
} // namespace

using VulkanTriangleTest = VulkanDeviceTest;

// The locals are destroyed before the fixture's TearDown, in reverse order, so the framebuffer
// goes before the views it refers to.
TEST_F(VulkanTriangleTest, DrawsIntoAnOffscreenImageAndReadsItBack)
{
    VulkanShaderManager shaders(device);
    shaders.setShaderCode(String("TriangleVertex"), AllShaderVariants,
                          File(String(KALTO_TEST_SHADER_DIR "triangle.vert.spv")));
    shaders.setShaderCode(String("TriangleFragment"), AllShaderVariants,
                          File(String(KALTO_TEST_SHADER_DIR "triangle.frag.spv")));
    DynamicPointer<VulkanShader> const vertex = shaders.getShader(String("TriangleVertex"), 3);
    DynamicPointer<VulkanShader> const fragment = shaders.getShader(String("TriangleFragment"), 3);

    Vector<2, std::uint32_t> const extent(TriangleTargetSize, TriangleTargetSize);
    DynamicPointer<VulkanImageData> color(new VulkanImageData(
        device, extent, VK_FORMAT_B8G8R8A8_UNORM, VK_IMAGE_TILING_OPTIMAL,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    DynamicPointer<VulkanImageData> depth(
        new VulkanImageData(device, extent, device->findDepthFormat(), VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    VulkanImageView colorView(color, VK_IMAGE_ASPECT_COLOR_BIT, true);
    VulkanImageView depthView(depth, VK_IMAGE_ASPECT_DEPTH_BIT, true);

    VulkanRenderDefinition definition(device);
    definition.setColorFormat(VK_FORMAT_B8G8R8A8_UNORM);
    definition.createRenderPass(1, true);
    VkRenderPass const pass = definition.renderPass(1, true);
    ASSERT_NE(pass, VkRenderPass(VK_NULL_HANDLE));

    TrianglePipeline pipeline;
    pipeline.device = device->device();
    volkLoadDeviceTable(&pipeline.vk, device->device());
    BuildTrianglePipeline(pipeline, pass, vertex->module(), fragment->module());
    ASSERT_NE(pipeline.pipeline, VkPipeline(VK_NULL_HANDLE));
    // Colour is attachment 0 and depth attachment 1; the clear values below follow the same order.
    VkImageView attachments[] = {colorView.view(), depthView.view()};
    VkFramebufferCreateInfo framebuffer{};
    framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer.renderPass = pass;
    framebuffer.attachmentCount = 2;
    framebuffer.pAttachments = attachments;
    framebuffer.width = TriangleTargetSize;
    framebuffer.height = TriangleTargetSize;
    framebuffer.layers = 1;
    ASSERT_EQ(pipeline.vk.vkCreateFramebuffer(device->device(), &framebuffer, nullptr, &pipeline.framebuffer),
              VK_SUCCESS);

    // The pass ends in the attachment layout the image is tracked in.
    color->transitionImageLayout(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkCommandBuffer commands = device->beginSingleTimeCommands();
    VkClearValue clear[2]{};
    // Opaque blue, which reads back as the bytes 255, 0, 0, 255 in the untouched corners.
    clear[0].color = {{0.0f, 0.0f, 1.0f, 1.0f}};
    // With the LESS compare, clearing to the farthest depth lets any fragment nearer than 1.0
    // pass.
    clear[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass;
    begin.framebuffer = pipeline.framebuffer;
    begin.renderArea = {{0, 0}, {TriangleTargetSize, TriangleTargetSize}};
    begin.clearValueCount = 2;
    begin.pClearValues = clear;
    pipeline.vk.vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
    pipeline.vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.pipeline);
    pipeline.vk.vkCmdDraw(commands, 3, 1, 0, 0);
    pipeline.vk.vkCmdEndRenderPass(commands);
    device->endSingleTimeCommands(commands);

    color->transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VulkanBuffer readBack(String("Read Back"), device);
    readBack.setType(ColumnTypes::UInt32);
    // One 32-bit element per pixel: 64 × 64 = 4096 elements, or 16384 bytes, the amount mapped
    // below.
    readBack.setSize(TriangleTargetSize * TriangleTargetSize);
    commands = device->beginSingleTimeCommands();
    // Row length and image height stay zero, which means tightly packed rows, so the pixel index
    // needs no padding.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {TriangleTargetSize, TriangleTargetSize, 1};
    pipeline.vk.vkCmdCopyImageToBuffer(commands, color->image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                       readBack.buffer(), 1, &region);
    // The mapping below has no fence of its own and relies on the copy having finished here.
    device->endSingleTimeCommands(commands);
    // A presented image leaves the transfer layout without a pipeline access of its own.
    color->transitionImageLayout(VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    EXPECT_EQ(color->layout(0), VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);

    std::size_t const bytes = TriangleTargetSize * TriangleTargetSize * 4;
    std::vector<TrianglePixel> pixels(TriangleTargetSize * TriangleTargetSize);
    std::memcpy(pixels.data(), readBack.mapMemory(0, bytes), bytes);
    readBack.unmapMemory();
    // Rows follow one another: (0, 63) is element 63 · 64 + 0 = 4032.
    auto at = [&](std::uint32_t x, std::uint32_t y) { return pixels[y * TriangleTargetSize + x]; };
    for (auto const& corner : {at(0, 0), at(63, 0), at(0, 63), at(63, 63)})
    {
        EXPECT_EQ(corner.b, 255);
        EXPECT_EQ(corner.g, 0);
        EXPECT_EQ(corner.r, 0);
        EXPECT_EQ(corner.a, 255);
    }
    TrianglePixel const centre = at(32, 32);
    EXPECT_EQ(centre.r, 255);
    // Half intensity is 127.5 of 255 and may round either way, hence the tolerance of one.
    EXPECT_NEAR(centre.g, 128, 1);
    EXPECT_EQ(centre.b, 0);
    EXPECT_EQ(centre.a, 255);

    // QImage does not create directories when saving, so the path has to exist first.
    QDir().mkpath(QStringLiteral(KALTO_SCREENSHOT_DIR));
    // The image borrows the pixel memory. ARGB32 is a 32-bit word with blue in its lowest byte,
    // which on a little-endian machine matches the B, G, R, A byte order.
    QImage const image(reinterpret_cast<uchar const*>(pixels.data()), TriangleTargetSize, TriangleTargetSize,
                       QImage::Format_ARGB32);
    EXPECT_TRUE(image.copy().save(QStringLiteral(KALTO_SCREENSHOT_DIR "vulkan_triangle.png")));
}
} // namespace KALTO::Testing
