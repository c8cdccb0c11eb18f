#pragma once

#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Docks/DockItem.h"

#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace KALTO
{
class ContainerWidget;
class SectionWidget;

/// A pane around a main widget that is docked in a container as a tab, floated in a tool window of its
/// own, popped up at an anchor or shown over its container's whole window. The tab follows the main
/// widget's window title and icon. closedSignal comes only from the user's close (its tab's close
/// button or its window's close), never from code. User-interface thread only.
class QCustomDockWidget : public QWidget, public DockItem
{
    Q_OBJECT

  public:
    QCustomDockWidget(QWidget* main, RibbonArea area, ContainerWidget* container = nullptr);
    QCustomDockWidget(QWidget* main, ContainerWidget* container);
    ~QCustomDockWidget() override;

    // Showing -------------------------------------------------------------------------------------

    /// Shows the dock where it was (a dock never placed takes the pop-up handler's defaults) with its tab
    /// current; false hides it and keeps its place.
    void showDock(bool show);
    /// Shows it at the area of the reference section (null: the container's root), tab current.
    void showDock(bool show, DropArea area, SectionWidget* reference);
    /// Pops it up placed by the popup, or makes it a tab of the section when one is given.
    void showDock(bool show, PopupInfo const& popup, SectionWidget* section);
    /// Pops it up placed by `to`, else `from`, as dialogs are placed, or makes it a tab of the section.
    void showDock(bool show, PopupInfo const& from, PopupInfo const& to, SectionWidget* section);
    /// Shows it over its container's whole window, or hides it from there.
    void showDockFullscreen(bool show, PopupInfo const& popup);
    [[nodiscard]] bool isDockFullscreen() const { return m_fullscreen; }
    /// Takes it out of its section or window without a signal; delete_later also deletes it later.
    void removeDock(bool delete_later);
    /// Marks it as the active one with a frame.
    void highlightDock(bool highlight);
    [[nodiscard]] bool isHighlighted() const { return m_highlight; }

    // Parts -----------------------------------------------------------------------------------------

    [[nodiscard]] QWidget* mainWidget() const { return m_main.data(); }
    /// The tool window it floats in; null while it is docked in the tree or not docked.
    [[nodiscard]] QWidget* floatingWidget() const;
    void setAllowAutoHideTitle(bool allow) { m_auto_hide_title = allow; }
    [[nodiscard]] bool allowAutoHideTitle() const { return m_auto_hide_title; }
    /// The size it asks for; a part of -1 (-1 x -1: both) stays the main widget's.
    void setSizeHint(QSize const& size);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] TranslatedString title() const override;

  signals:
    void closedSignal();
    void dockSelectedSignal(bool selected);
    void windowIconChanged(QIcon icon);

  public slots:
    /// The icon of its tab.
    void setIconSlot(QIcon icon);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] QString tabText() const override;
    [[nodiscard]] QIcon tabIcon() const override;
    void userClosed() override;
    void tabSelected(bool selected) override;

  private:
    void init(QWidget* main);
    /// Floats it in its own window, shown and placed by the popups, and puts it on the window stack.
    void popUp(PopupInfo const& from, PopupInfo const& to, bool fullscreen);

    QPointer<QWidget> m_main;
    QIcon m_icon;
    QSize m_size_hint{-1, -1};
    bool m_fullscreen = false;
    bool m_highlight = false;
    bool m_auto_hide_title = false;
};
} // namespace KALTO
