/*
 * Gathers the camera views of all windows and custom docks into one list, and uses it to find, lay
 * out, swap and select views. The managers come from the windows' camera panes and from custom
 * docks whose content is a ViewportManager; the other lookups are built on that list and collect
 * it afresh on each call. Layout changes and swaps are passed on to the main window's pane and to
 * the custom managers. Panes stay hidden until the views have been set up.
 */
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Startup/GettingStartedDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/DockInit.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "ScenePanels/Cameras/CameraView.h"

namespace KALTO
{
// --- The view managers and their views ----------------------------------------------------------------

Buffer<ViewportManager*> QTWindowManager::customViewManagers() const
{
    Buffer<ViewportManager*> managers;
    for (DockInit* init : m_custom_docks)
    {
        QCustomDockWidget* dock = init != nullptr ? init->madeWidget() : nullptr;
        if (dock == nullptr)
            continue;
        // A custom dock takes part when its content is itself a ViewportManager; other docks are
        // passed over.
        if (auto* manager = dynamic_cast<ViewportManager*>(dock->mainWidget()))
            managers.add(manager);
    }
    return managers;
}

Buffer<ViewportManager*> QTWindowManager::viewManagers() const
{
    Buffer<ViewportManager*> managers;
    for (MainWindow* window : m_windows)
    {
        if (DockWidget<CameraPane>* pane = window->cameraPaneDock(); pane != nullptr && pane->widget() != nullptr)
            managers.add(pane->widget());
    }
    // The windows' panes stand before the custom docks, and cameraView returns the first match, so
    // a pane wins if both know the same camera.
    for (ViewportManager* manager : customViewManagers())
        managers.add(manager);
    return managers;
}

Buffer<DockWidget<CameraView>*> QTWindowManager::cameraViews() const
{
    Buffer<DockWidget<CameraView>*> views;
    for (ViewportManager* manager : viewManagers())
    {
        // The view pointers are taken over unchecked, so the list can hold null entries and its
        // users test each one.
        for (ViewportManager::DockPointer const& view : manager->views())
            views.add(view.data());
    }
    return views;
}

DockWidget<CameraView>* QTWindowManager::cameraView(UUID const& camera) const
{
    for (ViewportManager* manager : viewManagers())
    {
        if (DockWidget<CameraView>* view = manager->viewport(camera))
            return view;
    }
    return nullptr;
}

DockWidget<CameraView>* QTWindowManager::largestCameraView(bool visible_only)
{
    Buffer<DockWidget<CameraView>*> const views = cameraViews();
    auto largest = [&views](bool visible) -> DockWidget<CameraView>*
    {
        DockWidget<CameraView>* best = nullptr;
        // Starting below zero lets a view without any area still be chosen: 0 x 0 gives 0, which
        // beats -1. The strict comparison keeps the first of several equally large views.
        double best_area = -1.0;
        for (DockWidget<CameraView>* view : views)
        {
            if (view == nullptr || (visible && !view->isVisible()))
                continue;
            double const area = double(view->width()) * double(view->height());
            if (area > best_area)
            {
                best = view;
                best_area = area;
            }
        }
        return best;
    };
    // Visibility is a preference, not a condition: when no view is visible, the largest hidden one
    // is returned. The result is null when there is no view at all.
    if (visible_only)
    {
        if (DockWidget<CameraView>* view = largest(true))
            return view;
    }
    return largest(false);
}

// --- Laying the panes out -------------------------------------------------------------------------------

void QTWindowManager::setupCameraPanels()
{
    if (m_model_manager != nullptr)
        m_model_manager->requestQTUpdate();
    for (MainWindow* window : m_windows)
    {
        DockWidget<CameraPane>* dock = window->cameraPaneDock();
        if (dock == nullptr)
            continue;
        // Before setupViews has run, or with the pane switched off in the options, the pane is
        // hidden and its views are not laid out.
        if (!m_views_setup || !WindowOptions::show_camera_pane.value.get())
        {
            dock->showDock(false);
            continue;
        }
        CameraPane* pane = dock->widget();
        if (pane == nullptr)
            continue;
        pane->setTouchTheme(WidgetOptions::IsTouchOptimized());
        // Handed to layoutViews and then on to the main window's pane and the custom managers.
        // Without a model manager it stays empty, but is still passed on.
        Buffer<ViewportManager::DockPointer> removed;
        {
            // The views' cameras made or made active here are the program's own: an opened project the
            // user only looks at stays unmodified.
            QuietDesignChanges const quiet;
            if (m_model_manager != nullptr)
                pane->layoutViews(m_model_manager->cameraManager().layout(), m_model_manager, removed);
            onCameraLayoutUpdated(removed);
        }
        pane->setRibbonArea(WindowOptions::is_right_sided.value.get() ? RibbonArea(4) : RibbonArea(3));
        // The views join the home page's section; with the home page gone they keep their own.
        DockWidget<GettingStartedDialog>* home = window->gettingStartedDock();
        SectionWidget* section = home != nullptr ? home->section() : nullptr;
        // A pane that is already docked stays in its own section when the home page has none;
        // otherwise the section passed on is null.
        if (section == nullptr && dock->isDocked())
            section = dock->section();
        dock->setDockArea(DropArea(2), section);
        setupRemoteWidgetsSlot();
    }
}

void QTWindowManager::onCameraLayoutUpdated(Buffer<QPointer<DockWidget<CameraView>>>& views)
{
    auto* window = static_cast<MainWindow*>(mainWindow());
    if (window != nullptr && window->cameraPaneDock() != nullptr && window->cameraPaneDock()->widget() != nullptr)
        window->cameraPaneDock()->widget()->onGlobalLayoutUpdated(views);
    for (ViewportManager* manager : customViewManagers())
        manager->onGlobalLayoutUpdated(views);
}

// --- Swapping ---------------------------------------------------------------------------------------------

void QTWindowManager::refreshCameraSwap()
{
    Buffer<DockWidget<CameraView>*> const views = cameraViews();
    if (views.isEmpty())
        return;
    if (views.size() == 1)
    {
        if (views[0] != nullptr && views[0]->widget() != nullptr)
            views[0]->widget()->setSwapMode(CameraView::SwapMode(0));
        return;
    }
    // Mode 2 is for views spread over several containers, mode 0 for views that all share one.
    // Comparing each view with the one before is enough, since any difference in the list shows up
    // between two neighbours: containers A, A, B give 2, and A, A, A give 0.
    std::uint32_t mode = 0;
    ContainerWidget* previous = nullptr;
    bool first = true;
    for (DockWidget<CameraView>* view : views)
    {
        if (view == nullptr || view->widget() == nullptr)
            continue;
        ContainerWidget* container = view->container();
        if (!first && container != previous)
            mode = 2;
        previous = container;
        first = false;
    }
    for (DockWidget<CameraView>* view : views)
    {
        if (view != nullptr && view->widget() != nullptr)
            view->widget()->setSwapMode(CameraView::SwapMode(mode));
    }
}

void QTWindowManager::cameraSwapSlot(UUID camera)
{
    DockWidget<CameraView>* dock = cameraView(camera);
    if (dock == nullptr)
        return;
    Buffer<DockWidget<CameraView>*> const views = cameraViews();
    ContainerWidget* const own = dock->container();
    DockWidget<CameraView>* other = nullptr;
    // A swap partner must sit in another container. The first visible one is taken, and a hidden
    // one is considered only when this search finds nothing. With all views in one container no
    // swap happens.
    for (DockWidget<CameraView>* view : views)
    {
        if (view != nullptr && view != dock && view->isVisible() && view->container() != own)
        {
            other = view;
            break;
        }
    }
    if (other == nullptr)
    {
        for (DockWidget<CameraView>* view : views)
        {
            if (view != nullptr && view != dock && view->container() != own)
            {
                other = view;
                break;
            }
        }
    }
    if (other != nullptr)
        swapCameras(dock, other);
}

void QTWindowManager::swapCameras(DockWidget<CameraView>* a, DockWidget<CameraView>* b)
{
    if (a != nullptr && b != nullptr)
    {
        a->highlightDock(false);
        b->highlightDock(false);
        // The docks change places only when both are part of a layout; the highlights are cleared
        // in either case.
        if (a->isDocked() && b->isDocked())
            a->swapWith(b);
    }
    auto* window = static_cast<MainWindow*>(mainWindow());
    if (window != nullptr && window->cameraPaneDock() != nullptr && window->cameraPaneDock()->widget() != nullptr)
        window->cameraPaneDock()->widget()->onViewsSwapped(a, b);
    for (ViewportManager* manager : customViewManagers())
        manager->onViewsSwapped(a, b);
}

// --- Selection of a view ----------------------------------------------------------------------------------

void QTWindowManager::onViewportSelection(UUID camera)
{
    if (!WindowOptions::viewport_selection_dock_editor.value.get() || m_model_manager == nullptr)
        return;
    if (!m_model_manager->hasModelID(camera))
        return;
    if (camera == m_last_viewport_selection)
        return;
    // Remembered so that selecting the same view again does not bring its properties back up. This
    // happens ahead of the editor checks, so a selection made while the draw, model or measurement
    // editor is visible counts as seen too.
    m_last_viewport_selection = camera;
    if (m_draw_editor != nullptr && m_draw_editor->isDockVisible())
        return;
    if (!m_model_editor.isNull() && m_model_editor->isDockVisible())
        return;
    if (!m_measure_editor.isNull() && m_measure_editor->isDockVisible())
        return;
    ShowPropertiesSettings settings(camera, PopupInfo());
    settings.setupForStyle(DesignDialogStyle::close);
    showModelProperties(settings);
}

void QTWindowManager::onCameraDelete(UUID)
{
    setupRemoteWidgetsSlot();
}

void QTWindowManager::onCameraAdd(UUID) {}
} // namespace KALTO
