#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <volk.h>

namespace KALTO
{
class File;
class VulkanDevice;

/// The names of the six shader variants by variant number ("points_s", "points", "linework", "solid",
/// "solid_grid", "solid_texture"); the name finds a variant's code on disk.
[[nodiscard]] Buffer<String> const& ShaderVariantNames();
/// The variant number that stands for all six in VulkanShaderManager::setShaderCode.
inline constexpr int AllShaderVariants = 7;

/// One shader module and the SPIR-V code it was made from. The module is destroyed when the code is replaced,
/// the device changes or the object goes, each only while its device is usable (else the handle is forgotten).
class VulkanShader
{
  public:
    /// `name` only names the shader in the error of code that is not SPIR-V (the file's path when empty).
    VulkanShader(File const& file, DynamicPointer<VulkanDevice> const& device, String const& name = String());
    VulkanShader(Buffer<std::uint8_t> const& code, DynamicPointer<VulkanDevice> const& device,
                 String const& name = String());
    VulkanShader(VulkanShader const&) = delete;
    VulkanShader& operator=(VulkanShader const&) = delete;
    ~VulkanShader();

    void load(File const& file);
    /// Keeps the code and makes the module from it. Code that is not SPIR-V (shorter than its header, not whole
    /// words, or without the magic number) is kept but makes no module: GraphicsException "Invalid shader: ...".
    void setCode(Buffer<std::uint8_t> const& code);
    void setDevice(DynamicPointer<VulkanDevice> const& device);
    void destroyModule();

    [[nodiscard]] VkShaderModule module() const { return m_module; }
    [[nodiscard]] Buffer<std::uint8_t> const& code() const { return m_code; }
    [[nodiscard]] DynamicPointer<VulkanDevice> const& device() const { return m_device; }

    /// A file's bytes, read whole; throws the file's exception when it does not exist.
    static Buffer<std::uint8_t> ReadCode(File const& file);

  private:
    void createModule();

    Buffer<std::uint8_t> m_code;
    String m_name;
    VkShaderModule m_module = VK_NULL_HANDLE;
    DynamicPointer<VulkanDevice> m_device;
};

/// Six variant slots of one shader name; an empty slot is null.
struct ShaderVariantSet
{
    DynamicPointer<VulkanShader> variants[6];
};

/// Six code slots of one shader name; an empty buffer means no code.
struct ShaderCodeSet
{
    Buffer<std::uint8_t> variants[6];
};

/// A session's shaders by name (case-sensitive, keyed by the name's hash): the SPIR-V code of up to six variants
/// each and the modules made from it. Entries are only added or replaced. Not locked: its callers hold the
/// session's write lock.
class VulkanShaderManager
{
  public:
    explicit VulkanShaderManager(DynamicPointer<VulkanDevice> const& device);

    /// Stores a copy of the code in a variant slot (7: in all six). Existing modules keep their code.
    void setShaderCode(String const& name, int variant, Buffer<std::uint8_t> const& code);
    void setShaderCode(String const& name, int variant, File const& file);
    /// Makes the module of every variant of the name that has code and no module yet.
    void createShaders(String const& name);
    /// The module of one variant, made on first use while the name has no module yet; throws
    /// "Invalid shader: [name]" when there is none.
    [[nodiscard]] DynamicPointer<VulkanShader> getShader(String const& name, int variant);
    void setDevice(DynamicPointer<VulkanDevice> const& device);
    /// Forgets every module and keeps the code: after a lost device the modules are made again on first use.
    void dropModules() { m_modules.clear(); }

    [[nodiscard]] DynamicPointer<VulkanDevice> const& device() const { return m_device; }

  private:
    void createVariant(std::uint64_t key, ShaderCodeSet const& code, int variant);

    Dictionary<std::uint64_t, ShaderVariantSet> m_modules;
    Dictionary<std::uint64_t, ShaderCodeSet> m_code;
    DynamicPointer<VulkanDevice> m_device;
};
} // namespace KALTO
