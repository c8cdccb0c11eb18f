/*
 * Keeps the state of one camera's mouse controller and routes its events. Settings change through
 * one pattern: compare and write under the write lock, then tell the resource's listeners once the
 * lock is released. An event first counts as an activation if it is a press or click, then goes to
 * the lookup's camera manager, and reaches navigate() only when nobody there took it.
 */
#include "Outside/Design/Input/MouseController.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/RWLock.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

namespace KALTO
{
void MouseControllerBase::processMouseEvent(MouseEvent const&, DesignObjectLookup*, Camera*) {}

MouseController::MouseActions::MouseActions(RWLock* lock, std::uint8_t click, std::uint8_t drag)
    : click_action(click), drag_action(drag), m_lock(lock)
{
}

std::uint8_t MouseController::MouseActions::clickAction() const
{
    RLock guard(*m_lock);
    return click_action.value;
}

void MouseController::MouseActions::setClickAction(std::uint8_t action)
{
    set(click_action, action);
}

std::uint8_t MouseController::MouseActions::dragAction() const
{
    RLock guard(*m_lock);
    return drag_action.value;
}

void MouseController::MouseActions::setDragAction(std::uint8_t action)
{
    set(drag_action, action);
}

// Comparing and writing in one lock section means that, of two threads setting the same new value,
// only one tells the listeners.
void MouseController::MouseActions::set(Resource<std::uint8_t>& resource, std::uint8_t value)
{
    {
        WLock guard(*m_lock);
        if (resource.value == value)
            return;
        resource.value = value;
    }
    resource.refreshListeners();
}

// The actions copy m_lock, so it must stay declared before m_actions in the class. The three rows
// follow the button values: right, middle, left.
MouseController::MouseController()
    : m_lock(RWLock::getEntry(this)), m_actions{{m_lock, 8, 4}, {m_lock, 0, 4}, {m_lock, 1, 3}}
{
}

MouseController::~MouseController() = default;

MouseController::MouseActions& MouseController::getDefaultAction(MouseEvent::MouseClickType button)
{
    // NO_BUTTON is 3, one past the end of the array, so it is turned into index 2 here.
    return m_actions[button <= MouseEvent::LEFT ? button : MouseEvent::LEFT];
}

MouseController::MouseActions const& MouseController::getDefaultAction(MouseEvent::MouseClickType button) const
{
    return m_actions[button <= MouseEvent::LEFT ? button : MouseEvent::LEFT];
}

String MouseController::selectionText() const
{
    RLock guard(*m_lock);
    return selection_text.value;
}

void MouseController::setSelectionText(String const& text)
{
    {
        WLock guard(*m_lock);
        if (selection_text.value == text)
            return;
        selection_text.value = text;
    }
    selection_text.refreshListeners();
}

std::uint64_t MouseController::selectionCounter() const noexcept
{
    return m_selection_counter.load(std::memory_order_acquire);
}

void MouseController::incrementSelection()
{
    // Raised before the listeners are told, so a listener that reads the counter finds this raise
    // included.
    m_selection_counter.fetch_add(1, std::memory_order_acq_rel);
    selection_count.refreshListeners();
}

std::uint64_t MouseController::activationCounter() const noexcept
{
    return m_activation_counter.load(std::memory_order_acquire);
}

void MouseController::incrementActivation()
{
    m_activation_counter.fetch_add(1, std::memory_order_acq_rel);
    activation_count.refreshListeners();
}

void MouseController::processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera)
{
    // Done ahead of the offer below, so a press that a panel controller takes still counts.
    if (event.type == MouseEvent::PRESS || event.type == MouseEvent::CLICK)
        incrementActivation();
    if (lookup && lookup->cameraManager().offerMouseEvent(event, lookup, camera))
        return;
    if (camera)
        navigate(event, lookup, *camera);
}
} // namespace KALTO
