/*
 * Keeps the GPU side of a rendering session: camera, vertex and material managers filed by UUID,
 * and render objects that batch geometries sharing scene, material, primitive mode and parity. In
 * each frame updateUniformBuffer applies what fits the existing objects and flags the rest on the
 * arguments; createPipeline then rebuilds batches, descriptor pool and pipelines,
 * updateCameraUniform uploads the uniforms and drawCamera records the draws. m_needs_setup and
 * m_pipelines_changed carry unfinished work from one step to the next. Where both locks are
 * needed, the scene's read lock is taken before the session's own, and methods ending in "Locked"
 * expect the session lock to be held already.
 */
#include "Modules/GpuRenderer/Session/VulkanSession.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Cameras/VulkanCameraManager.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/GpuRenderer/Materials/VulkanMaterial.h"
#include "Modules/GpuRenderer/Pipeline/VulkanRenderPipeline.h"
#include "Modules/GpuRenderer/RenderPasses/VulkanRenderDefinition.h"
#include "Modules/GpuRenderer/Scene/VulkanRenderObject.h"
#include "Modules/GpuRenderer/Scene/VulkanVertexManager.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"

#include <algorithm>
#include <cstring>

namespace KALTO
{
namespace
{
// Logging is optional: without a log the message is dropped.
void SessionLog(GraphicsUpdateArguments const& args, char const* text, unsigned char level)
{
    if (args.log)
        args.log->addMessage(text, level);
}

// Orders ids by their raw bytes. The order has no meaning of its own; it gives sorting a
// repeatable last tie-break.
bool SessionUUIDLess(UUID const& a, UUID const& b)
{
    return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) < 0;
}

// An id with each byte 0xFF stands for "none". cameraManagerLocked refuses it, and in the byte
// order above it sorts after other ids.
UUID SessionUnsetUUID()
{
    UUID unset;
    std::memset(static_cast<void*>(&unset), 0xFF, sizeof(UUID));
    return unset;
}

bool SessionTwoSided(Material const& material)
{
    return material.getProperty<bool>(Material::PropertyCell(Material::TWO_SIDED));
}
} // namespace

// The one device is held under two types: m_device serves the general interface such as deviceID,
// m_vulkan_device the Vulkan calls.
VulkanSession::VulkanSession(DynamicPointer<VulkanDevice> const& device)
    : m_image_cache(new VulkanImageCache(device)), m_shader_manager(new VulkanShaderManager(device)), m_device(device),
      m_vulkan_device(device), m_id(UUID::CreateUUID())
{
}

VulkanSession::~VulkanSession()
{
    // Must run first, since destroying the pool and the pipeline cache needs the device.
    // m_vulkan_device is released last, so the session still holds the device while the managers
    // made with it go.
    cleanup();
    m_device = DynamicPointer<GraphicsDevice>();
    m_render_definition = DynamicPointer<VulkanRenderDefinition>();
    m_shader_manager = DynamicPointer<VulkanShaderManager>();
    m_image_cache = DynamicPointer<VulkanImageCache>();
    m_camera_managers.clear();
    m_materials.clear();
    m_geometry_managers.clear();
    m_scene_managers.clear();
    m_vulkan_device = DynamicPointer<VulkanDevice>();
}

// --- Managers ------------------------------------------------------------------------------------------------

VulkanSession::RenderObjectKey VulkanSession::KeyOf(UUID const& scene, UUID const& material, std::uint8_t mode)
{
    // Layout: bytes 0 to 15 scene id, 16 to 31 material id, byte 32 primitive mode. Parity is left
    // out because it selects which of the two index tables is searched.
    RenderObjectKey key{};
    std::memcpy(key.data(), scene.bytes, 16);
    std::memcpy(key.data() + 16, material.bytes, 16);
    key[32] = mode;
    return key;
}

// Finds the camera's manager or makes and files one. The caller must hold the session's write
// lock, as the table may grow.
DynamicPointer<VulkanCameraManager> VulkanSession::cameraManagerLocked(UUID const& camera)
{
    // The "none" id gets an empty pointer, so callers have to test the result.
    if (camera == SessionUnsetUUID())
        return {};
    auto const found = m_camera_managers.find(camera);
    if (found != m_camera_managers.end())
        return found->second;
    DynamicPointer<VulkanCameraManager> manager(new VulkanCameraManager(m_vulkan_device));
    manager->setCamera(camera);
    m_camera_managers.add(camera, manager);
    return manager;
}

DynamicPointer<VulkanCameraManager> VulkanSession::cameraManager(UUID const& camera)
{
    WLock lock(this);
    return cameraManagerLocked(camera);
}

// Files the manager under the model's own id too, so that it can later be reached through
// m_geometry_managers.
DynamicPointer<VulkanVertexManager> VulkanSession::sceneManagerFor(Model const& object)
{
    WLock lock(this);
    return sceneManagerLocked(object.getScene().uuid(), object.uuid());
}

// Finds or makes the scene's one vertex manager, then files it under the object's id as well.
// Three geometries of one scene thus give one entry in m_scene_managers and three in
// m_geometry_managers, the four sharing one manager.
DynamicPointer<VulkanVertexManager> VulkanSession::sceneManagerLocked(UUID const& sceneId, UUID const& objectId)
{
    DynamicPointer<VulkanVertexManager> manager;
    auto const found = m_scene_managers.find(sceneId);
    if (found != m_scene_managers.end())
        manager = found->second;
    else
    {
        manager = DynamicPointer<VulkanVertexManager>(new VulkanVertexManager(m_vulkan_device));
        manager->setSceneId(sceneId);
        manager->setShaderManager(m_shader_manager);
        m_scene_managers.add(sceneId, manager);
    }
    // A scene asked for by its own id needs no second entry, and an object already filed keeps the
    // manager it has.
    if (objectId != sceneId && m_geometry_managers.find(objectId) == m_geometry_managers.end())
        m_geometry_managers.add(objectId, manager);
    return manager;
}

// A new record holds no material yet. The caller adds one, or dropUnusedMaterials removes the
// record at the next model rebuild.
DynamicPointer<VulkanMaterial> VulkanSession::materialRecordLocked(UUID const& material)
{
    auto const found = m_materials.find(material);
    if (found != m_materials.end())
        return found->second;
    DynamicPointer<VulkanMaterial> record(new VulkanMaterial(m_vulkan_device));
    m_materials.add(material, record);
    return record;
}

DynamicPointer<VulkanMaterial> VulkanSession::materialRecord(UUID const& material)
{
    WLock lock(this);
    return materialRecordLocked(material);
}

// Unlike materialRecord, this also adds the material to the record, which keeps the record from
// counting as unused.
DynamicPointer<VulkanMaterial> VulkanSession::materialFor(Material const& material)
{
    WLock lock(this);
    DynamicPointer<VulkanMaterial> record = materialRecordLocked(material.uuid());
    record->addMaterial(material);
    return record;
}

void VulkanSession::setRenderDefinition(DynamicPointer<VulkanRenderDefinition> const& definition)
{
    if (definition.get() != m_render_definition.get())
        m_render_definition = definition;
}

UUID VulkanSession::deviceID() const
{
    return m_device ? m_device->id() : UUID();
}

DynamicPointer<GraphicsPipeline> VulkanSession::createRenderPipeline()
{
    return DynamicPointer<GraphicsPipeline>(new VulkanRenderPipeline(this));
}

// Only sets a flag. The clearing itself happens in the next updateUniformBuffer, where the scene
// and session locks are held.
void VulkanSession::postClearAll()
{
    setCleared(true);
}

void VulkanSession::removeMaterial(UUID const& id)
{
    // Only the table entry goes here. Render objects stay as they are until m_needs_setup makes
    // the next updateUniformBuffer or createPipeline go over them.
    WLock lock(this);
    m_materials.erase(id);
    m_needs_setup = true;
}

void VulkanSession::removeGeometry(UUID const& id)
{
    WLock lock(this);
    m_geometry_managers.erase(id);
    m_needs_setup = true;
}

// Work counts as pending as soon as one render object has an instance buffer of non-zero size.
bool VulkanSession::hasPendingWork()
{
    for (VulkanRenderObject const* object : m_render_objects)
        if (object->instanceBuffer() && object->instanceBuffer()->size() != 0)
            return true;
    return false;
}

// --- Clean-up --------------------------------------------------------------------------------------------------

void VulkanSession::cleanup()
{
    // The handles can be destroyed only through a valid device; without one they are just
    // forgotten below. Destroying the pool also frees the descriptor sets allocated from it.
    if (m_vulkan_device && m_vulkan_device->isValid())
    {
        if (m_descriptor_pool)
            vkDestroyDescriptorPool(m_vulkan_device->device(), m_descriptor_pool, nullptr);
        if (m_pipeline_cache)
            vkDestroyPipelineCache(m_vulkan_device->device(), m_pipeline_cache, nullptr);
    }
    m_descriptor_pool = VK_NULL_HANDLE;
    m_pipeline_cache = VK_NULL_HANDLE;
    // m_render_objects owns the objects, while the two index tables hold the same raw pointers and
    // have to be emptied along with it.
    for (VulkanRenderObject* object : m_render_objects)
        delete object;
    m_render_objects.clear();
    m_render_object_index[0].clear();
    m_render_object_index[1].clear();
    // With zero capacities the next createDescriptorPool sizes a new pool from the current counts.
    m_sampler_capacity = m_material_capacity = m_camera_capacity = 0;
}

// Deletes the batches but only empties the material records, so that setupScene can refill the
// same records. The caller must make sure that the GPU no longer uses the objects; createPipeline
// waits for the device first.
void VulkanSession::resetRenderObjects()
{
    for (auto& entry : m_materials)
        entry.second->clearMaterials();
    m_render_object_index[0].clear();
    m_render_object_index[1].clear();
    for (VulkanRenderObject* object : m_render_objects)
        delete object;
    m_render_objects.clear();
}

// Meant to run after setupScene has refilled the records: run straight after resetRenderObjects it
// would drop them all. Keys are collected first so that the table is not changed while it is being
// walked.
void VulkanSession::dropUnusedMaterials()
{
    Buffer<UUID> unused;
    for (auto const& entry : m_materials)
        if (entry.second->materials().isEmpty())
            unused.add(entry.first);
    for (UUID const& id : unused)
        m_materials.erase(id);
}

void VulkanSession::clearAll()
{
    // updateUniformBuffer and dropDeviceObjects call this with the lock already held, so it relies
    // on one thread being able to take the session lock again.
    WLock lock(this);
    cleanup();
    resetRenderObjects();
    m_geometry_managers.clear();
    m_materials.clear();
    m_scene_managers.clear();
    m_camera_managers.clear();
    // Both flags are needed: the first has the scene gathered again, the second requests pipelines
    // for the objects that result.
    m_needs_setup = true;
    m_pipelines_changed = true;
}

void VulkanSession::dropDeviceObjects()
{
    WLock lock(this);
    // clearAll leaves the image cache and the shader modules alone; they belong to the device too
    // and are dropped separately here.
    clearAll();
    if (m_image_cache)
        m_image_cache->clear();
    if (m_shader_manager)
        m_shader_manager->dropModules();
}

// --- Scene set-up -----------------------------------------------------------------------------------------------

void VulkanSession::setupScene(GraphicsUpdateArguments& args)
{
    RLock scene = args.lookup ? args.lookup->readLock() : RLock(static_cast<void const*>(nullptr));
    WLock lock(this);
    // The objects and their pipelines are kept and only their geometries removed, to be added
    // again through createRenderObject. An object that gets none back stays in the list until
    // resetRenderObjects.
    for (VulkanRenderObject* object : m_render_objects)
        object->clearGeometries();
    if (args.lookup)
        for (UUID const& id : m_cameras)
        {
            DynamicPointer<Camera> const camera = args.lookup->getCamera(id);
            if (!camera)
                continue;
            cameraManagerLocked(id);
            // A camera's own material may be used by no geometry. Adding it here keeps its record
            // from being dropped as unused and gives drawCamera the material to override with.
            if (camera->hasMaterial(PrimitiveProperty::SOLID))
            {
                Material const material = camera->getMaterial(PrimitiveProperty::SOLID);
                materialRecordLocked(material.uuid())->addMaterial(material);
            }
        }
    GraphicsSession::setupScene(args);
}

// Puts one geometry into the batch for its scene, material, mode and parity, making the batch if
// needed. Two geometries alike in the first three but of different parity land in two objects,
// because the front face is fixed in the pipeline.
void VulkanSession::createRenderObject(Scene const& scene, Model const& model, Material const& material,
                                       Geometry const& geometry, PrimitiveProperty property)
{
    PrimitiveMode const mode = geometry.mode(property);
    std::uint8_t const parity = Geometry::parity(model.getCompleteTransform() * geometry.getTransform(), mode) ? 1 : 0;
    RenderObjectKey const key = KeyOf(scene.uuid(), material.uuid(), static_cast<std::uint8_t>(mode));
    auto& index = m_render_object_index[parity];
    auto found = index.find(key);
    VulkanRenderObject* object = nullptr;
    if (found == index.end())
    {
        object = new VulkanRenderObject(m_vulkan_device);
        // The vertex manager and material record are set once, at creation; geometries joining
        // later share them.
        object->setVertexManager(sceneManagerLocked(scene.uuid(), geometry.uuid()));
        DynamicPointer<VulkanMaterial> const record = materialRecordLocked(material.uuid());
        record->addMaterial(material);
        object->setMaterial(record);
        object->setParity(parity);
        object->setPrimitiveProperty(property);
        object->setPrimitiveMode(mode);
        index.emplace(key, object);
        m_render_objects.add(object);
        // The new object has no pipeline and is skipped by drawCamera until createRenderPipelines
        // has run.
        m_pipelines_changed = true;
    }
    else
    {
        object = found->second;
        object->material()->addMaterial(material);
    }
    // Needed for a geometry that joins an existing batch, which would otherwise have no entry in
    // m_geometry_managers. For a batch just made, the entry exists and nothing changes.
    sceneManagerLocked(scene.uuid(), geometry.uuid());
    object->addGeometry(geometry, model, material);
}

// Tells whether the present managers and batches cover what should be drawn, so that setupScene
// can refill them without new pipelines. Only something lacking or a changed cull setting gives
// false; surplus batches do not count. The caller holds the scene's read lock and the session
// lock.
bool VulkanSession::renderObjectsCurrent(GraphicsUpdateArguments& args)
{
    DesignObjectLookup* const lookup = args.lookup;
    if (!lookup)
        return true;
    for (UUID const& camera : m_cameras)
        if (lookup->hasCamera(camera) && m_camera_managers.find(camera) == m_camera_managers.end())
            return false;
    // True means that nothing is lacking for this model, which includes a model that is deleted,
    // unknown or has no valid geometry.
    auto covered = [&](Model const& model) -> bool
    {
        if (!lookup->hasModelID(model.uuid(), false) || model.isDeleted())
            return true;
        Geometry const geometry = model.shownGeometry();
        if (!geometry.isValid())
            return true;
        Scene const scene = model.getScene();
        // The scene itself has to be listed: a shown model whose scene is missing from m_pending
        // counts as not covered, even if the model is listed.
        if (m_pending.find(scene.uuid()) == m_pending.end())
            return false;
        Material const solid = model.getRootMaterial(PrimitiveProperty::SOLID);
        Material const lines = model.getRootMaterial(PrimitiveProperty::LINES);
        Material const legacy = model.getRootMaterial(PrimitiveProperty::LEGACY);
        struct Drawn
        {
            Material material;
            PrimitiveProperty property;
            bool drawn;
        };
        // The solid and line materials count only when their default property matches their role.
        // The legacy material counts only when it differs from both, so a material that is solid
        // and legacy at once is looked up a single time.
        Drawn const drawn[3] = {{solid, PrimitiveProperty::SOLID,
                                 solid.isValid() && solid.defaultRenderProperty() == PrimitiveProperty::SOLID &&
                                     lookup->hasMaterialID(solid.uuid(), false)},
                                {lines, PrimitiveProperty::LINES,
                                 lines.isValid() && lines.defaultRenderProperty() == PrimitiveProperty::LINES &&
                                     lookup->hasMaterialID(lines.uuid(), false)},
                                {legacy, PrimitiveProperty::LEGACY,
                                 legacy.isValid() && !(legacy == lines) && !(legacy == solid) &&
                                     lookup->hasMaterialID(legacy.uuid(), false)}};
        for (Drawn const& entry : drawn)
        {
            if (!entry.drawn)
                continue;
            // Mode, parity and key must be worked out exactly as in createRenderObject. If the two
            // drifted apart, the lookup would miss existing batches and ask for model recreation
            // again and again.
            PrimitiveMode const mode = geometry.mode(entry.property);
            std::uint8_t const parity =
                Geometry::parity(model.getCompleteTransform() * geometry.getTransform(), mode) ? 1 : 0;
            auto const& index = m_render_object_index[parity];
            auto const found = index.find(KeyOf(scene.uuid(), entry.material.uuid(), static_cast<std::uint8_t>(mode)));
            if (found == index.end())
                return false;
            // Culling is baked into the pipeline, so a batch that exists with the old two-sided
            // setting is not good enough.
            if (found->second->material()->noCull() != SessionTwoSided(entry.material))
                return false;
        }
        return true;
    };
    // Entries of m_pending may name a scene or a model in it. If a scene and two of its models are
    // listed, the three entries lead to the same scene, which is walked once.
    Dictionary<UUID, bool> scenesVisited;
    for (auto const& entry : m_pending)
    {
        Scene scene = lookup->scene(entry.first, false);
        Model root;
        // An id that is not a scene is tried as a model; one that is neither is skipped, as there
        // is nothing to draw for it.
        if (!scene.isValid())
        {
            root = lookup->model(entry.first, false);
            if (!root.isValid())
                continue;
            scene = root.getScene();
        }
        if (scenesVisited.find(scene.uuid()) != scenesVisited.end())
            continue;
        scenesVisited.add(scene.uuid(), true);
        if (scene.isDeleted())
            continue;
        for (Model const& model : scene.getSceneModels(false, false))
            if (!covered(model))
                return false;
        // A scene can be passed as a model, so its own geometry is checked in the same way.
        if (!covered(scene))
            return false;
    }
    return true;
}

// --- Updates ----------------------------------------------------------------------------------------------------

void VulkanSession::updateUniformBuffer(GraphicsUpdateArguments& args)
{
    // Held to the end of the method, because the manager updates below read scene data. The
    // session lock is held only for the first block and taken again where a table changes.
    RLock scene = args.lookup ? args.lookup->readLock() : RLock(static_cast<void const*>(nullptr));
    {
        WLock lock(this);
        // Carries out what postClearAll asked for. The flag is reset before the work is done.
        if (cleared())
        {
            setCleared(false);
            clearAll();
            m_needs_setup = true;
        }
        // exchange reads and resets the flag in one atomic step, so a change flagged from
        // elsewhere in between is not lost.
        if (m_passes_changed.exchange(false))
            args.setModelRecreation(true);
        if (m_needs_setup)
        {
            if (!renderObjectsCurrent(args))
            {
                // The request now travels in the arguments, so the session's own flag can be
                // reset. Returning early skips updates of batches that createPipeline is about to
                // replace.
                args.setModelRecreation(true);
                m_needs_setup = false;
                return;
            }
            // The cheaper path: the batches fit, so only their geometries are gathered anew and
            // the pipelines stay.
            setupScene(args);
            m_needs_setup = false;
            args.sceneChangeTime = args.time;
        }
        // Render objects made since the last pipeline batch have no pipeline yet.
        if (m_pipelines_changed)
            args.setPipelineRecreationNeeded();
    }
    for (auto& entry : m_scene_managers)
        entry.second->update(args);
    // Changed images are only detected here; createPipeline reloads them before it sets up the
    // materials.
    if (m_image_cache->anyChanged())
        args.setPipelineRecreationNeeded();
    Buffer<UUID> moved;
    for (auto& entry : m_materials)
    {
        entry.second->update(args);
        // After its update a record may carry another id than the key it is filed under. Such keys
        // are noted here and moved after the loop, since the loop walks the same table.
        if (!entry.second->materials().isEmpty() && entry.second->uuid() != entry.first)
            moved.add(entry.first);
    }
    if (!moved.isEmpty())
    {
        WLock lock(this);
        for (UUID const& key : moved)
        {
            // This pointer keeps the record alive across the erase. A record filed under A whose
            // id is now B loses entry A and is added under B, so lookups by material id find it
            // again.
            DynamicPointer<VulkanMaterial> const record = m_materials.find(key)->second;
            m_materials.erase(key);
            m_materials.add(record->uuid(), record);
        }
    }
    for (auto& entry : m_camera_managers)
    {
        VulkanCameraManager& manager = *entry.second;
        manager.updateUniformBuffer(args);
        if (!manager.useCameraMaterial())
            continue;
        // A camera that overrides materials draws scenes with a material they may not use
        // themselves, so the channel it colours by has to be brought up to date in their vertex
        // managers. materialRecord takes the session lock itself and makes a missing record.
        DynamicPointer<VulkanMaterial> const record = materialRecord(manager.overrideMaterial());
        if (record->colorChannel().isEmpty())
            continue;
        for (auto& geometry : m_geometry_managers)
        {
            UUID const sceneId = geometry.second->sceneId();
            // A scene that is gone cannot supply the column; asking for model recreation leads to
            // createPipeline, which removes the stale manager.
            if (args.lookup && args.lookup->hasSceneID(sceneId, false))
                geometry.second->updateColumn(args, sceneId, record->colorChannel());
            else
                args.setModelRecreation(true);
        }
    }
    for (VulkanRenderObject* object : m_render_objects)
        object->update(args);
}

// Drops managers whose object is no longer in the lookup. Without a lookup nothing can be judged
// stale, so everything stays. createPipeline runs this before createDescriptorPool, so that the
// pool is sized by the managers that remain.
void VulkanSession::removeStaleManagers(GraphicsUpdateArguments& args)
{
    DesignObjectLookup* const lookup = args.lookup;
    if (!lookup)
        return;
    bool removed = false;
    // Serves the four tables in turn, with the test for existence passed in. Stale ids are
    // collected first, because erasing during the walk would change the table underneath it.
    auto sweep = [&](auto& table, auto const& has, char const* message)
    {
        Buffer<UUID> stale;
        for (auto const& entry : table)
            if (!has(entry.first))
                stale.add(entry.first);
        for (UUID const& id : stale)
        {
            WLock lock(this);
            table.erase(id);
            SessionLog(args, message, 1);
            removed = true;
        }
    };
    sweep(
        m_camera_managers, [&](UUID const& id) { return lookup->hasCamera(id); }, "Destroying Camera Manager");
    sweep(
        m_scene_managers, [&](UUID const& id) { return lookup->hasSceneID(id, false); }, "Destroying scene manager");
    sweep(
        m_materials, [&](UUID const& id) { return lookup->hasMaterialID(id, false); }, "Destroying material manager");
    sweep(
        m_geometry_managers, [&](UUID const& id) { return lookup->hasGeometryID(id, false); },
        "Destroying geometry manager");
    // Removed managers had sets in the pool, so the whole pool goes. createDescriptorPool then
    // finds none and returns true, which makes the remaining managers forget their old sets.
    if (removed && m_descriptor_pool)
    {
        WLock lock(this);
        SessionLog(args, "Destroying descriptor pool", 1);
        if (m_vulkan_device->isValid())
            vkDestroyDescriptorPool(m_vulkan_device->device(), m_descriptor_pool, nullptr);
        m_descriptor_pool = VK_NULL_HANDLE;
    }
}

// Returns true when a new pool was made. Sets from the old pool are then gone, and the caller must
// have the managers forget them before any is used again.
bool VulkanSession::createDescriptorPool()
{
    std::uint32_t const cameras = std::uint32_t(m_camera_managers.size());
    std::uint32_t const materials = std::uint32_t(m_materials.size());
    std::uint32_t const samplers = VulkanMaterial::TextureSlotCount * materials;
    // A pool that is large enough is kept even if the counts have shrunk.
    if (cameras <= m_camera_capacity && materials <= m_material_capacity && samplers <= m_sampler_capacity &&
        m_descriptor_pool)
        return false;
    // Sized with headroom so that a few additions do not cost a new pool. With 1 camera and 3
    // materials the capacities are 3 and 14, which gives 3 + 2 * 14 = 31 uniform buffer
    // descriptors and 3 + 14 = 17 sets.
    m_camera_capacity = 2 * cameras + 1;
    m_material_capacity = 2 * materials + 8;
    m_sampler_capacity = 2 * samplers + 64;
    VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, m_camera_capacity + 2 * m_material_capacity},
                                     {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, m_sampler_capacity}};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.poolSizeCount = 2;
    info.pPoolSizes = sizes;
    info.maxSets = m_camera_capacity + m_material_capacity;
    if (m_descriptor_pool)
        vkDestroyDescriptorPool(m_vulkan_device->device(), m_descriptor_pool, nullptr);
    // Cleared before the create call so that a failure does not leave the destroyed handle behind.
    m_descriptor_pool = VK_NULL_HANDLE;
    CheckVulkanResult(vkCreateDescriptorPool(m_vulkan_device->device(), &info, nullptr, &m_descriptor_pool),
                      "Session: create descriptor pool");
    return true;
}

// Does the work the update step could only request. The order matters: batches, stale managers,
// descriptor pool, images, cameras, vertex buffers, materials, and last the pipelines, which read
// from what comes before. Returns false only when there is no device.
bool VulkanSession::createPipeline(GraphicsUpdateArguments& args)
{
    if (!m_vulkan_device || m_vulkan_device->device() == VK_NULL_HANDLE)
    {
        SessionLog(args, "Warning: Render Device not setup.", 1);
        return false;
    }
    if (!m_render_definition)
        m_render_definition = VulkanRenderPipeline::RenderDefinitionFor(m_vulkan_device);
    if (m_render_definition->renderPass(args.multisample, args.isGrabSetup) == VK_NULL_HANDLE)
    {
        // Without a known colour format the ordinary pass is not tried and the arguments switch to
        // the grab set-up. The switch stays in args, so createRenderPipelines asks for the same
        // pass that is made here.
        if (m_render_definition->colorFormat() == VK_FORMAT_UNDEFINED && !args.isGrabSetup)
            args.isGrabSetup = true;
        m_render_definition->createRenderPass(args.multisample, args.isGrabSetup);
    }

    RLock scene = args.lookup ? args.lookup->readLock() : RLock(static_cast<void const*>(nullptr));
    WLock lock(this);
    bool rebuilt = false;
    if (args.needsModelRecreation() || m_needs_setup)
    {
        m_needs_setup = false;
        // The objects deleted next may still be used by submitted commands.
        m_vulkan_device->waitIdle("Setting up scene");
        resetRenderObjects();
        setupScene(args);
        // Only now do empty records mean unused ones: resetRenderObjects emptied them and
        // setupScene refilled those still needed.
        dropUnusedMaterials();
        args.setModelRecreation(false);
        args.sceneChangeTime = args.time;
        rebuilt = true;
    }
    removeStaleManagers(args);
    bool const newPool = createDescriptorPool();
    // Comes before the materials' setup, so that records whose textures were reloaded are marked
    // by the time they are set up.
    if (m_image_cache->reloadChanged())
        for (auto& entry : m_materials)
            entry.second->markIfTexturesChanged();
    for (auto& entry : m_camera_managers)
    {
        VulkanCameraManager& manager = *entry.second;
        // Sets from the destroyed pool must be forgotten before updateDescriptorSet works with the
        // new one.
        if (newPool)
            manager.forgetDescriptorPool();
        manager.updateDescriptorSet(m_descriptor_pool);
    }
    // Has to precede createRenderPipelines, whose vertex bindings and attributes depend on the
    // element types and strides of these buffers.
    for (auto& entry : m_scene_managers)
        entry.second->createPipeline(args, m_shader_manager);
    for (auto& entry : m_materials)
    {
        if (newPool)
            entry.second->forgetDescriptorPool();
        entry.second->setup(args, m_shader_manager, *m_image_cache, m_descriptor_pool);
    }
    // Without new batches the pipelines stay and only the geometries are refreshed;
    // createRenderPipelines does that refresh itself, after sorting.
    if (rebuilt || m_pipelines_changed)
        createRenderPipelines(args);
    else
        for (VulkanRenderObject* object : m_render_objects)
            object->updateGeometries(args);
    args.sceneChangeTime = args.time;
    return true;
}

// Maps a primitive mode to a Vulkan topology. Restart is switched on for the strip and fan modes,
// so that one index buffer can hold several of them: with 32-bit indices, 0 1 2 0xFFFFFFFF 3 4 5
// gives two separate strips. Unlisted modes are drawn as points.
void VulkanSession::Topology(std::uint32_t mode, PrimitiveProperty property, bool wire, VkPrimitiveTopology& topology,
                             bool& restart)
{
    restart = false;
    switch (mode)
    {
    case 2:
        topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        break;
    case 3:
        topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        restart = true;
        break;
    case 4:
        topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        break;
    case 5:
        // Only a filled solid becomes a fan. Mode 5 with wire set, or with another property,
        // becomes a line strip through its vertices, which leaves out the inner edges a fan would
        // show.
        topology = property == PrimitiveProperty::SOLID && !wire ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN
                                                                 : VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        restart = true;
        break;
    case 7:
    case 8:
        topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        restart = true;
        break;
    default:
        topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        break;
    }
}

// The sort order of the batches and thereby their draw order, since drawCamera walks the sorted
// list.
bool VulkanSession::RenderObjectBefore(VulkanRenderObject const* a, VulkanRenderObject const* b)
{
    // std::sort needs a strict order, in which an object does not come before itself.
    if (a == b)
        return false;
    VulkanMaterial const* ma = a->material().get();
    VulkanMaterial const* mb = b->material().get();
    // Between different materials, depth-tested ones come before those without the test, then
    // those that do not write depth, then opaque before transparent, then the higher sort value.
    // With otherwise equal settings, sort value 5 is drawn before 2. The id settles what is left.
    if (ma != mb && ma && mb)
    {
        if (ma->depthTestOff() != mb->depthTestOff())
            return !ma->depthTestOff();
        if (ma->depthWrite() != mb->depthWrite())
            return !ma->depthWrite();
        if (ma->transparent() != mb->transparent())
            return !ma->transparent();
        if (ma->sortValue() != mb->sortValue())
            return ma->sortValue() > mb->sortValue();
        return SessionUUIDLess(ma->uuid(), mb->uuid());
    }
    // Within one material the higher property comes first, then the lower mode, then parity 1
    // before 0. The scene id decides last, as batches equal in material, mode and parity differ in
    // their scene.
    if (a->primitiveProperty() != b->primitiveProperty())
        return a->primitiveProperty() > b->primitiveProperty();
    if (a->primitiveMode() != b->primitiveMode())
        return a->primitiveMode() < b->primitiveMode();
    if (a->parity() != b->parity())
        return a->parity() > b->parity();
    UUID const sa = a->vertexManager() ? a->vertexManager()->sceneId() : SessionUnsetUUID();
    UUID const sb = b->vertexManager() ? b->vertexManager()->sceneId() : SessionUnsetUUID();
    return SessionUUIDLess(sa, sb);
}

// Builds the pipelines of all batches in one call. The create infos point into local arrays that
// must live until that call, and entry i of each array belongs to m_render_objects[i].
void VulkanSession::createRenderPipelines(GraphicsUpdateArguments& args)
{
    // With no batches there is nothing left to build; a flag left set would make
    // updateUniformBuffer request recreation in each frame.
    if (m_render_objects.isEmpty())
        m_pipelines_changed = false;
    if (m_render_objects.isEmpty() || !m_render_definition)
        return;
    VkRenderPass const pass = m_render_definition->renderPass(args.multisample, args.isGrabSetup);
    // The flag stays set here, so the request is repeated until a render pass exists.
    if (pass == VK_NULL_HANDLE)
        return;
    VulkanDevice& device = *m_vulkan_device;
    VkPhysicalDeviceFeatures const& features = device.enabledFeatures();
    // Must come before the arrays are filled: their indices refer to the sorted order.
    std::sort(m_render_objects.begin(), m_render_objects.end(), &VulkanSession::RenderObjectBefore);
    for (VulkanRenderObject* object : m_render_objects)
        object->updateGeometries(args);

    // Placeholders: viewport and scissor are dynamic and set while recording, so these values are
    // ignored. The counts in the state below still apply.
    VkViewport const viewport{0, 0, 1.0f, 1.0f, 0, 1.0f};
    VkRect2D const scissor{{0, 0}, {1, 1}};
    VkPipelineViewportStateCreateInfo viewportState{};
    viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewportState.viewportCount = 1;
    viewportState.pViewports = &viewport;
    viewportState.scissorCount = 1;
    viewportState.pScissors = &scissor;
    // A multisample value of 0 means no multisampling and is treated as 1.
    std::uint32_t const samples = std::max<std::uint32_t>(1, args.multisample);
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = ToSampleCountFlag(samples);
    // Both conditions are needed: Vulkan allows sample shading only with the feature enabled, and
    // with one sample there is nothing to gain. The minimum fraction below is ignored while this
    // is off.
    multisample.sampleShadingEnable = samples > 1 && features.sampleRateShading ? VK_TRUE : VK_FALSE;
    multisample.minSampleShading = 0.9f;
    bool const alpha = features.alphaToOne && samples > 1;
    multisample.alphaToCoverageEnable = alpha ? VK_TRUE : VK_FALSE;
    multisample.alphaToOneEnable = alpha ? VK_TRUE : VK_FALSE;
    Buffer<VkDynamicState> dynamics;
    dynamics.add(VK_DYNAMIC_STATE_VIEWPORT);
    dynamics.add(VK_DYNAMIC_STATE_SCISSOR);
    // Without the wideLines feature Vulkan accepts no width but 1.0, so the state stays fixed at
    // the rasterizer's lineWidth. States listed here have to be set during recording before a
    // draw.
    if (features.wideLines)
        dynamics.add(VK_DYNAMIC_STATE_LINE_WIDTH);
    dynamics.add(VK_DYNAMIC_STATE_DEPTH_BIAS);
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = dynamics.size();
    dynamic.pDynamicStates = dynamics.data();

    // Entry 0 is for opaque materials and replaces the target; entry 1 blends by source alpha.
    // With a source alpha of 0.25 the result is 0.25 of the new colour plus 0.75 of the old.
    VkPipelineColorBlendAttachmentState blendAttachments[2]{};
    for (VkPipelineColorBlendAttachmentState& attachment : blendAttachments)
        attachment.colorWriteMask =
            VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    blendAttachments[1].blendEnable = VK_TRUE;
    blendAttachments[1].srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blendAttachments[1].dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blendAttachments[1].colorBlendOp = VK_BLEND_OP_ADD;
    blendAttachments[1].srcAlphaBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blendAttachments[1].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blendAttachments[1].alphaBlendOp = VK_BLEND_OP_ADD;
    VkPipelineColorBlendStateCreateInfo blends[2]{};
    for (int i = 0; i < 2; ++i)
    {
        blends[i].sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blends[i].logicOpEnable = VK_FALSE;
        blends[i].logicOp = VK_LOGIC_OP_COPY;
        blends[i].attachmentCount = 1;
        blends[i].pAttachments = &blendAttachments[i];
    }

    // Indexed by (depth test off, depth write).
    VkPipelineDepthStencilStateCreateInfo depths[2][2]{};
    for (int off = 0; off < 2; ++off)
        for (int write = 0; write < 2; ++write)
        {
            VkPipelineDepthStencilStateCreateInfo& depth = depths[off][write];
            depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
            depth.depthTestEnable = off ? VK_FALSE : VK_TRUE;
            depth.depthWriteEnable = write ? VK_TRUE : VK_FALSE;
            depth.depthCompareOp = off && write ? VK_COMPARE_OP_ALWAYS : VK_COMPARE_OP_LESS;
            depth.depthBoundsTestEnable = VK_FALSE;
            depth.minDepthBounds = 0.0f;
            depth.maxDepthBounds = 1.0f;
            depth.stencilTestEnable = VK_FALSE;
            // Has no effect while stencilTestEnable is off.
            VkStencilOpState const stencil{VK_STENCIL_OP_KEEP,
                                           VK_STENCIL_OP_REPLACE,
                                           VK_STENCIL_OP_KEEP,
                                           VK_COMPARE_OP_NOT_EQUAL,
                                           0xFFFFFFFFu,
                                           0xFFFFFFFFu,
                                           2};
            depth.front = stencil;
            depth.back = stencil;
        }

    std::uint32_t const count = m_render_objects.size();
    // Sized up front and not resized afterwards, because the create infos keep pointers to the
    // elements and their contents.
    std::vector<Buffer<VkVertexInputBindingDescription>> bindings(count);
    std::vector<Buffer<VkVertexInputAttributeDescription>> attributes(count);
    std::vector<Buffer<VkPipelineShaderStageCreateInfo>> stages(count);
    std::vector<VkPipelineVertexInputStateCreateInfo> inputs(count);
    std::vector<VkPipelineInputAssemblyStateCreateInfo> assemblies(count);
    std::vector<VkPipelineRasterizationStateCreateInfo> rasters(count);
    std::vector<VkGraphicsPipelineCreateInfo> infos(count);
    VkPipelineLayout const layout = VulkanRenderObject::PipelineLayout(m_vulkan_device);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        VulkanRenderObject& object = *m_render_objects[i];
        VulkanMaterial const& record = *object.material();
        // Copies held here keep the pointers below valid through the create call; setPipeline
        // receives the same descriptions afterwards.
        bindings[i] = object.vertexBindings(args);
        attributes[i] = object.vertexAttributes(args);
        stages[i] = object.shaderStages();
        VkPipelineVertexInputStateCreateInfo& input = inputs[i];
        input = VkPipelineVertexInputStateCreateInfo{};
        input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        input.vertexBindingDescriptionCount = bindings[i].size();
        input.pVertexBindingDescriptions = bindings[i].data();
        input.vertexAttributeDescriptionCount = attributes[i].size();
        input.pVertexAttributeDescriptions = attributes[i].data();
        VkPipelineInputAssemblyStateCreateInfo& assembly = assemblies[i];
        assembly = VkPipelineInputAssemblyStateCreateInfo{};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        bool restart = false;
        Topology(static_cast<std::uint32_t>(object.primitiveMode()), object.primitiveProperty(), record.wireframe(),
                 assembly.topology, restart);
        assembly.primitiveRestartEnable = restart ? VK_TRUE : VK_FALSE;
        VkPipelineRasterizationStateCreateInfo& raster = rasters[i];
        raster = VkPipelineRasterizationStateCreateInfo{};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.depthClampEnable = VK_FALSE;
        raster.rasterizerDiscardEnable = VK_FALSE;
        // Enabled for each pipeline, with the actual bias left to the dynamic state, so a change
        // of bias needs no new pipeline.
        raster.depthBiasEnable = VK_TRUE;
        raster.lineWidth = 1.0f;
        // Parity 1 reverses the winding, so the front face is swapped to keep back-face culling on
        // the right side.
        raster.frontFace = object.parity() == 1 ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
        // Wireframe shows the far side's edges too, so it switches culling off even for a
        // one-sided material.
        raster.cullMode = record.noCull() || record.wireframe() ? VK_CULL_MODE_NONE : VK_CULL_MODE_BACK_BIT;
        // Line mode needs the fillModeNonSolid feature. Without it Vulkan permits only filled
        // polygons, so the line properties and wireframe fall back to fill.
        bool const filled = (object.primitiveProperty() == PrimitiveProperty::SOLID && !record.wireframe()) ||
                            !features.fillModeNonSolid;
        raster.polygonMode = filled ? VK_POLYGON_MODE_FILL : VK_POLYGON_MODE_LINE;

        VkGraphicsPipelineCreateInfo& info = infos[i];
        info = VkGraphicsPipelineCreateInfo{};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        // The first pipeline is the base and the rest derive from it: with three batches, entries
        // 1 and 2 name index 0. The base has to come earlier in the same array, and the unused
        // basePipelineHandle stays null from the zeroing above.
        info.flags = i == 0 ? VK_PIPELINE_CREATE_ALLOW_DERIVATIVES_BIT : VK_PIPELINE_CREATE_DERIVATIVE_BIT;
        info.basePipelineIndex = i == 0 ? -1 : 0;
        info.stageCount = stages[i].size();
        info.pStages = stages[i].data();
        info.pVertexInputState = &inputs[i];
        info.pInputAssemblyState = &assemblies[i];
        info.pViewportState = &viewportState;
        info.pRasterizationState = &rasters[i];
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depths[record.depthTestOff() ? 1 : 0][record.depthWrite() ? 1 : 0];
        info.pColorBlendState = &blends[record.transparent() ? 1 : 0];
        info.pDynamicState = &dynamic;
        info.layout = layout;
        info.renderPass = pass;
        info.subpass = 0;
    }

    // The pipelines being replaced may still be in use by submitted work.
    device.waitIdle("Vulkan Instance: End Single Time Command");
    // Made once and kept across rebuilds until cleanup, so that later batches can reuse earlier
    // compilation results.
    if (!m_pipeline_cache)
    {
        VkPipelineCacheCreateInfo cache{};
        cache.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
        CheckVulkanResult(vkCreatePipelineCache(device.device(), &cache, nullptr, &m_pipeline_cache),
                          "Vulkan Session: Create pipeline cache");
    }
    std::vector<VkPipeline> pipelines(count, VK_NULL_HANDLE);
    VkResult const made =
        vkCreateGraphicsPipelines(device.device(), m_pipeline_cache, count, infos.data(), nullptr, pipelines.data());
    // Only a lost device is reported at once. Other failures wait until the pipelines that did
    // succeed have been handed to their objects.
    if (made == VK_ERROR_DEVICE_LOST)
        CheckVulkanResult(made, "Vulkan Session: Create pipelines");
    device.waitIdle("test wait idle");
    // A pipeline that failed is left empty (its object is not drawn); the others draw on.
    Buffer<VulkanMaterial*> failed;
    // Failure is noted per material, and once each: one failed batch is enough, even if other
    // batches of that material succeeded.
    for (std::uint32_t i = 0; i < count; ++i)
        if (made != VK_SUCCESS && pipelines[i] == VK_NULL_HANDLE &&
            !failed.contains(m_render_objects[i]->material().get()))
            failed.add(m_render_objects[i]->material().get());
    // Failed entries are handed over as null handles too, which makes drawCamera pass over those
    // objects.
    for (std::uint32_t i = 0; i < count; ++i)
        m_render_objects[i]->setPipeline(pipelines[i], attributes[i], bindings[i]);
    // Notes the present toggles as ones that worked. Failed materials are left out, so their
    // earlier working values remain available below.
    for (VulkanRenderObject* object : m_render_objects)
        if (!failed.contains(object->material().get()))
            object->material()->markDrawn();
    // Reset even after a failure, so that the same failing pipelines are not built again in each
    // frame.
    m_pipelines_changed = false;
    device.waitIdle("test wait idle");
    if (made == VK_SUCCESS)
        return;
    // What the failing materials drew with before goes back into them, so that the next rebuild draws them as
    // they were and their toggles show it.
    std::vector<DrawnToggles> toggles;
    // Only toggles that changed since the last successful draw are put back. If a material drew
    // with wireframe off and fails with it on, off is restored; if nothing differs, or it has not
    // drawn yet, there is nothing to return to.
    for (VulkanMaterial* record : failed)
        if (record->hasDrawn() && !record->materials().isEmpty() &&
            (record->wireframe() != record->drawnWireframe() || record->noCull() != record->drawnTwoSided()))
            toggles.push_back(DrawnToggles{record->materials()[0], record->drawnWireframe(), record->drawnTwoSided()});
    if (!toggles.empty())
        putBackToggles(toggles, args.lookup);
    // Comes last, after the flag, the working pipelines and the toggles have been dealt with.
    CheckVulkanResult(made, "Vulkan Session: Create pipelines");
}

// The plain session leaves the materials as they are; a derived session may write the toggles
// back.
void VulkanSession::putBackToggles(std::vector<DrawnToggles> const&, DesignObjectLookup*) {}

// --- Drawing ------------------------------------------------------------------------------------------------------

bool VulkanSession::drawCamera(GraphicsUpdateArguments& args)
{
    DynamicPointer<VulkanCameraManager> manager;
    {
        RLock lock(this);
        auto const found = m_camera_managers.find(args.camera);
        if (found != m_camera_managers.end())
            manager = found->second;
    }
    // An unknown camera draws nothing; the session is marked changed instead of a manager being
    // made here, which would need the write lock.
    if (!manager)
    {
        markChanged();
        return false;
    }
    RLock lock(this);
    // Keeps the draw filter from being changed by a holder of its write lock while the draws are
    // recorded.
    RLock filter(static_cast<void const*>(args.drawFilter.get()));
    Material override;
    if (manager->useCameraMaterial())
    {
        auto const found = m_materials.find(manager->overrideMaterial());
        if (found != m_materials.end() && !found->second->materials().isEmpty())
            override = found->second->materials()[0];
    }
    // Assigned even when there is no override, so that the material of a camera drawn earlier with
    // the same arguments does not carry over.
    args.material = override;
    bool drawn = false;
    for (VulkanRenderObject* object : m_render_objects)
        if (object->pipeline() != VK_NULL_HANDLE)
            drawn = object->recordDraw(args, manager->descriptorSet()) || drawn;
    return drawn;
}

// Uploads the changed uniform of the camera in args, then those of all materials and render
// objects. The read lock is enough, since the tables themselves are not changed.
void VulkanSession::updateCameraUniform(GraphicsUpdateArguments& args)
{
    RLock lock(this);
    auto const found = m_camera_managers.find(args.camera);
    if (found != m_camera_managers.end() && found->second->uniformChanged())
        found->second->uploadUniform();
    for (auto& entry : m_materials)
        entry.second->uploadUniforms();
    for (VulkanRenderObject* object : m_render_objects)
        object->uploadMatrixUniforms();
}
} // namespace KALTO
