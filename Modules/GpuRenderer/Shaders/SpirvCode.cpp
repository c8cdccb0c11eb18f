/*
 * Screens bytes by length and first word only; no instruction is parsed.
 */
#include "Modules/GpuRenderer/Shaders/SpirvCode.h"

#include <cstring>

namespace KALTO
{
bool IsValidSpirvCode(std::uint8_t const* code, std::size_t size) noexcept
{
    if (code == nullptr || size < 20 || size % 4 != 0)
        return false;
    std::uint32_t magic = 0;
    // Copied because `code` may be unaligned.
    std::memcpy(&magic, code, sizeof(magic));
    return magic == SpirvMagicNumber;
}
} // namespace KALTO
