/*
 * Paints a picture that is either a given pixmap or looked up by name. The setters store the
 * choice and call reset, which empties the cache and asks for a repaint. paintEvent takes its
 * pixmap from scaledPixmap, which loads through source and scales again only if the area, scale
 * mode or factor has changed. The public fields are compared there because writing them does not
 * call reset; nor does it schedule a repaint.
 */
#include "Outside/Widgets/Views/ImageView.h"

#include "Outside/Widgets/Icons/QTIconManager.h"

#include <QPainter>
#include <algorithm>

namespace KALTO
{
ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::reset()
{
    m_cache = QPixmap();
    // An empty size cannot match a drawable area, so the next scaledPixmap call loads again.
    m_cache_size = QSize();
    update();
}

void ImageView::setImageID(String const& id, bool flag)
{
    m_id = id;
    m_flag = flag;
    m_is_icon = false;
    // source prefers a given pixmap to a name, so an old one must go or it would hide the new
    // name.
    m_image = QPixmap();
    reset();
}

void ImageView::setIconID(String const& id, bool flag)
{
    m_id = id;
    m_flag = flag;
    m_is_icon = true;
    m_image = QPixmap();
    reset();
}

void ImageView::setImage(QPixmap const& image)
{
    m_id = String();
    m_is_icon = false;
    m_image = image;
    reset();
}

void ImageView::setIconMode(QIcon::Mode mode)
{
    m_icon_mode = mode;
    reset();
}

QPixmap ImageView::source(QSize size) const
{
    if (!m_image.isNull())
        return m_image;
    if (m_id.isEmpty())
        return {};
    if (m_is_icon)
    {
        QIcon const icon = QTIconManager::GetIconResourceBlocking(m_id, m_icon_mode);
        return icon.isNull() ? QPixmap() : icon.pixmap(size, m_icon_mode);
    }
    return QTIconManager::LocalPixmapResource(m_id, size);
}

bool ImageView::hasPicture() const
{
    return !source(QSize(16, 16)).isNull();
}

QPixmap ImageView::scaledPixmap()
{
    double const share = std::clamp(factor, 0.0, 1.0);
    // Fractions are cut off: a share of 0.5 turns 101 x 40 into 50 x 20.
    QSize const area(static_cast<int>(width() * share), static_cast<int>(height() * share));
    if (area.isEmpty())
        return {};
    // A missing picture is cached as a null pixmap too, so its name is not looked up at each
    // repaint.
    if (m_cache_size == area && m_cache_mode == scale_mode && m_cache_factor == share)
        return m_cache;
    QPixmap const picture = source(area);
    m_cache = QPixmap();
    if (!picture.isNull())
    {
        Qt::AspectRatioMode const aspect = scale_mode == e_stretch ? Qt::IgnoreAspectRatio
                                           : scale_mode == e_fill  ? Qt::KeepAspectRatioByExpanding
                                                                   : Qt::KeepAspectRatio;
        m_cache = picture.scaled(area, aspect, Qt::SmoothTransformation);
        // Expanding covers the area and overshoots on one side, so the middle is cut out. A 200 x
        // 100 picture in a 100 x 100 area stays 200 wide and is cut from x = 50.
        if (scale_mode == e_fill)
            m_cache = m_cache.copy(
                QRect(QPoint((m_cache.width() - area.width()) / 2, (m_cache.height() - area.height()) / 2), area));
    }
    m_cache_size = area;
    m_cache_mode = scale_mode;
    m_cache_factor = share;
    return m_cache;
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPixmap const picture = scaledPixmap();
    if (picture.isNull())
        return;
    QPainter painter(this);
    QRect target(QPoint(0, 0), picture.size());
    target.moveCenter(rect().center());
    painter.drawPixmap(target, picture);
}
} // namespace KALTO
