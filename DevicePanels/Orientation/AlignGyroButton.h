#pragma once
#include "Outside/Hardware/Orientation/OrientationSensor.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QPointer>
#include <cstdint>

class QTimer;

namespace KALTO
{
class OrientationSensor;

/// The gyro button of an orientation sensor: its title, colour, tooltip and progress show the gyro state (with the
/// time since the last alignment while aligned), a short sound marks each change of state, and a click offers a
/// new alignment, a drift check or editing the alignment record.
///
/// The sensor is watched, not owned; once destroyed it reads as none, and the answer of a box opened for it does
/// nothing. While the gyro is aligned, heating, initializing, aligning or verifying, a 1 s timer refreshes the
/// button; refreshes of those states (but initializing) closer than 100 ms to the last one are skipped.
/// User-interface thread only.
class AlignGyroButton : public Button
{
    Q_OBJECT

  public:
    /// The drift below which an alignment is within tolerance: 2 degrees in angle units.
    static constexpr double drift_tolerance = 364.0888888888889;

    explicit AlignGyroButton(QWidget* parent = nullptr);
    ~AlignGyroButton() override;

    void setSensor(OrientationSensor* sensor);
    [[nodiscard]] OrientationSensor* sensor() const { return m_sensor.data(); }

    // --- Options; none of them refreshes the button ------------------------------------------------------
    void setShowWide(bool show_wide) { m_show_wide = show_wide; }
    void setIgnoreSounds(bool ignore) { m_ignore_sounds = ignore; }
    void setAllowNewCalibration(bool allow) { m_allow_new = allow; }
    void setAllowVerifyCalibration(bool allow) { m_allow_verify = allow; }
    void setAllowEditCalibration(bool allow) { m_allow_edit = allow; }

    /// The click: a new alignment unless the gyro is aligned, else the box of the allowed options.
    void showCalibrationOptionsPopup(PopupInfo info);

    /// The refresh timer, made by the first refresh with a sensor; null before.
    [[nodiscard]] QTimer* refreshTimer() const { return m_timer; }

  signals:
    void updatedSignal();
    void editCalibrationSignal();
    void requestedCalibrationSignal();

  public slots:
    void updatedSlot();
    void sensorDestroyedSlot();

  protected:
    void calibrateGyro(PopupInfo info);
    void verifyGyro(PopupInfo info);

  private:
    /// The drift of the sensor's orientation from its alignment reference, in angle units (0 to 32768).
    [[nodiscard]] static double Drift(OrientationSensor const& sensor);
    void showDrift(double drift, PopupInfo const& info);

    /// When the last complete refresh ended, in nanoseconds of the system clock.
    std::uint64_t m_last_refresh = 0;
    int m_last_state = 0;
    QPointer<OrientationSensor> m_sensor;
    QTimer* m_timer = nullptr;
    bool m_show_wide = false;
    bool m_ignore_sounds = false;
    bool m_allow_new = true;
    bool m_allow_verify = true;
    bool m_allow_edit = true;
};
} // namespace KALTO
