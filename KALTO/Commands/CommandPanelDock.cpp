/*
 * Shows or removes a panel's dock on request; a null dock is ignored, and removal skips the
 * placement rules.
 */
#include "KALTO/Commands/CommandPanelDock.h"

#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"

namespace KALTO
{
void FollowPanelVisibility(QTWindowManager& manager, QCustomDockWidget* dock, bool visible)
{
    if (dock == nullptr)
        return;
    if (!visible)
    {
        dock->removeDock(false);
        return;
    }
    if (dock->isDockVisible())
        return;
    // The ribbon area is set before the dock appears in its place.
    dock->setRibbonArea(manager.defaultRibbonArea(dock));
    dock->showDock(true, manager.defaultDropArea(dock), manager.defaultDropReference(dock));
}
} // namespace KALTO
