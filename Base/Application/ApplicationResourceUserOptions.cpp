#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Settings/INIFactory.h"

namespace KALTO
{
bool ApplicationResource::last_proper_shutdown = true;
Time ApplicationResource::last_run_time;

File ApplicationResource::UserOptionsFile()
{
    File file = FileResource::PathToUserSettings();
    file.appendPath(String("user_settings.ini"));
    return file;
}

void ApplicationResource::SaveUserOptions(bool proper)
{
    INIFactory factory;
    last_application_version.value.set(application_version.value);
    current_run_time.value.set(Time::SystemTime());
    proper_shutdown.value.set(proper);
    ApplicationOptions::UserOptions().addToINI(factory);
    File const folder = FileResource::PathToUserSettings();
    if (!folder.exists())
        folder.create();
    File file = UserOptionsFile();
    factory.writeToAsciiFile(file, false);
}

void ApplicationResource::ReadUserOptions()
{
    File file = UserOptionsFile();
    if (!file.exists())
        return;
    INIFactory factory;
    ApplicationOptions::UserOptions().addToINI(factory);
    factory.readAsciiFile(file);
    last_proper_shutdown = last_proper_shutdown && proper_shutdown.value.get();
    // Compared as plain numbers: the invalid time (all ones) never wins over a valid one.
    if (current_run_time.value.get().time() < last_run_time.time())
        last_run_time = current_run_time.value.get();
}

void ApplicationResource::LogUserSettings(InfoPipe* pipe, bool changed_only)
{
    ApplicationOptions::UserOptions().logOptions(pipe, changed_only);
}

bool ApplicationResource::IsFirstTimeRunning()
{
    return !last_run_time.isValid();
}
} // namespace KALTO
