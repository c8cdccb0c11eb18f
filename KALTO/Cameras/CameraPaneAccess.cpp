/*
 * Walks from the model manager to its window manager, the camera pane's dock and the widget in it,
 * stopping with null at the first missing link.
 */
#include "KALTO/Cameras/CameraPaneAccess.h"

#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "ScenePanels/Viewports/ViewportManager.h"

#include <QWidget>

namespace KALTO
{
QTWindowManager* MainWindowManagerOf(QTModelManager const* manager)
{
    if (manager == nullptr)
        return nullptr;
    WindowManager* const window_manager = manager->windowManager();
    // inherits also accepts subclasses; the static_cast below is sound only after this check.
    if (window_manager == nullptr || !window_manager->inherits("KALTO::QTWindowManager"))
        return nullptr;
    return static_cast<QTWindowManager*>(window_manager);
}

QWidget* CameraPaneOf(QTModelManager const* manager)
{
    QTWindowManager* const window_manager = MainWindowManagerOf(manager);
    if (window_manager == nullptr)
        return nullptr;
    QCustomDockWidget* const dock = window_manager->cameraPane();
    if (dock == nullptr)
        return nullptr;
    return dock->mainWidget();
}

UUID ActiveViewportOf(QWidget* pane)
{
    if (pane == nullptr)
        return UUID();
    // qt_metacast returns a pointer already adjusted to the named part, so the cast below must
    // name that same class.
    void* const part = pane->qt_metacast("ViewportManager");
    if (part == nullptr)
        return UUID();
    return static_cast<ViewportManager*>(part)->activeViewport();
}
} // namespace KALTO
