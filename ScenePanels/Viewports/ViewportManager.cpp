/*
 * Matches the docked camera views to the slots of a layout. The viewports map, keyed by camera id,
 * and the ids in layout.formats describe the same views from two sides, so code that changes one
 * has to keep the other in step. layoutViews reuses views that exist, has createView build the
 * others through the factory registry, and hands back the docks that lost their place.
 * onViewsSwapped updates both sides after two docks have traded places.
 */
#include "ScenePanels/Viewports/ViewportManager.h"

#include "Base/Logging/LogManager.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Cameras/PhysicalCameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

namespace KALTO
{
namespace
{
// Returned by layoutIndex when no slot holds the id; it is a value to test for, not an index into
// layout.formats.
constexpr std::uint32_t c_no_slot = 0xFFFFFFFFu;

// The cast gives null when the dock's main widget is of another type, so callers have to check the
// result even for a dock that exists.
CameraView* ViewOf(QCustomDockWidget const* dock)
{
    return dock == nullptr ? nullptr : qobject_cast<CameraView*>(dock->mainWidget());
}

bool IsLiveView(QWidget* widget)
{
    return qobject_cast<PhysicalCameraView*>(widget) != nullptr;
}

/// Removes the id from the ordered set; true when it was there.
bool TakeFrom(Buffer<UUID>& set, UUID const& id)
{
    return set.removeElement(id);
}
} // namespace

ViewportManager::ViewportManager() = default;
ViewportManager::~ViewportManager() = default;

ViewportManager::Dock* ViewportManager::removeViewport(UUID const& id)
{
    auto const found = viewports.find(id);
    if (found == viewports.end())
        return nullptr;
    // The handle is copied out of the map, so it does not depend on the map entry while removeView
    // runs.
    DockPointer const dock = found->second;
    return removeView(dock) ? dock.data() : nullptr;
}

void ViewportManager::onGlobalLayoutUpdated(Buffer<DockPointer>&) {}

Buffer<ViewportManager::DockPointer> ViewportManager::views() const
{
    Buffer<DockPointer> docks;
    for (auto const& entry : viewports)
        docks.add(entry.second);
    return docks;
}

ViewportManager::Dock* ViewportManager::viewport(UUID const& id) const
{
    auto const found = viewports.find(id);
    return found == viewports.end() ? nullptr : found->second.data();
}

bool ViewportManager::hasViewport(UUID const& id) const
{
    return viewports.find(id) != viewports.end();
}

std::uint32_t ViewportManager::layoutIndex(UUID const& id) const
{
    for (std::uint32_t i = 0; i < layout.formats.size(); ++i)
        if (layout.formats[i].camera == id)
            return i;
    return c_no_slot;
}

UUID ViewportManager::activeViewport() const
{
    return active_viewport;
}

// A null active id means that no view is active, and it is answered without searching the map.
QCustomDockWidget* ViewportManager::mainViewportDock()
{
    if (active_viewport == UUID())
        return nullptr;
    return viewport(active_viewport);
}

CameraView* ViewportManager::mainViewport()
{
    return ViewOf(mainViewportDock());
}

ViewportManager::Dock* ViewportManager::createView(DynamicPointer<Camera>& camera, DesignObjectLookup* scene)
{
    CameraView* const view = ViewportFactory::CreateView(camera, scene, true, nullptr);
    if (view == nullptr)
        return nullptr;
    auto* const dock = new Dock(view, RibbonArea(1), nullptr);
    view->setTouchTheme(WidgetOptions::IsTouchOptimized());

    // Closing a view's dock deletes its camera from the scene.
    QObject::connect(
        dock, &QCustomDockWidget::closedSignal, dock,
        [scene, dock]()
        {
            // The view and its id are looked up when the dock closes, not when it is made, so the
            // id is the one the view has at that moment.
            CameraView const* const closed = ViewOf(dock);
            if (closed == nullptr || scene == nullptr)
                return;
            UUID const id = closed->id();
            if (id != UUID())
                scene->deleteObject(id);
        },
        Qt::DirectConnection);

    // Selecting a view activates its camera's mouse controller.
    QObject::connect(
        view, &CameraView::requestSelectedSignal, view,
        [camera, scene]()
        {
            if (scene == nullptr || !camera)
                return;
            // The controller is looked up at each selection instead of being captured, so the
            // lambda holds on to the camera only.
            DynamicPointer<MouseController> const controller = scene->cameraManager().mouseController(camera->uuid());
            if (controller)
                controller->incrementActivation();
        },
        Qt::DirectConnection);

    if (auto* const live = qobject_cast<PhysicalCameraView*>(view); live != nullptr && scene != nullptr)
        live->setLog(scene->logManager()->getLog(String("Camera")));
    return dock;
}

// Example: the slots ask for A, nothing and X, while views A, B and C exist and C is live. A
// stays, C fills the empty slot, X gets a new view, and B's dock ends up in removed.
void ViewportManager::layoutViews(ViewportLayout new_layout, DesignObjectLookup* scene, Buffer<DockPointer>& removed)
{
    if (!force_relayout && new_layout == layout)
        return;
    // The stored copy is edited below: slots that are filled here get the id of their view's
    // camera, which layoutIndex later searches for.
    layout = new_layout;

    Buffer<UUID> old_set;
    for (auto const& entry : viewports)
        old_set.add(entry.first);
    Buffer<UUID> placed;
    Buffer<UUID> spare_live;

    // Views that the layout names are claimed before any empty slot is filled; otherwise an empty
    // slot could take a view that a later slot asks for by id.
    for (ViewportFormat const& format : layout.formats)
        if (format.camera != UUID() && TakeFrom(old_set, format.camera))
            placed.add(format.camera);

    // Live views are split off so that they get the first choice of empty slots. The index moves
    // on only when nothing was removed, because removeAt shifts the next id into the current
    // position.
    for (std::uint32_t i = 0; i < old_set.size();)
    {
        auto const found = viewports.find(old_set[i]);
        QCustomDockWidget const* const dock = found == viewports.end() ? nullptr : found->second.data();
        if (dock != nullptr && IsLiveView(dock->mainWidget()))
        {
            spare_live.add(old_set[i]);
            old_set.removeAt(i);
        }
        else
            ++i;
    }

    for (std::uint32_t i = 0; i < layout.formats.size(); ++i)
    {
        UUID const slot_camera = layout.formats[i].camera;
        // This also covers an id named by two slots: the first claim put it in placed, so no
        // second view is made for it.
        if (placed.contains(slot_camera))
            continue;
        bool const empty_slot = slot_camera == UUID();
        if (empty_slot && !spare_live.isEmpty())
        {
            layout.formats[i].camera = spare_live.first();
            placed.add(spare_live.first());
            spare_live.removeAt(0);
            continue;
        }
        if (empty_slot && !old_set.isEmpty())
        {
            layout.formats[i].camera = old_set.first();
            placed.add(old_set.first());
            old_set.removeAt(0);
            continue;
        }
        // Without a scene no camera can be found or made, so the slot keeps its format and gets no
        // view.
        if (scene == nullptr)
            continue;
        // Held per slot, from the camera lookup through addView; the registry locks are re-entrant, so a
        // factory or pane may take the scene's locks again inside.
        WLock const lock = scene->writeLock();
        DynamicPointer<Camera> camera;
        if (scene->hasCamera(slot_camera))
        {
            // A camera the scene already has is kept and brought to the slot's format; otherwise a
            // new one is made from that format and added to the scene before its view is created.
            camera = scene->getCamera(slot_camera);
            scene->cameraManager().updateCamera(layout.formats[i]);
        }
        else
        {
            camera = scene->createCamera(layout.formats[i]);
            scene->addCamera(camera);
            // A view made to look from a direction shows the whole scene from there at once.
            if (camera && layout.formats[i].snap_location != SnapLocation::NO_DIRECTION)
            {
                AutoZoomFocus focus(layout.formats[i].snap_location, scene->getRootObjectIDs(false));
                focus.animate = false;
                camera->setAutoZoomFocus(focus);
            }
        }
        // The id is read back from the camera because an empty slot had none to offer.
        UUID const id = camera ? camera->uuid() : UUID();
        layout.formats[i].camera = id;
        Dock* const dock = createView(camera, scene);
        addView(DockPointer(dock));
        placed.add(id);
    }

    // Whatever is still in the two lists found no slot. removeViewport gives null when the view
    // was not removed, and such a dock is not reported to the caller.
    for (UUID const& id : spare_live)
        if (Dock* const dock = removeViewport(id); dock != nullptr)
            removed.add(DockPointer(dock));
    for (UUID const& id : old_set)
        if (Dock* const dock = removeViewport(id); dock != nullptr)
            removed.add(DockPointer(dock));
}

ViewportManager::SwapSides ViewportManager::swapSides(Dock* a, Dock* b) const
{
    CameraView* const view_a = ViewOf(a);
    CameraView* const view_b = ViewOf(b);
    UUID const id_a = view_a != nullptr ? view_a->id() : UUID();
    UUID const id_b = view_b != nullptr ? view_b->id() : UUID();
    return SwapSides{view_a, view_b, id_a, id_b, layoutIndex(id_a), layoutIndex(id_b)};
}

void ViewportManager::onViewsSwapped(Dock* a, Dock* b)
{
    if (a == b)
        return;
    // Both slots are looked up before anything changes, since layoutIndex searches the same
    // formats that are overwritten below.
    auto const [view_a, view_b, id_a, id_b, slot_a, slot_b] = swapSides(a, b);
    if (slot_a == c_no_slot && slot_b == c_no_slot)
        return;
    // Both entries go first, and only a view that takes over a slot is added again. If A held slot
    // 0 and B had none, slot 0 takes the format of B's camera, B enters the map and A stays out;
    // if both had slots, both return with their formats exchanged.
    viewports.erase(id_a);
    viewports.erase(id_b);
    if (slot_a != c_no_slot && view_b != nullptr)
    {
        DynamicPointer<Camera> const camera = view_b->camera();
        if (camera)
            layout.formats[slot_a] = camera->format();
        viewports.add(id_b, DockPointer(b));
    }
    if (slot_b != c_no_slot && view_a != nullptr)
    {
        DynamicPointer<Camera> const camera = view_a->camera();
        if (camera)
            layout.formats[slot_b] = camera->format();
        viewports.add(id_a, DockPointer(a));
    }
}
} // namespace KALTO
