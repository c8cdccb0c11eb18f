#include "Outside/Design/Controllers/ControllerCommands.h"

#include "Outside/Design/Lookup/DesignObjectLookup.h"

namespace KALTO
{
MadeModelsCommand::MadeModelsCommand(Buffer<UUID> const& models, TranslatedString const& name) : m_name(name)
{
    target_ids = models;
    groupable = false;
    combinable = false;
}

void MadeModelsCommand::execute(DesignObjectLookup* lookup)
{
    if (!lookup)
        return;
    WLock const guard = lookup->writeLock();
    for (UUID const& id : target_ids)
    {
        if (is_undo)
            lookup->eraseModel(id);
        else if (!lookup->hasModelID(id, false))
            lookup->restoreModel(id);
    }
}

void MadeModelsCommand::Record(DesignObjectLookup* lookup, Buffer<UUID> const& models, TranslatedString const& name)
{
    if (!lookup || models.isEmpty())
        return;
    DynamicPointer<DesignCommand> command(new MadeModelsCommand(models, name));
    command->time_stamp = Time::SystemTime();
    lookup->runCommand(command);
}
} // namespace KALTO
