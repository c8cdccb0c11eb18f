#pragma once

#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"
#include "KALTO/Projects/SaveOptions.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QImage;

namespace KALTO
{
class Log;
class QTModelManager;
class Thread;

/// Where the active project lives on disk and which folders belong to it (logs of this session, videos,
/// screenshots, exports, backups); announces folder changes before and after they happen. Owned by the
/// model manager for the life of the application.
///
/// The stored location (parent directory and project name) changes only through
/// updateActiveProjectFolder, clearAll, and copying and moving a project.
///
/// Threads: the object lives on the user-interface thread, yet update, the "Auto-Save" thread and the
/// "Copy Project" thread read the location and the recovery record. Those four members sit behind
/// m_state_mutex (getters copy them out under it) and the settings file is written under it too; the
/// three times are atomics. The auto-save, copy and move hold the write lock keyed on the address of
/// m_last_backup_time, always before the lookup's lock.
class ProjectFileManager : public QObject
{
    Q_OBJECT

  public:
    /// What happens to the files already in a folder that is about to change.
    enum PathChangeMode : unsigned char
    {
        /// They move with the folder.
        move = 0,
        /// They are copied.
        copy = 1,
        /// They stay; the new folder starts afresh.
        change_project = 2
    };

    explicit ProjectFileManager(QTModelManager* model_manager);
    ~ProjectFileManager() override;
    ProjectFileManager(ProjectFileManager const&) = delete;
    ProjectFileManager& operator=(ProjectFileManager const&) = delete;

    // --- Saving, copying, moving -------------------------------------------------------------------
    virtual bool moveProject(SaveOptions const& options);
    virtual bool copyProject(SaveOptions const& options);
    virtual void userDiscardProject(QTModelManager* manager, bool flag);
    virtual bool userSaveProject(SaveOptions const& options);
    virtual bool saveProject(SaveOptions const& options);

    // --- Settings and location ---------------------------------------------------------------------
    virtual INIFactory getINI();
    virtual void updateActiveProjectFolder(PathChangeMode mode, Log* log);
    [[nodiscard]] virtual String projectName() const;
    [[nodiscard]] virtual File projectFile() const;
    [[nodiscard]] virtual File projectDirectory() const;
    [[nodiscard]] virtual File projectParentDirectory() const;
    [[nodiscard]] virtual File activeBackupFile() const;
    [[nodiscard]] virtual File activeLogFolder() const;
    [[nodiscard]] virtual File activeScreenshotFolder() const;
    [[nodiscard]] virtual File activeVideoFolder() const;
    [[nodiscard]] virtual File defaultBrowseDirectory(bool project_browse) const;

    void readINIOptions();
    void saveINIOptions();
    /// Forgets the stored location (parent directory and name); nothing else.
    void clearAll();
    /// The active project goes without having been saved by the user: the project folder that this run
    /// made for it goes too, with the text logs in it; anything else found there (screenshots, videos,
    /// backups) is kept, with the folders that hold it. A folder that existed before is never touched.
    /// Called before the project is cleared and when the program ends.
    void discardUnsavedFolder();
    [[nodiscard]] Time lastSaveTime() const { return Time(m_last_save_time.load()); }
    /// Records that the disk holds the project as it was at that time (a project just read from its file).
    void markSavedAt(Time time) { m_last_save_time.store(time.time()); }
    /// Waits until the "Auto-Save" and "Copy Project" threads and the model manager's save thread have
    /// nothing left to write; called before the program ends.
    void waitForWriters();

    /// The form of a project name used in paths: "/", "\\" and control characters become "_", and a name
    /// "." or ".." becomes "_". An empty name stays empty.
    [[nodiscard]] static String SanitizeProjectName(String const& name);
    /// The settings file "project_file_manager.ini" in the program settings folder.
    [[nodiscard]] static File SettingsFile();
    /// The name of this session's rolling backup: "most_recent_" and the session's start (local time).
    [[nodiscard]] static String RollingBackupName();
    /// The name of the checkpoint of the period holding now: the period's start in UTC. period > 0.
    [[nodiscard]] static String CheckpointName(Time now, TimeSpan const& period);
    /// Stores the image in the default image factory under the id, as RGBA bytes.
    static void StorePreviewImage(String const& id, QImage const& image);

    // --- Backups -----------------------------------------------------------------------------------
    /// The timed tick of backups and auto-save.
    void update(Time now);
    [[nodiscard]] Thread* autoSaveThread();
    /// Restarts the auto-save clock: the last backup time becomes now.
    void updateLastBackupTime();
    [[nodiscard]] File previousBackupFile() const;
    void clearBackupInformation();

  signals:
    void projectSavedSignal();
    void logPathAboutToChangeSignal(File new_path, PathChangeMode mode);
    void logPathChangedSignal(File path);
    void videoPathAboutToChangeSignal(File new_path, PathChangeMode mode);
    void videoPathChangedSignal(File path);
    void imagePathAboutToChangeSignal(File new_path, PathChangeMode mode);
    void imagePathChangedSignal(File path);
    void exportPathAboutToChangeSignal(File new_path, PathChangeMode mode);
    void exportPathChangedSignal(File path);

  private:
    /// Told on the writing thread once a save has ended: whether the file was written, and which.
    using WrittenHook = std::function<void(bool, File const&)>;

    /// saveProject with a hook told of the outcome on the writing thread.
    bool saveProjectWith(SaveOptions const& options, WrittenHook const& on_written);
    /// Writes projectFile() (at once with save_now, else on the model manager's save thread); false when
    /// nothing could be written or handed over.
    bool writeProject(SaveOptions const& options, WrittenHook const& on_written);
    /// What a save or a backup writes: the root objects other than cameras, then the cameras the views show,
    /// in the layout's order, which come back into the views with the project.
    [[nodiscard]] Buffer<UUID> projectObjectIDs() const;
    /// Stores a captured preview as the project's icon, then saves (the capture callback).
    void onPreviewCaptured(QImage const& image, SaveOptions const& options, WrittenHook const& on_written);
    /// The auto-save itself (the "Auto-Save" thread's function).
    void autoSave();
    /// Joins the "Copy Project" threads and the "Auto-Save" thread.
    void joinOwnWriters();
    /// Sets "${KALTO_PROJECT_FOLDER}" to the folder of projectFile().
    void setProjectFolderVariable() const;
    /// The four about-to-change or changed signals for the folders of the given project folder.
    void emitAboutToChange(File const& folder, PathChangeMode mode);
    void emitChanged(File const& folder);
    /// Where a copy or move of the project folder goes (project folders mode).
    [[nodiscard]] File copyTarget(SaveOptions const& options) const;
    /// Whether a copy or move lands where the project already is (project folders mode).
    [[nodiscard]] bool isAtSamePlace(SaveOptions const& options) const;
    [[nodiscard]] bool hasActiveProject() const;
    /// The path of m_unsaved_folder, read under the state mutex.
    [[nodiscard]] String unsavedFolder() const;
    /// Records the location under the state mutex.
    void setLocation(File const& parent, String const& name);
    /// Points the project at its new folder and records the location (project folders mode).
    void placeProject(File const& target, SaveOptions const& options, bool rename);
    /// Names the project after the options' file and records its folder (project files mode).
    void placeProjectFile(SaveOptions const& options);
    /// The recovery record, written to the settings file.
    void recordSave(File const& file, bool is_backup);
    void attachOptionListeners();

    QTModelManager* m_model_manager;
    Thread* m_auto_save_thread = nullptr;
    File m_parent_directory;
    String m_project_name;
    String m_session_folder_name;
    // The address of m_last_backup_time is also the key of the write lock shared by the auto-save, copy
    // and move.
    std::atomic<std::uint64_t> m_last_backup_time;
    std::atomic<std::uint64_t> m_last_save_time{0};
    std::atomic<std::uint64_t> m_last_update_time{0};
    File m_previous_backup_file;
    bool m_is_last_save_backup = false;
    /// The project folder this run made for a project that the user has not saved; empty otherwise.
    File m_unsaved_folder;

    mutable std::recursive_mutex m_state_mutex;
    std::mutex m_threads_mutex;
    std::vector<std::unique_ptr<Thread>> m_copy_threads;
};
} // namespace KALTO
