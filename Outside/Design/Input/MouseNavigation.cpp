/*
 * Turns mouse events into camera movement, zoom and selection, and keeps the observable values
 * that views read. navigate() takes the previous pointer position under the lock, then picks a
 * case by event type and by the action set for the button. Drags work on the difference from that
 * position, so they need an earlier press or drag. Selections go through the lookup's selection
 * controller and are copied back into this controller, while a context menu request waits here
 * until a view takes it.
 */
#include "Base/Threads/RLock.h"
#include "Base/Threads/RWLock.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Selection/SelectionController.h"
#include "Outside/Design/Snaps/SnapController.h"

#include <cmath>

namespace KALTO
{
namespace
{
/// Heading and elevation change per pixel of an orbit drag (65536 = 360°).
constexpr double orbit_units_per_pixel = 65536.0 / 1000.0;
constexpr double click_zoom = 1.25;
/// The input mode of a camera put at a location (the others: 0 touch, 8 desktop).
constexpr std::uint8_t camera_at_location = 5;

/// Moves camera and look-at point by the same shift, so the view direction stays.
void NavigationShift(Camera const& camera, Vector<3, double> const& shift)
{
    // PixelOnPlane results feed into this shift; a NaN or infinity among them would otherwise end
    // up in the camera's position, where later moves build on it.
    if (!std::isfinite(shift[0]) || !std::isfinite(shift[1]) || !std::isfinite(shift[2]))
        return;
    // Both are read before the first setter, because moving only the position changes the
    // direction in which the camera looks.
    Vector<3, double> const lookat = camera.getLookat();
    Vector<3, double> const orientation = camera.getOrientation();
    camera.setPosition(camera.getPosition() + shift);
    camera.setLookat(lookat + shift);
    // Between the two steps the camera looks askew; looking straight down it would come back turned.
    camera.setOrientation(orientation);
}

Vector<3, double> NavigationOnView(Camera const& camera, Vector<2, double> const& pixel)
{
    // The plane goes through the look-at point, square to the view direction, so two pixels give
    // points at the same depth and their difference is a sideways shift.
    Vector<3, double> const lookat = camera.getLookat();
    return SnapController::PixelOnPlane(camera, pixel, lookat, lookat - camera.getPosition());
}
} // namespace

// The body stands in this source file because its callers do; a call from another source file
// would not find it.
template <class T> void MouseController::setObservable(Resource<T>& resource, T const& value)
{
    {
        WLock guard(*m_lock);
        if (resource.value == value)
            return;
        resource.value = value;
    }
    resource.refreshListeners();
    changed.refreshListeners();
}

String MouseController::cursorIdentifier() const
{
    RLock guard(*m_lock);
    return cursor_identifier.value;
}

void MouseController::setCursorIdentifier(String const& cursor)
{
    setObservable(cursor_identifier, cursor);
}

std::uint8_t MouseController::inputMode() const
{
    RLock guard(*m_lock);
    return input_mode.value;
}

void MouseController::setInputMode(std::uint8_t mode)
{
    setObservable(input_mode, mode);
}

UUID MouseController::focusID() const
{
    RLock guard(*m_lock);
    return focus_id.value;
}

void MouseController::setFocusID(UUID const& id)
{
    setObservable(focus_id, id);
}

Buffer<UUID> MouseController::selectedIDs() const
{
    RLock guard(*m_lock);
    return selection.value;
}

// Not done through setObservable(), because the flag has to rise in the same lock section as the
// value it reports.
void MouseController::setSelection(Buffer<UUID> const& ids)
{
    {
        WLock guard(*m_lock);
        if (selection.value == ids)
            return;
        selection.value = ids;
        m_selection_changed = true;
    }
    selection.refreshListeners();
    changed.refreshListeners();
}

bool MouseController::takeSelectionChanged()
{
    // A write lock, since reading and clearing must be one step: a change is then reported to one
    // taker only. Several changes before a take give a single true.
    WLock guard(*m_lock);
    bool const was = m_selection_changed;
    m_selection_changed = false;
    return was;
}

UUID MouseController::activeLayerID() const
{
    RLock guard(*m_lock);
    return active_layer_id.value;
}

void MouseController::setActiveLayerID(UUID const& id)
{
    setObservable(active_layer_id, id);
}

bool MouseController::takeContextMenuRequest(Vector<2, double>& position)
{
    WLock guard(*m_lock);
    bool const was = m_context_menu;
    // Written even when false is returned: NaN before the first request, later the point of the
    // latest one. Callers must test the result before using it.
    position = m_context_position;
    m_context_menu = false;
    return was;
}

void MouseController::navigate(MouseEvent const& event, DesignObjectLookup* lookup, Camera& camera)
{
    Vector<2, double> const pixel(event.position[0], event.position[1]);
    // NaN is unequal to itself, so this is false for an event that carries no point.
    bool const located = pixel[0] == pixel[0] && pixel[1] == pixel[1];
    // An event without a button, such as a leave, is handled with the left button's actions.
    MouseEvent::MouseClickType const button =
        event.button <= MouseEvent::LEFT ? MouseEvent::MouseClickType(event.button) : MouseEvent::LEFT;
    Vector<2, double> last;
    {
        // The old point is copied before it is replaced, so each drag measures from the event
        // before it. Release and leave reset the point to NaN, which keeps the next drag from
        // jumping across the gap.
        WLock guard(*m_lock);
        last = m_last_pixel;
        if (event.type == MouseEvent::PRESS || event.type == MouseEvent::DRAG)
            m_last_pixel = pixel;
        else if (event.type == MouseEvent::RELEASE || event.type == MouseEvent::LEAVE)
            m_last_pixel = Vector<2, double>::Filled(__builtin_nan(""));
    }
    DynamicPointer<SelectionController> const selector =
        lookup ? lookup->selectionController() : DynamicPointer<SelectionController>();
    auto const tellSelection = [&]
    {
        if (!lookup)
            return;
        // The counter rises even if the selection turns out the same, while setSelection() stays
        // silent in that case.
        setSelection(lookup->selectedIDs());
        incrementSelection();
    };
    switch (event.type)
    {
    case MouseEvent::CLICK:
    {
        if (!located)
            return;
        std::uint8_t const action = getDefaultAction(button).clickAction();
        if (action == 1 && selector)
        {
            if (selector->subSelectionMode() == SelectionController::POLYGON)
                selector->processMouseEvent(event, camera);
            else
                selector->selectAt(pixel, camera);
            tellSelection();
        }
        else if (action == 6 || action == 7)
            camera.setZoomMultiplier(camera.getZoomMultiplier() * (action == 6 ? click_zoom : 1.0 / click_zoom));
        else if (action == 8)
        {
            // The menu is about what lies under the pointer now, not where the last selecting click was.
            SelectionInfo info = camera.createSelectionInfo(event);
            if (lookup)
                lookup->processSelection(info);
            camera.setSelectionInfo(info);
            {
                // Flag and point change together, so a taker cannot pair a new request with an old
                // point. Both are in place before the listeners are told.
                WLock guard(*m_lock);
                m_context_menu = true;
                m_context_position = pixel;
            }
            // The view's window takes the request when it is told of the change.
            changed.refreshListeners();
        }
        return;
    }
    case MouseEvent::PRESS:
    case MouseEvent::RELEASE:
    case MouseEvent::LEAVE:
        // A rectangle selection runs from the press to the release (or to where the pointer left).
        if (getDefaultAction(button).dragAction() == 1 && selector &&
            selector->subSelectionMode() == SelectionController::RECTANGLE)
        {
            // The event is const, so a copy gets the replacement point. It comes from the local
            // copy, as m_last_pixel has already been reset for a release or leave.
            MouseEvent ended = event;
            if (!located && last[0] == last[0])
                ended.position = Vector<2, float>(float(last[0]), float(last[1]));
            selector->processMouseEvent(ended, camera);
            // A press only begins the rectangle; the resulting selection is copied when it ends.
            if (event.type != MouseEvent::PRESS)
                tellSelection();
        }
        return;
    case MouseEvent::DRAG:
    {
        // A drag with no known previous point only records its own position above; movement starts
        // with the next one.
        if (!located || !(last[0] == last[0]))
            return;
        Vector<2, double> const delta = pixel - last;
        std::uint8_t drag = getDefaultAction(button).dragAction();
        // A camera put at a location stays there: what would move it away looks around from where it stands.
        if (inputMode() == camera_at_location && (drag == 2 || drag == 3 || drag == 4))
            drag = 5;
        switch (drag)
        {
        case 2:
        case 3:
        {
            Vector<3, double> orientation = camera.getOrientation();
            // A drag of 250 pixels to the right lowers the heading by 250 × 65.536 = 16384, a
            // quarter turn. Looking around uses the opposite signs.
            orientation[0] -= delta[0] * orbit_units_per_pixel;
            orientation[1] += delta[1] * orbit_units_per_pixel;
            camera.setOrientation(orientation);
            break;
        }
        case 4:
            // Old point minus new point: the camera moves against the pointer, so what was grabbed
            // at look-at depth stays under it. Both points must be found before the camera moves.
            NavigationShift(camera, NavigationOnView(camera, last) - NavigationOnView(camera, pixel));
            break;
        case 5:
        {
            // Turning about the look-at point and then moving back turns the camera where it stands.
            Vector<3, double> const position = camera.getPosition();
            Vector<3, double> orientation = camera.getOrientation();
            orientation[0] += delta[0] * orbit_units_per_pixel;
            orientation[1] -= delta[1] * orbit_units_per_pixel;
            camera.setOrientation(orientation);
            NavigationShift(camera, position - camera.getPosition());
            break;
        }
        case 6:
        case 7:
            // A power makes the zoom depend on distance only: 10 pixels give about 1.105, and the
            // same 10 pixels back undo it.
            camera.setZoomMultiplier(camera.getZoomMultiplier() * std::pow(1.01, delta[1]));
            break;
        default:
            break;
        }
        return;
    }
    case MouseEvent::WHEEL:
    {
        // A delta of 120 is one step and multiplies the zoom by 1.25; -240 is two steps back and
        // gives 0.64.
        double const steps = event.delta[1] / 120.0;
        // The delta is NaN unless the sender filled it in, and that must not reach the zoom
        // multiplier.
        if (!std::isfinite(steps) || steps == 0)
            return;
        double const factor = std::pow(click_zoom, steps);
        if (located && inputMode() != camera_at_location)
        {
            // One step in gives 1 - 1/1.25 = 0.2, so the view moves a fifth of the way to the
            // point under the pointer. The remaining 0.8 of the distance, enlarged 1.25 times,
            // puts that point back under the pointer. One step out gives -0.25 and moves away. The
            // point has to be found with the old zoom, hence before the multiplier is set.
            Vector<3, double> const toward = NavigationOnView(camera, pixel) - camera.getLookat();
            NavigationShift(camera, toward * (1.0 - 1.0 / factor));
        }
        camera.setZoomMultiplier(camera.getZoomMultiplier() * factor);
        return;
    }
    // Moves and pinches have no effect on the camera here.
    default:
        return;
    }
}
} // namespace KALTO
