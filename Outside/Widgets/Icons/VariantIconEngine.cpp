#include "Outside/Widgets/Icons/VariantIconEngine.h"

#include "Outside/Widgets/Icons/QTIconManager.h"

#include <QPainter>
#include <utility>

namespace KALTO
{
VariantIconEngine::VariantIconEngine(QIcon light, QIcon dark) : m_light(std::move(light)), m_dark(std::move(dark))
{
    if (m_dark.isNull())
        m_dark = m_light;
}

QIcon const& VariantIconEngine::current() const
{
    return QTIconManager::UseCurrentIconVariant() ? m_dark : m_light;
}

void VariantIconEngine::paint(QPainter* painter, QRect const& rect, QIcon::Mode mode, QIcon::State state)
{
    current().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize VariantIconEngine::actualSize(QSize const& size, QIcon::Mode mode, QIcon::State state)
{
    return current().actualSize(size, mode, state);
}

QPixmap VariantIconEngine::pixmap(QSize const& size, QIcon::Mode mode, QIcon::State state)
{
    return current().pixmap(size, 1.0, mode, state);
}

QPixmap VariantIconEngine::scaledPixmap(QSize const& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // The size comes in device pixels; the variant is asked for the same pixels at the same ratio, so a drawing
    // is rendered at the full resolution rather than scaled up from a smaller picture.
    if (scale <= 1.0)
        return pixmap(size, mode, state);
    return current().pixmap(size / scale, scale, mode, state);
}

QList<QSize> VariantIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return current().availableSizes(mode, state);
}

QString VariantIconEngine::key() const
{
    return QStringLiteral("KALTOVariantIcon");
}

QIconEngine* VariantIconEngine::clone() const
{
    return new VariantIconEngine(m_light, m_dark);
}

bool VariantIconEngine::isNull()
{
    return current().isNull();
}
} // namespace KALTO
