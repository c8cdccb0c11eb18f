/*
 * Takes the three answers before and after the base class handles a task update and signals the
 * new value of those that differ.
 */
#include "KALTO/ModelManager/QTTaskManager.h"

#include "KALTO/ModelManager/QTModelManager.h"

namespace KALTO
{
void QTTaskManager::updateTask(DesignTask const& task)
{
    // These have to be read before the base update, which may change them; an unchanged answer
    // stays silent.
    bool const could_exit = canExitApplication();
    bool const could_import = canImportFile();
    bool const could_open = canOpenProject();
    DesignTaskManager::updateTask(task);
    bool const can_exit = canExitApplication();
    bool const can_import = canImportFile();
    bool const can_open = canOpenProject();
    if (can_exit != could_exit)
        emit m_manager->canExitApplicationSignal(can_exit);
    if (can_import != could_import)
        emit m_manager->canImportFileSignal(can_import);
    if (can_open != could_open)
        emit m_manager->canOpenProjectSignal(can_open);
}
} // namespace KALTO
