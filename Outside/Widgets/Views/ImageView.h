#pragma once

#include "Base/Text/String.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <cstdint>

namespace KALTO
{
/// Draws one picture, centred: an image or an icon by name from the program's own pictures, or a
/// given pixmap. A name without a picture draws nothing. The scaled pixmap is kept per widget size.
/// User-interface thread only.
class ImageView : public QWidget
{
    Q_OBJECT

  public:
    enum ScaleMode : std::uint8_t
    {
        e_fit = 0,
        e_fill = 1,
        e_stretch = 2
    };

    explicit ImageView(QWidget* parent = nullptr);

    /// An image by name; the flag is kept only.
    void setImageID(String const& id, bool flag = false);
    /// An icon by name, drawn in the icon mode; the flag is kept only.
    void setIconID(String const& id, bool flag = false);
    void setImage(QPixmap const& image);
    /// The pixmap given with setImage, unscaled; null when none is given.
    [[nodiscard]] QPixmap const& image() const { return m_image; }
    void setIconMode(QIcon::Mode mode);
    [[nodiscard]] String const& imageID() const { return m_id; }
    [[nodiscard]] bool idFlag() const { return m_flag; }
    /// Whether something would be drawn.
    [[nodiscard]] bool hasPicture() const;
    /// The pixmap drawn at the current size (null when nothing is drawn).
    [[nodiscard]] QPixmap scaledPixmap();

    /// Share of the widget the picture fills, 0 to 1; 1 by default.
    double factor = 1.0;
    /// Fit inside (keeping its shape), fill (keeping its shape, cut) or stretch.
    std::uint8_t scale_mode = e_fit;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void reset();
    [[nodiscard]] QPixmap source(QSize size) const;

    String m_id;
    QPixmap m_image;
    QPixmap m_cache;
    QSize m_cache_size;
    std::uint8_t m_cache_mode = 255;
    double m_cache_factor = -1.0;
    QIcon::Mode m_icon_mode = QIcon::Normal;
    bool m_is_icon = false;
    bool m_flag = false;
};
} // namespace KALTO
