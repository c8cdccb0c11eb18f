/*
 * Draws a round pad and keeps its knob in step with the position resource. The mouse handlers turn
 * a widget point into disc coordinates with positionAt and store them; the listener registered in
 * the constructor asks for a repaint, and paintEvent places the knob with pointOf, the reverse
 * mapping. Both mappings take the circle from face, so drawing and dragging agree at any widget
 * size.
 */
#include "Outside/Widgets/Inputs/SunDial.h"

#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace KALTO
{
SunDial::SunDial(QWidget* parent) : QWidget(parent), position(Vector<2, float>(0.0f, 0.0f))
{
    m_listener = new QTResourceListener([this]() { update(); }, this);
    position.addListener(m_listener, true);
    setMinimumSize(40, 40);
}

SunDial::~SunDial()
{
    // Done in the destructor body, while position still exists; members are destroyed after it.
    position.removeListener(m_listener);
}

void SunDial::setBackgroundColor(QColor const& centre, QColor const& rim)
{
    m_centre = centre;
    m_rim = rim;
    update();
}

void SunDial::setKnobColor(QColor const& fill, QColor const& outline)
{
    m_knob = fill;
    m_knob_outline = outline;
    update();
}

QRectF SunDial::face() const
{
    // Leaves 6 pixels on each side for a knob on the rim, which reaches 5 plus half its 1.5 pen,
    // 5.75, beyond it. The floor of 1 keeps the radius that positionAt divides by above zero.
    double const side = std::max(1.0, std::min(width(), height()) - 12.0);
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

Vector<2, float> SunDial::positionAt(QPointF const& point) const
{
    QRectF const area = face();
    double const radius = area.width() / 2.0;
    double x = (point.x() - area.center().x()) / radius;
    // Widget y grows downwards, so the difference is taken the other way round to make y point up.
    double y = (area.center().y() - point.y()) / radius;
    double const length = std::hypot(x, y);
    // A point outside the disc is pulled to the rim in its own direction: (3, 4) has length 5 and
    // becomes (0.6, 0.8).
    if (length > 1.0)
    {
        x /= length;
        y /= length;
    }
    return Vector<2, float>(static_cast<float>(x), static_cast<float>(y));
}

QPointF SunDial::pointOf(Vector<2, float> const& spot) const
{
    QRectF const area = face();
    double const radius = area.width() / 2.0;
    return {area.center().x() + spot[0] * radius, area.center().y() - spot[1] * radius};
}

void SunDial::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        position.set(positionAt(event->position()));
}

void SunDial::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the held ones are tested instead of button().
    if (event->buttons() & Qt::LeftButton)
        position.set(positionAt(event->position()));
}

void SunDial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF const area = face();
    QRadialGradient gradient(area.center(), area.width() / 2.0);
    gradient.setColorAt(0.0, m_centre);
    gradient.setColorAt(1.0, m_rim);
    painter.setBrush(gradient);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1.0));
    painter.drawEllipse(area);
    painter.drawLine(QPointF(area.left(), area.center().y()), QPointF(area.right(), area.center().y()));
    painter.drawLine(QPointF(area.center().x(), area.top()), QPointF(area.center().x(), area.bottom()));
    painter.setBrush(m_knob);
    painter.setPen(QPen(m_knob_outline, 1.5));
    painter.drawEllipse(pointOf(position.get()), 5.0, 5.0);
}
} // namespace KALTO
