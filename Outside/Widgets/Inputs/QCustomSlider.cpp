/*
 * Maps a range of doubles onto the integer positions 0 to c_steps of a QSlider, so a value read
 * back is that of the nearest step.
 */
#include "Outside/Widgets/Inputs/QCustomSlider.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace KALTO
{
QCustomSlider::QCustomSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    QSlider::setRange(0, c_steps);
    // Only the user's moves: code sets run with signals blocked.
    connect(this, &QSlider::valueChanged, this, [this]() { emit edited(getValue()); });
}

void QCustomSlider::setRange(double minimum, double maximum)
{
    // Read before the limits change, because getValue computes from them; setting it again keeps
    // the shown value, clamped to the new range.
    double const shown = getValue();
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    setValue(shown);
}

void QCustomSlider::setValue(double value)
{
    double const span = m_maximum - m_minimum;
    int position = 0;
    // An empty range or a value that is not finite leaves position 0, which reads as the minimum.
    // In 0 to 100, 33.333 goes to position 333 and reads back as 33.3.
    if (span > 0.0 && std::isfinite(value))
        position =
            static_cast<int>(std::lround((std::clamp(value, m_minimum, m_maximum) - m_minimum) / span * c_steps));
    QSignalBlocker const quiet(this);
    QSlider::setValue(position);
}

double QCustomSlider::getValue() const
{
    return m_minimum + (m_maximum - m_minimum) * static_cast<double>(QSlider::value()) / c_steps;
}
} // namespace KALTO
