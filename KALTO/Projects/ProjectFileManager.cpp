#include "KALTO/Projects/ProjectFileManager.h"

#include "Base/Threads/Thread.h"

namespace KALTO
{
ProjectFileManager::ProjectFileManager(QTModelManager* model_manager)
    : QObject(nullptr), m_model_manager(model_manager),
      m_session_folder_name(Time::SystemTime().toString(true, "YY_MM_DD_HH_mm_ss")),
      m_last_backup_time(Time::SystemTime())
{
}

ProjectFileManager::~ProjectFileManager()
{
    if (m_auto_save_thread != nullptr)
    {
        m_auto_save_thread->detach();
        delete m_auto_save_thread;
    }
}

bool ProjectFileManager::moveProject(SaveOptions const&)
{
    return false;
}

bool ProjectFileManager::copyProject(SaveOptions const&)
{
    return false;
}

void ProjectFileManager::userDiscardProject(QTModelManager*, bool) {}

bool ProjectFileManager::userSaveProject(SaveOptions const&)
{
    return false;
}

bool ProjectFileManager::saveProject(SaveOptions const&)
{
    return false;
}

INIFactory ProjectFileManager::getINI()
{
    return INIFactory();
}

void ProjectFileManager::updateActiveProjectFolder(PathChangeMode, Log*) {}

String ProjectFileManager::projectName() const
{
    return String();
}

File ProjectFileManager::projectFile() const
{
    return File();
}

File ProjectFileManager::projectDirectory() const
{
    return File();
}

File ProjectFileManager::projectParentDirectory() const
{
    return File();
}

File ProjectFileManager::activeBackupFile() const
{
    return File();
}

File ProjectFileManager::activeLogFolder() const
{
    return File();
}

File ProjectFileManager::activeScreenshotFolder() const
{
    return File();
}

File ProjectFileManager::activeVideoFolder() const
{
    return File();
}

File ProjectFileManager::defaultBrowseDirectory(bool) const
{
    return File();
}

void ProjectFileManager::readINIOptions() {}

void ProjectFileManager::saveINIOptions() {}

void ProjectFileManager::clearAll()
{
    m_parent_directory = File();
    m_project_name = String();
}

void ProjectFileManager::update(Time) {}

Thread* ProjectFileManager::autoSaveThread()
{
    return nullptr;
}

void ProjectFileManager::updateLastBackupTime()
{
    m_last_backup_time = Time::SystemTime();
}

File ProjectFileManager::previousBackupFile() const
{
    return File();
}

void ProjectFileManager::clearBackupInformation() {}
} // namespace KALTO
