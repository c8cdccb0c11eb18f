#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Types/PrimitiveMode.h"

#include <cstdint>
#include <volk.h>

namespace KALTO
{
class GraphicsUpdateArguments;
class VulkanBuffer;
class VulkanDevice;
class VulkanImageCache;
class VulkanImageData;
class VulkanImageView;
class VulkanShader;
class VulkanShaderManager;

/// The GPU side of one material of a session: a 16-byte vertex uniform and a 176-byte fragment uniform in their
/// own buffers, up to seven textures with one sampler, the descriptor set (set 1 of every render object's
/// pipeline), and the choice of fragment program and variant. update compares the material with what the
/// record last saw and reports through the update arguments whether models, pipelines or only the screens must
/// be redone.
class VulkanMaterial
{
  public:
    static constexpr std::uint32_t TextureSlotCount = 7;
    static constexpr std::uint32_t VertexUniformSize = 16;
    static constexpr std::uint32_t FragmentUniformSize = 176;
    static constexpr std::uint32_t ColourSlotCount = 12;

    /// The 16-byte vertex uniform: x the point size.
    struct VertexUniform
    {
        float values[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        bool operator==(VertexUniform const& other) const;
    };
    /// The 176-byte fragment uniform, little-endian at fixed offsets.
    struct FragmentUniform
    {
        float matrix[16] = {};
        std::uint8_t colours[ColourSlotCount][4] = {};
        std::int32_t gridInt[4] = {-1, -1, -1, -1};
        std::int32_t gridFrac[4] = {-1, -1, -1, -1};
        float f144 = 99.9f;
        float f148 = 500.0f;
        float f152 = 1.0f;
        float opacity = 1.0f;
        std::int32_t colorCode = -1;
        std::int32_t textureMode = 0;
        std::uint32_t colorCount = 0;
        std::uint8_t flags[4] = {};
        FragmentUniform();
        bool operator==(FragmentUniform const& other) const;
    };

    explicit VulkanMaterial(DynamicPointer<VulkanDevice> const& device);
    VulkanMaterial(VulkanMaterial const&) = delete;
    VulkanMaterial& operator=(VulkanMaterial const&) = delete;
    ~VulkanMaterial();

    void addMaterial(Material const& material);
    /// Forgets the materials served (before the render objects are rebuilt); marks the record for set-up.
    void clearMaterials();
    void updateShader(Material const& material, DynamicPointer<VulkanShaderManager> const& shaders);
    void update(GraphicsUpdateArguments& args);
    void setup(GraphicsUpdateArguments& args, DynamicPointer<VulkanShaderManager> const& shaders,
               VulkanImageCache& images, VkDescriptorPool pool);
    void uploadUniforms();
    [[nodiscard]] bool needsShaderUpdate(Material const& material) const;
    [[nodiscard]] std::int32_t colorCode(Material const& material) const;
    [[nodiscard]] FragmentUniform fragmentUniform(Material const& material) const;
    [[nodiscard]] VertexUniform vertexUniform(Material const& material);
    /// The variant a primitive kind draws with.
    [[nodiscard]] int fragmentVariant(PrimitiveMode kind) const;
    [[nodiscard]] DynamicPointer<VulkanShader> fragmentShader(PrimitiveMode kind);
    void addFragmentStage(PrimitiveMode kind, Buffer<VkPipelineShaderStageCreateInfo>& stages);
    /// Puts a palette in colour slots 0 and up, each scaled by the factor; the count stops at twelve, the
    /// room the record has.
    static void FillPalette(FragmentUniform& uniform, Buffer<RGBColor> const& palette, float factor);
    [[nodiscard]] UUID uuid() const;
    [[nodiscard]] UUID const& cachedUuid() const { return m_uuid; }

    // --- Textures, sampler and descriptor set (VulkanMaterialTextures.cpp) ----------------------------
    [[nodiscard]] std::uint32_t textureFlags(Material const& material) const;
    [[nodiscard]] bool texturesChanged(Material const& material) const;
    bool markIfTexturesChanged();
    [[nodiscard]] bool hasTextureNames() const;
    void createTextures(Material const& material, VulkanImageCache& images);
    void createSampler();
    void createDescriptorSets(VkDescriptorPool pool);
    /// The material set layout of a device, made on first request and destroyed with the device.
    static VkDescriptorSetLayout DescriptorSetLayout(DynamicPointer<VulkanDevice> const& device);

    // --- Accessors -----------------------------------------------------------------------------------
    [[nodiscard]] VkDescriptorSet descriptorSet() const { return m_descriptor_set; }
    [[nodiscard]] VkSampler sampler() const { return m_sampler; }
    [[nodiscard]] float lineWidth() const { return m_vertex_uniform.values[0]; }
    [[nodiscard]] float depthBias() const { return m_depth_bias; }
    [[nodiscard]] String const& colorChannel() const { return m_color_channel; }
    [[nodiscard]] float gridFadeStart() const { return m_fragment_uniform.f144; }
    [[nodiscard]] std::uint8_t const* textureFlagBytes() const { return m_texture_flags; }
    [[nodiscard]] bool litFlag() const { return !m_wireframe && m_shading_model != 0; }
    [[nodiscard]] std::uint32_t textureSlotCount() const { return TextureSlotCount; }
    [[nodiscard]] VertexUniform const& storedVertexUniform() const { return m_vertex_uniform; }
    [[nodiscard]] FragmentUniform const& storedFragmentUniform() const { return m_fragment_uniform; }
    [[nodiscard]] DynamicPointer<VulkanBuffer> const& vertexUniformBuffer() const { return m_vertex_buffer; }
    [[nodiscard]] DynamicPointer<VulkanBuffer> const& fragmentUniformBuffer() const { return m_fragment_buffer; }
    [[nodiscard]] Buffer<Material> const& materials() const { return m_materials; }
    [[nodiscard]] String const& programName() const { return m_program; }
    [[nodiscard]] std::uint32_t shadingModel() const { return m_shading_model; }
    [[nodiscard]] bool needsSetup() const { return m_needs_setup; }
    void forgetDescriptorPool() { m_descriptor_pool = VK_NULL_HANDLE; }

    // Cached flags the session and the render objects read.
    [[nodiscard]] bool switchA() const { return m_wireframe; }
    [[nodiscard]] bool switchB() const { return m_two_sided; }
    [[nodiscard]] bool noCull() const { return m_two_sided; }
    [[nodiscard]] bool wireframe() const { return m_wireframe; }
    /// The record's pipelines were made: its wire and no-cull flags are what it draws with.
    void markDrawn();
    /// Whether the record's pipelines were ever made, and the wire and no-cull flags of the last time.
    [[nodiscard]] bool hasDrawn() const { return m_has_drawn; }
    [[nodiscard]] bool drawnWireframe() const { return m_drawn_wireframe; }
    [[nodiscard]] bool drawnTwoSided() const { return m_drawn_two_sided; }
    [[nodiscard]] bool roundPoints() const { return m_round_points; }
    [[nodiscard]] bool depthTestOff() const { return m_ignore_depth; }
    [[nodiscard]] bool depthWrite() const { return m_write_depth; }
    [[nodiscard]] bool transparent() const { return m_transparent; }
    [[nodiscard]] bool drawOnTop() const { return m_draw_on_top; }
    [[nodiscard]] bool hasGrid() const { return m_has_grid; }
    [[nodiscard]] bool byEntity() const { return m_uv_by_entity; }
    [[nodiscard]] bool byLayer() const { return m_uv_by_layer; }
    [[nodiscard]] float sortValue() const { return m_fragment_uniform.opacity; }

  private:
    void writeUniform(VulkanBuffer& buffer, void const* bytes, std::uint32_t size);
    [[nodiscard]] unsigned slotUVType(unsigned slot) const;

    Buffer<Material> m_materials;
    VkSampler m_sampler = VK_NULL_HANDLE;
    std::uint8_t m_texture_flags[4] = {};
    VkDescriptorPool m_descriptor_pool = VK_NULL_HANDLE;
    DynamicPointer<VulkanDevice> m_device;
    VertexUniform m_vertex_uniform;
    FragmentUniform m_fragment_uniform;
    DynamicPointer<VulkanBuffer> m_vertex_buffer;
    DynamicPointer<VulkanBuffer> m_fragment_buffer;
    DynamicPointer<VulkanImageData> m_images[TextureSlotCount];
    DynamicPointer<VulkanImageView> m_views[TextureSlotCount];
    std::uint32_t m_first_texture_binding = 2;
    Time m_last_check{0};
    Time m_change_time{0};
    String m_image_names[TextureSlotCount];
    VkDescriptorSet m_descriptor_set = VK_NULL_HANDLE;
    String m_color_channel;
    std::uint32_t m_tile_modes[3] = {};
    DynamicPointer<VulkanShaderManager> m_shader_manager;
    std::uint32_t m_shading_model = 255;
    String m_program;
    float m_depth_bias = 0.0f;
    bool m_fragment_uniform_changed = true;
    bool m_vertex_uniform_changed = true;
    bool m_needs_setup = true;
    bool m_transparent = false;
    bool m_has_texture_names = false;
    bool m_first_texture_transparent = false;
    bool m_two_sided = false;
    bool m_flat_normals = false;
    bool m_round_points = false;
    bool m_wireframe = false;
    bool m_has_drawn = false;
    bool m_drawn_wireframe = false;
    bool m_drawn_two_sided = false;
    bool m_cast_shadows = false;
    bool m_has_grid = false;
    bool m_draw_on_top = false;
    bool m_uv_by_entity = false;
    bool m_uv_by_layer = false;
    bool m_ignore_depth = false;
    bool m_write_depth = true;
    std::int32_t m_color_code = -1;
    UUID m_uuid;
};
} // namespace KALTO
