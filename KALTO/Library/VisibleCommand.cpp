/*
 * Sets the visibility flag of models and, when showing, of the parents and layers that hide them,
 * and can take this back. A forward run climbs from each target and notes in m_changed the objects
 * whose flag it flips. An undo run works from that list, so it needs an earlier forward run on the
 * same command.
 */
#include "KALTO/Library/VisibleCommand.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
VisibleCommand::VisibleCommand(bool visible, Buffer<UUID> const& targets) : m_visible(visible)
{
    target_ids = targets;
}

VisibleCommand::~VisibleCommand() = default;

bool VisibleCommand::IsOwnVisible(DesignObject const& object)
{
    return object.isValid() && !object.getProperty<bool>(DesignProperty::HIDDEN);
}

void VisibleCommand::execute(DesignObjectLookup* lookup)
{
    if (lookup == nullptr)
        return;
    WLock const lock(lookup->lockPtr());
    if (is_undo)
    {
        // Only flipped flags were noted, so the opposite of m_visible is what each one held
        // before.
        for (UUID const& id : m_changed)
        {
            Model const object = lookup->modelOrLayer(id);
            if (object.isValid())
                object.updateVisible(!m_visible);
        }
        return;
    }
    m_changed.clear();
    for (UUID const& id : target_ids)
    {
        Model current = lookup->model(id);
        while (current.isValid())
        {
            if (current.isVisible() == m_visible)
                break;
            // A flag that is already right is not noted, so a parent shared by two targets is
            // recorded once and undo leaves untouched flags alone.
            if (IsOwnVisible(current) != m_visible)
            {
                current.updateVisible(m_visible);
                m_changed.add(current.uuid());
            }
            if (!m_visible)
                break;
            if (current.hasDirectLayer())
            {
                Model const layer = current.getLayer();
                if (layer.isValid() && IsOwnVisible(layer) != m_visible)
                {
                    layer.updateVisible(m_visible);
                    m_changed.add(layer.uuid());
                }
            }
            current = current.getParent();
        }
    }
}

TranslatedString VisibleCommand::name() const
{
    return m_visible ? _t("Visible") : _t("Invisible");
}

String VisibleCommand::icon() const
{
    return m_visible ? String("visible") : String("invisible");
}
} // namespace KALTO
