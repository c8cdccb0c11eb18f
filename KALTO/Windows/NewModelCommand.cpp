#include "KALTO/Windows/NewModelCommand.h"

#include "Base/Threads/WLock.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Design/Objects/Scene.h"

namespace KALTO
{
NewModelCommand::NewModelCommand(TranslatedString const& name, std::function<void(Model&)> setup,
                                 std::function<void(Model&)> on_added)
    : m_setup(std::move(setup)), m_on_added(std::move(on_added)), m_name(name)
{
}

NewModelCommand::~NewModelCommand() = default;

void NewModelCommand::addScene(DesignObjectLookup* lookup, UUID const& id)
{
    Scene scene(m_name);
    Model model = scene;
    if (m_setup)
        m_setup(model);
    if (id != UUID())
        scene.setProperty(DesignObjectBase::id_cell, id);
    lookup->addScene(scene, false);
    if (id == UUID())
        target_ids.add(scene.uuid());
    if (m_on_added)
        m_on_added(model);
}

void NewModelCommand::execute(DesignObjectLookup* lookup)
{
    if (lookup == nullptr)
        return;
    WLock lock = lookup->writeLock();
    if (is_undo)
    {
        for (UUID const& id : target_ids)
            lookup->deleteObject(id);
        target_ids.clear();
        return;
    }
    if (target_ids.isEmpty())
    {
        addScene(lookup, UUID());
        return;
    }
    for (UUID const& id : target_ids)
    {
        if (lookup->hasModelID(id, true))
            lookup->restoreModel(id);
        else
            addScene(lookup, id);
    }
}

TranslatedString NewModelCommand::name() const
{
    return TranslatedString("new", "New");
}

String NewModelCommand::icon() const
{
    return "new";
}
} // namespace KALTO
