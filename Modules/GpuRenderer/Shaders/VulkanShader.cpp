/*
 * Turns SPIR-V bytes into Vulkan shader modules and hands them out by shader name and variant
 * number. The manager keeps code and modules in two tables under the same name hash: storing code
 * only fills the first, and createShaders or getShader later builds modules from it through
 * createVariant. Each shader holds its own copy of its code, so a device change rebuilds its
 * module without consulting the manager's code table.
 */
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"

#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Loader/VulkanResult.h"
#include "Modules/GpuRenderer/Shaders/SpirvCode.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"

#include <cstring>
#include <memory>

namespace KALTO
{
namespace
{
GraphicsException InvalidShaderError(String const& name)
{
    TranslatedString message(Translator::DefaultLabel(String("invalid_vulkan_shader")),
                             String("Invalid shader: [name]"));
    // Filled in after translation, so a translated text has to keep the [name] placeholder to show
    // the name.
    message.replace(String("[name]"), name);
    return GraphicsException(message);
}
} // namespace

Buffer<String> const& ShaderVariantNames()
{
    // The order is the variant number: index 3 is "solid".
    static Buffer<String> const names{String("points_s"), String("points"),     String("linework"),
                                      String("solid"),    String("solid_grid"), String("solid_texture")};
    return names;
}

// --- VulkanShader -----------------------------------------------------------------------------------------

Buffer<std::uint8_t> VulkanShader::ReadCode(File const& file)
{
    file.throwIfNotExist();
    BinaryFile reader(file);
    reader.open(true, false);
    std::uint64_t const size = reader.fileSize();
    reader.seek(0);
    Buffer<std::uint8_t> code;
    code.setSize(static_cast<std::uint32_t>(size));
    std::uint32_t const read = size ? reader.readData(reinterpret_cast<char*>(code.data()), code.size()) : 0;
    // Trimmed to the count the read returned; an empty file skips the read and gives an empty
    // buffer.
    code.setSize(read);
    reader.close();
    return code;
}

VulkanShader::VulkanShader(File const& file, DynamicPointer<VulkanDevice> const& device, String const& name)
    : m_name(name.isEmpty() ? file.getPath() : name), m_device(device)
{
    load(file);
}

VulkanShader::VulkanShader(Buffer<std::uint8_t> const& code, DynamicPointer<VulkanDevice> const& device,
                           String const& name)
    : m_name(name), m_device(device)
{
    setCode(code);
}

VulkanShader::~VulkanShader()
{
    destroyModule();
}

void VulkanShader::load(File const& file)
{
    setCode(ReadCode(file));
}

void VulkanShader::setCode(Buffer<std::uint8_t> const& code)
{
    // `code()` returns a reference to m_code, so the buffer passed in can be the shader's own.
    if (&code != &m_code)
        m_code = code;
    // The old module goes first, so after a failed createModule the handle is null rather than one
    // made from the former code.
    destroyModule();
    createModule();
}

void VulkanShader::createModule()
{
    if (!IsValidSpirvCode(m_code.data(), m_code.size()))
        throw InvalidShaderError(m_name);
    // Whole words with a spare zero word at the end; codeSize stays the code's own size.
    std::size_t const words = m_code.size() / 4 + 1;
    // pCode points to 32-bit words, which a byte buffer need not be aligned for. 24 bytes of code
    // give 7 words here while codeSize stays 24.
    std::unique_ptr<std::uint32_t[]> aligned(new std::uint32_t[words]());
    std::memcpy(aligned.get(), m_code.data(), m_code.size());
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = m_code.size();
    info.pCode = aligned.get();
    VkShaderModule module = VK_NULL_HANDLE;
    CheckVulkanResult(vkCreateShaderModule(m_device->device(), &info, nullptr, &module),
                      "Shader: create shader module");
    m_module = module;
}

void VulkanShader::destroyModule()
{
    if (m_module != VK_NULL_HANDLE && m_device && m_device->isValid())
        vkDestroyShaderModule(m_device->device(), m_module, nullptr);
    m_module = VK_NULL_HANDLE;
}

void VulkanShader::setDevice(DynamicPointer<VulkanDevice> const& device)
{
    // Must come before m_device changes, since the module has to be destroyed on the device that
    // made it.
    destroyModule();
    m_device = device;
    if (!m_code.isEmpty())
        createModule();
}

// --- VulkanShaderManager ----------------------------------------------------------------------------------

VulkanShaderManager::VulkanShaderManager(DynamicPointer<VulkanDevice> const& device) : m_device(device) {}

void VulkanShaderManager::setShaderCode(String const& name, int variant, Buffer<std::uint8_t> const& code)
{
    // Variant 6 or -1 is ignored without an error; 0 to 5 pick one slot and 7 fills all six.
    if (variant != AllShaderVariants && (variant < 0 || variant > 5))
        return;
    ShaderCodeSet& set = m_code[name.hash()];
    for (int i = 0; i < 6; ++i)
        if (variant == AllShaderVariants || variant == i)
            set.variants[i] = code;
}

void VulkanShaderManager::setShaderCode(String const& name, int variant, File const& file)
{
    // The file is read before the variant is checked, so a missing file throws even for a variant
    // that would be ignored.
    setShaderCode(name, variant, VulkanShader::ReadCode(file));
}

void VulkanShaderManager::createVariant(std::uint64_t key, ShaderCodeSet const& code, int variant)
{
    // Built before m_modules is touched: if the constructor throws, the name gains no entry, and
    // getShader will try again.
    DynamicPointer<VulkanShader> shader(new VulkanShader(code.variants[variant], m_device));
    m_modules[key].variants[variant] = shader;
}

void VulkanShaderManager::createShaders(String const& name)
{
    std::uint64_t const key = name.hash();
    auto code = m_code.find(key);
    for (int i = 0; i < 6; ++i)
    {
        // Looked up on each pass because createVariant may have just added the name's entry.
        auto modules = m_modules.find(key);
        if (modules != m_modules.end() && modules->second.variants[i])
            continue;
        if (code == m_code.end() || code->second.variants[i].isEmpty())
            continue;
        // Checked here so that the error carries the shader's name, which createVariant does not
        // pass on. Variants made in earlier passes stay.
        if (!IsValidSpirvCode(code->second.variants[i].data(), code->second.variants[i].size()))
            throw InvalidShaderError(name);
        createVariant(key, code->second, i);
    }
}

DynamicPointer<VulkanShader> VulkanShaderManager::getShader(String const& name, int variant)
{
    if (variant < 0 || variant > 5)
        throw InvalidShaderError(name);
    std::uint64_t const key = name.hash();
    // The test is for the name, not the variant: with code for 1 and 3 but only 3 made, asking for
    // 1 throws until createShaders has run.
    if (m_modules.find(key) == m_modules.end())
    {
        auto code = m_code.find(key);
        if (code != m_code.end() && !code->second.variants[variant].isEmpty())
        {
            if (!IsValidSpirvCode(code->second.variants[variant].data(), code->second.variants[variant].size()))
                throw InvalidShaderError(name);
            createVariant(key, code->second, variant);
        }
    }
    // Searched again, as createVariant may have added the entry. A shader left without a module
    // counts as none.
    auto modules = m_modules.find(key);
    if (modules != m_modules.end() && modules->second.variants[variant] &&
        modules->second.variants[variant]->module() != VK_NULL_HANDLE)
        return modules->second.variants[variant];
    throw InvalidShaderError(name);
}

void VulkanShaderManager::setDevice(DynamicPointer<VulkanDevice> const& device)
{
    if (device.get() == m_device.get())
        return;
    // Set before the loop, so modules made later use the new device even if a rebuild below
    // throws.
    m_device = device;
    for (auto it = m_modules.begin(); it != m_modules.end(); ++it)
        for (DynamicPointer<VulkanShader> const& shader : it.value().variants)
            if (shader)
                shader->setDevice(device);
}
} // namespace KALTO
