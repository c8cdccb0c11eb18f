#pragma once

#include "Base/Containers/Dictionary.h"
#include "KALTO/ModelManager/DesignTask.h"

namespace KALTO
{
/// The registered tasks by id, and whether the user may exit, open a project or import a file while
/// they run. The table is guarded by the lock registry's lock on its address; queries read it, changes
/// write it. Nothing is announced here: QTTaskManager tells the user interface of changed answers.
class DesignTaskManager
{
  public:
    DesignTaskManager() = default;
    DesignTaskManager(DesignTaskManager const&) = delete;
    DesignTaskManager& operator=(DesignTaskManager const&) = delete;

    /// False when an active task forbids it; true otherwise, also without tasks.
    [[nodiscard]] virtual bool canExitApplication() const;
    [[nodiscard]] virtual bool canOpenProject() const;
    [[nodiscard]] virtual bool canImportFile() const;
    /// Stores the task under its id, replacing an entry with that id.
    virtual void addTask(DesignTask const& task);
    /// The same as addTask.
    virtual void updateTask(DesignTask const& task);
    /// Removes the task's entry when there is one.
    virtual void removeTask(UUID const& id);

  protected:
    /// Deleted only through the derived class that made it.
    ~DesignTaskManager() = default;

  private:
    /// Whether no active task has the flag cleared.
    [[nodiscard]] bool allActiveAllow(bool DesignTask::*flag) const;

    Dictionary<UUID, DesignTask> m_tasks;
};
} // namespace KALTO
