#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Types/PrimitiveMode.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cstdint>
#include <volk.h>

namespace KALTO
{
class GraphicsBuffer;
class GraphicsUpdateArguments;
class Scene;
class TableColumn;
class VulkanDevice;
class VulkanShader;
class VulkanShaderManager;

/// The GPU copies of one scene's shared vertex table for one session: the seven standard vertex columns, the
/// channel columns materials colour by, and the index column. Changes within a buffer's capacity are applied
/// during a frame; growth only requests pipeline recreation and is applied by createPipeline after the device
/// went idle. A missing column is one default row bound with stride 0.
///
/// Each buffer holds a fixed element type that one shader input reads: positions three floats (three 32-bit
/// integers for an integer column, which selects the "Integer" program), normals, tangents and bitangents three
/// floats, colours packed RGBA, texture coordinates two floats, status one byte, channels 32-bit floats per
/// component. Columns of other types are converted while copied.
class VulkanVertexManager
{
  public:
    static constexpr std::uint32_t PropertyCount = 7;

    explicit VulkanVertexManager(DynamicPointer<VulkanDevice> const& device);
    VulkanVertexManager(VulkanVertexManager const&) = delete;
    VulkanVertexManager& operator=(VulkanVertexManager const&) = delete;
    ~VulkanVertexManager();

    void setSceneId(UUID const& id) { m_scene_id = id; }
    [[nodiscard]] UUID const& sceneId() const { return m_scene_id; }

    /// The per-frame check: applies changes that fit, requests pipeline recreation for the rest.
    void update(GraphicsUpdateArguments& args);
    /// Waits for the device, then rebuilds every buffer; clears the rebuild request.
    void createPipeline(GraphicsUpdateArguments& args, DynamicPointer<VulkanShaderManager> const& shaders);
    void setShaderManager(DynamicPointer<VulkanShaderManager> const& shaders);
    void updatePropertyBuffer(Scene const& scene, GraphicsUpdateArguments& args, VertexProperty property);
    void updateIndexBuffer(Scene const& scene, GraphicsUpdateArguments& args);
    void updateColumn(GraphicsUpdateArguments& args, Scene const& scene, String const& channel);
    /// Looks the scene up; an unknown id only asks for model recreation.
    void updateColumn(GraphicsUpdateArguments& args, UUID const& scene, String const& channel);
    void rebuildBuffers(Scene const& scene, GraphicsUpdateArguments& args);

    [[nodiscard]] Buffer<VkVertexInputBindingDescription> vertexBindings(GraphicsUpdateArguments& args,
                                                                         String const& channel);
    [[nodiscard]] Buffer<VkVertexInputAttributeDescription> vertexAttributes(GraphicsUpdateArguments& args,
                                                                             String const& channel);
    [[nodiscard]] VkVertexInputBindingDescription channelBinding(Scene const& scene, String const& channel);
    [[nodiscard]] VkVertexInputAttributeDescription channelAttribute(Scene const& scene, String const& channel);
    [[nodiscard]] DynamicPointer<GraphicsBuffer> channelBuffer(Scene const& scene, String const& channel);
    /// The handles of bindings 1 to 8 (property buffers, then the channel's buffer or property buffer 0).
    void vertexBuffers(Buffer<VkBuffer>& out, String const& channel);
    [[nodiscard]] DynamicPointer<GraphicsBuffer> indexBuffer();
    [[nodiscard]] bool hasUint32Indices() const;
    [[nodiscard]] DynamicPointer<VulkanShader> vertexShader(PrimitiveMode kind, bool grid, bool textured);
    void addVertexStage(Buffer<VkPipelineShaderStageCreateInfo>& out, PrimitiveMode kind, bool grid, bool textured);

    [[nodiscard]] DynamicPointer<GraphicsBuffer> const& propertyBuffer(VertexProperty property) const
    {
        return m_property_buffers[static_cast<std::uint32_t>(property)];
    }
    [[nodiscard]] bool isPresent(VertexProperty property) const
    {
        return m_present[static_cast<std::uint32_t>(property)];
    }
    [[nodiscard]] Time lastUpdate() const { return m_last_update; }
    [[nodiscard]] Time lastBufferChange() const { return m_last_buffer_change; }
    [[nodiscard]] bool rebuildRequested() const { return m_rebuild_requested; }
    [[nodiscard]] DynamicPointer<VulkanDevice> const& device() const { return m_device; }

    /// The GPU element type for a column of the property (see the class text).
    [[nodiscard]] static TypeInfo GpuType(VertexProperty property, TypeInfo const& column);
    /// The GPU element type of a channel column: 32-bit floats, one per component.
    [[nodiscard]] static TypeInfo ChannelType(TypeInfo const& column);
    /// Byte offset of the component a channel text selects ("name.y" → 4).
    [[nodiscard]] static std::uint32_t ChannelOffset(String const& channel);
    /// The text before the first '.'.
    [[nodiscard]] static String ChannelKey(String const& channel);

  private:
    void writeDefault(std::uint32_t property);
    void fillWithNaN(GraphicsBuffer& buffer);
    /// Copies the whole column, converting to the given GPU type.
    static void copyConverted(GraphicsBuffer& buffer, TableColumn const& column, TypeInfo const& type);
    /// Applies the column's recorded changes when the types agree, else copies it whole.
    static void applyChanges(GraphicsBuffer& buffer, TableColumn const& column, TypeInfo const& type);
    DynamicPointer<GraphicsBuffer> makeBuffer(String const& name) const;

    UUID m_scene_id;
    DynamicPointer<VulkanDevice> m_device;
    DynamicPointer<GraphicsBuffer> m_index_buffer;
    DynamicPointer<GraphicsBuffer> m_property_buffers[PropertyCount];
    bool m_present[PropertyCount] = {};
    DynamicPointer<VulkanShaderManager> m_shader_manager;
    Dictionary<String, DynamicPointer<GraphicsBuffer>> m_channels;
    Time m_last_update{0};
    Time m_last_buffer_change{0};
    bool m_rebuild_requested = true;
};
} // namespace KALTO
