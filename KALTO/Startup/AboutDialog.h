#pragma once
#include "Base/Text/String.h"

#include <QWidget>

class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QTextBrowser;
class QVBoxLayout;

namespace KALTO
{
class ImageView;
class ModulesDialog;
class QCustomLabel;
class QCustomTabWidget;
class UpdateButton;
class WindowManager;

/// The about box: logo, name and version (" (Beta Version)" in a development build), the update button
/// when an update checker exists, one button per manual, the product's licence text and the modules list.
/// Tabs: About, Manuals (only with manuals), License, Modules.
class AboutDialog : public QWidget
{
    Q_OBJECT

  public:
    /// The dialog is made without a parent widget; the window manager is kept for the update flow.
    explicit AboutDialog(WindowManager* window_manager, QWidget* parent = nullptr);
    ~AboutDialog() override;

    void setVisible(bool visible) override;
    /// The widget's own hint, 1.5 times as high and at least as wide as the modules list wants.
    [[nodiscard]] QSize sizeHint() const override;
    /// One button per registered manual, two columns.
    void setupManualPage();

    [[nodiscard]] ModulesDialog* modulesTab() const { return modules_tab; }
    [[nodiscard]] QCustomTabWidget* tabWidget() const { return tab_widget; }

  private:
    void setupForm();
    static void openManual(String const& file);

    ModulesDialog* modules_tab = nullptr;
    QButtonGroup* button_group;
    WindowManager* window_manager;

    // The form's widgets (object names as in the form).
    QCustomTabWidget* tab_widget = nullptr;
    QWidget* about_tab = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    ImageView* icon_label = nullptr;
    QVBoxLayout* left_version_layout = nullptr;
    QLabel* application_name_label = nullptr;
    QCustomLabel* application_version_label = nullptr;
    QGridLayout* module_list_layout = nullptr;
    QWidget* check_for_updates_widget = nullptr;
    UpdateButton* check_for_updates_button = nullptr;
    QLabel* label_4 = nullptr;
    QWidget* manuals = nullptr;
    QHBoxLayout* manuals_layout = nullptr;
    QWidget* manual_chooser = nullptr;
    QGridLayout* manual_button_layout = nullptr;
    QWidget* tab = nullptr;
    QTextBrowser* license_info = nullptr;
};
} // namespace KALTO
