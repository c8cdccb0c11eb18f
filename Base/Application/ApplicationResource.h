#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
template <class T> class ApplicationOption;
class Time;

/// The running application and the machine it runs on (static members only).
class ApplicationResource
{
  public:
    ApplicationResource() = delete;

    /// The display name of the application; empty until the application sets it at start.
    static Resource<TranslatedString> application_name;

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

  private:
    static bool LookupVariable(String const& name, String& value);

    static Dictionary<String, String> s_user_environment_variables;
    static Dictionary<String, String> s_system_environment_variables;
    static Dictionary<String, String> s_program_environment_variables;
};
} // namespace KALTO
