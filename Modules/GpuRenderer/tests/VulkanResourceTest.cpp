// Shader table, images with their layouts, the image cache and the render-pass cache on the CPU driver.
#include "Base/Files/File.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/RenderPasses/VulkanRenderDefinition.h"
#include "Modules/GpuRenderer/Shaders/SpirvCode.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Outside/Design/Images/ImageFactory.h"

#include <string>

namespace KALTO::Testing
{
namespace
{
// The folder and the name are joined without a separator, so KALTO_TEST_SHADER_DIR has to end in a
// slash.
Buffer<std::uint8_t> TestShaderCode(char const* name)
{
    return VulkanShader::ReadCode(File(String(KALTO_TEST_SHADER_DIR) + name));
}

// Gives the message of the GraphicsException that the action throws. Any other exception type
// passes through and fails the test.
std::string ShaderErrorOf(std::function<void()> const& action)
{
    try
    {
        action();
    }
    catch (GraphicsException const& error)
    {
        return EnglishOf(error);
    }
    // This text matches none of the expected message starts, so an action that wrongly succeeds
    // fails its check.
    return "no exception";
}

// A Vulkan entry point is a plain function pointer without room for captured state, so the real
// function and the counter have to be globals.
PFN_vkCmdPipelineBarrier g_realPipelineBarrier = nullptr;
int g_recordedBarriers = 0;

void VKAPI_CALL CountingPipelineBarrier(VkCommandBuffer commands, VkPipelineStageFlags source,
                                        VkPipelineStageFlags destination, VkDependencyFlags flags,
                                        std::uint32_t memoryCount, VkMemoryBarrier const* memory,
                                        std::uint32_t bufferCount, VkBufferMemoryBarrier const* buffers,
                                        std::uint32_t imageCount, VkImageMemoryBarrier const* images)
{
    ++g_recordedBarriers;
    // Forwards through the saved pointer so that the layout change really happens. Calling
    // vkCmdPipelineBarrier by name here would lead back into this function while it is installed.
    g_realPipelineBarrier(commands, source, destination, flags, memoryCount, memory, bufferCount, buffers, imageCount,
                          images);
}

// Fills a square RGBA image with one colour, size × size × 4 bytes, so 64 bytes for size 4. The
// pixel is (shade, 255 − shade, 0, 255), so a different shade means different content.
void AddStoreImage(String const& name, std::uint32_t size, std::uint8_t shade)
{
    Buffer<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < size * size; ++i)
        for (std::uint8_t channel : {shade, std::uint8_t(255 - shade), std::uint8_t(0), std::uint8_t(255)})
            pixels.add(channel);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(
        ImageFactory::DefaultFactory().addImageUncompressed(name, pixels, Vector<2, std::uint32_t>(size, size), true));
}
} // namespace

TEST(SpirvCodeTest, AcceptsOnlyWholeWordModulesWithTheMagicNumber)
{
    Buffer<std::uint8_t> const valid = TestShaderCode("triangle.frag.spv");
    EXPECT_TRUE(IsValidSpirvCode(valid.data(), valid.size()));
    // Each size breaks or meets one rule: 19 is no multiple of four, 16 is whole words but shorter
    // than the five-word SPIR-V header, and 20 is exactly that header. The last is accepted, so
    // the instructions after the header are not looked at.
    EXPECT_FALSE(IsValidSpirvCode(valid.data(), 19));
    EXPECT_FALSE(IsValidSpirvCode(valid.data(), 16));
    EXPECT_TRUE(IsValidSpirvCode(valid.data(), 20));
    EXPECT_FALSE(IsValidSpirvCode(valid.data(), valid.size() - 1));
    EXPECT_FALSE(IsValidSpirvCode(nullptr, 0));
    Buffer<std::uint8_t> swapped = valid;
    // The SPIR-V magic number 0x07230203 is stored as the bytes 03 02 23 07. Swapping the outer
    // two makes the word read 0x03230207, which is neither the number nor its byte-reversed form.
    std::swap(swapped[0], swapped[3]);
    EXPECT_FALSE(IsValidSpirvCode(swapped.data(), swapped.size()));

    // Counts are rounded up to a supported one: 0 gives 1, 5 gives 8 and 33 gives 64. A count of 2
    // gives 4, which the render passes rely on too. Above 64 there is nothing to round up to, so
    // 65 throws.
    EXPECT_EQ(ToSampleCountFlag(0), VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(ToSampleCountFlag(2), VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(ToSampleCountFlag(5), VK_SAMPLE_COUNT_8_BIT);
    EXPECT_EQ(ToSampleCountFlag(33), VK_SAMPLE_COUNT_64_BIT);
    EXPECT_EQ(ToSampleCountFlag(64), VK_SAMPLE_COUNT_64_BIT);
    EXPECT_EQ(ShaderErrorOf([] { (void)ToSampleCountFlag(65); }).rfind("Too many samples. Max supported is 64", 0), 0u);
    EXPECT_STREQ(ShaderVariantNames()[5].c_str(), "solid_texture");
}

using VulkanResourceTest = VulkanDeviceTest;

TEST_F(VulkanResourceTest, ShaderTableMakesModulesPerVariantAndRefusesBadCode)
{
    Buffer<std::uint8_t> const fragment = TestShaderCode("triangle.frag.spv");
    Buffer<std::uint8_t> const vertex = TestShaderCode("triangle.vert.spv");
    VulkanShaderManager shaders(device);
    // One call stores the same code for all six variants; createShaders then makes the modules.
    shaders.setShaderCode(String("Gouraud"), AllShaderVariants, fragment);
    shaders.createShaders(String("Gouraud"));
    DynamicPointer<VulkanShader> variants[6];
    for (int i = 0; i < 6; ++i)
    {
        variants[i] = shaders.getShader(String("Gouraud"), i);
        // ASSERT, because the next line would otherwise go through an empty pointer.
        ASSERT_TRUE(variants[i]);
        EXPECT_NE(variants[i]->module(), VkShaderModule(VK_NULL_HANDLE));
        if (i > 0)
        {
            // Equal code is not shared: each variant has its own shader object, unlike the one
            // before it.
            EXPECT_NE(variants[i].get(), variants[i - 1].get());
        }
    }
    // New code leaves the modules already made in use.
    shaders.setShaderCode(String("Gouraud"), 0, vertex);
    shaders.createShaders(String("Gouraud"));
    // A second createShaders keeps what has been made, so the shader handed out earlier is still
    // the current one.
    EXPECT_EQ(shaders.getShader(String("Gouraud"), 0).get(), variants[0].get());
    // Names are matched with regard to case, so "gouraud" is unknown although "Gouraud" exists.
    EXPECT_EQ(ShaderErrorOf([&] { (void)shaders.getShader(String("gouraud"), 0); }).rfind("Invalid shader: gouraud", 0),
              0u);

    // Variant 1 is left without code on purpose. createShaders passes over the gap and still makes
    // variant 3; only asking for variant 1 throws.
    for (int variant : {0, 2, 3})
        shaders.setShaderCode(String("Partial"), variant, fragment);
    shaders.createShaders(String("Partial"));
    EXPECT_TRUE(shaders.getShader(String("Partial"), 3));
    EXPECT_EQ(ShaderErrorOf([&] { (void)shaders.getShader(String("Partial"), 1); }).rfind("Invalid shader: Partial", 0),
              0u);

    // Without a createShaders call the module is made on the first request and kept for the next
    // one.
    shaders.setShaderCode(String("Lazy"), 4, vertex);
    DynamicPointer<VulkanShader> const lazy = shaders.getShader(String("Lazy"), 4);
    EXPECT_EQ(shaders.getShader(String("Lazy"), 4).get(), lazy.get());
    // Setting the device that is already in use must not drop the modules, or handles held by
    // callers would go stale.
    shaders.setDevice(device);
    EXPECT_EQ(shaders.getShader(String("Lazy"), 4)->module(), lazy->module());

    // Code that is not SPIR-V never reaches vkCreateShaderModule.
    Buffer<std::uint8_t> odd = fragment;
    // Each of the three bad codes breaks a single rule: one byte short of whole words, a wrong
    // first byte in the magic number, and 16 bytes that are whole words with the right magic
    // number but shorter than the header.
    odd.removeLast();
    Buffer<std::uint8_t> wrongMagic = fragment;
    wrongMagic[0] ^= 0xFF;
    Buffer<std::uint8_t> cut;
    for (std::uint32_t i = 0; i < 16; ++i)
        cut.add(fragment[i]);
    for (Buffer<std::uint8_t> const* bad : {&odd, &wrongMagic, &cut})
    {
        // Storing bad code does not throw; the error comes when the shader is asked for.
        shaders.setShaderCode(String("Bad"), 1, *bad);
        EXPECT_EQ(ShaderErrorOf([&] { (void)shaders.getShader(String("Bad"), 1); }).rfind("Invalid shader: Bad", 0),
                  0u);
    }
    VulkanShader shader(fragment, device, String("Kept"));
    // The shader keeps the refused code but no longer has a module: its size is that of the new
    // code and its handle is null. After such an exception it cannot be used until it is given
    // good code.
    EXPECT_EQ(ShaderErrorOf([&] { shader.setCode(odd); }).rfind("Invalid shader: Kept", 0), 0u);
    EXPECT_EQ(shader.code().size(), odd.size());
    EXPECT_EQ(shader.module(), VkShaderModule(VK_NULL_HANDLE));
}

TEST_F(VulkanResourceTest, ImagesTrackLayoutsPerLevelAndLayerAndTheCacheFollowsTheStore)
{
    Vector<2, std::uint32_t> const small(4u, 4u);
    // One side of zero is enough for the refusal, even though the other side is 5.
    EXPECT_EQ(ShaderErrorOf(
                  [&]
                  {
                      VulkanImageData image(device, Vector<2, std::uint32_t>(0u, 5u), VK_FORMAT_R8G8B8A8_UNORM,
                                            VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_SAMPLED_BIT,
                                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
                  })
                  .rfind("Tried to create image of size 0", 0),
              0u);
    // The limit is read from the device, so the test is exactly one pixel over on any driver. Only
    // the width is too large, which shows that one side suffices.
    std::uint32_t const limit = device->deviceProperties().limits.maxImageDimension2D;
    std::string const tooBig = ShaderErrorOf(
        [&]
        {
            VulkanImageData image(device, Vector<2, std::uint32_t>(limit + 1, 4u), VK_FORMAT_R8G8B8A8_UNORM,
                                  VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_SAMPLED_BIT,
                                  VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        });
    EXPECT_EQ(tooBig.rfind("Tried to create image that is too big.\nsize: " + std::to_string(limit + 1) +
                               "\nMax Supported: " + std::to_string(limit),
                           0),
              0u)
        << tooBig;

    // Moving to the layout an image is in records nothing.
    DynamicPointer<VulkanImageData> target(new VulkanImageData(
        device, small, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_OPTIMAL,
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    PFN_vkVoidFunction* barrier = VulkanGlobalEntryPoint("vkCmdPipelineBarrier");
    ASSERT_NE(barrier, nullptr);
    PFN_vkVoidFunction const real = *barrier;
    // The real function is saved before the slot is switched, since the counting function calls it
    // at once. Nothing up to the restore may return early, or the counting function would stay
    // installed for later tests.
    g_realPipelineBarrier = reinterpret_cast<PFN_vkCmdPipelineBarrier>(real);
    *barrier = reinterpret_cast<PFN_vkVoidFunction>(&CountingPipelineBarrier);
    g_recordedBarriers = 0;
    target->transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    std::uint32_t const pixel = 0xFF00FF00u;
    // Sixteen four-byte pixels fill the 4 × 4 image. uploadData takes only a pointer, so the
    // caller must supply the whole image.
    std::vector<std::uint32_t> pixels(16, pixel);
    target->uploadData(reinterpret_cast<std::uint8_t const*>(pixels.data()));
    target->transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    target->transitionImageLayout(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    *barrier = real;
    // Four calls, two barriers: the first move to the transfer layout records one, the upload and
    // the repeated move record none, and the move to the shader layout records the second.
    EXPECT_EQ(g_recordedBarriers, 2);
    EXPECT_EQ(target->layout(0), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // Six layers, each loaded from the store into its own layer: a cube, every layer moved from where it is.
    Buffer<String> faces;
    for (int i = 0; i < 6; ++i)
    {
        faces.add(String("kalto-cube-face-") + String(i));
        // The shades run from 0 to 200 and so fit a byte. All faces are 4 × 4, as a Vulkan cube
        // needs square layers of equal size.
        AddStoreImage(faces.last(), 4, std::uint8_t(i * 40));
    }
    DynamicPointer<VulkanImageData> cube(new VulkanImageData(device, faces, 1));
    EXPECT_EQ(cube->layers(), 6u);
    // Layouts are kept for each level and layer, so looking at layer 0 alone would not show a
    // layer left behind in the transfer layout.
    for (std::uint32_t layer = 0; layer < 6; ++layer)
        EXPECT_EQ(cube->layout(0, layer), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << layer;
    VulkanImageView cubeView(cube, VK_IMAGE_ASPECT_COLOR_BIT, true);
    EXPECT_NE(cubeView.view(), VkImageView(VK_NULL_HANDLE));

    VulkanImageCache cache(device);
    // An unknown image gives an empty pointer, whereas the shader table throws for an unknown
    // name.
    EXPECT_FALSE(cache.getImage(String("kalto-no-such-image")));
    AddStoreImage(String("kalto-grass"), 4, 10);
    // Eight levels are asked for before the image is first loaded, far more than a 4 × 4 image can
    // have.
    cache.setMipLevels(8);
    DynamicPointer<VulkanImageData> const grass = cache.getImage(String("kalto-grass"));
    ASSERT_TRUE(grass);
    // The chain stops at 1 × 1: 4, 2, 1.
    EXPECT_EQ(grass->mipLevels(), 3u);
    for (std::uint32_t level = 0; level < 3; ++level)
        EXPECT_EQ(grass->layout(level), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << level;
    // The second request gives the same object, so the image is not loaded twice.
    EXPECT_EQ(cache.getImage(String("kalto-grass")).get(), grass.get());
    VulkanImageView grassView(grass, VK_IMAGE_ASPECT_COLOR_BIT, true);
    EXPECT_FALSE(cache.anyChanged());
    EXPECT_FALSE(grassView.isOutdated());
    // New pixels under the old name change the store only. The cache reports the change but keeps
    // the old image until reloadChanged is called.
    AddStoreImage(String("kalto-grass"), 4, 200);
    EXPECT_TRUE(cache.anyChanged());
    EXPECT_TRUE(cache.reloadChanged());
    // The reload leaves views made earlier outdated, so their owners have to make them again; the
    // cache itself is up to date afterwards.
    EXPECT_TRUE(grassView.isOutdated());
    EXPECT_FALSE(cache.anyChanged());
}

TEST_F(VulkanResourceTest, RenderPassCacheBuildsEachPassOncePerSampleCountAndTarget)
{
    VulkanRenderDefinition definition(device);
    // The colour format has to be set before a pass is created. The failed attempt leaves nothing
    // in the cache, and looking a pass up gives null instead of creating it.
    EXPECT_EQ(
        ShaderErrorOf([&] { definition.createRenderPass(1, false); }).rfind("Swap chain format has not been set", 0),
        0u);
    EXPECT_EQ(definition.renderPass(1, false), VkRenderPass(VK_NULL_HANDLE));
    definition.setColorFormat(VK_FORMAT_B8G8R8A8_UNORM);

    VulkanRenderDefinition::PassDescription pass;
    // With one sample there are two attachments, colour at 0 and depth at 1, and nothing to
    // resolve. The colour image ends ready for presenting, or as a colour attachment when the pass
    // is offscreen.
    definition.describeRenderPass(1, false, pass);
    ASSERT_EQ(pass.attachments.size(), 2u);
    EXPECT_EQ(pass.attachments[0].finalLayout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    EXPECT_EQ(pass.attachments[1].format, VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(pass.attachments[1].finalLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(pass.subpass.pResolveAttachments, nullptr);
    definition.describeRenderPass(1, true, pass);
    EXPECT_EQ(pass.attachments[0].finalLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // The same description object is filled again each time, so old attachments must be dropped
    // first; otherwise the count would not be exactly 3. Two samples are rounded up to four, so
    // both rounds expect the same values.
    for (std::uint32_t samples : {4u, 2u})
    {
        definition.describeRenderPass(samples, false, pass);
        ASSERT_EQ(pass.attachments.size(), 3u);
        EXPECT_EQ(pass.attachments[0].samples, VK_SAMPLE_COUNT_4_BIT);
        EXPECT_EQ(pass.attachments[0].finalLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        EXPECT_EQ(pass.attachments[1].samples, VK_SAMPLE_COUNT_4_BIT);
        // A multisampled image cannot be presented, so attachment 0 is resolved into the
        // single-sample attachment 2, and the presenting layout moves there with it.
        EXPECT_EQ(pass.attachments[2].samples, VK_SAMPLE_COUNT_1_BIT);
        EXPECT_EQ(pass.attachments[2].finalLayout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        EXPECT_EQ(pass.subpass.pResolveAttachments->attachment, 2u);
    }
    definition.describeRenderPass(4, true, pass);
    EXPECT_EQ(pass.attachments[2].finalLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);

    for (std::uint32_t samples : {1u, 4u, 2u})
        for (bool offscreen : {false, true})
        {
            definition.createRenderPass(samples, offscreen);
            VkRenderPass const made = definition.renderPass(samples, offscreen);
            EXPECT_NE(made, VkRenderPass(VK_NULL_HANDLE));
            // Creating the same pass again must keep the first handle, since framebuffers and
            // pipelines may already be built on it.
            definition.createRenderPass(samples, offscreen);
            EXPECT_EQ(definition.renderPass(samples, offscreen), made);
        }
    EXPECT_NE(definition.renderPass(4, true), definition.renderPass(4, false));
    // Passes are stored under the count that was asked for: 2 and 4 both describe four samples,
    // yet each has its own handle.
    EXPECT_NE(definition.renderPass(2, true), definition.renderPass(4, true));
    // After clearing, a lookup gives null again, so every pass has to be created anew before it is
    // used.
    definition.clearRenderPasses();
    EXPECT_EQ(definition.renderPass(4, true), VkRenderPass(VK_NULL_HANDLE));
}
} // namespace KALTO::Testing
