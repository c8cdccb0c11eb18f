/*
 * Holds a tab's settings and its link to the section it stands in. Setters store the value and
 * then call refreshTab, which reaches a section only while the item is docked, so an item can be
 * set up before docking. Docking itself is handed to the container's place, while swapping and
 * reordering edit the sections' item lists directly. The item's m_section and the section's
 * m_items describe the same link and must change together.
 */
#include "Outside/Widgets/Docks/DockItem.h"

#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Popups/PopupManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QWidget>

namespace KALTO
{
DockItem::DockItem(QWidget* content) : m_content(content) {}

DockItem::~DockItem()
{
    if (SectionWidget* const section = m_section.data())
    {
        // Cleared first, so the item already counts as undocked while the section forgets it and
        // refreshTab does nothing.
        m_section = nullptr;
        section->forgetItem(this);
    }
}

void DockItem::setClosable(bool closable)
{
    m_closable = closable;
    refreshTab();
}

void DockItem::setHidable(bool hidable)
{
    m_hidable = hidable;
    refreshTab();
}

void DockItem::setMoveable(bool moveable)
{
    m_moveable = moveable;
    refreshTab();
}

void DockItem::setDockArea(DropArea area, SectionWidget* reference)
{
    // The reference's container wins over the item's own, and is remembered below, so later
    // docking without a reference stays in that container.
    ContainerWidget* const target =
        reference != nullptr && reference->container() != nullptr ? reference->container() : container();
    if (target == nullptr)
        return;
    m_container = target;
    // An invalid size stands for no hint, as for a tab without content.
    QSize hint(-1, -1);
    if (m_content != nullptr)
        hint = m_content->sizeHint();
    target->place(this, area, reference, hint);
}

void DockItem::setRibbonArea(RibbonArea area)
{
    m_ribbon_area = area;
    refreshTab();
}

RibbonArea DockItem::ribbonArea() const
{
    RibbonArea area = e_tabs_top_left;
    if (m_ribbon_area)
        area = *m_ribbon_area;
    else if (PopupManager* const handler = PopupManager::PopupHandler())
        area = handler->defaultRibbonArea(dynamic_cast<QCustomDockWidget const*>(this));
    // Checks the handler's answer as well as a stored value: 0 or 7 falls outside 1 to 6 and
    // becomes e_tabs_top_left.
    return area >= e_no_tabs && area <= e_tabs_right ? area : e_tabs_top_left;
}

void DockItem::setContainer(ContainerWidget* container)
{
    m_container = container;
}

ContainerWidget* DockItem::container() const
{
    if (!m_container.isNull())
        return m_container.data();
    if (m_section != nullptr && m_section->container() != nullptr)
        return m_section->container();
    if (PopupManager* const handler = PopupManager::PopupHandler())
        return handler->container();
    return nullptr;
}

void DockItem::setShowTab(bool show)
{
    m_show_tab = show;
    refreshTab();
}

void DockItem::setTabFlat(bool flat)
{
    m_tab_flat = flat;
    refreshTab();
}

void DockItem::setIconID(String const& icon)
{
    m_icon_id = icon;
    refreshTab();
}

void DockItem::setTitle(TranslatedString const& title)
{
    m_title = title;
    refreshTab();
}

TranslatedString DockItem::title() const
{
    return m_title;
}

SectionWidget* DockItem::section() const
{
    return m_section.data();
}

void DockItem::swapWith(DockItem* other)
{
    if (other == nullptr || other == this || m_section.isNull() || other->m_section.isNull())
        return;
    SectionWidget* const mine = m_section.data();
    SectionWidget* const theirs = other->m_section.data();
    // Both indices are read before either list changes, since each item is looked up in its own
    // section.
    int const my_index = mine->indexOf(this);
    int const their_index = theirs->indexOf(other);
    if (mine == theirs)
    {
        std::swap(mine->m_items[static_cast<std::size_t>(my_index)],
                  mine->m_items[static_cast<std::size_t>(their_index)]);
        mine->refresh();
        return;
    }
    // Lists first, then both section pointers, and the refreshes last, so neither section
    // refreshes while the exchange is half done.
    mine->replaceItem(my_index, other);
    theirs->replaceItem(their_index, this);
    m_section = theirs;
    other->m_section = mine;
    mine->refresh();
    theirs->refresh();
}

void DockItem::moveTabToEnd()
{
    SectionWidget* const section = m_section.data();
    if (section == nullptr)
        return;
    auto& items = section->m_items;
    // Tabs A, B, C with A moved become B, C, A; the others keep their order.
    items.erase(items.begin() + section->indexOf(this));
    items.push_back(this);
    section->refresh();
}

QString DockItem::tabText() const
{
    return StringStream<QString>::fromString(title().translation());
}

QIcon DockItem::tabIcon() const
{
    return QIcon();
}

void DockItem::refreshTab()
{
    if (SectionWidget* const section = m_section.data())
        section->refresh();
}

void DockItem::setShown(bool shown)
{
    m_shown = shown;
    refreshTab();
}
} // namespace KALTO
