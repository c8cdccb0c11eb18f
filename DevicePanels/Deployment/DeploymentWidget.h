#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Outside/Hardware/Orientation/OrientationSensor.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QPointer>
#include <QWidget>

namespace KALTO
{
// A guarded pointer holds a shared count and a raw pointer, neither of which points into itself.
KALTO_RELOCATABLE(QPointer<Button>);

class AlignmentWidget;
class DeploymentModeCombobox;
class QTModelManager;

/// How an orientation sensor finds its heading during a deployment: the deployment mode box (shown when the sensor
/// lets the user pick among more than one mode) beside the alignment row (shown while the gyro is in use). It can
/// also drive gyro and magnetometer buttons of other screens, giving them its look, state and clicks; those are
/// referred to only, and a deleted one is skipped.
///
/// Disabled without a sensor, with a sensor that has no gyro, or when its owner switches it off. The sensor is
/// watched, not owned. User-interface thread only.
class DeploymentWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit DeploymentWidget(QWidget* parent = nullptr);
    ~DeploymentWidget() override;

    void setSensor(OrientationSensor* sensor);
    [[nodiscard]] OrientationSensor* sensor() const { return m_sensor.data(); }
    void setModelManager(QTModelManager* manager);

    /// The alignment row's gyro button.
    [[nodiscard]] Button* calibrationButton() const;
    [[nodiscard]] AlignmentWidget* alignmentWidget() const { return m_alignment_widget; }
    [[nodiscard]] DeploymentModeCombobox* modeBox() const { return m_mode_box; }

    /// Makes the button an "Orientation" button of this sensor; styled by the next refresh.
    void setupGyroButton(Button* button);
    /// Makes the button a "Magnetometer" button of this sensor; styled by the next refresh.
    void setupMagnetometerButton(Button* button);

    void showCalibrationOptionsPopup(PopupInfo info);
    void showMagnetometerOptionsPopup(PopupInfo info);

    // --- Options of the gyro button and the mode box; all but the sounds refresh -------------------------
    void setAllowNewCalibration(bool allow);
    void setAllowVerifyCalibration(bool allow);
    void setAllowEditCalibration(bool allow);
    void setIgnoreSounds(bool ignore);
    void setAllowModeSwitch(bool allow);
    /// The owner's switch: false disables the widget and every set-up button whatever the sensor says.
    void setDeploymentWidgetEnabled(bool enabled);

  signals:
    /// For owners; nothing here emits it.
    void requestMagnetometerCalibrationSignal();

  public slots:
    void updatedSlot();
    void destroyedSlot();

  private:
    void buttonClicked(Button* button, bool gyro);

    Buffer<QPointer<Button>> m_gyro_buttons;
    Buffer<QPointer<Button>> m_magnetometer_buttons;
    QPointer<OrientationSensor> m_sensor;
    AlignmentWidget* m_alignment_widget = nullptr;
    DeploymentModeCombobox* m_mode_box = nullptr;
    bool m_enabled = true;
};
} // namespace KALTO
