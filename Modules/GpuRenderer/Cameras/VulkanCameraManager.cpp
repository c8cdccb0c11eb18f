/*
 * Keeps one camera's uniform record in a Vulkan buffer and lets shaders read it through a
 * descriptor set. Construction makes the buffer and writes the record at once; updateDescriptorSet
 * is later given a pool, from which createDescriptorSet allocates a set and points binding 0 at
 * the buffer. After that uploadUniform rewrites the buffer contents whenever m_uniform_changed is
 * set, without touching the set. The set layout comes from a table with one entry per device.
 */
#include "Modules/GpuRenderer/Cameras/VulkanCameraManager.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Device/VulkanDeviceTable.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"

#include <cstring>

namespace KALTO
{
namespace
{
// Describes the whole record as one element with a single component, so a buffer of size 1 holds
// exactly one CameraUniformObject.
TypeInfo CameraRecordType()
{
    TypeInfo type;
    type.size = sizeof(CameraUniformObject);
    type.componentSize = sizeof(CameraUniformObject);
    return type;
}

DynamicPointer<GraphicsBuffer> MakeCameraUniformBuffer(DynamicPointer<VulkanDevice> const& device)
{
    DynamicPointer<GraphicsBuffer> buffer(new VulkanBuffer(String("Camera Uniform"), device));
    buffer->setUsage(BufferUsage::Uniform);
    return buffer;
}

VulkanDeviceTable<VkDescriptorSetLayout>& CameraLayouts()
{
    // A function-local static is built on the first call, and C++ has concurrent first calls wait
    // for that one construction. The lambda is how the table destroys a layout.
    static VulkanDeviceTable<VkDescriptorSetLayout> table([](VkDevice device, VkDescriptorSetLayout layout)
                                                          { vkDestroyDescriptorSetLayout(device, layout, nullptr); });
    return table;
}
} // namespace

VulkanCameraManager::VulkanCameraManager(DynamicPointer<VulkanDevice> const& device)
    : m_device(device), m_uniform_buffer(MakeCameraUniformBuffer(device))
{
    writeUniformObject();
}

// The copy gets a buffer of its own, and its pool and set start out null, so two cameras never
// write to the same uniform memory. The first updateDescriptorSet with a real pool then allocates
// a separate set.
VulkanCameraManager::VulkanCameraManager(VulkanCameraManager const& other)
    : GraphicsCameraManager(other), m_device(other.m_device), m_uniform_buffer(MakeCameraUniformBuffer(other.m_device))
{
    writeUniformObject();
}

VulkanCameraManager::~VulkanCameraManager()
{
    // The buffer is let go while this manager still holds the device. The descriptor set is not
    // freed here, because it belongs to the pool it was allocated from and goes with that pool.
    m_uniform_buffer = DynamicPointer<GraphicsBuffer>();
    m_device = DynamicPointer<VulkanDevice>();
}

VkDescriptorSetLayout VulkanCameraManager::descriptorSetLayout(DynamicPointer<VulkanDevice> const& device)
{
    return CameraLayouts().get(*device,
                               [](VulkanDevice& owner)
                               {
                                   VkDescriptorSetLayoutBinding binding{};
                                   binding.binding = 0;
                                   binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
                                   binding.descriptorCount = 1;
                                   // Both stages are named because Vulkan lets a shader stage read
                                   // a binding only if the layout lists it.
                                   binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
                                   VkDescriptorSetLayoutCreateInfo info{};
                                   info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
                                   info.bindingCount = 1;
                                   info.pBindings = &binding;
                                   VkDescriptorSetLayout layout = VK_NULL_HANDLE;
                                   CheckVulkanResult(
                                       vkCreateDescriptorSetLayout(owner.device(), &info, nullptr, &layout),
                                       "Camera Manager: create descriptors");
                                   return layout;
                               });
}

void VulkanCameraManager::createDescriptorSet(VkDescriptorPool pool)
{
    if (pool == VK_NULL_HANDLE)
        throw GraphicsException(_t(String("Vulkan View")), _t(String("createDescriptorSet prereqs not met!")));
    VkDevice const device = m_device->device();
    if (pool != m_descriptor_pool || m_descriptor_set == VK_NULL_HANDLE)
    {
        // The old handle is dropped first and the new one stored only after the check has passed.
        // A failed allocation therefore leaves no set instead of a stale one, and the next call of
        // this method allocates again.
        m_descriptor_set = VK_NULL_HANDLE;
        VkDescriptorSetLayout const layout = descriptorSetLayout(m_device);
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = pool;
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        CheckVulkanResult(vkAllocateDescriptorSets(device, &info, &set), "Camera Manager: allocate descriptors");
        m_descriptor_set = set;
        m_descriptor_pool = pool;
    }
    VkDescriptorBufferInfo bufferInfo{};
    bufferInfo.buffer = static_cast<VulkanBuffer&>(*m_uniform_buffer).buffer();
    bufferInfo.offset = 0;
    bufferInfo.range = sizeof(CameraUniformObject);
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = m_descriptor_set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    write.pBufferInfo = &bufferInfo;
    // Binding 0 is written even when the set was kept. Vulkan forbids this while a pending command
    // buffer still uses the set, so callers must come here only when no such work is running.
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
}

void VulkanCameraManager::updateDescriptorSet(VkDescriptorPool pool)
{
    if (!m_needs_pipeline_setup && pool == m_descriptor_pool)
        return;
    m_needs_pipeline_setup = false;
    createDescriptorSet(pool);
    writeUniformObject();
    // Raised although the record has just been written, so the next uploadUniform writes it once
    // more under the uniform lock.
    m_uniform_changed = true;
}

void VulkanCameraManager::uploadUniform()
{
    // The lock spans the test, the write and the clearing, so a change made under the same key
    // cannot slip in between and lose its flag.
    WLock lock(uniformLockKey());
    if (m_uniform_changed)
        writeUniformObject();
    m_uniform_changed = false;
}

void VulkanCameraManager::writeUniformObject()
{
    GraphicsBuffer& buffer = *m_uniform_buffer;
    TypeInfo const type = CameraRecordType();
    if (!(buffer.type() == type))
    {
        buffer.releaseDeviceBuffer();
        buffer.setType(type);
    }
    buffer.setSize(1);
    // The camera's clip space has y up, Vulkan's framebuffer y down: the shaders get the transform with its y
    // row negated, so pictures stand upright and counter-clockwise faces stay front faces.
    CameraUniformObject record = m_uniform;
    // With four values per column the y row sits at indices 1, 5, 9 and 13. Only the local copy is
    // changed: m_uniform keeps the y-up transform, and repeated writes do not flip it back.
    for (unsigned column = 0; column < 4; ++column)
        record.transform[4 * column + 1] = -record.transform[4 * column + 1];
    std::memcpy(buffer.mapMemory(0, sizeof(CameraUniformObject)), &record, sizeof(CameraUniformObject));
    buffer.unmapMemory();
}
} // namespace KALTO
