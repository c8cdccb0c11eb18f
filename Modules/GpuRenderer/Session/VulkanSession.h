#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsSession.h"
#include "Outside/Design/Objects/Material.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>
#include <volk.h>

namespace KALTO
{
class DesignObjectLookup;
class GraphicsDevice;
class VulkanCameraManager;
class VulkanDevice;
class VulkanImageCache;
class VulkanMaterial;
class VulkanRenderDefinition;
class VulkanRenderObject;
class VulkanShaderManager;
class VulkanVertexManager;

/// The GPU side of everything the views of one Vulkan device draw: per-camera, per-scene, per-geometry and
/// per-material managers, the render objects (one per winding parity, scene, material and primitive mode), the
/// descriptor pool and pipeline cache, and one batch of graphics pipelines for all render objects.
///
/// Invariants: every structural change (managers, maps, render objects) holds the write lock keyed by the
/// session's address; drawing holds its read lock; the scene's lock is always taken before the session's.
/// Render objects are owned by the session alone; managers are shared with the render objects.
class VulkanSession : public GraphicsSession
{
  public:
    explicit VulkanSession(DynamicPointer<VulkanDevice> const& device);
    VulkanSession(VulkanSession const&) = delete;
    VulkanSession& operator=(VulkanSession const&) = delete;
    ~VulkanSession() override;

    // --- GraphicsPipeline ------------------------------------------------------------------------------
    bool drawCamera(GraphicsUpdateArguments& args) override;
    void updateCameraUniform(GraphicsUpdateArguments& args) override;
    void updateUniformBuffer(GraphicsUpdateArguments& args) override;
    bool createPipeline(GraphicsUpdateArguments& args) override;
    [[nodiscard]] DynamicPointer<GraphicsDevice> const& device() override { return m_device; }
    [[nodiscard]] DynamicPointer<GraphicsDevice> const& device() const override { return m_device; }
    /// True when a render object has per-instance records to draw.
    [[nodiscard]] bool hasPendingWork() override;
    void render(GraphicsUpdateArguments&) override {}
    void ensureLastRenderComplete() override {}
    /// Destroys the descriptor pool and the pipeline cache (while the device is valid), deletes every render
    /// object and forgets the pool's capacities.
    void cleanup() override;
    void setupSurface(WindowInstance*) override {}
    void releaseSurface() override {}
    void init(GraphicsUpdateArguments&) override {}

    // --- GraphicsSession -------------------------------------------------------------------------------
    void removeMaterial(UUID const& id) override;
    void removeGeometry(UUID const& id) override;
    void setupScene(GraphicsUpdateArguments& args) override;
    void createRenderObject(Scene const& scene, Model const& model, Material const& material, Geometry const& geometry,
                            PrimitiveProperty property) override;
    [[nodiscard]] DynamicPointer<GraphicsPipeline> createRenderPipeline() override;
    void postClearAll() override;
    [[nodiscard]] UUID deviceID() const override;
    /// Empties everything: clean-up, render objects and every manager table.
    virtual void clearAll();
    /// After a lost device, before the device is set up again: every GPU object of the session (pool, cache,
    /// render objects, managers, textures, shader modules) is dropped without being destroyed; the next update
    /// builds them again from the scene on the new device.
    void dropDeviceObjects();

    // --- Managers ----------------------------------------------------------------------------------------
    /// The camera's manager, made on first request; null for the unset id.
    DynamicPointer<VulkanCameraManager> cameraManager(UUID const& camera);
    /// The vertex manager of the object's scene; the object's entry points at it.
    DynamicPointer<VulkanVertexManager> sceneManagerFor(Model const& object);
    /// The material's record, made on first request with the material added.
    DynamicPointer<VulkanMaterial> materialFor(Material const& material);
    DynamicPointer<VulkanMaterial> materialRecord(UUID const& material);
    void setRenderDefinition(DynamicPointer<VulkanRenderDefinition> const& definition);
    /// The device's render passes were replaced (a surface of another colour format): the next update
    /// rebuilds the render objects and their pipelines. Any thread.
    void markRenderPassesChanged() { m_passes_changed.store(true); }

    // --- Queries -----------------------------------------------------------------------------------------
    [[nodiscard]] DynamicPointer<VulkanDevice> const& vulkanDevice() const { return m_vulkan_device; }
    [[nodiscard]] DynamicPointer<VulkanShaderManager> const& shaderManager() const { return m_shader_manager; }
    [[nodiscard]] DynamicPointer<VulkanImageCache> const& imageCache() const { return m_image_cache; }
    [[nodiscard]] DynamicPointer<VulkanRenderDefinition> const& renderDefinition() const { return m_render_definition; }
    [[nodiscard]] Buffer<VulkanRenderObject*> const& renderObjects() const { return m_render_objects; }
    [[nodiscard]] VkDescriptorPool descriptorPool() const { return m_descriptor_pool; }
    [[nodiscard]] std::uint32_t cameraCapacity() const { return m_camera_capacity; }
    [[nodiscard]] std::uint32_t materialCapacity() const { return m_material_capacity; }
    [[nodiscard]] std::uint32_t samplerCapacity() const { return m_sampler_capacity; }
    [[nodiscard]] std::uint32_t materialCount() const { return std::uint32_t(m_materials.size()); }
    [[nodiscard]] std::uint32_t cameraCount() const { return std::uint32_t(m_camera_managers.size()); }
    [[nodiscard]] std::uint32_t sceneManagerCount() const { return std::uint32_t(m_scene_managers.size()); }
    [[nodiscard]] std::uint32_t geometryCount() const { return std::uint32_t(m_geometry_managers.size()); }
    [[nodiscard]] bool pipelinesChanged() const { return m_pipelines_changed; }
    [[nodiscard]] UUID const& id() const { return m_id; }

    /// The draw and pipeline order of two render objects (a strict weak order).
    [[nodiscard]] static bool RenderObjectBefore(VulkanRenderObject const* a, VulkanRenderObject const* b);
    /// The topology and primitive restart of a primitive mode drawn with a property and wire flag.
    static void Topology(std::uint32_t mode, PrimitiveProperty property, bool wire, VkPrimitiveTopology& topology,
                         bool& restart);

  protected:
    /// A material whose pipelines could not be made, with the wire and two-sided toggles it last drew with.
    struct DrawnToggles
    {
        Material material;
        bool wireframe = false;
        bool two_sided = false;
    };
    /// Writes the toggles back into their materials of the lookup, later, outside the update that found them
    /// (which holds the scene's read lock); nothing here.
    virtual void putBackToggles(std::vector<DrawnToggles> const& toggles, DesignObjectLookup* lookup);
    /// True while the render objects still cover every drawable model of the session's scenes and cameras.
    bool renderObjectsCurrent(GraphicsUpdateArguments& args);
    void removeStaleManagers(GraphicsUpdateArguments& args);
    /// Grows the pool when the managers outgrow it; whether a new pool was made.
    bool createDescriptorPool();
    /// Makes one pipeline per render object. When some cannot be made, the others are drawn, the materials of
    /// those that failed get back the toggles they last drew with (putBackToggles), and the failure is thrown
    /// once: it is not tried again before the next rebuild.
    void createRenderPipelines(GraphicsUpdateArguments& args);
    /// Material records forget their materials, the index is emptied and every render object is deleted.
    void resetRenderObjects();
    /// Drops the material records that the scene set-up left without a material: nothing this session draws
    /// uses them, and an empty record would ask for the models to be made again on every update.
    void dropUnusedMaterials();

  private:
    /// scene id, material id, primitive mode.
    using RenderObjectKey = std::array<std::uint8_t, 33>;
    static RenderObjectKey KeyOf(UUID const& scene, UUID const& material, std::uint8_t mode);
    DynamicPointer<VulkanMaterial> materialRecordLocked(UUID const& material);
    DynamicPointer<VulkanCameraManager> cameraManagerLocked(UUID const& camera);
    DynamicPointer<VulkanVertexManager> sceneManagerLocked(UUID const& scene, UUID const& object);

    Dictionary<UUID, DynamicPointer<VulkanVertexManager>> m_scene_managers;
    Dictionary<UUID, DynamicPointer<VulkanVertexManager>> m_geometry_managers;
    Dictionary<UUID, DynamicPointer<VulkanMaterial>> m_materials;
    Dictionary<UUID, DynamicPointer<VulkanCameraManager>> m_camera_managers;
    /// By winding parity: (scene, material, mode) → render object, not owning.
    std::map<RenderObjectKey, VulkanRenderObject*> m_render_object_index[2];
    Buffer<VulkanRenderObject*> m_render_objects;
    DynamicPointer<VulkanImageCache> m_image_cache;
    DynamicPointer<VulkanShaderManager> m_shader_manager;
    DynamicPointer<VulkanRenderDefinition> m_render_definition;
    DynamicPointer<GraphicsDevice> m_device;
    DynamicPointer<VulkanDevice> m_vulkan_device;
    VkDescriptorPool m_descriptor_pool = VK_NULL_HANDLE;
    VkPipelineCache m_pipeline_cache = VK_NULL_HANDLE;
    std::uint32_t m_sampler_capacity = 0;
    std::uint32_t m_material_capacity = 0;
    std::uint32_t m_camera_capacity = 0;
    UUID m_id;
    bool m_pipelines_changed = false;
    std::atomic<bool> m_passes_changed{false};
};
} // namespace KALTO
