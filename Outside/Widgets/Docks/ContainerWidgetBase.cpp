/*
 * Keeps the state a dock container shares with its docks: a stack of weak pointers, newest last,
 * and a depth count that holds repaints while layout work is nested. Laying out is left to the
 * derived class's refreshSections.
 */
#include "Outside/Widgets/Docks/ContainerWidgetBase.h"

#include "Outside/Widgets/Docks/QCustomDockWidget.h"

#include <algorithm>

namespace KALTO
{
ContainerWidgetBase::ContainerWidgetBase(QWidget* parent) : QWidget(parent) {}

void ContainerWidgetBase::setTabLock(bool locked)
{
    m_tab_lock = locked;
    refreshSections();
}

bool ContainerWidgetBase::popWindowStack()
{
    while (!m_window_stack.empty())
    {
        QPointer<QCustomDockWidget> const top = m_window_stack.back();
        m_window_stack.pop_back();
        // Entries whose dock is destroyed or already hidden are dropped, so a call goes on until
        // it hides one shown dock.
        if (top.isNull() || !top->isDockVisible())
            continue;
        if (top->isDockFullscreen())
            top->showDockFullscreen(false, PopupInfo());
        else
            top->showDock(false);
        return true;
    }
    return false;
}

void ContainerWidgetBase::beginResetAll()
{
    if (m_reset_depth++ == 0)
        setUpdatesEnabled(false);
}

void ContainerWidgetBase::endResetAll()
{
    // Two nested begins count 2, 1, 0, and only the step to 0 refreshes; a call at 0 does nothing.
    if (m_reset_depth == 0 || --m_reset_depth > 0)
        return;
    refreshSections();
    setUpdatesEnabled(true);
}

void ContainerWidgetBase::pushWindowStack(QCustomDockWidget* dock)
{
    std::erase_if(m_window_stack,
                  [dock](QPointer<QCustomDockWidget> const& entry) { return entry.isNull() || entry.data() == dock; });
    m_window_stack.emplace_back(dock);
}
} // namespace KALTO
