#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
class File;

/// A handle of a project: a model of type "project" with its file or folder, name, temporary flag,
/// projection and magnetic declination.
class Project : public Model
{
  public:
    Project() noexcept = default;
    /// Turns a valid model into a project (type "project") when it is not one already.
    Project(Model const& model);

    [[nodiscard]] static String TypeName() { return "project"; }
    [[nodiscard]] bool isTemp() const;
    void setIsTemp(bool temp) const;
    /// The project's file or folder (property 21).
    [[nodiscard]] File currentProjectFile() const;
    void setProjectName(String const& name) const;
    /// Sets the file to DefaultFolder() + the name in the current language as a folder name + "/". "/",
    /// "\" and control characters become "_"; an empty name becomes "Project", "." and ".." "_".
    void setToDefaultPath() const;
    /// The projection id; the unset id at first.
    [[nodiscard]] UUID projectionID() const;
    void setProjectionID(UUID const& id) const;
    /// NaN at first.
    [[nodiscard]] double magneticDeclination() const;
    void setMagneticDeclination(double declination) const;

    /// The folder option for projects, else KALTO/Projects/ in the documents folder.
    [[nodiscard]] static File DefaultFolder();
    /// Projects/ in the program's temporary folder.
    [[nodiscard]] static File DefaultTempFolder();
    /// The name as a single folder name.
    [[nodiscard]] static String FolderName(String const& name);
};
KALTO_RELOCATABLE(Project);
} // namespace KALTO
