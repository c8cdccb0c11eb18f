#include "Base/Application/FileResource.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Platform/ExecutablePath.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Platform/Folders.h"

#include <string>

namespace KALTO
{
Dictionary<String, String> FileResource::FileEnvVariables;
File FileResource::s_path_to_user_dynamic_resources;
File FileResource::s_path_to_const_resources;

namespace
{
File FolderOf(std::string const& path)
{
    return File(String(path.data(), static_cast<unsigned int>(path.size())));
}
} // namespace

File FileResource::OSTempFolder()
{
    File folder = FolderOf(Platform::Folders::Temporary());
    folder.expandEnvironmentalVars();
    return folder;
}

File FileResource::PathToUserDynamicResources()
{
    if (!s_path_to_user_dynamic_resources.getPath().isEmpty())
        return s_path_to_user_dynamic_resources;

    String name = ApplicationResource::application_name.value.englishTranslation();
    name.replace(String(" "), String("_"));
    if (name.isEmpty())
        name = String("Unnamed");
    String path(Platform::Folders::UserData().c_str());
    path.append("KALTO");
    path.append(File::PathSepS);
    path.append(name);
    path.append(File::PathSepS);
    File folder(path);
    folder.expandEnvironmentalVars();
    try
    {
        if (!folder.exists())
        {
            File const parent = folder.getParentDirectory();
            if (!parent.exists())
                parent.create(false);
            // The user's data is private to the user.
            if (Platform::MakeFolder(folder.c_str(), 0700) != 0)
                throw FileException(folder, FileException::FILE_CREATION_FAILED);
        }
    }
    catch (Exception const&)
    {
        folder = File(String("%TEMP%") + File::PathSepS);
        folder.expandEnvironmentalVars();
        if (!folder.exists())
            folder.create(false);
    }
    s_path_to_user_dynamic_resources = folder;
    return folder;
}

void FileResource::SetPathToUserDynamicResources(File const& folder)
{
    s_path_to_user_dynamic_resources = folder;
}

File FileResource::PathToConstResources()
{
    if (!s_path_to_const_resources.getPath().isEmpty())
        return s_path_to_const_resources;
    File folder = FolderOf(Platform::ExecutablePath()).getParentDirectory();
    folder.append(String("Resources"));
    folder.append(File::PathSepS);
    folder.expandEnvironmentalVars();
    try
    {
        if (!folder.exists())
            folder.create(false);
    }
    catch (Exception const&)
    {
        folder = File(String("%TEMP%") + File::PathSepS);
        folder.expandEnvironmentalVars();
    }
    s_path_to_const_resources = folder;
    return folder;
}

void FileResource::setPathToConstResources(File const& folder)
{
    s_path_to_const_resources = folder;
}

File FileResource::PathToProgramSettings()
{
    File folder = PathToUserDynamicResources();
    folder.appendPath(String("application_settings") + File::PathSepS);
    return folder;
}

File FileResource::PathToProgramTranslations(bool writable)
{
    File folder = writable ? PathToProgramSettings() : PathToConstResources();
    folder.appendPath(String("Translations") + File::PathSepS);
    return folder;
}
} // namespace KALTO
