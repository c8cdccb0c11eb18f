#pragma once
#include "Outside/Hardware/Orientation/OrientationSensor.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace KALTO
{
class AlignGyroButton;
class Button;
class MagnetometerWidget;
class PropertiesButton;
class QTModelManager;

/// The alignment row of an orientation sensor: its gyro button, a magnetometer button coloured by the
/// magnetometer's calibration state (hidden without a magnetometer) that opens the "Magnetometer Settings" panel,
/// and a properties button for the design object in which the sensor records its alignment. When a gyro alignment
/// starts (the gyro state becomes 6, not coming back from verification, 7) the record's properties open.
///
/// The sensor is watched, not owned; once destroyed it reads as none. Without a model manager the record is never
/// shown. User-interface thread only.
class AlignmentWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit AlignmentWidget(QTModelManager* manager, QWidget* parent = nullptr);
    explicit AlignmentWidget(QWidget* parent = nullptr);
    ~AlignmentWidget() override;

    void setSensor(OrientationSensor* sensor);
    [[nodiscard]] OrientationSensor* sensor() const { return m_sensor.data(); }
    /// Stores the manager; no refresh.
    void setModelManager(QTModelManager* manager) { m_manager = manager; }

    [[nodiscard]] AlignGyroButton* calibrationButton() const { return m_gyro_button; }
    [[nodiscard]] Button* magnetometerButton() const { return m_magnetometer_button; }
    [[nodiscard]] PropertiesButton* propertiesButton() const { return m_properties_button; }
    /// The "Magnetometer Settings" panel, made by the first pop-up; null before.
    [[nodiscard]] MagnetometerWidget* magnetometerPopup() const { return m_magnetometer_popup; }

    void showCalibrationOptionsPopup(PopupInfo info);
    /// Shows the "Magnetometer Settings" panel of the sensor; nothing without a sensor.
    void showMagnetometerOptionsPopup(PopupInfo info);

    /// The action that calibrates a sensor's magnetometer, for every alignment row and magnetometer panel.
    static void SetMagneticCalibrationCallback(std::function<void(PopupInfo, OrientationSensor*)> const& function);

  signals:
    void updatedSignal();

  public slots:
    void updatedSlot();

  protected:
    void init();

  private:
    void editRecord();

    AlignGyroButton* m_gyro_button = nullptr;
    MagnetometerWidget* m_magnetometer_popup = nullptr;
    Button* m_magnetometer_button = nullptr;
    PropertiesButton* m_properties_button = nullptr;
    QPointer<OrientationSensor> m_sensor;
    QTModelManager* m_manager = nullptr;
    std::uint8_t m_last_gyro_state = 4;

    static std::function<void(PopupInfo, OrientationSensor*)> s_magnetic_calibration_function;
};
} // namespace KALTO
