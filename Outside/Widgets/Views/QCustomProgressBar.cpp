#include "Outside/Widgets/Views/QCustomProgressBar.h"

#include <QPainter>

namespace KALTO
{
QCustomProgressBar::QCustomProgressBar(QWidget* parent) : QProgressBar(parent) {}

void QCustomProgressBar::setDrawBackground(bool draw)
{
    m_draw_background = draw;
    setAttribute(Qt::WA_TranslucentBackground, !draw);
    setAutoFillBackground(draw);
    update();
}

void QCustomProgressBar::paintEvent(QPaintEvent* event)
{
    if (m_draw_background)
    {
        QProgressBar::paintEvent(event);
        return;
    }
    // Only the filled share, over whatever lies below.
    QPainter painter(this);
    int const span = maximum() - minimum();
    if (span > 0 && value() > minimum())
    {
        double const share = static_cast<double>(value() - minimum()) / span;
        QRect bar = rect();
        if (orientation() == Qt::Horizontal)
            bar.setWidth(static_cast<int>(bar.width() * share));
        else
            bar.setTop(bar.bottom() - static_cast<int>(bar.height() * share));
        painter.fillRect(bar, palette().color(QPalette::Highlight));
    }
    // The text stays readable without the background (a status line over other content).
    if (isTextVisible() && orientation() == Qt::Horizontal)
    {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), static_cast<int>(alignment()), text());
    }
}
} // namespace KALTO
