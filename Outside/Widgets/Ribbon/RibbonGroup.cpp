/*
 * Lays its parts in a row or column inside a content widget, which sits either directly in the
 * outer layout or in a scroll area. The direction of m_layout is the state that isVertical()
 * reads, and the size hints, the scroll bar policies and scrolls() follow it. While scrolling is
 * on, resizeEvent() and eventFilter() report changed needs to the parent's layout. Mode and row
 * count are stored so that sub-groups added later start with them.
 */
#include "Outside/Widgets/Ribbon/RibbonGroup.h"

#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace KALTO
{
RibbonGroup::RibbonGroup(QWidget* parent) : QWidget(parent)
{
    m_outer = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, m_content);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(4);
    // The stretch takes up spare room, which keeps the parts together at the start. It must stay
    // the last item, since addSubGroup() inserts just before it.
    m_layout->addStretch(1);
    m_outer->addWidget(m_content);
    m_content->installEventFilter(this);
}

QSize RibbonGroup::sizeHint() const
{
    if (m_scroll == nullptr)
        return QWidget::sizeHint();
    return m_content->sizeHint().expandedTo(minimumSizeHint());
}

// With scrolling on, the page needs room along its direction for its largest part only, not for
// the sum. Parts at least 80, 120 and 60 wide in a row give 120, plus margins of 2 on either side,
// so 124. The content's own minimum caps this.
QSize RibbonGroup::minimumSizeHint() const
{
    if (m_scroll == nullptr)
        return QWidget::minimumSizeHint();
    QSize const content = m_content->minimumSizeHint();
    bool const vertical = isVertical();
    int largest = 0;
    // isHidden() tells of the part itself, not of its parents, so the parts still count while the
    // whole page is on a tab that is not shown.
    for (QPointer<QWidget> const& part : m_parts)
        if (!part.isNull() && !part->isHidden())
        {
            // A minimum size set explicitly on a part is not included in its hint, so the larger
            // of the two is taken.
            QSize const wanted = part->minimumSizeHint().expandedTo(part->minimumSize());
            largest = std::max(largest, vertical ? wanted.height() : wanted.width());
        }
    QMargins const margins = m_layout->contentsMargins();
    int const bar = m_scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll) : 0;
    if (vertical)
        return QSize(content.width() + bar, std::min(content.height(), largest + margins.top() + margins.bottom()));
    return QSize(std::min(content.width(), largest + margins.left() + margins.right()), content.height() + bar);
}

bool RibbonGroup::scrolls() const
{
    if (m_scroll == nullptr)
        return false;
    // The resizable scroll area shrinks the content down to its minimum and scrolls only below
    // that. In a row whose content needs at least 280, a page 279 wide scrolls and one 280 wide
    // does not.
    QSize const content = m_content->minimumSizeHint();
    return isVertical() ? height() < content.height() : width() < content.width();
}

void RibbonGroup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scroll bar takes room across the page: ask for it while the bar is shown.
    bool const now = scrolls();
    if (now != m_scrolls)
    {
        m_scrolls = now;
        updateGeometry();
    }
}

bool RibbonGroup::eventFilter(QObject* watched, QEvent* event)
{
    // The scroll area keeps the page's new needs to itself: pass them on, so that the window makes room.
    if (m_scroll != nullptr && watched == m_content && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void RibbonGroup::setScrolling(bool scrolling)
{
    // A non-null m_scroll is itself the record that scrolling is on, so a repeated call with the
    // same value does nothing.
    if (scrolling == (m_scroll != nullptr))
        return;
    if (scrolling)
    {
        m_outer->removeWidget(m_content);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setWidget(m_content);
        m_outer->addWidget(m_scroll);
        // The direction may have been set before the area existed, when setScrollBars() had
        // nothing to act on, so the policies are applied now.
        setScrollBars();
    }
    else
    {
        m_outer->removeWidget(m_scroll);
        // The area owns its widget. Taking the content out first keeps the later delete from
        // destroying it along with its parts.
        m_scroll->takeWidget();
        m_content->setParent(this);
        m_outer->addWidget(m_content);
        // Changing a widget's parent hides it, so the content has to be shown again.
        m_content->show();
        delete m_scroll;
        m_scroll = nullptr;
        m_scrolls = false;
    }
    updateGeometry();
}

void RibbonGroup::setScrollBars()
{
    if (m_scroll == nullptr)
        return;
    // A page scrolls only along its sub-groups.
    bool const vertical = isVertical();
    m_scroll->setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void RibbonGroup::ensurePartVisible(QWidget* part)
{
    if (m_scroll != nullptr && part != nullptr && m_content->isAncestorOf(part))
        m_scroll->ensureWidgetVisible(part, 0, 0);
}

RibbonSubGroup* RibbonGroup::addSubGroup(TranslatedString const& title)
{
    auto* const sub_group = new RibbonSubGroup(title);
    addSubGroup(sub_group);
    return sub_group;
}

// A widget that is not a RibbonSubGroup is still added to the page, but the result is null and it
// receives neither mode nor row count. A null result therefore does not mean that nothing was
// added.
RibbonSubGroup* RibbonGroup::addSubGroup(QWidget* widget)
{
    if (widget == nullptr)
        return nullptr;
    // The index before the trailing stretch: with two parts present, count() is 3 and the new one
    // goes in at 2, after both.
    m_layout->insertWidget(m_layout->count() - 1, widget);
    m_parts.emplace_back(widget);
    auto* const sub_group = qobject_cast<RibbonSubGroup*>(widget);
    if (sub_group != nullptr)
    {
        sub_group->layout_mode = m_mode;
        if (m_rows_set)
            sub_group->setFixedNumOfRows(m_rows);
        // Called last, so that it runs with the mode and any row count already set.
        sub_group->updateRibbonLayout();
    }
    widget->show();
    return sub_group;
}

// Looking up an unknown title adds a sub-group with that title, so the reference is valid but a
// mere query can change the page.
RibbonSubGroup& RibbonGroup::operator[](TranslatedString const& title)
{
    for (RibbonSubGroup* sub_group : subGroups())
        if (sub_group->title() == title)
            return *sub_group;
    return *addSubGroup(title);
}

std::vector<RibbonSubGroup*> RibbonGroup::subGroups() const
{
    std::vector<RibbonSubGroup*> found;
    // The cast gives null for a destroyed part as well as for a plain widget, so one test leaves
    // out both.
    for (QPointer<QWidget> const& part : m_parts)
        if (auto* const sub_group = qobject_cast<RibbonSubGroup*>(part.data()))
            found.push_back(sub_group);
    return found;
}

void RibbonGroup::setLayoutMode(RibbonLayoutMode mode)
{
    m_mode = mode;
    setVertical(mode == e_vertical_ribbon);
    for (RibbonSubGroup* sub_group : subGroups())
        sub_group->setVertical(mode == e_vertical_ribbon);
}

void RibbonGroup::setFixedNumOfRows(unsigned rows)
{
    m_rows = rows;
    m_rows_set = true;
    for (RibbonSubGroup* sub_group : subGroups())
        sub_group->setFixedNumOfRows(rows);
}

// Turns this page only: m_mode and the sub-groups stay as they are, and setLayoutMode() is the
// call that changes all three together.
void RibbonGroup::setVertical(bool vertical)
{
    m_layout->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    setScrollBars();
    updateGeometry();
}

bool RibbonGroup::isVertical() const
{
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

void RibbonGroup::updateRibbonLayout()
{
    for (RibbonSubGroup* sub_group : subGroups())
        sub_group->updateRibbonLayout();
}
} // namespace KALTO
