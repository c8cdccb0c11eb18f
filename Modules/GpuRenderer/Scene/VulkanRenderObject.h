#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Types/PrimitiveMode.h"
#include "Outside/Design/Types/PrimitiveProperty.h"

#include <cstdint>
#include <volk.h>

namespace KALTO
{
class GraphicsBuffer;
class GraphicsUpdateArguments;
class VulkanDevice;
class VulkanMaterial;
class VulkanVertexManager;

/// One model showing a geometry of a render object, with its root material and visible flag.
struct VulkanRenderModelInstance
{
    Model model;
    Material rootMaterial;
    bool visible = false;
};
KALTO_RELOCATABLE(VulkanRenderModelInstance);

/// One geometry of a render object: the models showing it and its ranges of the scene's buffers.
struct VulkanRenderGeometryEntry
{
    Buffer<VulkanRenderModelInstance> models;
    Geometry geometry;
    float thickness = 0.0f;
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    bool drawable = false;
};
KALTO_RELOCATABLE(VulkanRenderGeometryEntry);

/// Draws every geometry of one scene shown with one primitive property, primitive mode, material and winding
/// parity: each geometry's ranges of the scene's shared buffers, drawn once per run of visible models as an
/// instanced draw, one 84-byte instance record (transform, integer offset, flags, custom colour) per model.
class VulkanRenderObject
{
  public:
    /// The per-instance record the vertex stage reads through binding 0.
    struct InstanceRecord
    {
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::int32_t offset[3] = {0, 0, 0};
        std::uint8_t flags[4] = {0, 0, 0, 0};
        std::uint8_t colour[4] = {0xFF, 0xFF, 0xFE, 0x00};
        bool operator==(InstanceRecord const& other) const;
    };
    using ModelInstance = VulkanRenderModelInstance;
    using GeometryEntry = VulkanRenderGeometryEntry;

    explicit VulkanRenderObject(DynamicPointer<VulkanDevice> const& device);
    VulkanRenderObject(VulkanRenderObject const& other);
    VulkanRenderObject& operator=(VulkanRenderObject const&) = delete;
    ~VulkanRenderObject();

    void setPrimitiveProperty(PrimitiveProperty property) { m_primitive_property = property; }
    void setPrimitiveMode(PrimitiveMode mode) { m_primitive_mode = mode; }
    void setParity(std::uint8_t parity) { m_parity = parity; }
    void setVertexManager(DynamicPointer<VulkanVertexManager> const& manager);
    void setMaterial(DynamicPointer<VulkanMaterial> const& material);
    /// Replaces the pipeline, destroying the old one; the attribute and binding lists it was built with are kept.
    void setPipeline(VkPipeline pipeline, Buffer<VkVertexInputAttributeDescription> const& attributes,
                     Buffer<VkVertexInputBindingDescription> const& bindings);

    void addGeometry(Geometry const& geometry, Model const& model, Material const& rootMaterial);
    /// Forgets every geometry and instance record; the pipeline stays.
    void clearGeometries();
    void update(GraphicsUpdateArguments& args);
    void updateGeometries(GraphicsUpdateArguments& args);
    bool uploadMatrixUniforms();
    /// Records into the command buffer held in the arguments' back-end context; false when nothing was drawn.
    bool recordDraw(GraphicsUpdateArguments& args, VkDescriptorSet cameraSet);
    [[nodiscard]] Buffer<VkPipelineShaderStageCreateInfo> shaderStages();
    [[nodiscard]] Buffer<VkVertexInputBindingDescription> vertexBindings(GraphicsUpdateArguments& args);
    [[nodiscard]] Buffer<VkVertexInputAttributeDescription> vertexAttributes(GraphicsUpdateArguments& args);
    /// The pipeline layout all render objects of a device share: set 0 camera, set 1 material.
    static VkPipelineLayout PipelineLayout(DynamicPointer<VulkanDevice> const& device);

    /// The record of a model showing a geometry (see the class text).
    [[nodiscard]] InstanceRecord buildInstanceRecord(Model const& model, Geometry const& geometry) const;

    [[nodiscard]] VkPipeline pipeline() const { return m_pipeline; }
    [[nodiscard]] std::uint8_t parity() const { return m_parity; }
    [[nodiscard]] PrimitiveProperty primitiveProperty() const { return m_primitive_property; }
    [[nodiscard]] PrimitiveMode primitiveMode() const { return m_primitive_mode; }
    [[nodiscard]] DynamicPointer<VulkanMaterial> const& material() const { return m_material; }
    [[nodiscard]] DynamicPointer<VulkanVertexManager> const& vertexManager() const { return m_vertex_manager; }
    [[nodiscard]] std::uint32_t instanceCount() const;
    [[nodiscard]] Buffer<GeometryEntry> const& entries() const { return m_entries; }
    [[nodiscard]] Buffer<InstanceRecord> const& records() const { return m_records; }
    [[nodiscard]] DynamicPointer<GraphicsBuffer> const& instanceBuffer() const { return m_instance_buffer; }

  private:
    void computeRanges(GeometryEntry& entry, GraphicsUpdateArguments& args, bool changed);
    void checkModels(GeometryEntry& entry, GraphicsUpdateArguments& args, std::uint32_t& position,
                     Buffer<ModelInstance>& readd);
    void drawEntry(VkCommandBuffer commands, GeometryEntry const& entry, std::uint32_t firstInstance,
                   std::uint32_t count, bool& indexBound);

    PrimitiveProperty m_primitive_property = PrimitiveProperty::SOLID;
    PrimitiveMode m_primitive_mode = PrimitiveMode::TRIANGLES;
    Buffer<GeometryEntry> m_entries;
    Dictionary<UUID, std::uint32_t> m_geometry_index;
    DynamicPointer<VulkanVertexManager> m_vertex_manager;
    DynamicPointer<VulkanMaterial> m_material;
    Buffer<VkVertexInputAttributeDescription> m_attribute_cache;
    Buffer<VkVertexInputBindingDescription> m_binding_cache;
    Buffer<InstanceRecord> m_records;
    DynamicPointer<GraphicsBuffer> m_instance_buffer;
    DynamicPointer<VulkanDevice> m_device;
    VkPipeline m_pipeline = VK_NULL_HANDLE;
    Time m_last_update{0};
    bool m_records_dirty = false;
    std::uint8_t m_parity = 0;
};
} // namespace KALTO
