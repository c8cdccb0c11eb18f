#pragma once
#include "FormatHub/Formats/FileFormat.h"

#include <QPointer>
#include <QWidget>

namespace KALTO
{
class Button;
class FileChooserDialog;
class IMUCalibrator;
class ProgressWidget;

/// Drives an IMU calibrator: its progress, a Start/Cancel button, and Save (the calibrator's own settings file)
/// and Save As (a chosen ".ini" file). Save and Save As are enabled only when the calibrator is idle with a gyro
/// bias of three numbers.
///
/// The calibrator is driven, not owned; once destroyed it reads as none, and without one every operation does
/// nothing. The widget refreshes on the calibrator's updates, not when it is built. User-interface thread only.
class CalibratorWidget : public QWidget
{
  public:
    explicit CalibratorWidget(IMUCalibrator* calibrator, QWidget* parent = nullptr);
    explicit CalibratorWidget(QWidget* parent = nullptr);
    ~CalibratorWidget() override;

    /// Watches the calibrator (none with null); no refresh.
    void setCalibrator(IMUCalibrator* calibrator);
    void startCalibration();
    void cancelCalibration();
    /// Writes the calibrator's own settings file.
    void saveCalibration();
    /// Offers a file chooser of the calibration format; one chosen file receives the settings.
    void saveToLocation();

    /// "Calibration", ".ini", written only.
    [[nodiscard]] static FileFormat CalibrationTemplateFormat();

    [[nodiscard]] ProgressWidget* progress() const { return m_progress; }
    [[nodiscard]] Button* startButton() const { return m_start_button; }
    [[nodiscard]] Button* saveButton() const { return m_save_button; }
    [[nodiscard]] Button* saveAsButton() const { return m_save_as_button; }
    /// Made by the first Save As; null before.
    [[nodiscard]] FileChooserDialog* fileChooser() const { return m_file_chooser; }

  protected:
    void init();
    void onUpdatedSlot();

  private:
    void setupStart();
    void chooserFinished();

    ProgressWidget* m_progress = nullptr;
    Button* m_start_button = nullptr;
    Button* m_save_button = nullptr;
    Button* m_save_as_button = nullptr;
    QPointer<IMUCalibrator> m_calibrator;
    FileChooserDialog* m_file_chooser = nullptr;
};
} // namespace KALTO
