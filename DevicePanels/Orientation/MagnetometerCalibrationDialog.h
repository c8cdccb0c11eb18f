#pragma once
#include "Base/Settings/ApplicationOption.h"
#include "Base/Time/Time.h"
#include "FormatHub/Formats/FileFormat.h"
#include "KALTO/Editors/Editor.h"
#include "Outside/Hardware/Orientation/MagneticCalibrationData.h"
#include "Outside/Hardware/Orientation/OrientationSensor.h"

#include <QPointer>
#include <memory>

class QTimer;

namespace Ui
{
class MagnetometerCalibrationUI;
}

namespace KALTO
{
class Button;
class DesignObjectLookup;
class FileChooserDialog;

/// The magnetometer calibration of an orientation sensor: Record starts a 3 s countdown (move away from the
/// tablet), then the sensor collects samples into its calibration record; once the record has enough data the
/// collection stops and the user is asked whether to apply it. The record's hard-iron offsets, soft-iron matrix,
/// sample count and statistics are shown; it can be saved to and opened from ".cal" files, or cleared.
///
/// Without a sensor (a tab of a calibration record's properties) it shows the stored record only. The sensor is
/// watched, not owned. The record is read and changed under the lookup's locks when there is a lookup; without
/// one it is acted on all the same. User-interface thread only.
class MagnetometerCalibrationDialog : public Editor
{
    Q_OBJECT

  public:
    /// The user options of the shared dialog: "Magnetometer Dialog Options" - "Show Clear" / "Show Mangetometer".
    static ApplicationOption<bool> default_show_clear;
    static ApplicationOption<bool> default_show_matrix;

    /// The ".cal" format of calibration files, read and written.
    [[nodiscard]] static FileFormat CalibrationFileFormat();

    explicit MagnetometerCalibrationDialog(QWidget* parent);
    MagnetometerCalibrationDialog(DynamicPointer<QTDesignObject> const& object, QWidget* parent);
    ~MagnetometerCalibrationDialog() override;

    void setSensor(OrientationSensor* sensor);
    [[nodiscard]] OrientationSensor* sensor() const { return m_sensor.data(); }
    void setModelManager(DesignObjectLookup* manager) { m_model_manager = manager; }
    /// The target's model manager with a target, else the lookup given; may be null.
    [[nodiscard]] DesignObjectLookup* manager() const;

    /// The target's record, else a copy of the sensor's record, else an empty one.
    [[nodiscard]] MagneticCalibrationData calibrationData() const;
    [[nodiscard]] bool isFinished() const;

    /// Clears the sensor's record and starts the countdown; needs a sensor.
    void startRecording();
    /// Stops the countdown and the collection and puts the record back to the calibration in use.
    void cancel();
    void showClear(bool show);
    void showMatrix(bool show);
    /// Writes this panel as the report "Magnetometer Calibration.pdf" under the program's temporary "Reports"
    /// folder and opens it, half a second later; the panel must stay alive until then.
    void toPDF();

    void updateValues() override;

    [[nodiscard]] Ui::MagnetometerCalibrationUI* form() const { return m_ui.get(); }
    [[nodiscard]] QTimer* countdownTimer() const { return m_countdown_timer; }
    [[nodiscard]] Button* clearButton() const { return m_clear_button; }

  signals:
    void requestCloseSignal();

  protected:
    bool event(QEvent* event) override;
    FileChooserDialog* fileChooser(bool save);
    void createFileChooser();

  private:
    void init();
    void recordPressed();
    void countdownTick();
    void applyPressed();
    void clearPressed();
    void fileChosen();
    void askToApply();

    std::unique_ptr<Ui::MagnetometerCalibrationUI> m_ui;
    QPointer<OrientationSensor> m_sensor;
    /// The shown sensor's readings to the dialog.
    QMetaObject::Connection m_readings;
    DesignObjectLookup* m_model_manager = nullptr;
    FileChooserDialog* m_file_chooser = nullptr;
    QTimer* m_countdown_timer = nullptr;
    Button* m_clear_button = nullptr;
    Time m_countdown_start;
    bool m_last_sufficient = false;
    bool m_user_recording = false;
    bool m_show_matrix = true;
    /// The sensor's magnetometer state at the last refresh.
    int m_shown_state = -1;
};
} // namespace KALTO
