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
        m_undone_before.clear();
        for (UUID const& id : target_ids)
        {
            Model const scene = lookup->model(id, false);
            if (scene.isValid())
            {
                for (Model const& below : scene.getDescendents(false, true))
                {
                    if (below.isDeleted())
                        m_undone_before.add(below.uuid());
                }
            }
            // The open project is closed first. Deleting the active project would clear everything, the
            // history with it, and a redo could not bring the project back.
            if (id != UUID() && id == lookup->activeProject())
                lookup->setActiveProject(UUID());
            // Erased, not deleted: a redo brings the scene back with what was made in it since.
            lookup->eraseModel(id);
        }
        return;
    }
    if (target_ids.isEmpty())
    {
        addScene(lookup, UUID());
        return;
    }
    for (UUID const& id : target_ids)
    {
        if (!lookup->hasModelID(id, true))
        {
            addScene(lookup, id);
            continue;
        }
        Model restored = lookup->restoreModel(id);
        // What was undone before the scene itself stays undone: the redo steps of its own bring it back.
        // The views never learn of it again, so it leaves them unannounced.
        for (UUID const& below : m_undone_before)
            lookup->DesignObjectLookup::eraseModel(below);
        if (restored.isValid() && m_on_added)
            m_on_added(restored);
    }
    m_undone_before.clear();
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
