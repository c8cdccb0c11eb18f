/*
 * Keeps a tab bar and a stack of pages in step with one ordered list of dock items, where an item
 * without content acts as a button in the strip. Changes to the list or the current item are
 * followed by refresh(), which updates the tabs, picks the current item, shows its page, notifies
 * the items and lastly tells the container; replaceItem alone leaves that call to its caller. User
 * input arrives through the tab bar's signals and an event filter that sees its mouse, key and
 * wheel events first. While refresh() runs, m_syncing mutes the signals it causes itself.
 */
#include "Outside/Widgets/Docks/SectionWidget.h"

#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/DockItem.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
/// The room a page asks for, as a layout gives it: its own minimum where set, else its hint's, unless its
/// policy ignores the hint.
QSize PageMinimum(QWidget const* page)
{
    // Each direction is settled separately: a page with minimum 0 x 40 and hint 120 x 80 needs 120
    // x 40. The closing bounds keep it within the page's maximum and turn a hint of -1, meaning
    // none, into 0.
    QSize least = page->minimumSize();
    QSize const hint = page->minimumSizeHint();
    QSizePolicy const policy = page->sizePolicy();
    if (least.width() <= 0 && policy.horizontalPolicy() != QSizePolicy::Ignored)
        least.setWidth(hint.width());
    if (least.height() <= 0 && policy.verticalPolicy() != QSizePolicy::Ignored)
        least.setHeight(hint.height());
    return least.boundedTo(page->maximumSize()).expandedTo(QSize(0, 0));
}

/// Holds the pages of the section's items. It asks for the room of the items that are shown: a hidden
/// dock keeps its page here, and its size (a ribbon page still laid out in rows beside one laid out in a
/// column, say) would otherwise widen the section and its window.
class PageHost : public QWidget
{
  public:
    PageHost(QWidget* parent, std::function<std::vector<QWidget*>()> shown) : QWidget(parent), m_shown(std::move(shown))
    {
    }

    [[nodiscard]] QSize minimumSizeHint() const override
    {
        // The largest width and the largest height are taken independently, so pages of 100 x 50
        // and 60 x 90 ask for 100 x 90 and switching between them needs no resize.
        QSize least(0, 0);
        for (QWidget const* page : m_shown())
            least = least.expandedTo(PageMinimum(page));
        return least;
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        QSize hint(0, 0);
        for (QWidget const* page : m_shown())
            hint = hint.expandedTo(page->sizeHint().expandedTo(PageMinimum(page)));
        return hint;
    }

    /// The section is going: its pages are asked about no more.
    void forget()
    {
        m_shown = []() { return std::vector<QWidget*>(); };
    }

  private:
    std::function<std::vector<QWidget*>()> m_shown;
};
} // namespace

SectionWidget::SectionWidget(ContainerWidget* container, DropArea area_, QWidget* parent)
    : QWidget(parent), area(area_), m_container(container)
{
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_back = new QToolButton(this);
    m_back->setObjectName("dock_back_button");
    m_back->setText(tr("Back"));
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setAutoRaise(true);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &SectionWidget::onBackClicked);
    m_strip = new QWidget(this);
    m_strip_layout = new QBoxLayout(QBoxLayout::LeftToRight, m_strip);
    m_strip_layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabBar(m_strip);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    // The filter runs before the tab bar's own handling, which lets it swallow presses on locked
    // tabs and on button tabs.
    m_tabs->installEventFilter(this);
    m_strip_layout->addWidget(m_tabs);
    m_strip_layout->addStretch(1);
    // The host asks through this callback each time instead of keeping a list, so a change in
    // m_items or in an item's shown state counts at the next size query.
    m_page_host = new PageHost(this,
                               [this]()
                               {
                                   std::vector<QWidget*> pages;
                                   for (DockItem const* item : m_items)
                                       if (item->m_shown && item->m_content != nullptr)
                                           pages.push_back(item->m_content);
                                   return pages;
                               });
    m_pages = new QStackedLayout(m_page_host);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_back, 0, Qt::AlignLeft);
    m_layout->addWidget(m_strip);
    m_layout->addWidget(m_page_host, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, &SectionWidget::onCurrentChanged);
    connect(m_tabs, &QTabBar::tabMoved, this,
            [this](int from, int to)
            {
                if (m_syncing || from < 0 || to < 0 || from >= count() || to >= count())
                    return;
                // The tab bar has already moved its tab, so only the list follows. Moving A from 0
                // to 2 in A B C leaves B C after the erase and gives B C A after the insert.
                // Copying the result to m_built keeps the next refresh from remaking the tabs.
                DockItem* const moved = m_items[static_cast<std::size_t>(from)];
                m_items.erase(m_items.begin() + from);
                m_items.insert(m_items.begin() + to, moved);
                m_built = m_items;
            });
    applyRibbonArea(e_tabs_top_left);
}

SectionWidget::~SectionWidget()
{
    // The items' contents are children and go with the section; nothing may call back into it.
    for (DockItem* item : m_items)
        item->m_section = nullptr;
    m_items.clear();
    // The callback reads m_items, which is destroyed before the base class deletes the page host
    // as a child, so it is replaced while the section is still whole.
    static_cast<PageHost*>(m_page_host)->forget();
}

ContainerWidget* SectionWidget::container() const
{
    return m_container.data();
}

DockItem* SectionWidget::item(int index) const
{
    // An index out of range gives null, which also covers the -1 that tabAt returns for a point
    // beside the tabs.
    return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

int SectionWidget::indexOf(DockItem const* item) const
{
    auto const found = std::find(m_items.begin(), m_items.end(), item);
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

bool SectionWidget::hasShownItems() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](DockItem const* item) { return item->m_shown; });
}

void SectionWidget::insertItem(int index, DockItem* item)
{
    // With three items, -1 becomes 0 and 9 becomes 3, which appends.
    index = std::clamp(index, 0, count());
    m_items.insert(m_items.begin() + index, item);
    item->m_section = this;
    if (item->m_content != nullptr)
        m_pages->addWidget(item->m_content);
    refresh();
}

bool SectionWidget::removeEntry(DockItem* item, bool alive)
{
    int const index = indexOf(item);
    if (index < 0)
        return false;
    // The item is held by raw pointers, so the members that refer to it are reset here. m_built
    // may still hold the address until the next refresh, which only compares it.
    m_items.erase(m_items.begin() + index);
    if (m_current == item)
        m_current = nullptr;
    if (m_dragged == item)
        m_dragged = nullptr;
    if (item->m_content != nullptr)
        m_pages->removeWidget(item->m_content);
    if (m_selected == item)
    {
        // Cleared before the call, so that a refresh started from the item's handler does not
        // deselect it a second time.
        m_selected = nullptr;
        // An item being destroyed is told nothing.
        if (alive)
            item->tabSelected(false);
    }
    return true;
}

void SectionWidget::takeItem(DockItem* item)
{
    if (!removeEntry(item, true))
        return;
    item->m_section = nullptr;
    if (QWidget* const content = item->m_content)
    {
        // Removing a widget from a layout leaves its parent as it was. Without the unparenting the
        // content would stay a child of the page host and be deleted with the section.
        content->hide();
        content->setParent(nullptr);
    }
    refresh();
}

void SectionWidget::forgetItem(DockItem* item)
{
    if (!removeEntry(item, false))
        return;
    refresh();
    // Only an item being destroyed triggers this; takeItem leaves an emptied section standing. It
    // comes last, so nothing here touches the section after the container has pruned it.
    if (ContainerWidget* const container = m_container.data(); container != nullptr && m_items.empty())
        container->prune(this);
}

void SectionWidget::replaceItem(int index, DockItem* item)
{
    // The index must be valid, as it is not checked. Neither item's m_section is changed and no
    // refresh runs here; the tabs are remade by the next one, because m_built then differs from
    // m_items.
    DockItem* const old = m_items[static_cast<std::size_t>(index)];
    if (m_current == old)
        m_current = item;
    if (m_selected == old)
    {
        m_selected = nullptr;
        old->tabSelected(false);
    }
    if (old->m_content != nullptr)
        m_pages->removeWidget(old->m_content);
    m_items[static_cast<std::size_t>(index)] = item;
    if (item->m_content != nullptr)
        m_pages->addWidget(item->m_content);
}

void SectionWidget::setCurrent(DockItem* item)
{
    // An item that is null, has no content or belongs elsewhere leaves the current one in place,
    // yet the refresh still runs. A hidden item is accepted here and dropped again by that
    // refresh.
    if (item != nullptr && item->m_content != nullptr && indexOf(item) >= 0)
        m_current = item;
    refresh();
}

void SectionWidget::refresh()
{
    // Adding, removing and selecting tabs below makes the tab bar emit currentChanged, which
    // onCurrentChanged would otherwise take for a user's choice.
    m_syncing = true;
    if (m_current != nullptr && !m_current->m_shown)
        m_current = nullptr;
    // The first shown item with content steps in, in tab order: with A hidden, B a button and C a
    // shown dock, C becomes current. It stays null when there is no such item.
    if (m_current == nullptr)
        for (DockItem* candidate : m_items)
            if (candidate->m_shown && candidate->m_content != nullptr)
            {
                m_current = candidate;
                break;
            }

    bool const locked = m_container != nullptr && m_container->isTabLocked();
    bool movable = !locked && WidgetOptions::global_allow_docking.value.get();
    // Tabs are made again only when the items changed; otherwise updated in place, so that a click being
    // handled by the tab bar keeps its tab.
    if (m_built != m_items)
    {
        while (m_tabs->count() > 0)
            m_tabs->removeTab(m_tabs->count() - 1);
        for (DockItem* entry : m_items)
            m_tabs->addTab(entry->tabText());
        m_built = m_items;
    }
    for (std::size_t i = 0; i < m_items.size(); ++i)
    {
        DockItem* const entry = m_items[i];
        int const tab = static_cast<int>(i);
        m_tabs->setTabText(tab, entry->tabText());
        m_tabs->setTabIcon(tab, entry->tabIcon());
        m_tabs->setTabVisible(tab, entry->m_shown);
        // Qt sets movability for a whole tab bar, so one item that may not move, even a hidden
        // one, holds all the tabs in place.
        movable = movable && entry->m_moveable;
        QWidget* close = m_tabs->tabButton(tab, QTabBar::RightSide);
        // Remade tabs start without buttons, so each closable item gets a new one bound to itself,
        // while tabs updated in place keep theirs.
        if (entry->m_closable && close == nullptr)
        {
            auto* const button = new QToolButton(m_tabs);
            button->setObjectName("dock_close_button");
            button->setText(QStringLiteral("\u00d7"));
            button->setAutoRaise(true);
            connect(button, &QToolButton::clicked, this, [this, entry]() { onCloseClicked(entry); });
            m_tabs->setTabButton(tab, QTabBar::RightSide, button);
            close = button;
        }
        else if (!entry->m_closable && close != nullptr)
        {
            // The tab bar only hides a button that is replaced, so it is deleted here, and later
            // rather than at once because its own click may still be running.
            m_tabs->setTabButton(tab, QTabBar::RightSide, nullptr);
            close->deleteLater();
            close = nullptr;
        }
        if (close != nullptr)
            close->setEnabled(!locked);
    }
    m_tabs->setMovable(movable);
    // Which pages are shown may have changed, and with them the room the section asks for.
    m_page_host->updateGeometry();
    if (m_current != nullptr)
    {
        m_tabs->setCurrentIndex(indexOf(m_current));
        m_pages->setCurrentWidget(m_current->m_content);
        // The stack does nothing when the page is already its current one, so content that was
        // hidden directly has to be shown explicitly.
        m_current->m_content->show();
    }
    // Without a current item, as when only buttons are shown, the first item decides the strip's
    // side and visibility. Otherwise the current dock decides them for the whole section.
    DockItem* const shown = m_current != nullptr ? m_current : (m_items.empty() ? nullptr : m_items.front());
    applyRibbonArea(shown != nullptr ? shown->ribbonArea() : e_tabs_top_left);
    bool const strip = shown != nullptr && shown->ribbonArea() != e_no_tabs && shown->m_show_tab;
    m_strip->setVisible(strip);
    // A floating section's window is titled by the dock it shows, not left to the program's name.
    if (area == e_floating && window() != this)
        window()->setWindowTitle(m_current != nullptr ? m_current->tabText() : QString());
    // The cast gives null both for no current item and for an item of another type, so the single
    // check below covers both.
    auto const* const full = dynamic_cast<QCustomDockWidget const*>(m_current);
    m_back->setVisible(area == e_floating && full != nullptr && full->isDockFullscreen() && full->isHidable());
    bool flat = shown != nullptr && shown->m_tab_flat;
    m_tabs->setDocumentMode(flat);
    // A tab bar that is not shown keeps the size it had without tabs in its layout until told.
    m_tabs->updateGeometry();
    m_strip_layout->invalidate();
    // Released before the items are told, since their handlers may change the section again.
    m_syncing = false;

    if (m_selected != m_current)
    {
        DockItem* const before = m_selected;
        // Moved on before either call, so that a refresh started from a handler begins with the
        // new selection. The current item is checked again below, because the first handler may
        // have changed it.
        m_selected = m_current;
        if (before != nullptr)
            before->tabSelected(false);
        if (m_current != nullptr && m_selected == m_current)
            m_current->tabSelected(true);
    }
    if (ContainerWidget* const container = m_container.data())
        container->refreshVisibility();
}

void SectionWidget::applyRibbonArea(RibbonArea ribbon)
{
    if (m_ribbon_area == ribbon)
        return;
    m_ribbon_area = ribbon;
    // The layout holds back button, strip and pages in that order, so its direction alone picks
    // the strip's side: BottomToTop puts the pages above the strip. The strip holds the tabs and
    // then a stretch, so RightToLeft pushes the tabs to the right end.
    switch (ribbon)
    {
    case e_tabs_bottom:
        m_layout->setDirection(QBoxLayout::BottomToTop);
        m_strip_layout->setDirection(QBoxLayout::LeftToRight);
        m_tabs->setShape(QTabBar::RoundedSouth);
        break;
    case e_tabs_top_right:
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_strip_layout->setDirection(QBoxLayout::RightToLeft);
        m_tabs->setShape(QTabBar::RoundedNorth);
        break;
    case e_tabs_left:
        m_layout->setDirection(QBoxLayout::LeftToRight);
        m_strip_layout->setDirection(QBoxLayout::TopToBottom);
        m_tabs->setShape(QTabBar::RoundedWest);
        break;
    case e_tabs_right:
        m_layout->setDirection(QBoxLayout::RightToLeft);
        m_strip_layout->setDirection(QBoxLayout::TopToBottom);
        m_tabs->setShape(QTabBar::RoundedEast);
        break;
    // Also taken for e_no_tabs, where refresh hides the strip and the direction only matters for
    // the back button.
    default:
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_strip_layout->setDirection(QBoxLayout::LeftToRight);
        m_tabs->setShape(QTabBar::RoundedNorth);
        break;
    }
}

void SectionWidget::onCurrentChanged(int index)
{
    if (m_syncing)
        return;
    // Tab and item indexes agree because tabs are made in list order and hidden items keep their
    // tab.
    DockItem* const chosen = item(index);
    if (chosen == nullptr || chosen->m_content == nullptr)
    {
        // A tab button never becomes current: the shown tab stays.
        refresh();
        return;
    }
    setCurrent(chosen);
}

bool SectionWidget::mayDragOut(DockItem const* entry) const
{
    // Asked at the press, at the release and again just before the drop, as the lock, the option
    // or the item's own setting can change in between.
    return entry != nullptr && entry->m_content != nullptr && entry->m_moveable && m_container != nullptr &&
           !m_container->isTabLocked() && WidgetOptions::global_allow_docking.value.get();
}

void SectionWidget::onCloseClicked(DockItem* entry)
{
    if (m_container != nullptr && m_container->isTabLocked())
        return;
    // The button holds a plain pointer to its item, so the address is looked up in the list before
    // anything is called on it.
    if (indexOf(entry) >= 0)
        entry->userClosed();
}

void SectionWidget::onBackClicked()
{
    if (m_current != nullptr && m_back->isVisible())
        m_current->userClosed();
}

void SectionWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape counts only without modifiers; Shift+Escape goes on to the base class, as does every
    // key while the back button is hidden.
    bool const back =
        event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier);
    if (back && m_back->isVisible())
    {
        onBackClicked();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SectionWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tabs)
        return QWidget::eventFilter(watched, event);
    QEvent::Type const type = event->type();
    bool const mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
    bool const keys = type == QEvent::KeyPress || type == QEvent::Wheel;
    if (!mouse && !keys)
        return false;
    // Returning true swallows the event, so locked tabs react to neither clicks, keys nor the
    // wheel.
    if (m_container != nullptr && m_container->isTabLocked())
        return true;
    if (!mouse)
        return false;
    auto* const press = static_cast<QMouseEvent*>(event);
    int const at = m_tabs->tabAt(press->position().toPoint());
    DockItem* const under = item(at);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
    {
        // Only a single left press on a draggable tab arms a drag; any other press or a double
        // click disarms it.
        m_dragged = type == QEvent::MouseButtonPress && press->button() == Qt::LeftButton && mayDragOut(under)
                        ? under
                        : nullptr;
        // A press on a button tab is remembered by index and swallowed, since the tab bar would
        // otherwise make that tab current.
        m_pressed_button = under != nullptr && under->m_content == nullptr ? at : -1;
        return m_pressed_button >= 0;
    }
    if (type == QEvent::MouseButtonRelease && m_dragged != nullptr)
    {
        DockItem* const dragged = std::exchange(m_dragged, nullptr);
        int const slack = QApplication::startDragDistance();
        // The drop needs a release clearly outside the bar. With a bar 24 high and a drag distance
        // of 10, a release at y = 30 still counts as inside, while y = 40 takes the dock out.
        QRect const bar = m_tabs->rect().adjusted(-slack, -slack, slack, slack);
        if (!bar.contains(press->position().toPoint()) && mayDragOut(dragged))
        {
            // Placed once the tab bar has finished with the release, as it takes the tab away.
            QPoint const global = press->globalPosition().toPoint();
            QPointer<SectionWidget> const self(this);
            QTimer::singleShot(0, this,
                               [self, dragged, global]()
                               {
                                   // The item may have left or been destroyed by the time the
                                   // timer fires, so its address is looked up before it is used.
                                   if (self != nullptr && self->indexOf(dragged) >= 0 && self->mayDragOut(dragged))
                                       self->m_container->dropItem(dragged, global);
                               });
        }
        // The tab bar still needs this release to finish its own press and any tab move.
        return false;
    }
    if (type == QEvent::MouseButtonRelease && m_pressed_button >= 0)
    {
        // Works like a push button: pressed on tab 2 and released there it clicks, released on tab
        // 3 or beside the tabs it does nothing. The release is swallowed either way, as the press
        // was.
        bool const same = at == m_pressed_button;
        m_pressed_button = -1;
        if (same && under != nullptr)
        {
            QPointer<SectionWidget> const alive(this);
            under->tabClicked();
            Q_UNUSED(alive);
        }
        return true;
    }
    return false;
}
} // namespace KALTO
