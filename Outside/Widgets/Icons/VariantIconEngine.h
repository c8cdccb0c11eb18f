#pragma once

#include <QIcon>
#include <QIconEngine>

namespace KALTO
{
/// An icon with a light and a dark variant that draws the one the icon manager uses at the time it is
/// painted, so icons already shown follow a change of colour theme or icon theme.
class VariantIconEngine : public QIconEngine
{
  public:
    VariantIconEngine(QIcon light, QIcon dark);

    void paint(QPainter* painter, QRect const& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(QSize const& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(QSize const& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(QSize const& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool isNull() override;

  private:
    [[nodiscard]] QIcon const& current() const;

    QIcon m_light;
    QIcon m_dark;
};
} // namespace KALTO
