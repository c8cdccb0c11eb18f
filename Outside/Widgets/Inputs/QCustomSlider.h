#pragma once

#include <QSlider>
#include <algorithm>

namespace KALTO
{
/// A slider over a range of values (0 to 100 by default) in steps of 1/1000 of the range. A value set
/// from code emits nothing; a user's move emits edited with the value.
class QCustomSlider : public QSlider
{
    Q_OBJECT

  public:
    explicit QCustomSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setRange(double minimum, double maximum);
    void setMinimum(double minimum) { setRange(minimum, std::max(minimum, m_maximum)); }
    void setMaximum(double maximum) { setRange(std::min(maximum, m_minimum), maximum); }
    void setValue(double value);
    [[nodiscard]] double getValue() const;
    [[nodiscard]] double minimumValue() const { return m_minimum; }
    [[nodiscard]] double maximumValue() const { return m_maximum; }

  signals:
    void edited(double value);

  private:
    static constexpr int c_steps = 1000;
    double m_minimum = 0.0;
    double m_maximum = 100.0;
};
} // namespace KALTO
