#pragma once

#include "Base/Settings/SoftwareService.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Docks/DropArea.h"

#include <QObject>

namespace KALTO
{
class ContainerWidget;
class QCustomDockWidget;
class SectionWidget;

/// Places the program's dialogs and gives docks without a place of their own their defaults. Once set
/// up as the handler, QTTools::ShowDialog and HideDialog go to showWidget and hideWidget. The handler is
/// held guarded: when it is destroyed the library's own placement applies again. User-interface thread.
class PopupManager : public QObject, public SoftwareService
{
    Q_OBJECT

  public:
    explicit PopupManager(QObject* parent = nullptr);
    ~PopupManager() override;

    /// Hides the widget as QTTools::HideDialog does without a handler.
    virtual void hideWidget(QWidget* widget, PopupInfo const& popup);
    /// Shows the widget as QTTools::ShowDialog does without a handler.
    virtual void showWidget(QWidget* widget, PopupInfo target, PopupInfo origin);
    /// The drop area of a dock shown without a place; e_center.
    virtual DropArea defaultDropArea(QCustomDockWidget const* dock);
    /// The reference section of a dock shown without a place; null (the container's root).
    [[nodiscard]] virtual SectionWidget* defaultDropReference(QCustomDockWidget const* dock) const;
    /// The ribbon area of a dock without one; e_tabs_top_left.
    virtual RibbonArea defaultRibbonArea(QCustomDockWidget const* dock);
    /// The container of docks given none; null.
    [[nodiscard]] virtual ContainerWidget* container() const;

    /// Makes this manager the handler of every dialog shown from now on.
    void setupAsPopupHandler();
    /// The handler, null when none is set or it was destroyed.
    [[nodiscard]] static PopupManager* PopupHandler();
};
} // namespace KALTO
