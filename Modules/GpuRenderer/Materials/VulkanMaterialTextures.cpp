// The material record's textures, sampler and descriptor set.
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Device/VulkanDeviceTable.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/GpuRenderer/Materials/VulkanMaterial.h"

#include <vector>

namespace KALTO
{
namespace
{
// The texture that stands in for a slot without an image of its own: 8 by 8 texels, all zero. A
// slot may hold the same image and view as other slots and records do, so neither is to be changed
// through one of them.
struct MaterialPlaceholder
{
    DynamicPointer<VulkanImageData> image;
    DynamicPointer<VulkanImageView> view;
};

// A static inside the function is built on the first call, so no other static object can reach the
// table before it exists.
VulkanDeviceTable<MaterialPlaceholder>& MaterialPlaceholders()
{
    static VulkanDeviceTable<MaterialPlaceholder> table(
        [](VkDevice, MaterialPlaceholder const& placeholder)
        {
            // The table's copy is the last but the records'; the view goes before its image.
            if (!placeholder.view.isNull())
                placeholder.view->destroy();
            if (!placeholder.image.isNull())
                placeholder.image->destroyImage(true);
        });
    return table;
}

VulkanDeviceTable<VkDescriptorSetLayout>& MaterialLayouts()
{
    static VulkanDeviceTable<VkDescriptorSetLayout> table([](VkDevice device, VkDescriptorSetLayout layout)
                                                          { vkDestroyDescriptorSetLayout(device, layout, nullptr); });
    return table;
}

// One placeholder serves every record of a device. The creator takes the owning pointer from its
// capture, since the image is constructed from that and not from the plain reference the table
// passes in.
MaterialPlaceholder MaterialPlaceholderOf(DynamicPointer<VulkanDevice> const& device)
{
    return MaterialPlaceholders().get(
        *device,
        [&device](VulkanDevice&)
        {
            MaterialPlaceholder placeholder;
            placeholder.image.reset(new VulkanImageData(
                device, Vector<2, std::uint32_t>(8, 8), VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_OPTIMAL,
                VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
            // Four bytes for each of the 64 texels, 256 in all. Zero in all four channels samples
            // as transparent black.
            std::vector<std::uint8_t> const zeros(8 * 8 * 4, 0);
            // The order matters: the upload needs the transfer layout, and the descriptor writes
            // later declare the image as shader read-only, which is the layout it is left in here.
            placeholder.image->transitionImageLayout(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            placeholder.image->uploadData(zeros.data());
            placeholder.image->transitionImageLayout(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            placeholder.view.reset(new VulkanImageView(placeholder.image, VK_IMAGE_ASPECT_COLOR_BIT, true));
            return placeholder;
        });
}

// Turns a tile mode of the material into a Vulkan address mode. Values other than 2, 3 and 4, the
// initial 0 among them, repeat the texture.
VkSamplerAddressMode MaterialAddressMode(std::uint32_t mode)
{
    switch (mode)
    {
    case 2:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case 3:
        return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case 4:
        return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    default:
        return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}
} // namespace

// Maps a texture slot to the UV type whose image it shows. Under shading model 1, slots 1 and 2
// show the image of type 0, as slot 0 does; otherwise the slot number is the type. Flags,
// comparison and loading all go through this mapping and so agree on it.
unsigned VulkanMaterial::slotUVType(unsigned slot) const
{
    return m_shading_model == 1 && (slot == 1 || slot == 2) ? 0u : slot;
}

// Packs four flag bytes, byte 0 lowest. Byte 3 has one bit for each slot with an active image,
// byte 2 carries the grid line mode and model coordinate bits, and bytes 0 and 1 stay zero. With
// slots 0 and 3 active and grid line mode 2, byte 3 is 0x09 and byte 2 is 0x40, which gives
// 0x09400000.
std::uint32_t VulkanMaterial::textureFlags(Material const& material) const
{
    std::uint8_t bytes[4] = {};
    for (unsigned slot = 0; slot < TextureSlotCount; ++slot)
        if (material.hasActiveUVImage(UVType(slotUVType(slot))))
            bytes[3] |= std::uint8_t(1u << slot);
    if (material.getProperty<std::uint32_t>(Material::PropertyCell(Material::GRID_LINE_MODE)) == 2)
        bytes[2] |= 0x40;
    if (material.getProperty<bool>(Material::PropertyCell(Material::MODEL_COORDINATES)))
        bytes[2] |= 0x20;
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// Compares the material with what createTextures last stored, without changing the record. The
// flags go first, as they settle most differences without looking at names.
bool VulkanMaterial::texturesChanged(Material const& material) const
{
    std::uint32_t const flags = textureFlags(material);
    for (unsigned i = 0; i < 4; ++i)
        if (std::uint8_t(flags >> (8 * i)) != m_texture_flags[i])
            return true;
    // The flags matched, so the stored byte 3 also tells which slots the material uses now. Names
    // of inactive slots are not compared.
    for (unsigned slot = 0; slot < TextureSlotCount; ++slot)
    {
        if (!(m_texture_flags[3] & (1u << slot)))
            continue;
        if (!(material.getUVImage(UVType(slotUVType(slot))) == m_image_names[slot]))
            return true;
        // The name can be the same while the view no longer fits its image, and that also calls
        // for a new set-up.
        if (!m_views[slot].isNull() && m_views[slot]->isOutdated())
            return true;
    }
    return false;
}

// Looks at the first material only and does nothing for an empty record. The set-up mark is only
// ever raised here: an unchanged result leaves an earlier mark standing.
bool VulkanMaterial::markIfTexturesChanged()
{
    bool const changed = !m_materials.isEmpty() && texturesChanged(m_materials[0]);
    if (changed)
        m_needs_setup = true;
    return changed;
}

// A slot keeps its name even when the cache had no image for it, so this tells whether textures
// were asked for, not whether they were loaded.
bool VulkanMaterial::hasTextureNames() const
{
    for (String const& name : m_image_names)
        if (!name.isEmpty())
            return true;
    return false;
}

// Brings each slot in line with the material: a new name fetches an image, a known name at most
// renews the view, and a slot gone inactive is emptied. The sampler is replaced at the end, so
// createDescriptorSets must run afterwards, or the set still refers to the destroyed one.
void VulkanMaterial::createTextures(Material const& material, VulkanImageCache& images)
{
    std::uint32_t const flags = textureFlags(material);
    for (unsigned i = 0; i < 4; ++i)
        m_texture_flags[i] = std::uint8_t(flags >> (8 * i));
    for (unsigned slot = 0; slot < TextureSlotCount; ++slot)
    {
        unsigned const type = slotUVType(slot);
        if (m_texture_flags[3] & (1u << slot))
        {
            String const name = material.getUVImage(UVType(type));
            if (name == m_image_names[slot])
            {
                if (!m_views[slot].isNull() && m_views[slot]->isOutdated())
                    m_views[slot].reset(new VulkanImageView(m_images[slot], VK_IMAGE_ASPECT_COLOR_BIT, true));
                continue;
            }
            m_image_names[slot] = name;
            m_images[slot] = images.getImage(name);
            if (!m_images[slot].isNull())
            {
                // Type 0 also reaches slots 1 and 2 under shading model 1; they show the same
                // image and so store the same answer.
                if (type == 0)
                    m_first_texture_transparent = m_images[slot]->hasTransparency();
                // The descriptor writes promise this layout for every texture, whatever layout the
                // cache's image arrives in.
                if (m_images[slot]->layout(0) != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
                    m_images[slot]->transitionImageLayout(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
                m_views[slot].reset(new VulkanImageView(m_images[slot], VK_IMAGE_ASPECT_COLOR_BIT, true));
            }
            else
            {
                // The placeholder's zero alpha is not counted as transparency of the material.
                if (type == 0)
                    m_first_texture_transparent = false;
                MaterialPlaceholder const placeholder = MaterialPlaceholderOf(m_device);
                m_images[slot] = placeholder.image;
                m_views[slot] = placeholder.view;
            }
        }
        else if (!m_image_names[slot].isEmpty())
        {
            if (type == 0)
                m_first_texture_transparent = false;
            // The name must go along with the image. If it stayed, switching the same image on
            // again would match the old name and skip the fetch, leaving the slot without a view.
            m_image_names[slot] = String();
            m_images[slot] = nullptr;
            m_views[slot] = nullptr;
        }
    }
    createSampler();
}

// Replaces the sampler that all seven slots share. Vulkan requires that no pending command buffer
// still uses the old one when it is destroyed.
void VulkanMaterial::createSampler()
{
    VkDevice const device = m_device->device();
    if (m_sampler != VK_NULL_HANDLE && m_device->isValid())
        vkDestroySampler(device, m_sampler, nullptr);
    m_sampler = VK_NULL_HANDLE;
    // Without a material the tile modes of the last call stay in force; at first they are zero,
    // which repeats.
    if (!m_materials.isEmpty())
    {
        Vector<3, Material::TileTextureMode> const modes = m_materials[0].getTileTextureMode();
        for (unsigned i = 0; i < 3; ++i)
            m_tile_modes[i] = static_cast<std::uint32_t>(modes[i]);
    }
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = MaterialAddressMode(m_tile_modes[0]);
    info.addressModeV = MaterialAddressMode(m_tile_modes[1]);
    info.addressModeW = MaterialAddressMode(m_tile_modes[2]);
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 16.0f;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    // Limits the level of detail to between 0 and 0.25. With linear mip filtering, level 1 then
    // adds at most a quarter to the result and level 2 and beyond add nothing.
    info.maxLod = 0.25f;
    // Seen only on axes with tile mode 3, where samples outside the texture come out transparent.
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    VkSampler sampler = VK_NULL_HANDLE;
    CheckVulkanResult(vkCreateSampler(device, &info, nullptr, &sampler), "Material Manager: Create Sampler");
    m_sampler = sampler;
}

VkDescriptorSetLayout VulkanMaterial::DescriptorSetLayout(DynamicPointer<VulkanDevice> const& device)
{
    return MaterialLayouts().get(
        *device,
        [](VulkanDevice& owner)
        {
            // Two uniform buffers and seven textures make nine bindings. createDescriptorSets
            // writes the same numbers and types, so both have to change together with the shaders.
            VkDescriptorSetLayoutBinding bindings[9]{};
            bindings[0] = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
            bindings[1] = {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
            for (std::uint32_t i = 2; i < 9; ++i)
                bindings[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
            VkDescriptorSetLayoutCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
            info.bindingCount = 9;
            info.pBindings = bindings;
            VkDescriptorSetLayout layout = VK_NULL_HANDLE;
            CheckVulkanResult(vkCreateDescriptorSetLayout(owner.device(), &info, nullptr, &layout),
                              "Material Manager: Create descriptor layout");
            return layout;
        });
}

// Allocates the set when there is none or the pool has changed, then rewrites all nine bindings.
// Both uniform buffers must exist by now, and the set must not be in use by pending commands, as
// the layout does not allow updates after binding.
void VulkanMaterial::createDescriptorSets(VkDescriptorPool pool)
{
    VkDevice const device = m_device->device();
    // A set belongs to the pool it came from. After forgetDescriptorPool the stored pool is null,
    // so the next real pool leads to a new allocation.
    if (pool != m_descriptor_pool || m_descriptor_set == VK_NULL_HANDLE)
    {
        VkDescriptorSetLayout const layout = DescriptorSetLayout(m_device);
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = pool;
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        CheckVulkanResult(vkAllocateDescriptorSets(device, &info, &set), "Material Manager: allocate decriptor sets");
        m_descriptor_set = set;
        m_descriptor_pool = pool;
    }
    if (m_sampler == VK_NULL_HANDLE)
        createSampler();
    VkDescriptorBufferInfo buffers[2]{};
    buffers[0] = {m_vertex_buffer->buffer(), 0, VertexUniformSize};
    buffers[1] = {m_fragment_buffer->buffer(), 0, FragmentUniformSize};
    // The writes only point into these arrays, so they have to live until vkUpdateDescriptorSets
    // returns.
    VkDescriptorImageInfo images[TextureSlotCount]{};
    MaterialPlaceholder const placeholder = MaterialPlaceholderOf(m_device);
    VkWriteDescriptorSet writes[2 + TextureSlotCount]{};
    for (std::uint32_t i = 0; i < 2 + TextureSlotCount; ++i)
    {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = m_descriptor_set;
        // Uniforms keep bindings 0 and 1; with the first texture binding at 2, slot 0 goes to
        // binding 2 and slot 6 to binding 8.
        writes[i].dstBinding = i < 2 ? i : m_first_texture_binding + (i - 2);
        writes[i].descriptorCount = 1;
        if (i < 2)
        {
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            writes[i].pBufferInfo = &buffers[i];
            continue;
        }
        std::uint32_t const slot = i - 2;
        images[slot].sampler = m_sampler;
        images[slot].imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        // The layout has no flag for partly bound sets, so an empty slot still gets a valid view.
        images[slot].imageView = m_views[slot].isNull() ? placeholder.view->view() : m_views[slot]->view();
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &images[slot];
    }
    vkUpdateDescriptorSets(device, 2 + TextureSlotCount, writes, 0, nullptr);
}
} // namespace KALTO
