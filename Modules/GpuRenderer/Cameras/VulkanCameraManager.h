#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Modules/KALTOGraphics/core/Cameras/GraphicsCameraManager.h"

#include <volk.h>

namespace KALTO
{
class GraphicsBuffer;
class VulkanDevice;

/// The Vulkan side of one camera of a session: the camera's 120-byte uniform record in a GPU buffer ("Camera
/// Uniform") and the descriptor set (set 0 of every render object's pipeline) through which shaders read it.
/// The set layout is one per device, shared by every camera manager and the render objects' pipeline layout.
class VulkanCameraManager : public GraphicsCameraManager
{
  public:
    explicit VulkanCameraManager(DynamicPointer<VulkanDevice> const& device);
    VulkanCameraManager(VulkanCameraManager const& other);
    ~VulkanCameraManager() override;

    /// The camera set layout of a device, made on first request and destroyed with the device.
    static VkDescriptorSetLayout descriptorSetLayout(DynamicPointer<VulkanDevice> const& device);

    /// Allocates the set from the pool when the pool changed or no set exists, then writes binding 0.
    void createDescriptorSet(VkDescriptorPool pool);
    /// When the set is outdated or the pool changed: writes the set again and uploads the record.
    void updateDescriptorSet(VkDescriptorPool pool);
    /// Writes the record into the uniform buffer when it changed, then clears the flag.
    void uploadUniform();

    [[nodiscard]] VkDescriptorSet descriptorSet() const { return m_descriptor_set; }
    [[nodiscard]] VkDescriptorPool descriptorPool() const { return m_descriptor_pool; }
    /// Forgets the pool, so that the next updateDescriptorSet allocates a new set.
    void forgetDescriptorPool() { m_descriptor_pool = VK_NULL_HANDLE; }
    [[nodiscard]] DynamicPointer<GraphicsBuffer> const& uniformBuffer() const { return m_uniform_buffer; }

  private:
    void writeUniformObject();

    DynamicPointer<VulkanDevice> m_device;
    DynamicPointer<GraphicsBuffer> m_uniform_buffer;
    VkDescriptorPool m_descriptor_pool = VK_NULL_HANDLE;
    VkDescriptorSet m_descriptor_set = VK_NULL_HANDLE;
};
} // namespace KALTO
