// The lookup's commands, selection effect and camera requests.
#include "Outside/Design/Lookup/DesignObjectLookup.h"

namespace KALTO
{
void DesignObjectLookup::postCommand(DynamicPointer<DesignCommand> const& command)
{
    m_command_manager.postCommand(command);
}

void DesignObjectLookup::runCommand(DynamicPointer<DesignCommand> const& command)
{
    m_command_manager.runCommand(command);
}

void DesignObjectLookup::finishCommand(DynamicPointer<DesignCommand> const&) {}

void DesignObjectLookup::setSelectionEffect(std::unique_ptr<SelectionEffect> effect)
{
    m_selection_effect = std::move(effect);
}

void DesignObjectLookup::tellSelectionEffect(UUID const& id, bool selected)
{
    if (!m_selection_effect)
        return;
    Model const picked = model(id, true);
    if (!picked.isValid())
        return;
    if (selected)
        m_selection_effect->select(picked, this);
    else
        m_selection_effect->deselect(picked, this);
}

bool DesignObjectLookup::hasSelectionInfo(UUID const&) const
{
    return false;
}

DesignSelection DesignObjectLookup::getSelectionInfo(UUID const&) const
{
    return DesignSelection();
}

void DesignObjectLookup::setViewportFocus(AutoZoomFocus const& focus)
{
    m_camera_manager.setViewportFocus(focus);
}
} // namespace KALTO
