/*
 * Draws a group of geometries that share a material, a vertex manager and one graphics pipeline,
 * with one instance record per model. addGeometry groups models by geometry; updateGeometries
 * rebuilds the index ranges and records in full, while update refreshes what is newer than
 * m_last_update. uploadMatrixUniforms then copies changed records to the instance buffer, and
 * recordDraw issues the draw calls. Records follow the order of the entries and, within an entry,
 * of its models, and the methods rely on that order to match a model with its record. Changes that
 * go beyond new data are reported through flags in the update arguments.
 */
#include "Modules/GpuRenderer/Scene/VulkanRenderObject.h"

#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Cameras/VulkanCameraManager.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Device/VulkanDeviceTable.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/GpuRenderer/Materials/VulkanMaterial.h"
#include "Modules/GpuRenderer/Scene/VulkanVertexManager.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace KALTO
{
// vertexAttributes describes the same layout: 64 bytes of matrix, 12 of offset, 4 of flags and 4
// of colour make 84, which leaves no padding.
static_assert(sizeof(VulkanRenderObject::InstanceRecord) == 84, "the vertex stage reads 84-byte instance records");

namespace
{
// One table serves all render objects, built on first use; the function passed to it destroys a
// layout on the device it belongs to.
VulkanDeviceTable<VkPipelineLayout>& RenderPipelineLayouts()
{
    static VulkanDeviceTable<VkPipelineLayout> table([](VkDevice device, VkPipelineLayout layout)
                                                     { vkDestroyPipelineLayout(device, layout, nullptr); });
    return table;
}

TypeInfo InstanceRecordType()
{
    TypeInfo type;
    type.size = sizeof(VulkanRenderObject::InstanceRecord);
    type.componentSize = sizeof(VulkanRenderObject::InstanceRecord);
    return type;
}

bool RenderObjectDeleted(DesignObject const& object)
{
    // An object without a record counts as deleted too, and the test order keeps isDeleted from
    // being called on a missing record.
    return !object.record() || object.record()->isDeleted();
}

// Truncation toward zero; a coordinate that is not a finite 32-bit value counts as 0.
std::int32_t RenderTruncate(double value)
{
    // Converting a double outside the 32-bit range is undefined behaviour, so this test must come
    // before the cast. Both limits themselves also give 0.
    if (!std::isfinite(value) || value >= 2147483647.0 || value <= -2147483648.0)
        return 0;
    return static_cast<std::int32_t>(std::trunc(value));
}

// NaN stands for a thickness that is not set. Plain == would find it different from itself and
// report a change each time the values are compared.
bool RenderSameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

bool VulkanRenderObject::InstanceRecord::operator==(InstanceRecord const& other) const
{
    // A byte comparison is exact: it needs a record without padding, tells 0.0 from -0.0, and
    // finds a NaN equal to one with the same bits.
    return std::memcmp(this, &other, sizeof(InstanceRecord)) == 0;
}

VulkanRenderObject::VulkanRenderObject(DynamicPointer<VulkanDevice> const& device) : m_device(device)
{
    m_instance_buffer.reset(new VulkanBuffer(String("Matrix Uniform"), device));
    m_instance_buffer->setUsage(BufferUsage::Instance);
}

// The pipeline, material, vertex manager, entries and records are not copied, and the instance
// buffer is a new one. Sharing the pipeline handle would have both destructors destroy it.
VulkanRenderObject::VulkanRenderObject(VulkanRenderObject const& other)
    : m_primitive_property(other.m_primitive_property), m_primitive_mode(other.m_primitive_mode),
      m_device(other.m_device), m_last_update(other.m_last_update), m_records_dirty(other.m_records_dirty),
      m_parity(other.m_parity)
{
    m_instance_buffer.reset(new VulkanBuffer(String("Matrix Uniform"), m_device));
    m_instance_buffer->setUsage(BufferUsage::Instance);
}

VulkanRenderObject::~VulkanRenderObject()
{
    // Vulkan needs the creating device for this call; if that device is no longer valid, the
    // handle is just dropped.
    if (m_pipeline != VK_NULL_HANDLE && !m_device.isNull() && m_device->isValid())
        vkDestroyPipeline(m_device->device(), m_pipeline, nullptr);
    m_pipeline = VK_NULL_HANDLE;
    m_instance_buffer = nullptr;
    m_device = nullptr;
}

void VulkanRenderObject::setVertexManager(DynamicPointer<VulkanVertexManager> const& manager)
{
    if (m_vertex_manager.get() == manager.get())
        return;
    m_vertex_manager = manager;
    // Time 0 makes the next update treat the geometries as changed, so ranges and records are
    // checked against the new manager.
    m_last_update = Time(0);
}

void VulkanRenderObject::setMaterial(DynamicPointer<VulkanMaterial> const& material)
{
    if (m_material.get() == material.get())
        return;
    m_material = material;
    // Records carry flags and colours taken from the material, so the next update has to look at
    // the models again.
    m_last_update = Time(0);
}

// Takes over ownership of the pipeline; passing the handle already held keeps it. A replaced
// pipeline is destroyed at once, so no unfinished command buffer may still use it. The attributes
// and bindings are kept so that update can tell when a geometry no longer fits the pipeline.
void VulkanRenderObject::setPipeline(VkPipeline pipeline, Buffer<VkVertexInputAttributeDescription> const& attributes,
                                     Buffer<VkVertexInputBindingDescription> const& bindings)
{
    if (m_pipeline != VK_NULL_HANDLE && m_pipeline != pipeline && m_device->isValid())
        vkDestroyPipeline(m_device->device(), m_pipeline, nullptr);
    m_pipeline = pipeline;
    m_attribute_cache = attributes;
    m_binding_cache = bindings;
}

std::uint32_t VulkanRenderObject::instanceCount() const
{
    // This is the uploaded size, which can lag behind m_records until uploadMatrixUniforms has
    // run.
    return m_instance_buffer->size();
}

// Puts the model under the entry of its geometry, found by UUID, and makes that entry on first
// sight. Models are not checked for duplicates: adding one twice gives two instances. No record is
// built here; resetting the time leaves that to the next update.
void VulkanRenderObject::addGeometry(Geometry const& geometry, Model const& model, Material const& rootMaterial)
{
    UUID const id = geometry.uuid();
    auto found = m_geometry_index.find(id);
    if (found == m_geometry_index.end())
    {
        // The size before the add is the position the new entry will take: the third distinct
        // geometry gets 2.
        m_geometry_index.add(id, m_entries.size());
        GeometryEntry entry;
        entry.geometry = geometry;
        entry.thickness = std::numeric_limits<float>::quiet_NaN();
        m_entries.add(entry);
        found = m_geometry_index.find(id);
    }
    ModelInstance instance;
    instance.model = model;
    instance.rootMaterial = rootMaterial;
    m_entries[found->second].models.add(instance);
    m_last_update = Time(0);
}

void VulkanRenderObject::clearGeometries()
{
    m_entries.clear();
    m_geometry_index.clear();
    m_records.clear();
    // Marks the now empty list for upload, so that the instance buffer shrinks to size 0 as well.
    m_records_dirty = true;
    m_last_update = Time(0);
}

// --- Instance records -----------------------------------------------------------------------------------

VulkanRenderObject::InstanceRecord VulkanRenderObject::buildInstanceRecord(Model const& model,
                                                                           Geometry const& geometry) const
{
    InstanceRecord record;
    // Kept in double precision until the large part of the translation is split off. Elements 12
    // to 14 hold the translation.
    Matrix<double, 4, 4> m = model.getCompleteTransform() * geometry.getTransform();
    std::uint32_t const inherited = model.inheritedFlags();
    auto flag = [inherited](unsigned n) { return (inherited >> n) & 1u; };
    if (flag(7) && flag(8))
    {
        for (unsigned i = 0; i < 3; ++i)
        {
            // The whole part goes to the integer offset and the fraction stays in the matrix. A
            // translation of 100000000.25 gives offset 100000000 and 0.25, whereas a float alone
            // would lose the quarter, its steps being 8 at that size. If the coordinate cannot be
            // truncated, the offset is 0 and the matrix keeps the full value.
            record.offset[i] = RenderTruncate(m[12 + i]);
            m[12 + i] -= record.offset[i];
        }
        for (unsigned i = 0; i < 16; ++i)
            record.matrix[i] = static_cast<float>(m[i]);
    }
    else
    {
        // Here the matrix is made relative to the centre of rotation, and the centre travels
        // separately. With centre 10.5 and translation 12 on x, offset is 10, matrix[12] is 1.5
        // and matrix[3] is 0.5.
        Vector<3, double> centre = model.globalCenterOfRotation();
        for (unsigned i = 0; i < 3; ++i)
            if (!std::isfinite(centre[i]))
                centre[i] = 0.0;
        for (unsigned i = 0; i < 3; ++i)
        {
            record.offset[i] = RenderTruncate(centre[i]);
            m[12 + i] -= centre[i];
        }
        for (unsigned i = 0; i < 16; ++i)
            record.matrix[i] = static_cast<float>(m[i]);
        // Elements 3, 7 and 11 carry the fraction of the centre, so this has to follow the loop
        // that copies all 16 elements.
        for (unsigned i = 0; i < 3; ++i)
            record.matrix[4 * i + 3] = static_cast<float>(centre[i] - record.offset[i]);
    }

    VulkanMaterial const* material = m_material.get();
    // Bits 0 to 5 mirror the vertex properties 0 to 5 that the geometry has.
    for (unsigned i = 0; i < 6; ++i)
        if (geometry.hasVertexProperty(static_cast<VertexProperty>(i)))
            record.flags[0] |= std::uint8_t(1u << i);
    record.flags[0] |= 0x80;
    record.flags[1] |= 0x02;
    // This bit and 0x10 below are set when inherited flags 7 and 8 are missing. checkModels reads
    // both back to learn which form the matrix has.
    if (!flag(7))
        record.flags[1] |= 0x04;
    if (!flag(6))
        record.flags[1] |= 0x08;
    if (!flag(8))
        record.flags[1] |= 0x10;
    unsigned const type = static_cast<unsigned>(geometry.getGeometryType());
    bool const switchA = material && material->switchA();
    bool const switchB = material && material->switchB();
    if (m_parity)
        record.flags[2] |= 0x01;
    if (type >= 2 && switchA)
        record.flags[2] |= 0x02;
    if (material && (material->byEntity() || material->byLayer()))
        record.flags[2] |= 0x04;
    // One of the three conditions is enough: a geometry of type 1 counts as solid once its
    // thickness mode is 2 or more. The bit below also needs a material with a non-zero shading
    // model and switchA off.
    bool const solid = static_cast<unsigned>(geometry.thicknessMode()) >= 2 || type >= 2 ||
                       geometry.mode(PrimitiveProperty(1)) != PrimitiveMode::NO_PRIMITIVES;
    if (solid && !switchA && material && material->shadingModel() != 0)
        record.flags[2] |= 0x08;
    if (geometry.hasVertexProperty(VertexProperty::NORMAL) && !(type == 0 && switchB))
        record.flags[2] |= 0x10;
    record.flags[2] |= 0x20;
    // The material's bytes are merged by OR, so they can add bits to those above but not clear
    // one.
    if (material)
        for (unsigned i = 0; i < 4; ++i)
            record.flags[i] |= material->textureFlagBytes()[i];
    if (material && (material->byEntity() || material->byLayer()))
    {
        // If the material is set both by entity and by layer, the entity wins and 2 is passed.
        RGBColor const colour = model.customModelColor(material->byEntity() ? 2u : 3u);
        record.colour[0] = colour.r, record.colour[1] = colour.g, record.colour[2] = colour.b,
        record.colour[3] = colour.a;
    }
    return record;
}

// --- Per-frame update -----------------------------------------------------------------------------------

void VulkanRenderObject::computeRanges(GeometryEntry& entry, GraphicsUpdateArguments& args, bool changed)
{
    // Refreshes the rows this entry draws, if its geometry changed or the vertex manager's buffers
    // did since the last update. The caller decides the first through `changed`; updateGeometries
    // passes true to force it.
    Geometry const& geometry = entry.geometry;
    // Restart strips too draw the geometry's own rows: the scene's index column holds every geometry's primitives
    // (and breaks in the rows none uses yet), which drawn whole would join them all into one outline.
    bool const buffersChanged = !m_vertex_manager.isNull() && m_vertex_manager->lastBufferChange() >= m_last_update;
    if (!changed && !buffersChanged)
        return;
    // The design library gives the primitive's first index row as an absolute row of the scene's index column.
    std::uint32_t const firstIndex = geometry.indexOffset(m_primitive_property);
    std::uint32_t const indexCount = geometry.primitiveIndexCount(m_primitive_property);
    std::uint32_t const firstVertex = geometry.vertexOffset();
    std::uint32_t const vertexCount = geometry.vertexCount();
    // While the geometry itself is unchanged, only the starting rows are compared, since those
    // move when the shared buffers are laid out anew.
    if (firstIndex == entry.firstIndex && firstVertex == entry.firstVertex &&
        (!changed || (indexCount == entry.indexCount && vertexCount == entry.vertexCount)))
        return;
    entry.firstIndex = firstIndex;
    entry.indexCount = indexCount;
    entry.firstVertex = firstVertex;
    entry.vertexCount = vertexCount;
    if (indexCount != 0 && !m_vertex_manager.isNull())
    {
        DynamicPointer<GraphicsBuffer> const index = m_vertex_manager->indexBuffer();
        // The sum is made in 64 bits so that it cannot wrap. With first row 90 and 30 indices the
        // buffer needs at least 120 rows; a smaller one calls for a new pipeline setup, and
        // drawEntry skips the entry meanwhile.
        if (index.isNull() || index->size() < std::uint64_t(firstIndex) + indexCount)
            args.setPipelineRecreationNeeded();
    }
    args.sceneChangeTime = args.time;
    args.setScreenDrawAll(true);
}

void VulkanRenderObject::checkModels(GeometryEntry& entry, GraphicsUpdateArguments& args, std::uint32_t& position,
                                     Buffer<ModelInstance>& readd)
{
    // `position` is the record index of the model being looked at. It comes in at the entry's
    // first record and moves on by one for each model that stays.
    bool const geometryNewer = entry.geometry.getModifiedTime() > m_last_update;
    for (std::uint32_t m = 0; m < entry.models.size(); ++m)
    {
        ModelInstance& instance = entry.models[m];
        Model const& model = instance.model;
        if (!model.isValid() || model.isDeleted())
        {
            // Removal shifts the later models down and ends the scan of this entry; both kinds of
            // recreation are requested along with it.
            entry.models.removeAt(m);
            args.setModelRecreation(true);
            args.setScreenDrawAll(true);
            args.setPipelineRecreationNeeded();
            return;
        }
        bool const modelNewer = model.getAscModifiedTime(true, true) > m_last_update;
        if (modelNewer)
        {
            Geometry const current = model.shownGeometry();
            if (!current.isValid() || !(current == entry.geometry))
            {
                // `instance` refers into entry.models, so it is saved before removeAt. The model
                // now shows another geometry, and update adds it again under that one.
                readd.add(instance);
                entry.models.removeAt(m);
                args.setScreenDrawAll(true);
                args.setPipelineRecreationNeeded();
                return;
            }
            Material const root = model.getRootMaterial(m_primitive_property);
            // A different root material matters only if it is not the one m_material was made
            // from, which the cached UUID tells.
            if (!(root == instance.rootMaterial) &&
                (!root.isValid() || m_material.isNull() || !(root.uuid() == m_material->cachedUuid())))
            {
                args.setModelRecreation(true);
                args.setScreenDrawAll(true);
                args.setPipelineRecreationNeeded();
            }
        }
        if (modelNewer || geometryNewer)
        {
            // As a rebuild has it: a geometry emptied and filled again is drawn again, its model unchanged.
            bool const visible = model.isVisible() && entry.vertexCount != 0;
            if (visible != instance.visible)
            {
                instance.visible = visible;
                args.sceneChangeTime = args.time;
                args.setScreenDrawAll(true);
            }
            InstanceRecord const record = buildInstanceRecord(model, entry.geometry);
            // With both bits clear the matrix is the plain transform apart from the split
            // translation. In the other form elements 3, 7 and 11 hold parts of the centre, so its
            // parity is not tested.
            if (!(record.flags[1] & 0x04) && !(record.flags[1] & 0x10))
            {
                Matrix<double, 4, 4> matrix;
                for (unsigned i = 0; i < 16; ++i)
                    matrix[i] = record.matrix[i];
                // m_parity is shared by the whole object and written into each record, so a model
                // whose parity differs cannot stay in this group.
                if (Geometry::parity(matrix, m_primitive_mode) != m_parity)
                {
                    args.setModelRecreation(true);
                    args.setPipelineRecreationNeeded();
                }
            }
            if (position < m_records.size())
            {
                if (!(record == m_records[position]))
                {
                    // A new matrix or colour needs just an upload and a redraw; different flags
                    // also ask for the pipeline to be made again.
                    if (std::memcmp(record.flags, m_records[position].flags, 4) != 0)
                        args.setPipelineRecreationNeeded();
                    m_records[position] = record;
                    m_records_dirty = true;
                    args.setScreenDrawAll(true);
                }
            }
            else
            {
                m_records.add(record);
                args.sceneChangeTime = args.time;
                m_records_dirty = true;
                args.setPipelineRecreationNeeded();
                args.setScreenDrawAll(true);
            }
        }
        ++position;
    }
}

void VulkanRenderObject::update(GraphicsUpdateArguments& args)
{
    // Because of >=, a buffer change stamped with the very time of the last update still counts as
    // new.
    if (!m_vertex_manager.isNull() && m_vertex_manager->lastBufferChange() >= m_last_update)
    {
        args.sceneChangeTime = args.time;
        args.setScreenDrawAll(true);
    }
    std::uint32_t position = 0;
    Buffer<ModelInstance> readd;
    // The loop header has no increment: after a removal the next entry already sits at position e.
    for (std::uint32_t e = 0; e < m_entries.size();)
    {
        GeometryEntry& entry = m_entries[e];
        if (RenderObjectDeleted(entry.geometry))
        {
            args.setModelRecreation(true);
            m_geometry_index.erase(entry.geometry.uuid());
            // Positions behind the removed entry drop by one to match m_entries: on removing entry
            // 1 of 4, 2 becomes 1 and 3 becomes 2. Otherwise addGeometry would put models into the
            // wrong entry.
            for (auto mapped = m_geometry_index.begin(); mapped != m_geometry_index.end(); ++mapped)
                if (mapped->second > e)
                    mapped.value() -= 1;
            m_entries.removeAt(e);
            continue;
        }
        bool const changed = m_last_update < entry.geometry.getModifiedTime();
        // Has to run first, since the drawable test below and the visibility test in checkModels
        // read the counts it stores.
        computeRanges(entry, args, changed);
        // The first model's material speaks for the entry. If it is now drawn with another
        // primitive property, the grouping into render objects is out of date; LEGACY objects are
        // exempt.
        if (!entry.models.isEmpty() && m_primitive_property != PrimitiveProperty::LEGACY &&
            entry.models[0].rootMaterial.isValid() &&
            entry.models[0].rootMaterial.defaultRenderProperty() != m_primitive_property)
        {
            args.setModelRecreation(true);
            args.setScreenDrawAll(true);
        }
        if (changed)
        {
            // Both caches are empty until setPipeline has stored a vertex layout, and then there
            // is nothing to compare.
            if (!m_binding_cache.isEmpty() || !m_attribute_cache.isEmpty())
            {
                Buffer<VkVertexInputBindingDescription> const bindings = vertexBindings(args);
                Buffer<VkVertexInputAttributeDescription> const attributes = vertexAttributes(args);
                // The sizes are compared first, so that memcmp cannot read past the end of the
                // shorter list.
                bool const same = bindings.size() == m_binding_cache.size() &&
                                  attributes.size() == m_attribute_cache.size() &&
                                  std::memcmp(bindings.data(), m_binding_cache.data(),
                                              bindings.size() * sizeof(VkVertexInputBindingDescription)) == 0 &&
                                  std::memcmp(attributes.data(), m_attribute_cache.data(),
                                              attributes.size() * sizeof(VkVertexInputAttributeDescription)) == 0;
                if (!same)
                    args.setModelRecreation(true);
            }
            if (entry.geometry.mode(m_primitive_property) != m_primitive_mode)
                args.setModelRecreation(true);
            // A polyline has its own thickness; other geometries use the material's line width, or
            // NaN when there is no material.
            float const thickness =
                entry.geometry.thicknessMode() == Geometry::polyline_thickness
                    ? static_cast<float>(entry.geometry.thickness())
                    : (m_material.isNull() ? std::numeric_limits<float>::quiet_NaN() : m_material->lineWidth());
            if (!RenderSameFloat(thickness, entry.thickness))
            {
                entry.thickness = thickness;
                args.sceneChangeTime = args.time;
                args.setScreenDrawAll(true);
            }
            bool const drawable = entry.geometry.isEnabled() && (entry.indexCount != 0 || entry.vertexCount != 0);
            if (drawable != entry.drawable)
            {
                entry.drawable = drawable;
                args.sceneChangeTime = args.time;
                args.setScreenDrawAll(true);
            }
        }
        bool anyModelNewer = false;
        // An invalid model counts as newer, so that checkModels gets to see and remove it.
        for (ModelInstance const& instance : entry.models)
            anyModelNewer = anyModelNewer || !instance.model.isValid() ||
                            instance.model.getAscModifiedTime(true, true) > m_last_update;
        if (!changed && !anyModelNewer)
        {
            // Skipped models still own records, so the position moves past them; otherwise later
            // entries would be compared with the wrong records.
            position += entry.models.size();
            ++e;
            continue;
        }
        checkModels(entry, args, position, readd);
        ++e;
    }
    // Done after the loop because addGeometry may append to m_entries, into which the loop holds a
    // reference. A model without a valid shown geometry is dropped here.
    for (ModelInstance const& instance : readd)
    {
        Geometry const geometry = instance.model.shownGeometry();
        if (geometry.isValid())
            addGeometry(geometry, instance.model, instance.model.getRootMaterial(m_primitive_property));
    }
    // Cuts off the records of models that are gone: if 4 models were walked and 5 records exist,
    // the last one goes.
    if (position != m_records.size())
    {
        m_records.setSize(position);
        m_records_dirty = true;
        args.setScreenDrawAll(true);
    }
    // Models added again have no checked record yet. Storing args.time would undo the reset made
    // by addGeometry and hide them from the next update.
    m_last_update = readd.isEmpty() ? args.time : Time(0);
}

void VulkanRenderObject::updateGeometries(GraphicsUpdateArguments& args)
{
    Buffer<InstanceRecord> records;
    for (GeometryEntry& entry : m_entries)
    {
        // These values make computeRanges find a difference, so that it stores the ranges and
        // checks the index buffer again even if nothing moved.
        entry.firstIndex = entry.indexCount = entry.firstVertex = entry.vertexCount = 0xFFFFFFFFu;
        computeRanges(entry, args, true);
        entry.drawable = entry.geometry.isEnabled() && (entry.indexCount != 0 || entry.vertexCount != 0);
        for (ModelInstance& instance : entry.models)
        {
            bool const visible = instance.model.isVisible() && entry.vertexCount != 0;
            if (visible != instance.visible)
            {
                instance.visible = visible;
                args.sceneChangeTime = args.time;
                args.setScreenDrawAll(true);
            }
            // Adding in entry order, then model order, gives the numbering that update and
            // recordDraw count by.
            records.add(buildInstanceRecord(instance.model, entry.geometry));
        }
    }
    bool same = records.size() == m_records.size();
    for (std::uint32_t i = 0; same && i < records.size(); ++i)
        same = records[i] == m_records[i];
    if (!same)
    {
        // The uploaded buffer is too small for the new records and will have to grow, which counts
        // as a change of the scene.
        if (m_instance_buffer->capacity() < records.size())
            args.sceneChangeTime = args.time;
        m_records = records;
        // An empty list is not uploaded. recordDraw still draws nothing then, because its mask has
        // no element set.
        m_records_dirty = !m_records.isEmpty();
        args.setScreenDrawAll(true);
    }
    if (!m_vertex_manager.isNull() && !m_material.isNull())
    {
        // Without a lookup the scene is a default one; if it is not valid, the colour column
        // cannot be updated and the models have to be made again.
        Scene const scene = args.lookup ? args.lookup->scene(m_vertex_manager->sceneId(), false) : Scene();
        if (scene.isValid())
            m_vertex_manager->updateColumn(args, scene, m_material->colorChannel());
        else
            args.setModelRecreation(true);
    }
    // Leaves the next update to compare all models once more, whatever their times.
    m_last_update = Time(0);
    uploadMatrixUniforms();
}

// Copies the records to the instance buffer if they changed, and returns whether it did.
bool VulkanRenderObject::uploadMatrixUniforms()
{
    if (!m_records_dirty)
        return false;
    WLock lock(this);
    // Another thread may have uploaded the records while this one waited for the lock.
    if (!m_records_dirty)
        return false;
    GraphicsBuffer& buffer = *m_instance_buffer;
    TypeInfo const type = InstanceRecordType();
    if (!(buffer.type() == type))
    {
        // The old device buffer was made for another element type, so it is released before the
        // type changes.
        buffer.releaseDeviceBuffer();
        buffer.setType(type);
    }
    // Sets the size before mapping, so that the mapped range exists; with no records the mapping
    // of zero bytes is skipped.
    buffer.setSize(m_records.size());
    if (!m_records.isEmpty())
    {
        std::uint64_t const bytes = std::uint64_t(m_records.size()) * sizeof(InstanceRecord);
        std::memcpy(buffer.mapMemory(0, bytes), m_records.data(), bytes);
        buffer.unmapMemory();
    }
    m_records_dirty = false;
    return true;
}

// --- Pipeline inputs ------------------------------------------------------------------------------------

Buffer<VkPipelineShaderStageCreateInfo> VulkanRenderObject::shaderStages()
{
    // The vertex manager supplies the vertex stage and the material the fragment stage, so an
    // object lacking one of them gets an incomplete list.
    Buffer<VkPipelineShaderStageCreateInfo> stages;
    bool const grid = !m_material.isNull() && m_material->hasGrid();
    bool const textured = !m_material.isNull() && m_material->hasTextureNames();
    if (!m_vertex_manager.isNull())
        m_vertex_manager->addVertexStage(stages, m_primitive_mode, grid, textured);
    if (!m_material.isNull())
        m_material->addFragmentStage(m_primitive_mode, stages);
    return stages;
}

Buffer<VkVertexInputBindingDescription> VulkanRenderObject::vertexBindings(GraphicsUpdateArguments& args)
{
    Buffer<VkVertexInputBindingDescription> out;
    if (m_vertex_manager.isNull())
        return out;
    out = m_vertex_manager->vertexBindings(args, m_material.isNull() ? String() : m_material->colorChannel());
    // An empty list is passed on as it is, rather than a layout made of instance data alone.
    if (out.isEmpty())
        return out;
    VkVertexInputBindingDescription instance{};
    // Binding 0 belongs to the instance records, which is why recordDraw puts the instance buffer
    // first in its list.
    instance.binding = 0;
    instance.stride = sizeof(InstanceRecord);
    instance.inputRate = VK_VERTEX_INPUT_RATE_INSTANCE;
    out.add(instance);
    return out;
}

Buffer<VkVertexInputAttributeDescription> VulkanRenderObject::vertexAttributes(GraphicsUpdateArguments& args)
{
    Buffer<VkVertexInputAttributeDescription> out;
    if (m_vertex_manager.isNull())
        return out;
    out = m_vertex_manager->vertexAttributes(args, m_material.isNull() ? String() : m_material->colorChannel());
    if (out.isEmpty())
        return out;
    // The instance attributes take the locations after the manager's. If it supplies 3, the matrix
    // columns get 3 to 6, the offset 7, the flags 8 and the colour 9.
    std::uint32_t const first = out.size();
    VkFormat const formats[7] = {VK_FORMAT_R32G32B32A32_SFLOAT,
                                 VK_FORMAT_R32G32B32A32_SFLOAT,
                                 VK_FORMAT_R32G32B32A32_SFLOAT,
                                 VK_FORMAT_R32G32B32A32_SFLOAT,
                                 VK_FORMAT_R32G32B32_SINT,
                                 VK_FORMAT_R32_UINT,
                                 VK_FORMAT_R32_UINT};
    // Four columns of 16 bytes end at 64, the three offset integers at 76, the flag bytes at 80
    // and the colour bytes at 84. Reordering the record's fields means changing this table too.
    std::uint32_t const offsets[7] = {0, 16, 32, 48, 64, 76, 80};
    for (std::uint32_t i = 0; i < 7; ++i)
        out.add(VkVertexInputAttributeDescription{first + i, 0, formats[i], offsets[i]});
    return out;
}

VkPipelineLayout VulkanRenderObject::PipelineLayout(DynamicPointer<VulkanDevice> const& device)
{
    // Set 0 is the camera and set 1 the material; recordDraw binds its descriptor sets in the same
    // order.
    VkDescriptorSetLayout const layouts[2] = {VulkanCameraManager::descriptorSetLayout(device),
                                              VulkanMaterial::DescriptorSetLayout(device)};
    return RenderPipelineLayouts().get(*device,
                                       [&layouts](VulkanDevice& owner)
                                       {
                                           VkPipelineLayoutCreateInfo info{};
                                           info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
                                           info.setLayoutCount = 2;
                                           info.pSetLayouts = layouts;
                                           VkPipelineLayout layout = VK_NULL_HANDLE;
                                           CheckVulkanResult(
                                               vkCreatePipelineLayout(owner.device(), &info, nullptr, &layout),
                                               "Render Object: create pipeline layout");
                                           return layout;
                                       });
}

// --- Recording ------------------------------------------------------------------------------------------

void VulkanRenderObject::drawEntry(VkCommandBuffer commands, GeometryEntry const& entry, std::uint32_t firstInstance,
                                   std::uint32_t count, bool& indexBound)
{
    // Draws `count` instances of one geometry, with indices if it has them. firstInstance is the
    // index of the first record, which the instance-rate attributes are read from. Ranges that the
    // buffers do not yet cover are skipped rather than read out of bounds.
    if (entry.indexCount == 0)
    {
        // A restart strip is made by its index rows alone.
        bool const restart = m_primitive_mode == PrimitiveMode::LINE_STRIP_RESTART ||
                             m_primitive_mode == PrimitiveMode::TRIANGLE_STRIP_RESTART;
        if (restart || entry.vertexCount == 0 ||
            m_vertex_manager->propertyBuffer(VertexProperty::POSITION)->size() <
                std::uint64_t(entry.firstVertex) + entry.vertexCount)
            return;
        vkCmdDraw(commands, entry.vertexCount, count, entry.firstVertex, firstInstance);
        return;
    }
    DynamicPointer<GraphicsBuffer> const index = m_vertex_manager->indexBuffer();
    if (index.isNull() || index->size() < std::uint64_t(entry.firstIndex) + entry.indexCount)
        return;
    if (!indexBound)
    {
        // indexBound is shared by the entries of one recordDraw call, so the scene's index buffer
        // is bound once, at the first indexed draw.
        vkCmdBindIndexBuffer(commands, static_cast<VulkanBuffer&>(*index).buffer(), 0,
                             m_vertex_manager->hasUint32Indices() ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
        indexBound = true;
    }
    // The vertex offset is 0, so the index values are used as they are and entry.firstVertex plays
    // no part here.
    vkCmdDrawIndexed(commands, entry.indexCount, count, entry.firstIndex, 0, firstInstance);
}

bool VulkanRenderObject::recordDraw(GraphicsUpdateArguments& args, VkDescriptorSet cameraSet)
{
    // All early exits come before the first Vulkan command, so a false result means that nothing
    // was recorded.
    if (m_instance_buffer->size() == 0 || m_vertex_manager.isNull() || m_material.isNull())
        return false;
    Buffer<std::uint8_t> mask;
    bool any = false;
    for (GeometryEntry const& entry : m_entries)
        for (ModelInstance const& instance : entry.models)
        {
            // One byte per model in record order, so an index into the mask is also an instance
            // index.
            bool const draw = entry.drawable && instance.visible && args.shouldDraw(instance.model.uuid());
            mask.add(draw ? 1 : 0);
            any = any || draw;
        }
    if (!any)
        return false;
    VkCommandBuffer const commands = reinterpret_cast<VkCommandBuffer>(args.backEndContext);
    VkDescriptorSet const sets[2] = {cameraSet, m_material->descriptorSet()};
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, PipelineLayout(m_device), 0, 2, sets, 0,
                            nullptr);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_pipeline);
    float width = 1.0f;
    // Without the wideLines feature Vulkan accepts no width but 1.0; with it, the product of pixel
    // thickness and material width is held within the device's range.
    if (m_device->enabledFeatures().wideLines)
    {
        float const* range = m_device->deviceProperties().limits.lineWidthRange;
        width = std::clamp(ViewportOptions::pixel_thickness.value.get() * m_material->lineWidth(), range[0], range[1]);
    }
    vkCmdSetLineWidth(commands, width);
    float bias = m_material->depthBias() + 0.0f;
    std::uint32_t const mode = static_cast<std::uint32_t>(m_primitive_mode);
    // Modes 1 to 3 and the LINES property keep the material's bias; others get 0.1 more, so 0.5
    // becomes 0.6. The sum serves as both constant and slope factor.
    if (!(mode == 1 || mode == 2 || mode == 3 || m_primitive_property == PrimitiveProperty::LINES))
        bias += 0.1f;
    vkCmdSetDepthBias(commands, bias, 0.0f, bias);

    Buffer<VkBuffer> buffers;
    // Must be added before the vertex columns, as the position in this list is the binding number.
    buffers.add(static_cast<VulkanBuffer&>(*m_instance_buffer).buffer());
    m_vertex_manager->vertexBuffers(buffers, m_material->colorChannel());
    Buffer<VkDeviceSize> offsets;
    for (std::uint32_t i = 0; i < buffers.size(); ++i)
        offsets.add(0);
    vkCmdBindVertexBuffers(commands, 0, buffers.size(), buffers.data(), offsets.data());

    bool indexBound = false;
    std::uint32_t position = 0;
    for (GeometryEntry const& entry : m_entries)
    {
        std::uint32_t const end = position + entry.models.size();
        std::uint32_t i = position;
        while (i < end)
        {
            if (!mask[i])
            {
                ++i;
                continue;
            }
            std::uint32_t const start = i;
            // Joins neighbouring visible models into one instanced draw. With position 4 and mask
            // 1, 1, 0, 1 for the entry, it draws instances 4 and 5 together and then 7 alone;
            // hidden models keep their records.
            while (i < end && mask[i])
                ++i;
            drawEntry(commands, entry, start, i - start, indexBound);
        }
        // Moves on by the entry's full model count, drawn or not, to stay in step with the
        // records.
        position = end;
    }
    return true;
}
} // namespace KALTO
