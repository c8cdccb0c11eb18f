#include "Modules/GpuRenderer/Scene/VulkanVertexManager.h"

#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <cstring>
#include <string>

namespace KALTO
{
namespace
{
// Bit pattern of a 32-bit quiet NaN. It is copied as raw bytes into rows that stand in for absent
// data, so such a row can be told apart from a real zero.
constexpr std::uint32_t VertexQuietNaN = 0x7FC00000u;

// A single float is described with a component count of 0, not 1. VertexFloatVector(3) gives 12
// bytes with three components, while VertexFloatVector(1) gives 4 bytes with a count of 0.
TypeInfo VertexFloatVector(std::uint16_t count)
{
    TypeInfo type;
    type.size = 4u * count;
    type.componentSize = 4;
    type.componentCount = count > 1 ? count : 0;
    type.isNumber = true;
    type.isFloat = true;
    return type;
}

// A column that exists but has no rows counts as absent, so the caller falls back to the default
// row.
bool VertexColumnHasRows(Scene const& scene, VertexProperty property)
{
    return scene.hasVertexColumn(property) && scene.vertexColumn(property).size() > 0;
}

bool VertexChannelHasRows(Scene const& scene, String const& key)
{
    return !key.isEmpty() && scene.hasVertexColumn(key) && scene.vertexColumn(key).size() > 0;
}

String VertexPropertyName(std::uint32_t property)
{
    String name;
    StringStream<VertexProperty>::toString(static_cast<VertexProperty>(property), name);
    return name;
}
} // namespace

// --- Types and channel texts ----------------------------------------------------------------------------

TypeInfo VulkanVertexManager::GpuType(VertexProperty property, TypeInfo const& column)
{
    switch (property)
    {
    case VertexProperty::POSITION:
        // Integer positions stay integers, as three signed 4-byte values whatever the width of the
        // column. The cleared isFloat flag is what vertexShader later reads to choose the integer
        // shaders.
        if (column.isNumber && !column.isFloat)
        {
            TypeInfo type = VertexFloatVector(3);
            type.isFloat = false;
            type.isUnsigned = false;
            return type;
        }
        return VertexFloatVector(3);
    case VertexProperty::COLOR:
        return ColumnTypes::Color;
    case VertexProperty::TEXTURE:
        return VertexFloatVector(2);
    case VertexProperty::STATUS:
        return ColumnTypes::UInt8;
    default:
        return VertexFloatVector(3);
    }
}

// Channels become 32-bit floats with the column's component count kept. Counts of 0 and 1 both
// give a 4-byte row, and a count of 4 gives a 16-byte row.
TypeInfo VulkanVertexManager::ChannelType(TypeInfo const& column)
{
    std::uint16_t const count = column.componentCount > 1 ? column.componentCount : 1;
    return VertexFloatVector(count);
}

// Cuts the component suffix at the first dot, so "velocity.x" and "velocity.y" both give
// "velocity" and share one buffer. Text without a dot is returned unchanged.
String VulkanVertexManager::ChannelKey(String const& channel)
{
    std::string const text(channel.c_str(), channel.size());
    std::size_t const dot = text.find('.');
    return dot == std::string::npos ? channel : String(text.c_str(), static_cast<unsigned>(dot));
}

std::uint32_t VulkanVertexManager::ChannelOffset(String const& channel)
{
    std::string const text(channel.c_str(), channel.size());
    std::size_t const dot = text.find('.');
    // No dot, or more than one, selects the first component. With exactly one dot, the part after
    // it is compared by its lower-case hash, so "velocity.Z" gives 8 just as "velocity.z" does,
    // and an unknown suffix gives 0.
    if (dot == std::string::npos || text.find('.', dot + 1) != std::string::npos)
        return 0;
    String const part(text.c_str() + dot + 1, static_cast<unsigned>(text.size() - dot - 1));
    std::uint64_t const hash = part.hashLower();
    // Channel buffers hold 32-bit floats, so one component is four bytes.
    if (hash == String("x").hashLower())
        return 0;
    if (hash == String("y").hashLower())
        return 4;
    if (hash == String("z").hashLower())
        return 8;
    if (hash == String("w").hashLower())
        return 12;
    return 0;
}

// --- Construction ---------------------------------------------------------------------------------------

DynamicPointer<GraphicsBuffer> VulkanVertexManager::makeBuffer(String const& name) const
{
    // The buffer leaves here without a type or rows; the copy and fill methods supply both.
    DynamicPointer<GraphicsBuffer> buffer(new VulkanBuffer(name, m_device));
    buffer->setUsage(BufferUsage::Vertex);
    buffer->clearUpdates();
    return buffer;
}

VulkanVertexManager::VulkanVertexManager(DynamicPointer<VulkanDevice> const& device) : m_device(device)
{
    std::memset(static_cast<void*>(&m_scene_id), 0xFF, sizeof(UUID));
    // The array position is the numeric value of the VertexProperty, and later loops cast between
    // the two. Each slot gets a buffer here because the methods below dereference the slots
    // without a null check.
    for (std::uint32_t i = 0; i < PropertyCount; ++i)
        m_property_buffers[i] = makeBuffer(VertexPropertyName(i));
}

VulkanVertexManager::~VulkanVertexManager()
{
    // The channel map can hold references to the property buffers as well, so both have to be let
    // go. This object drops its buffers before its own reference to the device they were created
    // with.
    m_channels.clear();
    m_shader_manager = nullptr;
    for (auto& buffer : m_property_buffers)
        buffer = nullptr;
    m_index_buffer = nullptr;
    m_device = nullptr;
}

// --- Copies ---------------------------------------------------------------------------------------------

void VulkanVertexManager::copyConverted(GraphicsBuffer& buffer, TableColumn const& column, TypeInfo const& type)
{
    if (column.type() == type)
    {
        buffer.copyFrom(column, true);
        return;
    }
    // The existing device buffer was made for rows of the old type, so it is released before the
    // type changes. The copy that follows then fills the buffer in its new type.
    if (!(buffer.type() == type))
    {
        buffer.releaseDeviceBuffer();
        buffer.setType(type);
    }
    buffer.copyFrom(column, false);
}

// Tries the incremental path first and falls back to a whole copy. A column of double positions
// never equals the 12-byte float type, so each change to it goes through copyConverted.
void VulkanVertexManager::applyChanges(GraphicsBuffer& buffer, TableColumn const& column, TypeInfo const& type)
{
    // Recorded changes replay byte for byte, which only holds between equal types.
    if (column.type() == type && buffer.type() == type)
        buffer.updateFrom(column);
    else
        copyConverted(buffer, column, type);
}

// Turns a channel buffer into a single NaN float. The size of 1 doubles as the mark for "no data":
// channelBinding answers it with stride 0, and updateColumn uses it to see that the fill has
// already happened.
void VulkanVertexManager::fillWithNaN(GraphicsBuffer& buffer)
{
    TypeInfo const type = ColumnTypes::Float;
    if (!(buffer.type() == type))
    {
        buffer.releaseDeviceBuffer();
        buffer.setType(type);
    }
    // Host access has to be on before the row is mapped and written. vertexBuffers switches it off
    // again before handing out the handle.
    buffer.setHostAccessible(true, false);
    buffer.setSize(1);
    std::memcpy(buffer.mapMemory(0, 4), &VertexQuietNaN, 4);
    buffer.unmapMemory();
    buffer.updateAll();
}

void VulkanVertexManager::writeDefault(std::uint32_t property)
{
    GraphicsBuffer& buffer = *m_property_buffers[property];
    // A float column type is passed in, so absent positions get a float row and vertexShader then
    // picks the "Normal" shaders.
    TypeInfo const type = GpuType(static_cast<VertexProperty>(property), VertexFloatVector(3));
    if (!(buffer.type() == type))
    {
        buffer.releaseDeviceBuffer();
        buffer.setType(type);
    }
    buffer.setHostAccessible(true, false);
    buffer.setSize(1);
    // Twelve bytes hold three 4-byte floats, the row GpuType gives for positions and for its
    // default case.
    std::uint8_t row[12];
    std::uint32_t const size = type.size;
    switch (static_cast<VertexProperty>(property))
    {
    case VertexProperty::COLOR:
        // These are the same four bytes as the default colour of an InstanceRecord.
        row[0] = 0xFF, row[1] = 0xFF, row[2] = 0xFE, row[3] = 0x00;
        break;
    case VertexProperty::STATUS:
        row[0] = 255;
        break;
    default:
        // The number of NaNs follows the row size: 12 bytes take three, and the 8-byte texture row
        // takes two.
        for (std::uint32_t i = 0; i < size / 4; ++i)
            std::memcpy(row + 4 * i, &VertexQuietNaN, 4);
        break;
    }
    std::memcpy(buffer.mapMemory(0, size), row, size);
    buffer.unmapMemory();
}

// --- Refreshing -----------------------------------------------------------------------------------------

void VulkanVertexManager::updatePropertyBuffer(Scene const& scene, GraphicsUpdateArguments& args,
                                               VertexProperty property)
{
    std::uint32_t const i = static_cast<std::uint32_t>(property);
    GraphicsBuffer& buffer = *m_property_buffers[i];
    if (VertexColumnHasRows(scene, property))
    {
        TableColumn& column = scene.vertexColumn(property);
        bool appeared = false;
        if (!m_present[i])
        {
            buffer.clearUpdates();
            buffer.setSize(0);
            m_present[i] = true;
            appeared = true;
        }
        if (!appeared && column.modifiedTime() <= buffer.modifiedTime())
            return;
        TypeInfo const type = GpuType(property, column.type());
        // A column that replaces the default row is copied whole: its recorded changes need not cover it.
        if (!appeared && buffer.capacity() >= column.size() && buffer.type() == type)
            applyChanges(buffer, column, type);
        else
        {
            // Reached when the column has just appeared, has outgrown the buffer or has changed
            // type. The whole column is rewritten, which needs host access first.
            buffer.setHostAccessible(true, false);
            copyConverted(buffer, column, type);
        }
        // Lists the property buffer under its column's label, so a channel that names the same
        // column can share it. update recognises such shared entries and leaves them to the
        // property loop.
        m_channels.add(column.label(), m_property_buffers[i]);
        buffer.updateAll();
        m_last_buffer_change = args.time;
        return;
    }
    // The default row is already in place, so nothing is rewritten and the change time stays as it
    // was. A buffer that has never been filled fails the size test and gets its default row below.
    if (buffer.size() == 1 && !m_present[i])
        return;
    m_present[i] = false;
    writeDefault(i);
    buffer.updateAll();
    m_last_buffer_change = args.time;
}

void VulkanVertexManager::updateIndexBuffer(Scene const& scene, GraphicsUpdateArguments& args)
{
    if (scene.hasIndexColumn() && scene.indexColumn().size() > 0)
    {
        // Indices are copied in the column's own type without going through GpuType, and
        // hasUint32Indices later reads their width from the buffer. Unlike the vertex properties,
        // a column whose time equals the buffer's is copied again.
        TableColumn& column = scene.indexColumn();
        if (m_index_buffer.isNull())
        {
            m_index_buffer.reset(new VulkanBuffer(String("vulkan_index"), m_device));
            m_index_buffer->setUsage(BufferUsage::Index);
            m_index_buffer->clearUpdates();
        }
        if (column.modifiedTime() < m_index_buffer->modifiedTime())
            return;
        // Host access is requested just for growth; a column that fits is copied into the buffer
        // as it stands.
        if (m_index_buffer->capacity() < column.size())
            m_index_buffer->setHostAccessible(true, false);
        m_index_buffer->copyFrom(column, true);
        m_index_buffer->updateAll();
    }
    else if (!m_index_buffer.isNull())
        m_index_buffer = nullptr;
    else
        return;
    // Reached after a copy and after dropping a buffer whose column went away. Having neither a
    // column nor a buffer returns earlier, so an unindexed scene does not count as changed.
    m_last_buffer_change = args.time;
}

void VulkanVertexManager::updateColumn(GraphicsUpdateArguments& args, Scene const& scene, String const& channel)
{
    // There are four cases: the column has rows or not, and the channel already has a buffer or
    // not. A new buffer requires a new pipeline, while an existing one is refreshed in place or
    // turned into the NaN row.
    String const key = ChannelKey(channel);
    auto const found = m_channels.find(key);
    if (VertexChannelHasRows(scene, key))
    {
        WLock lock(&m_channels);
        TableColumn& column = scene.vertexColumn(key);
        TypeInfo const type = ChannelType(column.type());
        // Looked up again under the lock, because the first find ran without it and the map may
        // have changed since.
        auto const entry = m_channels.find(key);
        if (entry == m_channels.end())
        {
            DynamicPointer<GraphicsBuffer> buffer = makeBuffer(key);
            copyConverted(*buffer, column, type);
            m_channels.add(key, buffer);
            // The stride and offset of the channel are part of the pipeline's vertex input, so a
            // channel that was not in the map needs the pipeline rebuilt, not just a redraw.
            m_rebuild_requested = true;
            args.setPipelineRecreationNeeded();
            args.sceneChangeTime = args.time;
            args.setScreenDrawAll(true);
        }
        else if (column.modifiedTime() > entry->second->modifiedTime())
        {
            GraphicsBuffer& buffer = *entry->second;
            // With a capacity of 100, a column of 120 rows is copied whole, while one of 100 rows
            // can take the recorded changes.
            if (buffer.capacity() < column.size())
            {
                buffer.setHostAccessible(true, false);
                copyConverted(buffer, column, type);
            }
            else
                applyChanges(buffer, column, type);
            args.sceneChangeTime = args.time;
            args.setScreenDrawAll(true);
        }
        return;
    }
    // The scene has no rows for this channel, or the key is empty. The channel still gets an
    // entry, so that the pipeline has something to bind in its place.
    if (found == m_channels.end())
    {
        DynamicPointer<GraphicsBuffer> buffer = makeBuffer(key);
        fillWithNaN(*buffer);
        m_channels.add(key, buffer);
        m_rebuild_requested = true;
        args.setPipelineRecreationNeeded();
        args.sceneChangeTime = args.time;
        args.setScreenDrawAll(true);
    }
    else if (found->second->size() != 1)
    {
        // The buffer still holds rows of a column that no longer has data. They are replaced by
        // the NaN row; a size of 1 means that this has been done.
        fillWithNaN(*found->second);
        m_last_buffer_change = args.time;
    }
}

void VulkanVertexManager::updateColumn(GraphicsUpdateArguments& args, UUID const& sceneId, String const& channel)
{
    // Without a lookup the scene stays invalid, which is treated like a scene that can't be found:
    // the model is asked to be recreated and the buffers stay untouched.
    Scene const scene = args.lookup ? args.lookup->scene(sceneId, false) : Scene();
    if (!scene.isValid())
    {
        args.setModelRecreation(true);
        return;
    }
    updateColumn(args, scene, channel);
}

void VulkanVertexManager::rebuildBuffers(Scene const& scene, GraphicsUpdateArguments& args)
{
    // The properties go first because updatePropertyBuffer also enters their buffers in the
    // channel map, which the next loop walks.
    for (std::uint32_t i = 0; i < PropertyCount; ++i)
        updatePropertyBuffer(scene, args, static_cast<VertexProperty>(i));
    // Keys are collected first and handled afterwards, so updateColumn does not lock and modify
    // the map while it is being iterated.
    Buffer<String> stale;
    for (auto const& entry : m_channels)
    {
        if (entry.first.isEmpty() || !scene.hasVertexColumn(entry.first))
            continue;
        TableColumn const& column = scene.vertexColumn(entry.first);
        // An emptied column counts as stale whatever its time, so that updateColumn can swap its
        // old rows for the NaN row.
        if (column.size() == 0 || column.modifiedTime() > entry.second->modifiedTime())
            stale.add(entry.first);
    }
    for (String const& key : stale)
        updateColumn(args, scene, key);
    updateIndexBuffer(scene, args);
}

void VulkanVertexManager::update(GraphicsUpdateArguments& args)
{
    Scene const scene = args.lookup ? args.lookup->scene(m_scene_id, false) : Scene();
    if (!scene.isValid())
    {
        args.setModelRecreation(true);
        return;
    }
    for (std::uint32_t i = 0; i < PropertyCount; ++i)
    {
        VertexProperty const property = static_cast<VertexProperty>(i);
        if (!VertexColumnHasRows(scene, property))
            continue;
        TableColumn const& column = scene.vertexColumn(property);
        GraphicsBuffer const& buffer = *m_property_buffers[i];
        if (column.modifiedTime() < buffer.modifiedTime())
            continue;
        // Updating in place needs spare room, the same type and real data already in the buffer.
        // With a capacity of 100, 99 rows are updated here and 100 rows ask for a rebuild. A
        // changed type alters the attribute format, and a column replacing the default row alters
        // the stride, so both need a new pipeline.
        if (column.size() < buffer.capacity() && buffer.type() == GpuType(property, column.type()) && m_present[i])
        {
            updatePropertyBuffer(scene, args, property);
            args.sceneChangeTime = args.time;
            args.setScreenDrawAll(true);
        }
        else
            m_rebuild_requested = true;
    }
    Buffer<String> changed;
    for (auto const& entry : m_channels)
    {
        if (entry.first.isEmpty() || !scene.hasVertexColumn(entry.first))
            continue;
        TableColumn const& column = scene.vertexColumn(entry.first);
        if (column.modifiedTime() <= entry.second->modifiedTime() || entry.second == m_property_buffers[0])
            continue;
        // Entries that share a property buffer were handled by the loop above. The test for slot 0
        // is a shortcut, and this loop compares the remaining slots too.
        bool standard = false;
        for (auto const& property : m_property_buffers)
            standard = standard || entry.second == property;
        if (standard)
            continue;
        if (column.size() < entry.second->capacity())
            changed.add(entry.first);
        else
            m_rebuild_requested = true;
    }
    for (String const& key : changed)
    {
        updateColumn(args, scene, key);
        args.sceneChangeTime = args.time;
        args.setScreenDrawAll(true);
    }
    if (scene.hasIndexColumn() && scene.indexColumn().size() > 0)
    {
        TableColumn const& column = scene.indexColumn();
        // A scene that gains indices has no buffer to update yet, so creating one is left to the
        // rebuild.
        if (m_index_buffer.isNull())
            m_rebuild_requested = true;
        else if (column.modifiedTime() >= m_index_buffer->modifiedTime())
        {
            if (column.size() < m_index_buffer->capacity())
            {
                updateIndexBuffer(scene, args);
                args.sceneChangeTime = args.time;
                args.setScreenDrawAll(true);
            }
            else
                m_rebuild_requested = true;
        }
    }
    m_last_update = args.time;
    // The flag stays set until createPipeline clears it, so the request is repeated on each update
    // until the rebuild has run.
    if (m_rebuild_requested)
        args.setPipelineRecreationNeeded();
}

void VulkanVertexManager::createPipeline(GraphicsUpdateArguments& args,
                                         DynamicPointer<VulkanShaderManager> const& shaders)
{
    // rebuildBuffers may release device buffers that submitted commands still read, so the device
    // has to finish its work first.
    m_device->waitIdle("Vulkan Vertex Manager: Create pipeline wait idle");
    Scene const scene = args.lookup ? args.lookup->scene(m_scene_id, false) : Scene();
    if (!shaders.isNull())
    {
        if (m_shader_manager.get() != shaders.get())
            m_shader_manager = shaders;
        // Both sets are created, because vertexShader chooses between them by the current position
        // type, which can change with the scene's data.
        m_shader_manager->createShaders(String("Normal"));
        m_shader_manager->createShaders(String("Integer"));
    }
    if (scene.isValid())
        rebuildBuffers(scene, args);
    else
        args.setModelRecreation(true);
    m_last_update = args.time;
    // Cleared last, because updateColumn can set the flag during the rebuild itself. With an
    // invalid scene it is cleared as well, and the model recreation requested above takes over.
    m_rebuild_requested = false;
}

void VulkanVertexManager::setShaderManager(DynamicPointer<VulkanShaderManager> const& shaders)
{
    // A null manager is ignored and the current one stays in use. Passing the same manager again
    // does not create its shaders a second time.
    if (shaders.isNull() || m_shader_manager.get() == shaders.get())
        return;
    m_shader_manager = shaders;
    m_shader_manager->createShaders(String("Normal"));
    m_shader_manager->createShaders(String("Integer"));
}

// --- Vertex input ---------------------------------------------------------------------------------------

DynamicPointer<GraphicsBuffer> VulkanVertexManager::channelBuffer(Scene const& scene, String const& channel)
{
    // Looks up the key without the lock for the common case, then again under it, so that two
    // callers asking for the same new channel don't both create a buffer.
    String const key = ChannelKey(channel);
    {
        auto const found = m_channels.find(key);
        if (found != m_channels.end())
            return found->second;
    }
    WLock lock(&m_channels);
    auto const found = m_channels.find(key);
    if (found != m_channels.end())
        return found->second;
    DynamicPointer<GraphicsBuffer> buffer = makeBuffer(key);
    if (VertexChannelHasRows(scene, key))
    {
        TableColumn const& column = scene.vertexColumn(key);
        copyConverted(*buffer, column, ChannelType(column.type()));
    }
    else
        fillWithNaN(*buffer);
    buffer->setHostAccessible(false, true);
    m_channels.add(key, buffer);
    return buffer;
}

VkVertexInputBindingDescription VulkanVertexManager::channelBinding(Scene const& scene, String const& channel)
{
    DynamicPointer<GraphicsBuffer> const buffer = channelBuffer(scene, channel);
    VkVertexInputBindingDescription binding{};
    binding.binding = 8;
    // The stride spans the whole element, 12 bytes for a three-float channel, and the attribute
    // offset then picks the component. A one-row buffer gets stride 0, so every vertex reads row
    // 0.
    binding.stride = buffer->size() == 1 ? 0 : buffer->type().size;
    binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
    return binding;
}

VkVertexInputAttributeDescription VulkanVertexManager::channelAttribute(Scene const& scene, String const& channel)
{
    DynamicPointer<GraphicsBuffer> const buffer = channelBuffer(scene, channel);
    VkVertexInputAttributeDescription attribute{};
    attribute.location = 7;
    attribute.binding = 8;
    // The shader input is one float however many components the channel has. For "velocity.y" on a
    // three-float column, each vertex reads 4 bytes at offset 4 of its 12-byte row.
    attribute.format = VK_FORMAT_R32_SFLOAT;
    // On a three-float channel, "z" passes the check below with 8 + 4 = 12, while "w" needs 12 + 4
    // = 16 bytes and falls back to the first component.
    std::uint32_t const offset = ChannelOffset(channel);
    // A component past the buffer's element would read outside the vertex.
    attribute.offset = offset + 4 <= buffer->type().size ? offset : 0;
    return attribute;
}

Buffer<VkVertexInputBindingDescription> VulkanVertexManager::vertexBindings(GraphicsUpdateArguments& args,
                                                                            String const& channel)
{
    Buffer<VkVertexInputBindingDescription> out;
    Scene const scene = args.lookup ? args.lookup->scene(m_scene_id, false) : Scene();
    if (!scene.isValid())
        return out;
    for (std::uint32_t i = 0; i < PropertyCount; ++i)
    {
        GraphicsBuffer const& buffer = *m_property_buffers[i];
        VkVertexInputBindingDescription binding{};
        // Binding 0 belongs to the per-instance record of the render object, so the properties
        // start at 1.
        binding.binding = i + 1;
        binding.stride = buffer.size() == 1 ? 0 : buffer.type().size;
        binding.inputRate =
            buffer.usage() == BufferUsage::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX;
        out.add(binding);
    }
    // A channel the scene does not have is replaced by an empty name, so the channel binding is
    // still listed. vertexAttributes makes the same substitution, which keeps the two descriptions
    // in agreement.
    String const used = scene.hasVertexColumn(channel) ? channel : String();
    out.add(channelBinding(scene, used));
    return out;
}

Buffer<VkVertexInputAttributeDescription> VulkanVertexManager::vertexAttributes(GraphicsUpdateArguments& args,
                                                                                String const& channel)
{
    Buffer<VkVertexInputAttributeDescription> out;
    Scene const scene = args.lookup ? args.lookup->scene(m_scene_id, false) : Scene();
    if (!scene.isValid())
        return out;
    for (std::uint32_t i = 0; i < PropertyCount; ++i)
    {
        VkVertexInputAttributeDescription attribute{};
        // Locations start at 0 while bindings start at 1, so property 0 is location 0 fed from
        // binding 1.
        attribute.location = i;
        attribute.binding = i + 1;
        // The format comes from the buffer's present type, so the buffers must be up to date
        // before the attributes are asked for. Integer and float positions give different formats
        // here.
        attribute.format = static_cast<VulkanBuffer&>(*m_property_buffers[i]).vertexFormat();
        attribute.offset = 0;
        out.add(attribute);
    }
    String const used = scene.hasVertexColumn(channel) ? channel : String();
    out.add(channelAttribute(scene, used));
    return out;
}

// Appends the handles in the order of vertexBindings, properties first and then the channel, so a
// handle's position matches its binding.
void VulkanVertexManager::vertexBuffers(Buffer<VkBuffer>& out, String const& channel)
{
    for (auto const& property : m_property_buffers)
    {
        // Buffers last written by the host are switched back before their handle is read, so the
        // handle belongs to the buffer in the state it is drawn from.
        if (property->hostAccessible())
            property->setHostAccessible(false, true);
        out.add(static_cast<VulkanBuffer&>(*property).buffer());
    }
    WLock lock(&m_channels);
    auto const found = m_channels.find(ChannelKey(channel));
    if (found == m_channels.end())
    {
        // The channel has no buffer yet. The first property's buffer fills the slot, so the number
        // of handles still matches the number of bindings.
        out.add(static_cast<VulkanBuffer&>(*m_property_buffers[0]).buffer());
        return;
    }
    if (found->second->hostAccessible())
        found->second->setHostAccessible(false, true);
    out.add(static_cast<VulkanBuffer&>(*found->second).buffer());
}

DynamicPointer<GraphicsBuffer> VulkanVertexManager::indexBuffer()
{
    if (!m_index_buffer.isNull() && m_index_buffer->hostAccessible())
    {
        WLock lock(&m_index_buffer);
        // Tested again under the lock, since another caller may have switched the buffer over
        // while this one was waiting.
        if (m_index_buffer->hostAccessible())
            m_index_buffer->setHostAccessible(false, true);
    }
    return m_index_buffer;
}

// False also covers the case without an index buffer, so it does not by itself mean that narrower
// indices exist.
bool VulkanVertexManager::hasUint32Indices() const
{
    return !m_index_buffer.isNull() && m_index_buffer->type().size == 4;
}

DynamicPointer<VulkanShader> VulkanVertexManager::vertexShader(PrimitiveMode kind, bool grid, bool textured)
{
    if (m_shader_manager.isNull())
        return DynamicPointer<VulkanShader>();
    // The type of the position buffer decides the shader set, so the buffers must be refreshed
    // before a shader is chosen for a new pipeline.
    String const name = m_property_buffers[0]->type().isFloat ? String("Normal") : String("Integer");
    int variant = 1;
    switch (kind)
    {
    case PrimitiveMode::LINES:
    case PrimitiveMode::LINE_STRIP:
        variant = 2;
        break;
    case PrimitiveMode::TRIANGLES:
    case PrimitiveMode::TRIANGLE_STRIP:
    case PrimitiveMode::TRIANGLE_FAN:
        // Texturing takes precedence over the grid: both flags together give 5, the grid alone
        // gives 4 and neither gives 3. Lines and the remaining modes ignore both flags.
        variant = textured ? 5 : grid ? 4 : 3;
        break;
    default:
        variant = 1;
        break;
    }
    return m_shader_manager->getShader(name, variant);
}

// The stage is appended even if no shader was found, and its module is then a null handle. The
// shader manager therefore has to be set before the stages are collected.
void VulkanVertexManager::addVertexStage(Buffer<VkPipelineShaderStageCreateInfo>& out, PrimitiveMode kind, bool grid,
                                         bool textured)
{
    DynamicPointer<VulkanShader> const shader = vertexShader(kind, grid, textured);
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
    stage.module = shader.isNull() ? VK_NULL_HANDLE : shader->module();
    stage.pName = "main";
    out.add(stage);
}
} // namespace KALTO
