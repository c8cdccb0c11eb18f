#pragma once

#include <QWidget>

class Ui_StationSettingsUI;

namespace KALTO
{
/// The "Station" page of the application settings: how stations are drawn (decoration, axes, ranges, texts,
/// font), the default station location, the custom prism point and the optional station features. Every
/// control is bound to its option: an edit writes the option at once and a change of the option from anywhere
/// shows in the control. The user's word for a station replaces "[station_label]" in the page's titles, again
/// after a language change. User-interface thread only.
class StationSettingsDialog : public QWidget
{
    Q_OBJECT

  public:
    explicit StationSettingsDialog(QWidget* parent = nullptr);
    ~StationSettingsDialog() override;

    bool event(QEvent* event) override;

  private:
    void refreshLabels();

    Ui_StationSettingsUI* ui;
};
} // namespace KALTO
