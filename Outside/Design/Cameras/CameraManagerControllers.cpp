/*
 * Routes mouse events to borrowed controllers and keeps the stack of cursors, both guarded by a
 * mutex of their own, separate from the one for layout and cameras. An event goes to the newest
 * controller that accepts it, and the call is listed as running for as long as it lasts. Removal
 * takes the controller off the list and then waits for running calls on other threads, so its
 * owner may destroy it afterwards. Cursor listeners are told after the mutex is released.
 */
#include "Base/Settings/KeyController.h"
#include "Outside/Design/Cameras/CameraManager.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace KALTO
{
struct CameraManager::PanelControllers
{
    struct Entry
    {
        UUID id;
        MouseControllerBase* controller;
    };
    // One entry for each call in progress. The thread is kept so that a controller removing itself
    // from within its own call can be told from one still busy elsewhere.
    struct Running
    {
        MouseControllerBase* controller;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<Entry> controllers;
    std::vector<Running> running;
    // The last entry is the cursor shown; earlier ones come back when those after them are
    // removed.
    std::vector<std::pair<UUID, String>> cursors;
};

std::shared_ptr<CameraManager::PanelControllers> CameraManager::MakePanelControllers()
{
    return std::make_shared<PanelControllers>();
}

void CameraManager::addMouseController(UUID const& id, MouseControllerBase* controller)
{
    if (!controller)
        return;
    std::lock_guard lock(m_panels->mutex);
    auto& list = m_panels->controllers;
    // Dropping the old entry before appending also moves a re-registered id to the newest place.
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto const& entry) { return entry.id == id; }), list.end());
    list.push_back({id, controller});
}

void CameraManager::removeMouseController(UUID const& id)
{
    std::unique_lock lock(m_panels->mutex);
    auto& list = m_panels->controllers;
    auto const found = std::find_if(list.begin(), list.end(), [&](auto const& entry) { return entry.id == id; });
    if (found == list.end())
        return;
    MouseControllerBase* const controller = found->controller;
    // Taken off the list before the wait, which releases the mutex: an event arriving meanwhile
    // can no longer choose this controller.
    list.erase(found);
    std::thread::id const self = std::this_thread::get_id();
    // A panel removes its controller in its destructor: the event the mouse thread is handling with it
    // must return first, or it would run on a destroyed object.
    m_panels->returned.wait(lock,
                            [&]
                            {
                                // Calls on this thread are left out, since waiting for the call
                                // one is inside would never end.
                                return std::none_of(m_panels->running.begin(), m_panels->running.end(),
                                                    [&](auto const& run)
                                                    { return run.controller == controller && run.thread != self; });
                            });
}

void CameraManager::removeKeyController(UUID const& id)
{
    KeyController::DefaultKeyController().removeController(id);
}

void CameraManager::addMouseCursor(UUID const& id, String const& icon)
{
    {
        std::lock_guard lock(m_panels->mutex);
        auto& list = m_panels->cursors;
        // The same icon already on top changes nothing, so the listeners are not told.
        if (!list.empty() && list.back().first == id && list.back().second == icon)
            return;
        list.erase(std::remove_if(list.begin(), list.end(), [&](auto const& entry) { return entry.first == id; }),
                   list.end());
        list.emplace_back(id, icon);
    }
    // Outside the block, because a listener asking for mouseCursor() takes the same mutex.
    m_cursor_changed.refreshListeners();
}

void CameraManager::removeMouseCursor(UUID const& id)
{
    {
        std::lock_guard lock(m_panels->mutex);
        auto& list = m_panels->cursors;
        auto const found = std::find_if(list.begin(), list.end(), [&](auto const& entry) { return entry.first == id; });
        if (found == list.end())
            return;
        list.erase(found);
    }
    m_cursor_changed.refreshListeners();
}

String CameraManager::mouseCursor() const
{
    std::lock_guard lock(m_panels->mutex);
    return m_panels->cursors.empty() ? String() : m_panels->cursors.back().second;
}

bool CameraManager::offerMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera)
{
    bool const navigation = event.type == MouseEvent::WHEEL || event.type == MouseEvent::PINCH ||
                            event.button == MouseEvent::MIDDLE || event.button == MouseEvent::RIGHT;
    if (navigation)
        return false;
    MouseControllerBase* taker = nullptr;
    {
        std::lock_guard lock(m_panels->mutex);
        for (auto entry = m_panels->controllers.rbegin(); entry != m_panels->controllers.rend(); ++entry)
        {
            // Asked while the mutex is held, so acceptsMouseEvent must not add or remove
            // controllers or cursors.
            if (entry->controller->acceptsMouseEvent(event, camera))
            {
                taker = entry->controller;
                break;
            }
        }
        if (!taker)
            return false;
        // Entered under the same lock as the choice. With a gap between them, a removal could see
        // no running call and return just before the event is handled.
        m_panels->running.push_back({taker, std::this_thread::get_id()});
    }
    // A destructor takes the entry off, so it goes even when processMouseEvent throws and a
    // waiting removal is not left hanging.
    struct Leave
    {
        PanelControllers& panels;
        MouseControllerBase* controller;
        ~Leave()
        {
            {
                std::lock_guard lock(panels.mutex);
                auto const self = std::this_thread::get_id();
                // Erases a single entry: a nested call of the same controller on this thread has
                // its own and keeps the outer one listed.
                auto const found =
                    std::find_if(panels.running.begin(), panels.running.end(),
                                 [&](auto const& run) { return run.controller == controller && run.thread == self; });
                if (found != panels.running.end())
                    panels.running.erase(found);
            }
            panels.returned.notify_all();
        }
    } leave{*m_panels, taker};
    // Runs without the mutex, so the controller may register or remove controllers, itself
    // included.
    taker->processMouseEvent(event, lookup, camera);
    return true;
}
} // namespace KALTO
