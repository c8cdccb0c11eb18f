// The project's location, its folders, the settings file and the option listeners.
#include "KALTO/Projects/ProjectFileManager.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Logging/Log.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Settings/INIObject.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/Thread.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFolders.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <filesystem>

namespace KALTO
{
namespace ProjectFolders
{
// Works out where the open project lives on disk and which folders take its logs, videos, images
// and exports, and tells listeners when these change. Project paths are derived on each call from
// the stored parent folder and name, which m_state_mutex guards together with the recovery record.
// With project folders on, updateActiveProjectFolder announces a change, moves the files, records
// the location and announces again, in that order. With them off, the output folders come from the
// user's options and the option listeners announce changes. Subfolder names are translated words,
// so they depend on the translation in force.
String Word(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english).translation();
}

// Works on a copy, so the caller's folder stays as it was. The separator at the end marks the
// result as a folder path; "/p/Car/" with "Logs" gives "/p/Car/Logs/" where the word is not
// translated.
File Child(File const& folder, char const* english)
{
    File child(folder);
    child.appendPath(Word(english));
    child.appendPath(File::PathSepS);
    return child;
}

bool UseProjectFolders()
{
    return FileAndFolderOptions::use_project_folders.value.get();
}

// A default-constructed UUID stands for no object, so this tells whether an id was set and not
// whether a model with that id exists.
bool IsSet(UUID const& id)
{
    return !(id == UUID());
}

// Strictly inside: a folder is not inside itself, and an empty path on either side gives false.
bool IsInside(File const& inner, File const& outer)
{
    if (outer.getPath().isEmpty() || inner.getPath().isEmpty())
        return false;
    // Real paths: "d/x/../Inner/" and a link to d lie inside d as much as "d/Inner/" does.
    std::string const real_outer = Platform::ResolvedPath(outer.c_str());
    std::string const real_inner = Platform::ResolvedPath(inner.c_str());
    // The root already ends in the separator, so the test of the next character below would fail
    // for it: in "/home" the character after "/" is "h".
    if (real_outer == "/")
        return real_inner.size() > 1;
    // The character after the shared prefix must be a separator, or a sibling with a longer name
    // would count. With outer "/a/b", the inner path "/a/bc" shares the prefix but has "c" at
    // index 4 and gives false, while "/a/b/c" gives true. The size test comes first, so that index
    // is within the string.
    return real_inner.size() > real_outer.size() && real_inner.compare(0, real_outer.size(), real_outer) == 0 &&
           real_inner[real_outer.size()] == '/';
}
} // namespace ProjectFolders

using namespace ProjectFolders;

// The session folder name is stamped once here, so the log folder of a project keeps the same name
// for the whole run. The backup clock starts at the present time instead of zero, so the first
// auto-save waits a full auto-save period after the start.
ProjectFileManager::ProjectFileManager(QTModelManager* model_manager)
    : QObject(nullptr), m_model_manager(model_manager),
      m_session_folder_name(Time::SystemTime().toString(true, "YY_MM_DD_HH_mm_ss")),
      m_last_backup_time(Time::SystemTime().time())
{
    attachOptionListeners();
}

// The listeners are children of this object, and QObject's own destructor would delete them only
// after the members here are gone. Deleting them first closes that gap.
ProjectFileManager::~ProjectFileManager()
{
    // No option change may reach this object while it goes; writers still running finish first.
    for (QTResourceListener* listener : findChildren<QTResourceListener*>(Qt::FindDirectChildrenOnly))
        delete listener;
    // The thread functions use this object's members, so they must end before the members are
    // destroyed.
    joinOwnWriters();
    if (m_auto_save_thread != nullptr)
    {
        m_auto_save_thread->join();
        delete m_auto_save_thread;
    }
}

String ProjectFileManager::SanitizeProjectName(String const& name)
{
    if (name.isEmpty())
        return String();
    // As folder names these two would mean the parent folder itself or the one above it, so the
    // project would land outside a folder of its own.
    if (name == "." || name == "..")
        return String("_");
    return Project::FolderName(name);
}

File ProjectFileManager::SettingsFile()
{
    File file = FileResource::PathToProgramSettings();
    file.appendPath("project_file_manager.ini");
    return file;
}

void ProjectFileManager::userDiscardProject(QTModelManager*, bool) {}

// --- Location -------------------------------------------------------------------------------------

String ProjectFileManager::projectName() const
{
    std::lock_guard guard(m_state_mutex);
    return m_project_name;
}

File ProjectFileManager::projectParentDirectory() const
{
    std::lock_guard guard(m_state_mutex);
    return m_parent_directory;
}

File ProjectFileManager::projectDirectory() const
{
    File parent;
    String name;
    {
        // Both values are copied under one lock, so the parent and the name belong to the same
        // location even if another thread changes it in between.
        std::lock_guard guard(m_state_mutex);
        parent = m_parent_directory;
        name = m_project_name;
    }
    String const folder = SanitizeProjectName(name);
    // An empty result means there is no location; projectFile and autoSave rely on this instead of
    // getting a path built from half a location.
    if (folder.isEmpty() || parent.getPath().isEmpty())
        return File();
    // Without project folders the project file lies directly in the parent: parent "/p/" and name
    // "Car" give "/p/", and with project folders "/p/Car/".
    if (!UseProjectFolders())
        return parent;
    parent.appendPath(folder);
    parent.appendPath(File::PathSepS);
    return parent;
}

// The file has the same cleaned name as the folder, so parent "/p/" and name "Car" give
// "/p/Car/Car.kto" with project folders and "/p/Car.kto" without.
File ProjectFileManager::projectFile() const
{
    File file = projectDirectory();
    if (file.getPath().isEmpty())
        return File();
    file.appendPath(SanitizeProjectName(projectName()) + ".kto");
    return file;
}

void ProjectFileManager::setLocation(File const& parent, String const& name)
{
    std::lock_guard guard(m_state_mutex);
    m_parent_directory = parent;
    m_project_name = name;
}

void ProjectFileManager::clearAll()
{
    setLocation(File(), String());
}

bool ProjectFileManager::hasActiveProject() const
{
    return IsSet(m_model_manager->activeProject());
}

File ProjectFileManager::activeLogFolder() const
{
    if (UseProjectFolders() && hasActiveProject())
    {
        // Each session logs into a subfolder of its own below the project's logs, so a later
        // session does not mix its files with these.
        File folder = Child(projectDirectory(), "Logs");
        folder.appendPath(m_session_folder_name);
        folder.appendPath(File::PathSepS);
        return folder;
    }
    String path = FileAndFolderOptions::default_log_path.value.get();
    path += ApplicationResource::SessionStartTime().toString(true, "YYYY_MM_DD_HH_mm_ss");
    path += File::PathSepS;
    return File(path);
}

File ProjectFileManager::activeScreenshotFolder() const
{
    if (UseProjectFolders() && hasActiveProject())
        return Child(projectDirectory(), "Images");
    return File(FileAndFolderOptions::default_image_path.value.get());
}

File ProjectFileManager::activeVideoFolder() const
{
    if (UseProjectFolders() && hasActiveProject())
        return Child(projectDirectory(), "Video");
    return File(FileAndFolderOptions::default_video_path.value.get());
}

// A project that the user has not saved yet falls back to the export option, even with project
// folders on, because its folder may be taken away when the project is discarded.
File ProjectFileManager::defaultBrowseDirectory(bool project_browse) const
{
    if (project_browse)
        return Project::DefaultFolder();
    if (UseProjectFolders() && hasActiveProject() && m_model_manager->hasUserSavedProject())
        return Child(projectDirectory(), "Exports");
    return File(FileAndFolderOptions::default_export_path.value.get());
}

// Reads the stored location through projectFile, so it must run after setLocation or clearAll;
// called earlier it would publish the old folder.
void ProjectFileManager::setProjectFolderVariable() const
{
    String key;
    StringStream<FileResource::ProgramFileVars>::toString(FileResource::PROJECT_FOLDER, key);
    String value;
    StringStream<File>::toString(projectFile().getParentDirectory(), value);
    FileResource::FileEnvVariables[key] = value;
}

// Takes the new folder as an argument because the stored location still names the old one at this
// point.
void ProjectFileManager::emitAboutToChange(File const& folder, PathChangeMode mode)
{
    emit logPathAboutToChangeSignal(Child(folder, "Logs"), mode);
    emit videoPathAboutToChangeSignal(Child(folder, "Video"), mode);
    emit imagePathAboutToChangeSignal(Child(folder, "Images"), mode);
    emit exportPathAboutToChangeSignal(Child(folder, "Exports"), mode);
}

void ProjectFileManager::emitChanged(File const& folder)
{
    emit logPathChangedSignal(Child(folder, "Logs"));
    emit videoPathChangedSignal(Child(folder, "Video"));
    emit imagePathChangedSignal(Child(folder, "Images"));
    emit exportPathChangedSignal(Child(folder, "Exports"));
}

// Follows the active project to its current folder. The mode is passed on to the listeners, but
// files are moved here only for move; copy and change_project leave the old folder as it is.
// Without a valid model the new folder and name stay empty.
void ProjectFileManager::updateActiveProjectFolder(PathChangeMode mode, Log* log)
{
    File new_folder;
    String new_name;
    Model const model = m_model_manager->model(m_model_manager->activeProject(), false);
    if (model.isValid())
    {
        Project const project(model);
        new_folder = project.currentProjectFile();
        // A folder path names the folder even before it exists; a file path names the folder holding it.
        if (!new_folder.isDirectory())
            new_folder = new_folder.getParentDirectory();
        new_name = project.getProperty<TranslatedString>(DesignProperty::NAME).translation();
    }

    // In this mode the output folders do not depend on the project, so the location is recorded
    // without signals.
    if (!UseProjectFolders())
        setLocation(new_folder, new_name);
    else if (!(projectDirectory().getPath() == new_folder.getPath()))
    {
        if (new_folder.getPath().isEmpty())
        {
            // No project to follow: there is nowhere to move to or announce.
            clearAll();
            setProjectFolderVariable();
            return;
        }
        // Before the announcement: the text logs that follow it may make the folder at once.
        bool const existed = new_folder.exists();
        // Read before setLocation below, after which projectDirectory would return the new folder.
        File const old_folder = projectDirectory();
        // Remembers whether the folder being moved is the one this run made. Its new place then
        // still counts as this run's, even if an empty folder was already there.
        bool const moving_ours =
            mode == move && !old_folder.getPath().isEmpty() && old_folder.getPath() == unsavedFolder();
        // Must come before the move, so that listeners with files open in the old folder can let
        // go of them or redirect them.
        emitAboutToChange(new_folder, mode);
        if (mode == move && !old_folder.getPath().isEmpty() && old_folder.exists())
        {
            try
            {
                // Moving onto a folder that holds something would merge two projects into one.
                if (new_folder.exists() && !new_folder.getChildren().isEmpty())
                    throw FileException(new_folder,
                                        TranslatedString(Translator::DefaultLabel("Project folder already exists"),
                                                         "Project folder already exists"),
                                        FileException::GENERIC_FILE_EXCEPTION);
                File source(old_folder);
                File target(new_folder);
                source.moveTo(target, true, LogPtr(log), false);
            }
            catch (Exception const& error)
            {
                // A failed move is reported and does not stop the change: the project already
                // names the new folder, so the location, the variable and the signals below still
                // follow it.
                QTErrorDialog::CreateErrorDialog(error, log);
            }
        }
        // From here on the path getters return the new location, which listeners of the changed
        // signals may ask for.
        setLocation(new_folder.getParentDirectory(), new_name);
        {
            // A project the user has not saved yet gets a folder of this run's making; only such a
            // folder may be taken away again when the project is discarded.
            bool const temporary = model.isValid() && Project(model).isTemp();
            bool const ours = !existed || moving_ours;
            std::lock_guard guard(m_state_mutex);
            // When the project is no longer temporary, or its folder was there before, the record
            // is emptied and discardUnsavedFolder leaves the folder alone.
            m_unsaved_folder = temporary && ours ? new_folder : File();
        }
        setProjectFolderVariable();
        emitChanged(new_folder);
        return;
    }
    // Reached when project folders are off or the folder has not changed.
    setProjectFolderVariable();
}

String ProjectFileManager::unsavedFolder() const
{
    std::lock_guard guard(m_state_mutex);
    return m_unsaved_folder.getPath();
}

void ProjectFileManager::discardUnsavedFolder()
{
    File folder;
    {
        std::lock_guard guard(m_state_mutex);
        // The record is taken and emptied in one step, so a second call, such as at the end of the
        // program after a discard, finds nothing to do.
        folder = m_unsaved_folder;
        m_unsaved_folder = File();
    }
    // The recorded folder must still be the project's current one; a record left from another
    // location removes nothing.
    if (folder.getPath().isEmpty() || !UseProjectFolders() || !(folder.getPath() == projectDirectory().getPath()))
        return;
    // The project must still be active here, since its temporary state is read from the model.
    // This is why the call has to come before the project is cleared.
    Model const model = m_model_manager->activeProjectModel();
    if (!model.isValid() || !Project(model).isTemp())
        return;
    // Text logs go on in the folder of logs outside projects, before this folder goes.
    String logs = FileAndFolderOptions::default_log_path.value.get();
    // An empty option stays an empty path; adding the session's time to it would give a relative
    // folder.
    if (!logs.isEmpty())
    {
        logs += ApplicationResource::SessionStartTime().toString(true, "YYYY_MM_DD_HH_mm_ss");
        logs += File::PathSepS;
    }
    emit logPathAboutToChangeSignal(File(logs), change_project);
    namespace fs = std::filesystem;
    // Passing an error code selects the overloads of std::filesystem that report failures through
    // it instead of throwing, so one folder that cannot be removed does not stop the rest.
    std::error_code ignored;
    fs::path const root(folder.getPath().c_str());
    // The folder is of this run's making, and so is every log in it.
    fs::remove_all(root / Word("Logs").c_str(), ignored);
    // Other folders go only when empty: what is in them is the user's.
    for (char const* english : {"Logs", "Video", "Images", "Exports", "Backup"})
        fs::remove(root / Word(english).c_str(), ignored);
    // Removing a directory that still holds something fails and leaves it. With one screenshot
    // saved, the images folder stays, and so does this root, while the empty folders beside it go.
    fs::remove(root, ignored);
}

// --- Settings file ----------------------------------------------------------------------------------

INIFactory ProjectFileManager::getINI()
{
    INIFactory factory;
    factory.addINIOption("last_file", new INIFactory::INIObject<File>(m_previous_backup_file));
    factory.addINIOption("is_last_save_backup", new INIFactory::INIObject<bool>(m_is_last_save_backup));
    return factory;
}

void ProjectFileManager::readINIOptions()
{
    File file = SettingsFile();
    File last_backup;
    {
        // The lock covers the reading and the copy of the path; the folders are cleaned up after
        // it is released. Without a settings file the members keep their values.
        std::lock_guard guard(m_state_mutex);
        if (file.exists())
            getINI().readAsciiFile(file);
        last_backup = m_previous_backup_file;
    }
    // A session killed while it wrote a backup left its temporary there; the next session writes another
    // rolling backup name, so no writer of the same name would ever clear it.
    if (!last_backup.getPath().isEmpty())
        Platform::RemoveStaleTemporariesIn(last_backup.getParentDirectory().c_str());
    String const backups = FileAndFolderOptions::default_backup_path.value.get();
    if (!backups.isEmpty())
        Platform::RemoveStaleTemporariesIn(backups.c_str());
}

void ProjectFileManager::saveINIOptions()
{
    File file = SettingsFile();
    std::lock_guard guard(m_state_mutex);
    getINI().writeToAsciiFile(file, false);
}

File ProjectFileManager::previousBackupFile() const
{
    std::lock_guard guard(m_state_mutex);
    // Once an ordinary save is recorded the flag is false and the result is empty, although the
    // path of that save is still stored.
    return m_is_last_save_backup ? m_previous_backup_file : File();
}

void ProjectFileManager::clearBackupInformation()
{
    // saveINIOptions locks the same mutex again, which works because it is recursive. Holding it
    // throughout keeps the settings file in step with the members.
    std::lock_guard guard(m_state_mutex);
    m_previous_backup_file = File();
    m_is_last_save_backup = false;
    saveINIOptions();
}

void ProjectFileManager::recordSave(File const& file, bool is_backup)
{
    // Called by autoSave on its own thread, hence the lock around both members and the write.
    std::lock_guard guard(m_state_mutex);
    m_previous_backup_file = file;
    m_is_last_save_backup = is_backup;
    saveINIOptions();
}

// --- Option listeners -------------------------------------------------------------------------------

void ProjectFileManager::attachOptionListeners()
{
    // Runs when the project folders option changes. It acts once that option is off, and takes the
    // output folders from the user's options again.
    auto folders_changed = [this]
    {
        if (UseProjectFolders())
            return;
        try
        {
            emit logPathAboutToChangeSignal(activeLogFolder(), move);
            // The folder is created between the two signals, so it exists by the time listeners
            // are told to use it.
            activeLogFolder().create(false);
            emit logPathChangedSignal(activeLogFolder());
            emit videoPathAboutToChangeSignal(activeVideoFolder(), move);
            activeVideoFolder().create(false);
            emit videoPathChangedSignal(activeVideoFolder());
            emit imagePathAboutToChangeSignal(activeScreenshotFolder(), move);
            activeScreenshotFolder().create(false);
            emit imagePathChangedSignal(activeScreenshotFolder());
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(error, nullptr);
        }
        // A separate try block, so a log, video or image folder that cannot be created does not
        // keep the export folder from being handled.
        try
        {
            emit exportPathAboutToChangeSignal(defaultBrowseDirectory(false), move);
            File const exports = defaultBrowseDirectory(false);
            if (!exports.getPath().isEmpty())
                exports.create(false);
            emit exportPathChangedSignal(defaultBrowseDirectory(false));
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(error, nullptr);
        }
    };
    // Builds the listener for one folder option from its two signals and its getter, which saves
    // writing the same steps three times.
    auto single = [this](void (ProjectFileManager::*about)(File, PathChangeMode),
                         void (ProjectFileManager::*changed)(File), File (ProjectFileManager::*folder)() const)
    {
        // The member pointers are captured by value because the parameters are gone by the time
        // the option changes.
        return [this, about, changed, folder]
        {
            if (UseProjectFolders())
                return;
            File const current = (this->*folder)();
            emit(this->*about)(current, move);
            (this->*folder)().create(false);
            emit(this->*changed)((this->*folder)());
        };
    };
    // Written out separately because defaultBrowseDirectory takes an argument and so does not fit
    // the getter type that single expects.
    auto exports = [this]
    {
        if (UseProjectFolders())
            return;
        emit exportPathAboutToChangeSignal(defaultBrowseDirectory(false), move);
        defaultBrowseDirectory(false).create(false);
        emit exportPathChangedSignal(defaultBrowseDirectory(false));
    };

    // Passing this object as the parent is what lets the destructor find the listeners and delete
    // them.
    FileAndFolderOptions::use_project_folders.value.addListener(new QTResourceListener(folders_changed, this), true);
    FileAndFolderOptions::default_log_path.value.addListener(
        new QTResourceListener(single(&ProjectFileManager::logPathAboutToChangeSignal,
                                      &ProjectFileManager::logPathChangedSignal, &ProjectFileManager::activeLogFolder),
                               this),
        true);
    FileAndFolderOptions::default_video_path.value.addListener(
        new QTResourceListener(single(&ProjectFileManager::videoPathAboutToChangeSignal,
                                      &ProjectFileManager::videoPathChangedSignal,
                                      &ProjectFileManager::activeVideoFolder),
                               this),
        true);
    FileAndFolderOptions::default_image_path.value.addListener(
        new QTResourceListener(single(&ProjectFileManager::imagePathAboutToChangeSignal,
                                      &ProjectFileManager::imagePathChangedSignal,
                                      &ProjectFileManager::activeScreenshotFolder),
                               this),
        true);
    FileAndFolderOptions::default_export_path.value.addListener(new QTResourceListener(exports, this), true);
}
} // namespace KALTO
