/*
 * Keeps a list of entries, each tying a title to a group page and to the dock that shows the page
 * as a tab. Layout mode, row count and scrolling are stored as well as passed on, so that a group
 * added later gets them before its dock is made. Entries are not erased when a group or dock is
 * destroyed; their guarded pointers turn null, and the lookups and loops skip them.
 */
#include "Outside/Widgets/Ribbon/Ribbon.h"

#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"

#include <QLayout>
#include <QVBoxLayout>

namespace KALTO
{
Ribbon::Ribbon(QWidget* parent) : QWidget(parent)
{
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_container = new ContainerWidget(this);
    layout->addWidget(m_container);
}

Ribbon::~Ribbon() = default;

RibbonGroup* Ribbon::addGroup(TranslatedString const& title)
{
    auto* const page = new RibbonGroup();
    page->setTitle(title);
    page->setLayoutMode(m_mode);
    // Until setFixedNumOfRows() has been called, a group keeps its own row count; the initial
    // value of m_rows is not passed on.
    if (m_rows_set)
        page->setFixedNumOfRows(m_rows);
    page->setScrolling(m_scrolling);
    auto* const dock = new DockWidget<RibbonGroup>(page, e_tabs_top_left, m_container);
    dock->setTitle(title);
    dock->setDockArea(e_center, section());
    m_groups.push_back(Entry{title, page, dock});
    return page;
}

void Ribbon::addGroup(RibbonGroup* page)
{
    if (page == nullptr)
        return;
    // Lookups by title use this copy in the entry, not the page's current title.
    TranslatedString const title = page->title();
    page->setLayoutMode(m_mode);
    if (m_rows_set)
        page->setFixedNumOfRows(m_rows);
    page->setScrolling(m_scrolling);
    auto* const dock = new DockWidget<RibbonGroup>(page, e_tabs_top_left, m_container);
    dock->setTitle(title);
    dock->setDockArea(e_center, section());
    m_groups.push_back(Entry{title, page, dock});
}

bool Ribbon::hasGroup(TranslatedString const& title) const
{
    return group(title) != nullptr;
}

// The first live match wins: of two groups with the same title, the later one is found only once
// the earlier one is destroyed.
RibbonGroup* Ribbon::group(TranslatedString const& title) const
{
    for (Entry const& entry : m_groups)
        if (entry.title == title && !entry.group.isNull())
            return entry.group.data();
    return nullptr;
}

DockWidget<RibbonGroup>* Ribbon::groupDock(TranslatedString const& title) const
{
    for (Entry const& entry : m_groups)
        if (entry.title == title && !entry.dock.isNull())
            return entry.dock.data();
    return nullptr;
}

DockWidget<RibbonGroup>* Ribbon::groupDock(RibbonGroup* page) const
{
    // The null test matters because the pointer of a destroyed group is null too: without it, a
    // null page would match such an entry.
    for (Entry const& entry : m_groups)
        if (page != nullptr && entry.group == page && !entry.dock.isNull())
            return entry.dock.data();
    return nullptr;
}

SectionWidget* Ribbon::section() const
{
    return m_container->firstSection(true);
}

void Ribbon::setLayoutMode(RibbonLayoutMode mode)
{
    m_mode = mode;
    for (Entry const& entry : m_groups)
    {
        if (entry.group.isNull())
            continue;
        entry.group->setLayoutMode(mode);
        // A group on a tab not shown is hidden, and Qt passes none of its new size on: the sizes its tab asked
        // for in the old mode would stay and size the ribbon.
        entry.group->updateGeometry();
        // The renewal runs from the inside out, group first, then its dock, then the section, so
        // that each outer size is worked out from an inner one that is already fresh.
        if (QWidget* const dock = entry.dock.data(); dock != nullptr && dock->layout() != nullptr)
        {
            dock->layout()->invalidate();
            dock->updateGeometry();
        }
    }
    if (SectionWidget* const shown = section())
        shown->updateGeometry();
}

void Ribbon::setFixedNumOfRows(unsigned rows)
{
    m_rows = rows;
    m_rows_set = true;
    for (Entry const& entry : m_groups)
        if (!entry.group.isNull())
            entry.group->setFixedNumOfRows(rows);
}

void Ribbon::setScrollingGroups(bool scrolling)
{
    m_scrolling = scrolling;
    for (Entry const& entry : m_groups)
        if (!entry.group.isNull())
            entry.group->setScrolling(scrolling);
}

void Ribbon::setTabLock(bool locked)
{
    m_container->setTabLock(locked);
}

bool Ribbon::isTabLocked() const
{
    return m_container->isTabLocked();
}

void Ribbon::slideInIdx(int index, StackAnimationDirection)
{
    // The index counts entries in the order they were added, including those whose dock is gone,
    // and not tab positions: if the first dock is destroyed, the second group added is still index
    // 1. An index out of range or a destroyed dock changes nothing.
    if (index < 0 || index >= static_cast<int>(m_groups.size()))
        return;
    if (DockWidget<RibbonGroup>* const dock = m_groups[static_cast<std::size_t>(index)].dock.data())
        dock->showDock(true);
}

void Ribbon::updateRibbonLayout()
{
    for (Entry const& entry : m_groups)
        if (!entry.group.isNull())
            entry.group->updateRibbonLayout();
}
} // namespace KALTO
