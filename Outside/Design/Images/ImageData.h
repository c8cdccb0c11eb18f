#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"

#include <cstdint>

namespace KALTO
{
/// The pixels of one image of the image store: 8-bit RGBA, rows packed one after the other, so that
/// rgba holds size[0] × size[1] × 4 bytes. A default value is empty (size 0 × 0, no bytes).
struct ImageData
{
    Vector<2, std::uint32_t> size;
    Buffer<std::uint8_t> rgba;

    [[nodiscard]] bool isEmpty() const noexcept { return rgba.isEmpty(); }
};
} // namespace KALTO
