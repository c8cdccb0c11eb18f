/*
 * Looks the edited model up by its UUID and passes it to the caller's function.
 */
#include "Modules/KALTOBuildTools/ui/BuildActionEdit.h"

#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/ModelManager/QTModelManager.h"

namespace KALTO
{
bool EditBuildActionModel(DynamicPointer<QTDesignObject> const& target, std::function<void(Model const&)> const& edit)
{
    if (target.isNull())
        return false;
    QTModelManager* const manager = target->manager();
    // Taken before the lookup and held until return, so lookup and edit form one step.
    WLock const lock = manager->writeLock();
    Model const model = manager->model(target->uuid(), false);
    if (!model.isValid())
        return false;
    edit(model);
    return true;
}
} // namespace KALTO
