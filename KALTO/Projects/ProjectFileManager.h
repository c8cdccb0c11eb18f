#pragma once

#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Text/String.h"
#include "Base/Time/Time.h"
#include "KALTO/Projects/SaveOptions.h"

#include <QObject>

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
    [[nodiscard]] Time lastSaveTime() const { return m_last_save_time; }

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
    QTModelManager* m_model_manager;
    Thread* m_auto_save_thread = nullptr;
    File m_parent_directory;
    String m_project_name;
    String m_session_folder_name;
    Time m_last_backup_time;
    Time m_last_save_time{0};
    Time m_last_update_time{0};
    File m_previous_backup_file;
    bool m_is_last_save_backup = false;
};
} // namespace KALTO
