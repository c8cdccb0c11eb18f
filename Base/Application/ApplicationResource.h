#pragma once
#include "Base/Application/SystemInformation.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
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

  private:
    static bool LookupVariable(String const& name, String& value);

    static Dictionary<String, String> s_user_environment_variables;
    static Dictionary<String, String> s_system_environment_variables;
    static Dictionary<String, String> s_program_environment_variables;
};
} // namespace KALTO
