#pragma once
#include "Base/Math/Vector.h"

#include <cstdint>

namespace KALTO
{
/// The target of an image grab: a renderer copies a finished frame into it row by row. No data of its own;
/// an image over a QImage and the renderer module's device image derive from it.
class Image
{
  public:
    Image() = default;
    Image(Image const&) = default;
    Image& operator=(Image const&) = default;
    virtual ~Image();

    /// The first byte of a pixel row; null here.
    [[nodiscard]] virtual std::uint8_t* rowData(int row);
    /// 4.
    [[nodiscard]] virtual std::uint32_t bytesPerPixel() const;
    /// Width and height in pixels; both 0xFFFFFFFF here.
    [[nodiscard]] virtual Vector<2, std::uint32_t> imageSize() const;
};
} // namespace KALTO
