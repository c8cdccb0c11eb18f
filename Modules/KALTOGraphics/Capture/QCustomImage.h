#pragma once
#include "Modules/KALTOGraphics/core/Images/Image.h"

#include <QImage>

namespace KALTO
{
/// A grab target over one QImage: the renderer copies a finished frame into its rows.
class QCustomImage : public Image
{
  public:
    QCustomImage() = default;
    explicit QCustomImage(QImage image) : m_image(std::move(image)) {}

    std::uint8_t* rowData(int row) override;
    std::uint32_t bytesPerPixel() const override;
    Vector<2, std::uint32_t> imageSize() const override;

    [[nodiscard]] QImage& image() noexcept { return m_image; }
    [[nodiscard]] QImage const& image() const noexcept { return m_image; }

  private:
    QImage m_image;
};
} // namespace KALTO
