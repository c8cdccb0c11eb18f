/*
 * Defines the static options of ApplicationResource that go under one shared settings group, each
 * with its label and starting value.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"

namespace KALTO
{
namespace
{
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

TranslatedString const& SettingsGroup()
{
    // Built at the first call, so the group exists by the time the options below are constructed
    // with it during static initialization, whichever of them comes first.
    static TranslatedString const group = Text("Application Settings");
    return group;
}
} // namespace

ApplicationOption<bool> ApplicationResource::proper_shutdown(SettingsGroup(), Text("Proper Shutdown"), true);
ApplicationOption<bool> ApplicationResource::has_finished_initial_setup(SettingsGroup(),
                                                                        Text("Has Finished Initial Setup"), false);
ApplicationOption<Time> ApplicationResource::current_run_time(SettingsGroup(), Text("Run Time"), Time());
ApplicationOption<String> ApplicationResource::last_application_version(SettingsGroup(),
                                                                        Text("Last Application Version"), String());
} // namespace KALTO
