#pragma once

#include "Base/Files/File.h"
#include "KALTO/Editors/Editor.h"

class Ui_ProjectUI;
class QGridLayout;

namespace KALTO
{
class FileChooserDialog;

/// The editor page of a project: its folder, name, author and notes. Author and notes change through design
/// commands; a new folder or name moves the project on disk through the project file manager.
class ProjectEditor : public Editor
{
    Q_OBJECT

  public:
    ProjectEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~ProjectEditor() override;

    void updateValues() override;

    /// The project's location for a folder and a name: a project folder ("name/") with project folders on,
    /// else a project file ("name.kto"). An empty folder gets no separator.
    [[nodiscard]] static File getFileName(String const& directory, String const& name);
    /// The name without \ / . : " * > < | and without white space at both ends.
    [[nodiscard]] static String getProjectName(String const& name);
    /// Whether the folder and name lead to another project's existing file or folder (never for an empty
    /// folder or name, nor for the current project's own location).
    [[nodiscard]] bool willOverrideExisting(String const& directory, String const& name) const;
    void hideFileChooser();

    [[nodiscard]] Ui_ProjectUI* form() const { return m_ui; }
    [[nodiscard]] FileChooserDialog* fileChooser() const { return m_file_chooser; }

  public slots:
    void workingDirectory();
    void fileChoosen();

  private:
    void layoutGrid(bool horizontal);
    void onChooserFinished();
    void postPropertyChange(unsigned property, String const& text);
    [[nodiscard]] File currentLocation() const;

    FileChooserDialog* m_file_chooser = nullptr;
    Ui_ProjectUI* m_ui;
};
} // namespace KALTO
