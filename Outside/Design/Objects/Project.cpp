/*
 * Reads and writes a project's settings as property cells of the model's record, so the handle
 * keeps no state of its own. The default path is built from the folder option or the documents
 * folder, plus the project's name reduced to one folder name. Renaming leaves the stored file
 * alone, so setToDefaultPath has to run after setProjectName for the path to follow.
 */
#include "Outside/Design/Objects/Project.h"

#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
File FolderWithSlash(String path)
{
    // An empty path stays empty; a slash added to it would turn it into the root.
    if (!path.isEmpty() && !path.endsWith("/"))
        path.append('/');
    return File(path);
}
} // namespace

Project::Project(Model const& model) : Model(model)
{
    // Wrapping a model of another type rewrites its type; an empty handle is left alone.
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

bool Project::isTemp() const
{
    return getProperty<bool>(PropertyCells::project_temp_cell);
}

void Project::setIsTemp(bool temp) const
{
    setProperty(PropertyCells::project_temp_cell, temp);
}

File Project::currentProjectFile() const
{
    File file;
    getProperty(DesignObjectBase::file_cell, file);
    return file;
}

void Project::setProjectName(String const& name) const
{
    setProperty(DesignObjectBase::name_cell, name);
}

String Project::FolderName(String const& name)
{
    if (name.isEmpty())
        return "Project";
    // As path components these would mean the default folder itself or its parent.
    if (name == "." || name == "..")
        return "_";
    String folder;
    for (std::uint32_t i = 0; i < name.size(); ++i)
    {
        char const c = name[i];
        // The cast keeps bytes from 0x80 up, negative where char is signed, from passing as
        // control characters: "a/é" becomes "a_é".
        bool const unsafe = c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        folder.append(unsafe ? '_' : c);
    }
    return folder;
}

void Project::setToDefaultPath() const
{
    if (!isValid())
        return;
    // DefaultFolder ends a non-empty path with a slash, so the name can follow directly.
    String path = DefaultFolder().getPath();
    // The name as the user reads it: a translated name's stored form is not a folder name.
    path += FolderName(getProperty<TranslatedString>(DesignObjectBase::name_cell).translation());
    path.append('/');
    setProperty(DesignObjectBase::file_cell, File(path));
}

UUID Project::projectionID() const
{
    UUID id;
    getProperty(PropertyCells::projection_cell, id);
    return id;
}

void Project::setProjectionID(UUID const& id) const
{
    setProperty(PropertyCells::projection_cell, id);
}

double Project::magneticDeclination() const
{
    // NaN marks a declination that was never set, since 0 is a real value.
    double declination = std::numeric_limits<double>::quiet_NaN();
    if (m_record)
        m_record->readCell(PropertyCells::declination_cell, declination);
    return declination;
}

void Project::setMagneticDeclination(double declination) const
{
    setProperty(PropertyCells::declination_cell, declination);
}

File Project::DefaultFolder()
{
    String const option = FileAndFolderOptions::default_project_path.value.get();
    if (!option.isEmpty())
        return FolderWithSlash(option);
    String path = FileResource::OSDocumentsFolder().getPath();
    if (!path.isEmpty() && !path.endsWith("/"))
        path.append('/');
    path += "KALTO/Projects/";
    return FolderWithSlash(path);
}

File Project::DefaultTempFolder()
{
    String path = FileResource::ProgramTempPath().getPath();
    if (!path.isEmpty() && !path.endsWith("/"))
        path.append('/');
    path += "Projects/";
    return File(path);
}
} // namespace KALTO
