// Checks bytes as shader code before a shader module would be made of them: the check reads only inside the
// bytes and accepts exactly whole-word code of at least the module header that starts with the SPIR-V magic
// number.
#include "Modules/GpuRenderer/Shaders/SpirvCode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // An exact copy, so that any read past the end is caught.
    std::vector<std::uint8_t> const code(data, data + size);
    bool const accepted = IsValidSpirvCode(code.data(), code.size());
    std::uint32_t magic = 0;
    if (size >= 4)
        std::memcpy(&magic, code.data(), 4);
    bool const expected = size >= 20 && size % 4 == 0 && magic == SpirvMagicNumber;
    if (accepted != expected)
        std::abort();
    return 0;
}
