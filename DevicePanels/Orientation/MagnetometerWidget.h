#pragma once
#include "Outside/Hardware/Orientation/OrientationSensor.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace KALTO
{
class Button;
class ProgressWidget;
class QCustomLabel;
class QCustomLineEdit;

/// The "Magnetometer Settings" panel of an orientation sensor: the field strength (half the field vector's length)
/// and the magnetometer state on a bar, the magnetic heading, the application's grid-magnetic angle (bound to its
/// option), and the actions Enable, Calculate (the registered declination dialog) and Calibration.
///
/// Follows one sensor at a time, watched and not owned, and refreshes on each of its updates only. Internal to the
/// device panels; user-interface thread only.
class MagnetometerWidget : public QWidget
{
  public:
    explicit MagnetometerWidget(QWidget* parent);

    /// Watches the sensor and refreshes; the sensor already watched changes nothing.
    void setSensor(OrientationSensor* sensor);
    void updateReadings();

    /// The calibration action of every panel; empty until set.
    static void SetMagneticCalibrationCallback(std::function<void(PopupInfo, OrientationSensor*)> const& function);

    [[nodiscard]] Button* enableButton() const { return m_enable_button; }
    [[nodiscard]] QCustomLabel* compassLabel() const { return m_compass_label; }
    [[nodiscard]] QCustomLineEdit* angleField() const { return m_angle_field; }
    [[nodiscard]] ProgressWidget* progressWidget() const { return m_progress; }

  protected:
    void init();

  private:
    Button* m_enable_button = nullptr;
    QCustomLabel* m_compass_label = nullptr;
    QCustomLineEdit* m_angle_field = nullptr;
    QPointer<OrientationSensor> m_sensor;
    ProgressWidget* m_progress = nullptr;

    static std::function<void(PopupInfo, OrientationSensor*)> s_calibration_function;
};
} // namespace KALTO
