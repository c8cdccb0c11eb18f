#pragma once
// The check of SPIR-V code before a shader module is made from it. Needs no Vulkan.
#include <cstddef>
#include <cstdint>

namespace KALTO
{
/// The first word of every SPIR-V module.
inline constexpr std::uint32_t SpirvMagicNumber = 0x07230203u;

/// Whether bytes can be handed to vkCreateShaderModule: at least the 20-byte module header, a whole number of
/// 32-bit words, and the SPIR-V magic number as the first word (in the host's byte order).
[[nodiscard]] bool IsValidSpirvCode(std::uint8_t const* code, std::size_t size) noexcept;
} // namespace KALTO
