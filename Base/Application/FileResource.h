#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"

namespace KALTO
{
/// Names the folders the system reads from and writes to. Every folder path ends with the
/// separator.
class FileResource
{
  public:
    FileResource() = delete;

    /// The path placeholders this system enters into FileEnvVariables.
    enum ProgramFileVars : int
    {
        PROJECT_FOLDER = 0
    };

    /// The running executable file.
    static File ExePath();
    /// The folder of the running executable.
    static File ExeFolder();
    static File OSProgramsFolder();
    static File OSProgramDataFolder();
    /// The user's application data folder ($XDG_DATA_HOME, else ~/.local/share/).
    static File OSUserDataFolder();
    static File OSDocumentsFolder();
    static File OSDownloadsFolder();

    /// The per-user data folder of the application: <user data>/KALTO/<application name>/,
    /// created (owner only) at first use. When it cannot be created (a home that cannot be written), the
    /// same names under a folder only this user may enter (Platform::Folders::PrivateFallback), whose
    /// content is not kept; the first time, a warning says so. Computed once, unless set.
    static File PathToUserDynamicResources();
    /// Whether the user data folder is a fallback whose settings are not kept beyond the session.
    [[nodiscard]] static bool UserFolderIsTemporary();
    /// Replaces the per-user data folder; an empty File makes the next call compute it again.
    static void SetPathToUserDynamicResources(File const& folder);
    /// The operating system's temporary folder ($TMPDIR, else /tmp/).
    static File OSTempFolder();

    /// The read-only resources shipped with the program: <executable folder>/Resources/, created at
    /// first use; the system temporary folder when it cannot be created. Computed once, unless set.
    static File PathToConstResources();
    /// Replaces the constant resources folder unchanged; an empty File makes the next call compute it again.
    static void setPathToConstResources(File const& folder);
    /// <user data folder>/application_settings/ (not created here).
    static File PathToProgramSettings();
    /// Translations/ in the program settings folder when writable, else in the constant resources.
    static File PathToProgramTranslations(bool writable);
    /// The folder set by SetPathToProgramDynamicResources, else the user data folder.
    static File PathToProgramDynamicResources();
    static void SetPathToProgramDynamicResources(File const& folder);
    /// <user data>/user_settings/ (not created here).
    static File PathToUserSettings();
    /// <user data>/Models/ (not created here).
    static File PathToProgramModels();
    /// <user data>/temp/ (not created here).
    static File ProgramTempPath();
    /// <Documents>/KALTO/Library/.
    static File PathToUserLibrary();
    /// <Documents>/KALTO Settings/.
    static File SyncSettingsFolder();
    /// The sound resource ":/Resources/Sounds/<name>.wav".
    static File getSound(String const& name);
    /// The mount points of drives on a USB or an SD bus.
    static Buffer<File> USBDrives();
    /// Media devices are not listed on this platform: always empty.
    static Buffer<File> getMTPDevices();

    /// Path placeholders that File::expandEnvironmentalVars replaces, placeholder to text.
    static Dictionary<String, String> FileEnvVariables;

  private:
    static File s_path_to_user_dynamic_resources;
    static File s_path_to_const_resources;
    static File s_path_to_program_dynamic_resources;
    static bool s_user_folder_is_temporary;
};

template <> class StringStream<FileResource::ProgramFileVars>
{
  public:
    /// Appends "${KALTO_PROJECT_FOLDER}" for PROJECT_FOLDER, nothing for any other value.
    static void toString(FileResource::ProgramFileVars const& value, String& text);
    /// "${KALTO_PROJECT_FOLDER}" in any case reads as PROJECT_FOLDER; other texts change nothing.
    static void fromString(String const& text, FileResource::ProgramFileVars& value);
};
} // namespace KALTO
