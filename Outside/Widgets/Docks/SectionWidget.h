#pragma once

#include "Outside/Widgets/Docks/DropArea.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QBoxLayout;
class QStackedLayout;
class QTabBar;
class QToolButton;

namespace KALTO
{
class ContainerWidget;
class DockItem;

/// A leaf of a container: a tab strip and the current dock. Its items are held in tab order; hidden
/// items keep their tab index with the tab not shown. A section without shown items is hidden. Tab
/// clicks, closes and drags are ignored while its container's tabs are locked. User-interface thread.
class SectionWidget : public QWidget
{
    Q_OBJECT

  public:
    SectionWidget(ContainerWidget* container, DropArea area, QWidget* parent = nullptr);
    ~SectionWidget() override;

    /// The drop area that made the section.
    DropArea area;

    [[nodiscard]] ContainerWidget* container() const;
    [[nodiscard]] int count() const { return static_cast<int>(m_items.size()); }
    [[nodiscard]] DockItem* item(int index) const;
    /// The tab index of the item, -1 when it is not here.
    [[nodiscard]] int indexOf(DockItem const* item) const;
    /// The item whose content is shown; null when none is shown.
    [[nodiscard]] DockItem* currentItem() const { return m_current; }
    [[nodiscard]] bool hasShownItems() const;
    [[nodiscard]] QTabBar* tabBar() const { return m_tabs; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class ContainerWidget;
    friend class DockItem;
    friend class QCustomDockWidget;

    /// Puts the item at the tab index (past the end: last) without making it current.
    void insertItem(int index, DockItem* item);
    /// Takes the item out; its content is hidden and unparented.
    void takeItem(DockItem* item);
    /// Drops an item being destroyed, calling nothing on it.
    void forgetItem(DockItem* item);
    /// Takes the item off the list and its content off the pages; false when it is not here.
    bool removeEntry(DockItem* item, bool alive);
    void replaceItem(int index, DockItem* item);
    void setCurrent(DockItem* item);
    /// Brings tabs, content, tab strip and visibility in line with the items.
    void refresh();
    void onCurrentChanged(int index);
    void onCloseClicked(DockItem* item);
    /// The back bar's click: hides the full-screen item shown.
    void onBackClicked();
    void applyRibbonArea(RibbonArea area);
    /// Whether the user may drag the item out of the section now.
    [[nodiscard]] bool mayDragOut(DockItem const* item) const;

    QPointer<ContainerWidget> m_container;
    std::vector<DockItem*> m_items;
    /// The items the tabs were made for, in tab order.
    std::vector<DockItem*> m_built;
    DockItem* m_current = nullptr;
    DockItem* m_selected = nullptr;
    QBoxLayout* m_layout;
    /// Over a hidable dock shown full screen, which covers its window and the window's frame.
    QToolButton* m_back;
    QWidget* m_strip;
    QBoxLayout* m_strip_layout;
    QTabBar* m_tabs;
    QWidget* m_page_host;
    QStackedLayout* m_pages;
    int m_pressed_button = -1;
    /// The item whose tab the user pressed while it may be dragged out.
    DockItem* m_dragged = nullptr;
    int m_ribbon_area = 0;
    bool m_syncing = false;
};
} // namespace KALTO
