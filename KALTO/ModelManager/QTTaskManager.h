#pragma once

#include "KALTO/ModelManager/DesignTaskManager.h"

namespace KALTO
{
class QTModelManager;

/// The model manager's task manager: an update that changes one of the three answers emits the model
/// manager's signal for it, on the caller's thread, after the table's lock is released.
class QTTaskManager final : public DesignTaskManager
{
  public:
    explicit QTTaskManager(QTModelManager* manager) : m_manager(manager) {}
    ~QTTaskManager() = default;

    void updateTask(DesignTask const& task) override;

  private:
    QTModelManager* m_manager;
};
} // namespace KALTO
