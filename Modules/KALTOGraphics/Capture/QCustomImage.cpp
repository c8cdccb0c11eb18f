/*
 * Exposes a QImage's rows and size so that pixels can be written in place.
 */
#include "Modules/KALTOGraphics/Capture/QCustomImage.h"

namespace KALTO
{
std::uint8_t* QCustomImage::rowData(int row)
{
    if (row < 0 || row >= m_image.height())
        return nullptr;
    return m_image.scanLine(row);
}

std::uint32_t QCustomImage::bytesPerPixel() const
{
    // Fixed whatever the image's format, so the image must hold 32-bit pixels.
    return 4;
}

Vector<2, std::uint32_t> QCustomImage::imageSize() const
{
    return {static_cast<std::uint32_t>(m_image.width()), static_cast<std::uint32_t>(m_image.height())};
}
} // namespace KALTO
