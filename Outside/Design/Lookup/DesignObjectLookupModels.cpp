/*
 * Creates models under the active project, or parentless ones when no project is valid.
 */
#include "Outside/Design/Lookup/DesignObjectLookup.h"

namespace KALTO
{
Model DesignObjectLookup::createModel()
{
    WLock const guard = writeLock();
    Model const project = activeProjectModel();
    return project.isValid() ? project.createChild() : Model::Create();
}
} // namespace KALTO
