#pragma once

#include "Base/Math/Vector.h"
#include "Base/Settings/Resource.h"

#include <QColor>
#include <QWidget>

namespace KALTO
{
/// A round pad on which the user drags a knob: the position is (x, y) inside the unit disc, centre (0, 0),
/// the rim at length 1, y upwards. A drag writes the position resource (listeners told on a change);
/// a code write moves the knob. User-interface thread only.
class SunDial : public QWidget
{
    Q_OBJECT

  public:
    explicit SunDial(QWidget* parent = nullptr);
    ~SunDial() override;

    /// The face's colours from the centre to the rim.
    void setBackgroundColor(QColor const& centre, QColor const& rim);
    /// The knob's fill and outline.
    void setKnobColor(QColor const& fill, QColor const& outline);
    [[nodiscard]] QColor knobColor() const { return m_knob; }
    [[nodiscard]] QColor knobOutlineColor() const { return m_knob_outline; }
    /// The pad's position of a point of the widget (clamped to the disc).
    [[nodiscard]] Vector<2, float> positionAt(QPointF const& point) const;
    /// The widget point that shows a position.
    [[nodiscard]] QPointF pointOf(Vector<2, float> const& position) const;

    QSize sizeHint() const override { return QSize(120, 120); }

    Resource<Vector<2, float>> position;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    [[nodiscard]] QRectF face() const;

    QColor m_centre{255, 236, 170};
    QColor m_rim{90, 120, 170};
    QColor m_knob{255, 200, 40};
    QColor m_knob_outline{80, 60, 0};
    class QTResourceListener* m_listener;
};
} // namespace KALTO
