/*
 * Answers whether the user may exit, open a project or import a file by asking the registered
 * tasks in turn. Additions and updates share one insert-or-replace path, and each access to the
 * table takes its lock, so calls may come from several threads.
 */
#include "KALTO/ModelManager/DesignTaskManager.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"

namespace KALTO
{
bool DesignTaskManager::allActiveAllow(bool DesignTask::*flag) const
{
    RLock guard(&m_tasks);
    for (auto const& [id, task] : m_tasks)
    {
        // An inactive task never blocks, whatever its flags say.
        if (task.is_active && !(task.*flag))
            return false;
    }
    return true;
}

bool DesignTaskManager::canExitApplication() const
{
    return allActiveAllow(&DesignTask::allows_exit);
}

bool DesignTaskManager::canOpenProject() const
{
    return allActiveAllow(&DesignTask::allows_open_project);
}

bool DesignTaskManager::canImportFile() const
{
    return allActiveAllow(&DesignTask::allows_import);
}

void DesignTaskManager::addTask(DesignTask const& task)
{
    WLock guard(&m_tasks);
    m_tasks.insert_or_assign(task.id, task);
}

void DesignTaskManager::updateTask(DesignTask const& task)
{
    DesignTaskManager::addTask(task);
}

void DesignTaskManager::removeTask(UUID const& id)
{
    WLock guard(&m_tasks);
    m_tasks.erase(id);
}
} // namespace KALTO
