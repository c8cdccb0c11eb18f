/*
 * Holds one guarded pointer to the current handler and supplies the fallback answers of the
 * virtual methods: showing and hiding go on to DialogPlacement, while questions about docks get
 * fixed values.
 */
#include "Outside/Widgets/Popups/PopupManager.h"

#include "Outside/Widgets/Popups/DialogPlacement.h"

#include <QPointer>

namespace KALTO
{
namespace
{
QPointer<PopupManager>& Handler()
{
    static QPointer<PopupManager> handler;
    return handler;
}
} // namespace

PopupManager::PopupManager(QObject* parent) : QObject(parent) {}

PopupManager::~PopupManager()
{
    // Another manager may have become the handler since. The comparison lets a replaced manager be
    // destroyed without unseating its successor.
    if (Handler() == this)
        Handler() = nullptr;
}

void PopupManager::hideWidget(QWidget* widget, PopupInfo const& popup)
{
    DialogPlacement::Hide(widget, popup);
}

void PopupManager::showWidget(QWidget* widget, PopupInfo target, PopupInfo origin)
{
    DialogPlacement::Show(widget, target, origin);
}

DropArea PopupManager::defaultDropArea(QCustomDockWidget const*)
{
    return e_center;
}

SectionWidget* PopupManager::defaultDropReference(QCustomDockWidget const*) const
{
    return nullptr;
}

RibbonArea PopupManager::defaultRibbonArea(QCustomDockWidget const*)
{
    return e_tabs_top_left;
}

ContainerWidget* PopupManager::container() const
{
    return nullptr;
}

void PopupManager::setupAsPopupHandler()
{
    Handler() = this;
}

PopupManager* PopupManager::PopupHandler()
{
    return Handler().data();
}
} // namespace KALTO
