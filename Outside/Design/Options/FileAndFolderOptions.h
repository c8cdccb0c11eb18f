#pragma once
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/TimeSpan.h"

namespace KALTO
{
/// Where projects and their logs, backups, videos, images and exports go, and how often projects are saved in
/// the background: user options of the group "File and Folder Options" (static members only).
///
/// Folder options hold folder paths ending in "/". Their defaults lie in the user's documents folder and are
/// known only once SetFolderSettingsToDefaults has run; until then they are empty.
class FileAndFolderOptions
{
  public:
    FileAndFolderOptions() = delete;

    /// On: every project is a folder holding its file and its logs, videos, images, exports and backups.
    static ApplicationOption<bool> use_project_folders;
    static ApplicationOption<String> default_project_path;
    static ApplicationOption<String> default_log_path;
    static ApplicationOption<String> default_backup_path;
    static ApplicationOption<String> default_video_path;
    static ApplicationOption<String> default_image_path;
    /// Empty: no default location.
    static ApplicationOption<String> default_export_path;
    /// The export format chosen when a request names none (unset: none).
    static ApplicationOption<UUID> default_export_id;
    static ApplicationOption<bool> autosave_enabled;
    /// The least time between two background saves.
    static ApplicationOption<TimeSpan> autosave_duration;
    /// The length of a checkpoint period of the background saves.
    static ApplicationOption<TimeSpan> autosave_checkpoint_duration;
    static ApplicationOption<bool> create_ascii_logs;
    static ApplicationOption<bool> default_import_georeference;

    /// The group of these options.
    static TranslatedString const& Group();

    /// Makes the folders in the current documents folder the defaults of the folder options and gives each
    /// folder option that is empty its default; a folder the user chose stays. Runs at every start, after
    /// the user options were read.
    static void SetFolderSettingsToDefaults();
    /// Sets every option of the group to its default.
    static void ResetOptionsToDefaults();
};
} // namespace KALTO
