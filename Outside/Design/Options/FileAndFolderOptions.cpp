/*
 * Defines the options for project folders, background saving and logs, and fills in the folder
 * paths in a second step. While the program loads, the options are built with fixed defaults, and
 * the folder paths are empty. SetFolderSettingsToDefaults later derives the real paths from the
 * documents folder and must run before a reset can restore them.
 */
#include "Outside/Design/Options/FileAndFolderOptions.h"

#include "Base/Application/FileResource.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// TimeSpan counts in seconds here: Minutes(5) gives 5 * 60 = 300.
TimeSpan Minutes(double minutes)
{
    return TimeSpan(minutes * 60.0);
}

/// A folder of the program's tree in the documents folder.
void SetFolderDefault(File const& root, char const* name, ApplicationOption<String>& option)
{
    // Works on a copy because appendPath changes the path in place and the caller uses the same
    // root for the next folder.
    File folder = root;
    folder.appendPath(String(name) + File::PathSepS);
    // The default has to be set before the lines below read it back through defaultValue.
    option.setDefault(folder.getPath());
    if (option.value.get().isEmpty())
        option.value.set(option.defaultValue());
}
} // namespace

TranslatedString const& FileAndFolderOptions::Group()
{
    static TranslatedString const group = Text("File and Folder Options");
    return group;
}

ApplicationOption<bool> FileAndFolderOptions::use_project_folders(Group(), Text("Use Project Folders"), true);
ApplicationOption<String> FileAndFolderOptions::default_project_path(Group(), Text("Default Project Path"), String());
ApplicationOption<String> FileAndFolderOptions::default_log_path(Group(), Text("Default Log Path"), String());
ApplicationOption<String> FileAndFolderOptions::default_backup_path(Group(), Text("Default Backup Path"), String());
ApplicationOption<String> FileAndFolderOptions::default_video_path(Group(), Text("Default Video Path"), String());
ApplicationOption<String> FileAndFolderOptions::default_image_path(Group(), Text("Default Image Path"), String());
ApplicationOption<String> FileAndFolderOptions::default_export_path(Group(), Text("Default Export Path"), String());
ApplicationOption<UUID> FileAndFolderOptions::default_export_id(Group(), Text("Default Export ID"), UUID());
ApplicationOption<bool> FileAndFolderOptions::autosave_enabled(Group(), Text("Autosave Enabled"), true);
ApplicationOption<TimeSpan> FileAndFolderOptions::autosave_duration(Group(), Text("Autosave Duration"), Minutes(5));
ApplicationOption<TimeSpan>
    FileAndFolderOptions::autosave_checkpoint_duration(Group(), Text("Autosave Checkpoint Duration"), Minutes(30));
namespace
{
// An auto-save period is a positive length of time.
[[maybe_unused]] bool const s_durations_checked = []
{
    // The variable exists only to run this code at load. It must stay below the two durations,
    // since objects in one source file are constructed in the order they are defined. A span of
    // zero is rejected along with negative and invalid ones.
    auto const positive = [](TimeSpan const& span) { return span.isValid() && span.duration > 0; };
    FileAndFolderOptions::autosave_duration.setValidation(positive);
    FileAndFolderOptions::autosave_checkpoint_duration.setValidation(positive);
    return true;
}();
} // namespace
ApplicationOption<bool> FileAndFolderOptions::create_ascii_logs(Group(), Text("Create ASCII Logs"), true);
ApplicationOption<bool> FileAndFolderOptions::default_import_georeference(Group(), Text("Default Import Georeference"),
                                                                          false);

void FileAndFolderOptions::SetFolderSettingsToDefaults()
{
    // Read now, not at load, so that the folder follows the environment of this run.
    File root = FileResource::OSDocumentsFolder();
    root.appendPath(String("KALTO") + File::PathSepS);
    SetFolderDefault(root, "Projects", default_project_path);
    SetFolderDefault(root, "Logs", default_log_path);
    SetFolderDefault(root, "Backup", default_backup_path);
    SetFolderDefault(root, "Video", default_video_path);
    // default_export_path is not in this list and so keeps its empty default.
    SetFolderDefault(root, "Images", default_image_path);
}

void FileAndFolderOptions::ResetOptionsToDefaults()
{
    // Folder options go back to the paths given by SetFolderSettingsToDefaults; before that has
    // run, their default is the empty text.
    ApplicationOptions::UserOptions().setToDefaults(Group());
}
} // namespace KALTO
