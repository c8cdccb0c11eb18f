#pragma once
#include "Base/Application/SystemInformation.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"

#include <cstdint>

namespace KALTO
{
template <class T> class ApplicationOption;
class Time;
class InfoPipe;

/// The running application and the machine it runs on (static members only).
class ApplicationResource
{
  public:
    ApplicationResource() = delete;

    /// The display name of the application; empty until the application sets it at start.
    static Resource<TranslatedString> application_name;
    static Resource<String> application_version;
    /// The command-line arguments of this run.
    static Resource<Buffer<String>> startup_options;
    static Resource<bool> is_development_version;
    /// The user's name as author of work; the account name until the user changes it.
    static Resource<String> username;

    /// When the core library was built.
    static Time BuildTime();
    /// The time of the first call in this process.
    static Time SessionStartTime();
    /// A random id made at the first call in this process.
    static UUID SessionID();
    /// The account name of the user the process runs as; empty when unknown.
    static String OSUserName();
    static OSInformation GetOSInformation();
    static HardwareInformation GetHardwareInformation();
    static Buffer<VideoCardInformation> GetVideoCardInfo();
    /// The blocks the log manager writes at the top of every log, each line at level 2.
    static void LogApplicationInformation(InfoPipe* pipe);
    static void LogComputerInformation(InfoPipe* pipe);
    static void LogOSInformation(InfoPipe* pipe);
    /// "[app_name] [app_version]" with the name and the version.
    static TranslatedString ApplicationNameAndVersion();
    /// The text of the error number of the last failed system call.
    static TranslatedString GetLastErrorString();
    /// Resources embedded in a module; our libraries carry none, so always empty.
    static Buffer<std::uint8_t> GetAppBundledResource(void* module, String const& type, String const& name);

    /// The user options of the group "Application Settings".
    static ApplicationOption<bool> proper_shutdown;
    static ApplicationOption<bool> has_finished_initial_setup;
    static ApplicationOption<Time> current_run_time;
    static ApplicationOption<String> last_application_version;

    /// The system's text for an error number, untranslated; empty for a number without one.
    static TranslatedString GetErrorString(long long code);

    /// A variable set through this program (user, system, then program variables), one of the
    /// folder names temp, appdata, documents, downloads and programdata (any case), else the
    /// process environment; empty when it is not set.
    static String GetEnvironmentalVariable(String const& name);

    /// Replaces every %NAME% and $(NAME) reference by the variable's value. A reference to a
    /// variable that is not set stays as written; values are not expanded again.
    static String ResolveEnvironmentalVariables(String const& text);

    /// The text in double quotes when it holds a blank and no double quote (an odd number of
    /// trailing backslashes gets one more, so the closing quote stays a quote); else unchanged.
    static String MakeSafeForCommandLine(String const& text);

    /// Whether the previous session ended with an orderly exit; false once a read finds otherwise.
    static bool last_proper_shutdown;
    /// The earliest run time read from the user options file; invalid until one is read.
    static Time last_run_time;

    /// Stamps the version, the time and the flag, then writes every user option to the user options
    /// file (made with its folder when missing).
    static void SaveUserOptions(bool proper_shutdown);
    /// Reads the user options file, when there is one, and derives last_proper_shutdown and
    /// last_run_time.
    static void ReadUserOptions();
    /// The user options file: "user_settings.ini" in the user settings folder.
    static File UserOptionsFile();
    /// Writes the user options (all, or only those that differ from their defaults) to the pipe.
    static void LogUserSettings(InfoPipe* pipe, bool changed_only);
    /// True while no run time was read from the user options file.
    static bool IsFirstTimeRunning();

    /// Writes the variable into the user's environment file (seen by the next login session) and
    /// keeps it for this process. Names must match [A-Za-z_][A-Za-z0-9_]* and values hold no line
    /// break, else Exception "Invalid environment variable". A write failure raises FileException
    /// and keeps nothing. `wait` has no effect: the file is written before the call returns.
    static void SetUserEnvironmentalVariable(String const& name, String const& value, bool wait, InfoPipe* log);
    /// Machine-wide variables need the administrator: kept for this process only, with a warning.
    static void SetSystemEnvironmentalVariable(String const& name, String const& value, bool wait, InfoPipe* log);
    /// Kept for this process and handed to every program it starts.
    static void SetProgramEnvironmentalVariable(String const& name, String const& value);
    /// The program variables, for the environment of started programs.
    static Dictionary<String, String> ProgramEnvironmentalVariables();
    /// The user's environment file: $XDG_CONFIG_HOME/environment.d/90-kalto.conf.
    static File UserEnvironmentFile();
    /// There is no registry: always the empty text.
    static String GetRegistryVariable(String const& key, String const& value_name);

    /// The scope of a single-instance lock.
    enum InstanceType : std::int32_t
    {
        NAME_ONLY = 0,
        PER_DESKTOP = 1,
        PER_LOGON_SESSION = 2,
        PER_USER = 3
    };

    /// True when no other holder of the lock name existed (a second lock of one name in one process
    /// is refused too); the lock lasts until the process ends. A lock that cannot be made counts as
    /// taken, and the failure is logged.
    static bool GlobalLock(String const& name, InstanceType type);
    /// There is no console to allocate or free: always true.
    static bool SetupAsConsole(bool console);
    /// Deletes the program's temporary folder, starts the program again with the arguments when asked,
    /// lets the text log files write their pending lines and ends the process. Returns only when the
    /// new process cannot be started (the launcher's "Startup Error").
    static void CloseApp(bool relaunch, String const& arguments);
    static void CloseApp(bool relaunch, Buffer<String> const& arguments);
    /// The same, ending the process with the exit code (the others end with 0).
    static void CloseApp(bool relaunch, Buffer<String> const& arguments, int exit_code);
    /// Runs the modules' "FactoryResetKALTO" hooks, deletes the user settings, program settings and user data
    /// folders, and restarts with "--relaunch". Throws when a deletion fails.
    static void FactoryResetApp();
    /// Whether a folder may be deleted by CloseApp and FactoryResetApp: it lies inside our own
    /// <user data>/KALTO/<application name>/ tree, is not the system temporary folder and no part of it
    /// from the tree's top on is a link.
    static bool IsInsideOwnTree(File const& folder);
    /// Where the lock, exit and reset operations note what they skipped or could not do; may be null.
    static InfoPipe* process_log;

    /// Opens the file with the desktop's program for it (xdg-open). Throws FileException when the file
    /// does not exist or the desktop reports a failure.
    static void OpenFile(File const& file);
    /// The same as OpenFile.
    static void SendFile(File const& file);
    /// Opens a folder (a path ending with the separator) or a web address (a text beginning with
    /// "http"), throwing FileException on a reported failure; shows an existing file selected in
    /// its folder window, or opens its folder, reporting nothing.
    static void OpenExplorerWindow(String const& path);
    /// Makes the icon file the folder's icon where the desktop keeps such marks (gio); the result is
    /// ignored.
    static void SetFolderIcon(File const& folder, File const& icon);
    /// The program the desktop opens files of the extension (with its leading dot) with; an empty File
    /// when none is found.
    static File GetDefaultOSApplicationForExtension(String const& extension);
    /// The desktop's settings pages, started without waiting when a settings program is on PATH.
    static void OpenOSWifiDialog();
    static void OpenOSBluetoothDialog();
    static void OpenOSClockDialog();
    static void OpenOSLocationDialog();
    static void OpenOSPrinterDialog();
    /// Nothing to do on this platform.
    static void OpenOSFileSystemDialog();
    static void ShareFileWithMediaServer(File const& file);

  private:
    static bool LookupVariable(String const& name, String& value);
    static String s_last_lock_name;

    static Dictionary<String, String> s_user_environment_variables;
    static Dictionary<String, String> s_system_environment_variables;
    static Dictionary<String, String> s_program_environment_variables;
};
} // namespace KALTO
