/*
 * Supplies the base answers of an image target: no row memory, four bytes per pixel, no usable
 * size.
 */
#include "Modules/KALTOGraphics/core/Images/Image.h"

namespace KALTO
{
Image::~Image() = default;

std::uint8_t* Image::rowData(int)
{
    return nullptr;
}

std::uint32_t Image::bytesPerPixel() const
{
    return 4;
}

Vector<2, std::uint32_t> Image::imageSize() const
{
    return Vector<2, std::uint32_t>(0xFFFFFFFFu, 0xFFFFFFFFu);
}
} // namespace KALTO
