/*
 * Works out the folders the program uses. Settings, models and temporary files sit under the
 * result of PathToUserDynamicResources, so setting that folder, or falling back from it, moves
 * them together. The user, constant and program folders are kept in statics behind one mutex,
 * where an empty path means not yet computed or set. The system folders are asked from the
 * platform layer at each call and are not kept here.
 */
#include "Base/Application/FileResource.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/DebugOutput.h"
#include "Base/Platform/ExecutablePath.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Platform/Folders.h"
#include "Base/Platform/SystemInfo.h"

#include <mutex>
#include <string>

namespace KALTO
{
Dictionary<String, String> FileResource::FileEnvVariables;
File FileResource::s_path_to_user_dynamic_resources;
File FileResource::s_path_to_const_resources;
File FileResource::s_path_to_program_dynamic_resources;
bool FileResource::s_user_folder_is_temporary = false;

namespace
{
File FolderOf(std::string const& path)
{
    return File(String(path.data(), static_cast<unsigned int>(path.size())));
}

// Render, tile and chart threads ask for folders while the user interface may set them.
std::recursive_mutex& CacheMutex()
{
    // Recursive because the warning below is logged while the lock is held: if logging asks for a
    // folder on the same thread, it can enter again instead of waiting for itself.
    static std::recursive_mutex mutex;
    return mutex;
}

/// Told once per process: the settings of this session go where they are not kept.
void WarnOfTemporaryUserFolder(File const& unusable, File const& fallback)
{
    static bool warned = false;
    if (warned)
        return;
    // Set before anything is logged. The user folder is not cached yet at this point, so a log
    // call that asks for it fails the same way again and must find the warning already given. A
    // plain bool is enough, since the caller holds the cache mutex.
    warned = true;
    // In English: the translator itself looks for its settings in the user folder.
    String text("The user folder [folder] cannot be made: settings are kept in [fallback] for this session "
                "only and will not be kept.");
    text.replace(String("[folder]"), unusable.getPath());
    text.replace(String("[fallback]"), fallback.getPath());
    String const output = text + "\n";
    Platform::WriteDebugOutput(output.c_str(), output.size());
    if (ApplicationResource::process_log)
        ApplicationResource::process_log->addMessage(text, 50);
}

File Under(File folder, char const* name)
{
    // The folder is taken by value, so appending here leaves the caller's File as it was.
    folder.appendPath(String(name) + File::PathSepS);
    return folder;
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
    std::lock_guard<std::recursive_mutex> const lock(CacheMutex());
    if (!s_path_to_user_dynamic_resources.getPath().isEmpty())
        return s_path_to_user_dynamic_resources;

    // The name becomes one folder level without spaces: "My App" gives <user data>/KALTO/My_App/.
    // IsInsideOwnTree builds its root by the same rule, so a change here has to be made there too,
    // or the program's own folders no longer count as its own.
    String name = ApplicationResource::application_name.value.englishTranslation();
    name.replace(String(" "), String("_"));
    if (name.isEmpty())
        name = String("Unnamed");
    // KALTO is appended directly, so this relies on UserData() ending with a separator.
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
            // The KALTO level has to exist before the private folder can be made inside it.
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
        // Never a folder that other users share: settings and logs are the user's own.
        std::string const fallback = Platform::Folders::PrivateFallback();
        String private_path(fallback.c_str());
        if (!private_path.isEmpty())
        {
            private_path.append("KALTO");
            private_path.append(File::PathSepS);
            private_path.append(name);
            private_path.append(File::PathSepS);
        }
        File const unusable = folder;
        // Without a private place the unusable folder stays: writes there fail and say so.
        if (!private_path.isEmpty())
        {
            folder = File(private_path);
            std::string const made = private_path.c_str();
            // The search starts behind the fallback folder, so only the levels below it are made.
            // With a fallback of /run/x/ and the name My_App these are /run/x/KALTO and then
            // /run/x/KALTO/My_App. The results are not checked, so a level that is already there
            // does not stop the loop.
            for (std::size_t slash = made.find('/', fallback.size()); slash != std::string::npos;
                 slash = made.find('/', slash + 1))
                Platform::MakeFolder(made.substr(0, slash).c_str(), 0700);
        }
        // Set even when no private place was found. DeleteTemporaryUserFolder therefore also
        // compares the path with the fallback folder before it deletes.
        s_user_folder_is_temporary = true;
        WarnOfTemporaryUserFolder(unusable, folder);
    }
    // A fallback is cached like the normal folder, so the session stays with one place even if the
    // home becomes writable later.
    s_path_to_user_dynamic_resources = folder;
    return folder;
}

bool FileResource::UserFolderIsTemporary()
{
    std::lock_guard<std::recursive_mutex> const lock(CacheMutex());
    return s_user_folder_is_temporary;
}

void FileResource::SetPathToUserDynamicResources(File const& folder)
{
    std::lock_guard<std::recursive_mutex> const lock(CacheMutex());
    s_path_to_user_dynamic_resources = folder;
    // A folder set by the caller counts as kept, so CloseApp does not remove it as a temporary
    // one.
    s_user_folder_is_temporary = false;
}

File FileResource::PathToConstResources()
{
    std::lock_guard<std::recursive_mutex> const lock(CacheMutex());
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
        // This fallback is cached as well, so later calls do not try to create the folder again.
        folder = File(String("%TEMP%") + File::PathSepS);
        folder.expandEnvironmentalVars();
    }
    s_path_to_const_resources = folder;
    return folder;
}

void FileResource::setPathToConstResources(File const& folder)
{
    std::lock_guard<std::recursive_mutex> const lock(CacheMutex());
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

File FileResource::ExePath()
{
    return FolderOf(Platform::ExecutablePath());
}

File FileResource::ExeFolder()
{
    return ExePath().getParentDirectory();
}

File FileResource::OSProgramsFolder()
{
    return FolderOf(Platform::Folders::Programs());
}

File FileResource::OSProgramDataFolder()
{
    return FolderOf(Platform::Folders::ProgramData());
}

File FileResource::OSUserDataFolder()
{
    return FolderOf(Platform::Folders::UserData());
}

File FileResource::OSDocumentsFolder()
{
    return FolderOf(Platform::Folders::Documents());
}

File FileResource::OSDownloadsFolder()
{
    return FolderOf(Platform::Folders::Downloads());
}

File FileResource::PathToProgramDynamicResources()
{
    {
        // The lock covers only the look at the set folder. The user folder returned otherwise is
        // not stored here, so setting either folder later takes effect at the next call.
        std::lock_guard<std::recursive_mutex> const lock(CacheMutex());
        if (!s_path_to_program_dynamic_resources.getPath().isEmpty())
            return s_path_to_program_dynamic_resources;
    }
    return PathToUserDynamicResources();
}

void FileResource::SetPathToProgramDynamicResources(File const& folder)
{
    std::lock_guard<std::recursive_mutex> const lock(CacheMutex());
    s_path_to_program_dynamic_resources = folder;
}

File FileResource::PathToUserSettings()
{
    return Under(PathToUserDynamicResources(), "user_settings");
}

File FileResource::PathToProgramModels()
{
    return Under(PathToUserDynamicResources(), "Models");
}

File FileResource::ProgramTempPath()
{
    return Under(PathToUserDynamicResources(), "temp");
}

File FileResource::PathToUserLibrary()
{
    return Under(Under(OSDocumentsFolder(), "KALTO"), "Library");
}

File FileResource::SyncSettingsFolder()
{
    return Under(OSDocumentsFolder(), "KALTO Settings");
}

File FileResource::getSound(String const& name)
{
    File sound(String(":/Resources/Sounds/") + name);
    sound.setPath(String(".wav"), File::EXTENSION);
    return sound;
}

Buffer<File> FileResource::USBDrives()
{
    Buffer<File> drives;
    // The list is built anew at each call, so it follows drives that come and go.
    for (std::string const& point : Platform::RemovableMountPoints())
        drives.add(FolderOf(point));
    return drives;
}

Buffer<File> FileResource::getMTPDevices()
{
    return Buffer<File>();
}

void StringStream<FileResource::ProgramFileVars>::toString(FileResource::ProgramFileVars const& value, String& text)
{
    if (value == FileResource::PROJECT_FOLDER)
        text.append("${KALTO_PROJECT_FOLDER}");
}

void StringStream<FileResource::ProgramFileVars>::fromString(String const& text, FileResource::ProgramFileVars& value)
{
    if (text.isSameNoCase(String("${KALTO_PROJECT_FOLDER}")))
        value = FileResource::PROJECT_FOLDER;
}
} // namespace KALTO
