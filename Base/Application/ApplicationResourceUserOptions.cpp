/*
 * Writes the user options to user_settings.ini, reads them back, and keeps what the read tells
 * about the previous run. Both directions fill an INIFactory from
 * ApplicationOptions::UserOptions(), so saving and reading cover the same settings. The stored
 * shutdown flag and run time are folded into last_proper_shutdown and last_run_time, and
 * IsFirstTimeRunning answers from the latter.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/DebugOutput.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
/// One warning for the file, naming the settings that read as their defaults, never their values.
void WarnOfDamagedValues(File const& file, Buffer<String> const& keys)
{
    if (keys.isEmpty())
        return;
    String names;
    for (String const& key : keys)
    {
        if (!names.isEmpty())
            names += ", ";
        names += key;
    }
    TranslatedString line(Translator::DefaultLabel("settings_damaged_values"),
                          String("Settings in [file] that are not usable values read as their defaults: [keys]"));
    line.replace(String("[file]"), file.getPath());
    line.replace(String("[keys]"), names);
    String const text = line.translation();
    String const output = text + "\n";
    Platform::WriteDebugOutput(output.c_str(), output.size());
    if (ApplicationResource::process_log)
        ApplicationResource::process_log->addMessage(text, 50);
}
} // namespace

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
    // These three values are set before the options go into the factory, so the file describes
    // this save and not the previous one.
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
    // Runs before the options are used below, so a damaged shutdown flag counts as its default,
    // true.
    WarnOfDamagedValues(file, ApplicationOptions::UserOptions().resetInvalidToDefaults());
    // Once false, the flag stays false: a later read cannot turn an improper shutdown back into a
    // proper one.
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
    // Meaningful only after ReadUserOptions; without a settings file the time keeps its invalid
    // starting value and the answer is true.
    return !last_run_time.isValid();
}
} // namespace KALTO
