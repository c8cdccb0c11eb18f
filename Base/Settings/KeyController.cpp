/*
 * Keeps the borrowed controllers twice: in a list, whose order decides who is offered an event
 * first, and in a table that finds them by id. Adding and removing change both together, so each
 * table entry has one list entry.
 */
#include "Base/Settings/KeyController.h"

namespace KALTO
{
KeyController::KeyController() = default;
KeyController::~KeyController() = default;

KeyController& KeyController::DefaultKeyController()
{
    static KeyController registry;
    return registry;
}

void KeyController::addController(UUID id, KeyControllerBase* controller)
{
    if (hasController(id))
        return;
    m_controllers.add(controller);
    m_table.emplace(id, controller);
}

void KeyController::removeController(UUID id)
{
    auto const found = m_table.find(id);
    if (found == m_table.end())
        return;
    KeyControllerBase* const controller = found->second;
    // Testing before the decrement lets the unsigned index stop at 0. Going backwards matters when
    // one controller is registered under two ids: its later entry goes and the earlier keeps its
    // place.
    for (std::uint32_t i = m_controllers.size(); i-- > 0;)
    {
        if (m_controllers[i] == controller)
        {
            m_controllers.removeAt(i);
            break;
        }
    }
    m_table.erase(found);
}

KeyControllerBase* KeyController::controller(UUID id) const
{
    auto const found = m_table.find(id);
    return found == m_table.end() ? nullptr : found->second;
}

bool KeyController::processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera)
{
    for (std::uint32_t i = m_controllers.size(); i-- > 0;)
        if (m_controllers[i]->processKeyEvent(event, lookup, camera))
            return true;
    return false;
}
} // namespace KALTO
