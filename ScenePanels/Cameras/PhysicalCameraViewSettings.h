#pragma once

#include <QWidget>

namespace KALTO
{
struct PhysicalCameraViewSettingsUI;

/// The settings page of the live camera view: camera server, video output and picture rotation offset. Every
/// field is bound to one option of the live views, writes it when an edit ends (listeners told only on a
/// change) and follows changes made elsewhere unless the user is editing it. The password is shown masked
/// and never logged. A derived view may add widgets of its own (addSettingsWidget).
class PhysicalCameraViewSettings : public QWidget
{
    Q_OBJECT

  public:
    explicit PhysicalCameraViewSettings(QWidget* parent = nullptr);
    ~PhysicalCameraViewSettings() override;

    /// Inserts the widget in the column of extra widgets; 0xFFFFFFFF: just above the trailing spacer.
    void addSettingsWidget(QWidget* widget, unsigned index);
    void setShowCameraServerSettings(bool show);
    void setShowCameraVideoOutputSettings(bool show);
    /// Resets the settings that the live camera factories keep.
    void resetToDefaults();

  protected:
    bool event(QEvent* event) override;

  private:
    void retranslate();
    PhysicalCameraViewSettingsUI* ui;
};
} // namespace KALTO
