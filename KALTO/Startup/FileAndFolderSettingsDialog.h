#pragma once
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <QWidget>

class QGroupBox;
class QHBoxLayout;
class QRadioButton;

namespace KALTO
{
class Button;
class FileChooserDialog;
class QCustomLabel;
class QCustomLineEdit;
class QCustomScrollArea;
class Toggle;

/// The "Folders" settings page: how projects are stored (project files or project folders), the default
/// project root, log, export and backup folders, and the auto-save settings. Every control is bound to its
/// option of FileAndFolderOptions and changes it at once; the page saves nothing itself.
/// Invariant: at most one folder option is pending for the folder chooser at a time.
class FileAndFolderSettingsDialog : public QWidget
{
  public:
    explicit FileAndFolderSettingsDialog(QWidget* parent = nullptr);
    ~FileAndFolderSettingsDialog() override;

    /// The chooser shared by the four folders; null until a "Choose Folder" button was first pressed.
    [[nodiscard]] FileChooserDialog* folderChooser() const { return m_chooser; }

  protected:
    bool event(QEvent* event) override;

  private:
    void setupForm();
    void retranslateForm();
    void setDescriptions();
    void retranslate();
    void chooseFolder(ApplicationOption<String>& option, TranslatedString const& item_name, Button* button);
    void folderChosen();
    static void browse(ApplicationOption<String> const& option);

    // The form's widgets (object names as in the form).
    QCustomScrollArea* file_scroll_area = nullptr;
    QHBoxLayout* project_mode_layout = nullptr;
    QGroupBox* use_project_files_groupbox = nullptr;
    QRadioButton* use_project_files = nullptr;
    QCustomLabel* use_project_files_description = nullptr;
    QGroupBox* use_project_folders_groupbox = nullptr;
    QRadioButton* use_project_folders = nullptr;
    QCustomLabel* use_project_folders_description = nullptr;
    QGroupBox* project_folder_root = nullptr;
    QCustomLineEdit* project_root_line_edit = nullptr;
    Button* project_path_chooser = nullptr;
    Button* browse_project_root = nullptr;
    QGroupBox* log_folder_root = nullptr;
    QCustomLineEdit* log_folder_line_edit = nullptr;
    Button* log_folder_chooser = nullptr;
    Button* browse_log_root = nullptr;
    QGroupBox* export_folder_group = nullptr;
    QCustomLineEdit* export_root_line_edit = nullptr;
    Button* default_export_root_chooser = nullptr;
    Button* browse_export_root = nullptr;
    QGroupBox* auto_save_group = nullptr;
    Toggle* autosave_enabled = nullptr;
    QCustomLabel* autosave_duration_label = nullptr;
    QCustomLineEdit* autosave_duration = nullptr;
    QCustomLabel* checkpoint_duration_label = nullptr;
    QCustomLineEdit* checkpoint_duration = nullptr;
    QGroupBox* backup_folder_group = nullptr;
    QCustomLineEdit* backup_folder_line_edit = nullptr;
    Button* backup_folder_chooser = nullptr;
    Button* backup_folder_browser = nullptr;

    FileChooserDialog* m_chooser = nullptr;
    ApplicationOption<String>* m_pending = nullptr;
};
} // namespace KALTO
