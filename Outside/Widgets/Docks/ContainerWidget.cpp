#include "Outside/Widgets/Docks/ContainerWidget.h"

#include "Outside/Widgets/Docks/DockItem.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Popups/DialogPlacement.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>
#include <utility>

namespace KALTO
{
namespace
{
/// The tool window of a floating section; closing it is the user's close of its shown docks.
class FloatingDockWindow : public QWidget
{
  public:
    FloatingDockWindow(QWidget* parent, SectionWidget* section) : QWidget(parent, Qt::Tool)
    {
        auto* const layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        section->setParent(this);
        layout->addWidget(section);
        m_section = section;
    }

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (SectionWidget* const section = m_section.data())
        {
            std::vector<DockItem*> shown;
            for (int i = 0; i < section->count(); ++i)
                if (section->item(i)->isDockVisible())
                    shown.push_back(section->item(i));
            for (DockItem* item : shown)
                if (section->indexOf(item) >= 0)
                    closeItem(item);
        }
        event->accept();
    }

    /// Escape that nothing inside took closes the window as its close button would; a dock covering its
    /// window keeps its own rule (its way back, when it may be hidden).
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !showsFullScreenDock())
        {
            event->accept();
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

  private:
    [[nodiscard]] bool showsFullScreenDock() const
    {
        SectionWidget const* const section = m_section.data();
        if (section == nullptr)
            return false;
        for (int i = 0; i < section->count(); ++i)
            if (auto const* dock = dynamic_cast<QCustomDockWidget const*>(section->item(i));
                dock != nullptr && dock->isDockVisible() && dock->isDockFullscreen())
                return true;
        return false;
    }
    static void closeItem(DockItem* item);
    QPointer<SectionWidget> m_section;
};

bool IsVertical(DropArea area)
{
    return area == e_top || area == e_bottom || area == e_bottom_half;
}

bool GoesFirst(DropArea area)
{
    return area == e_top || area == e_left || area == e_left_half;
}

bool IsHalf(DropArea area)
{
    return area == e_right_half || area == e_left_half || area == e_bottom_half;
}

/// The size of a dock's whole content when its part was placed or last grew (a property of the content).
char const* const content_placed = "kalto_content_placed";
char const* const content_watched = "kalto_content_watched";
char const* const grow_pending = "kalto_dock_grow_pending";

DropArea Known(DropArea area)
{
    switch (area)
    {
    case e_floating:
    case e_center:
    case e_top:
    case e_left:
    case e_right:
    case e_bottom:
    case e_right_half:
    case e_left_half:
    case e_bottom_half:
        return area;
    }
    return e_center;
}

/// The part of the rectangle a drop at the point means: the middle joins, a band along an edge splits
/// towards that edge.
DropArea AreaAt(QRect const& rect, QPoint point)
{
    double const x = (point.x() - rect.left()) / static_cast<double>(std::max(1, rect.width()));
    double const y = (point.y() - rect.top()) / static_cast<double>(std::max(1, rect.height()));
    std::pair<double, DropArea> const edges[] = {{x, e_left}, {1.0 - x, e_right}, {y, e_top}, {1.0 - y, e_bottom}};
    auto const nearest = std::min_element(std::begin(edges), std::end(edges),
                                          [](auto const& a, auto const& b) { return a.first < b.first; });
    return nearest->first < 0.25 ? nearest->second : e_center;
}

QSplitter* NewSplitter(Qt::Orientation orientation)
{
    auto* const splitter = new QSplitter(orientation);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(4);
    return splitter;
}
} // namespace

// Kept outside the class so that it can reach the item's protected close through the friend section.
struct DockItemCloser
{
    static void close(DockItem* item) { item->userClosed(); }
};

void FloatingDockWindow::closeItem(DockItem* item)
{
    DockItemCloser::close(item);
}

ContainerWidget::ContainerWidget(QWidget* parent) : ContainerWidgetBase(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

ContainerWidget::~ContainerWidget()
{
    // Floating windows belong to the top-level window; their docks go with the container like the rest.
    for (QPointer<SectionWidget> const& section : m_floating)
        if (!section.isNull())
            delete section->window();
    m_floating.clear();
}

QList<SectionWidget*> ContainerWidget::sections() const
{
    QList<SectionWidget*> found;
    std::vector<QWidget*> pending;
    if (m_root != nullptr)
        pending.push_back(m_root);
    while (!pending.empty())
    {
        QWidget* const next = pending.front();
        pending.erase(pending.begin());
        if (auto* const section = qobject_cast<SectionWidget*>(next))
            found.append(section);
        else if (auto* const splitter = qobject_cast<QSplitter*>(next))
            for (int i = splitter->count() - 1; i >= 0; --i)
                pending.insert(pending.begin(), splitter->widget(i));
    }
    for (QPointer<SectionWidget> const& section : m_floating)
        if (!section.isNull())
            found.append(section.data());
    return found;
}

void ContainerWidget::clearAllSectionContent()
{
    std::vector<DockItem*> items;
    for (SectionWidget* section : sections())
        for (int i = 0; i < section->count(); ++i)
            items.push_back(section->item(i));
    beginResetAll();
    for (DockItem* item : items)
        takeOut(item);
    endResetAll();
}

void ContainerWidget::refreshSections()
{
    for (SectionWidget* section : sections())
        section->refresh();
    refreshVisibility();
}

void ContainerWidget::place(DockItem* item, DropArea area, SectionWidget* reference, QSize size_hint)
{
    area = Known(area);
    if (reference != nullptr && (reference->container() != this || !sections().contains(reference)))
        reference = nullptr;
    if (item->m_section != nullptr)
    {
        if (area == e_center && reference != nullptr && item->m_section == reference)
        {
            item->setShown(true);
            return;
        }
        // Taking the item out may remove the reference when it was the item's own section.
        QPointer<SectionWidget> const keep(reference);
        takeOut(item);
        reference = keep.data();
    }
    item->m_container = this;
    item->m_shown = true;
    if (area == e_floating)
    {
        auto* const section = new SectionWidget(this, e_floating);
        QWidget* const owner = window() != this ? window() : WidgetOptions::new_window_parent.get();
        auto* const floating = new FloatingDockWindow(owner, section);
        m_floating.emplace_back(section);
        section->insertItem(0, item);
        if (size_hint.isValid())
            floating->resize(size_hint);
        return;
    }
    if (area == e_center)
    {
        SectionWidget* const target = reference != nullptr ? reference : firstSection(true);
        target->insertItem(target->count(), item);
        return;
    }
    auto* const section = new SectionWidget(this, area);
    QWidget* const beside = reference != nullptr ? static_cast<QWidget*>(reference) : m_root;
    if (beside == nullptr)
        setRoot(section);
    else
        // The part opens wide enough for its content (its fields whole, nothing scrolling sideways).
        insertBeside(beside, section, area, size_hint,
                     item->m_content != nullptr ? DialogPlacement::ContentSize(item->m_content, size()) : QSize());
    section->insertItem(0, item);
    if (!IsHalf(area) && item->m_content != nullptr)
        growWithContent(item->m_content);
}

void ContainerWidget::growWithContent(QWidget* content)
{
    content->setProperty(content_placed, DialogPlacement::ContentSize(content, size()));
    if (content->property(content_watched).toBool())
        return;
    content->setProperty(content_watched, true);
    QPointer<QWidget> const watched(content);
    auto const later = [this, watched]()
    {
        if (watched.isNull() || watched->property(grow_pending).toBool())
            return;
        watched->setProperty(grow_pending, true);
        QTimer::singleShot(0, this,
                           [this, watched]()
                           {
                               if (watched.isNull())
                                   return;
                               watched->setProperty(grow_pending, false);
                               growSection(watched.data());
                           });
    };
    for (auto* const pages : content->findChildren<QToolBox*>())
        connect(pages, &QToolBox::currentChanged, content, later);
    for (auto* const pages : content->findChildren<QStackedWidget*>())
        connect(pages, &QStackedWidget::currentChanged, content, later);
    for (auto* const area : content->findChildren<QAbstractScrollArea*>())
        for (QScrollBar* const bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            connect(bar, &QScrollBar::rangeChanged, content,
                    [later](int, int maximum)
                    {
                        if (maximum > 0)
                            later();
                    });
}

void ContainerWidget::growSection(QWidget* content)
{
    DockItem* item = nullptr;
    for (SectionWidget* const section : sections())
        for (int i = 0; i < section->count(); ++i)
            if (section->item(i)->m_content == content)
                item = section->item(i);
    SectionWidget* const section = item != nullptr ? item->m_section.data() : nullptr;
    if (section == nullptr || section->area == e_floating || !item->isDockVisible() || !content->isVisible())
        return;
    QSize const before = content->property(content_placed).toSize();
    QSize const now = DialogPlacement::ContentSize(content, size());
    // Areas that have room are not asked for all of their content: what was needed once stays the mark.
    content->setProperty(content_placed, before.isValid() && now.isValid() ? now.expandedTo(before) : now);
    auto* const splitter = qobject_cast<QSplitter*>(section->parentWidget());
    if (splitter == nullptr || splitter->count() < 2 || !now.isValid())
        return;
    bool const across = splitter->orientation() == Qt::Horizontal;
    int const needs = across ? now.width() : now.height();
    // Only content that came to need more: a part the user made smaller keeps its size until then.
    if (before.isValid() && needs <= (across ? before.width() : before.height()))
        return;
    int const index = splitter->indexOf(section);
    QList<int> sizes = splitter->sizes();
    int const total = std::accumulate(sizes.begin(), sizes.end(), 0);
    // What the part holds beside its content (its tabs, frames) comes on top.
    int const frame = std::max(0, across ? section->width() - content->width() : section->height() - content->height());
    int const wanted = std::min(needs + frame, total / 2);
    if (wanted <= sizes[index])
        return;
    // The room comes from the largest part beside it.
    int largest = index == 0 ? 1 : 0;
    for (int i = 0; i < sizes.size(); ++i)
        if (i != index && sizes[i] > sizes[largest])
            largest = i;
    int const taken = std::min(wanted - sizes[index], std::max(0, sizes[largest] - total / 2));
    if (taken <= 0)
        return;
    sizes[index] += taken;
    sizes[largest] -= taken;
    splitter->setSizes(sizes);
}

void ContainerWidget::dropItem(DockItem* item, QPoint global)
{
    SectionWidget* const from = item->m_section.data();
    SectionWidget* target = nullptr;
    for (SectionWidget* section : sections())
        if (section->isVisible() && section->rect().contains(section->mapFromGlobal(global)))
        {
            target = section;
            break;
        }
    if (target == nullptr && !(isVisible() && rect().contains(mapFromGlobal(global))))
    {
        if (!item->m_windowable)
            return;
        item->setDockArea(e_floating, nullptr);
        if (SectionWidget* const section = item->m_section.data(); section != nullptr && section->area == e_floating)
        {
            section->window()->move(global);
            section->window()->show();
        }
        return;
    }
    QWidget const* const over = target != nullptr ? static_cast<QWidget*>(target) : this;
    DropArea area = AreaAt(over->rect(), over->mapFromGlobal(global));
    // A floating section stands in no splitter: docks dropped on it join it.
    if (target != nullptr && target->area == e_floating)
        area = e_center;
    // Dropping a dock on its own section changes nothing but a split of it beside its other tabs.
    if (target == from && (area == e_center || from->count() == 1))
        return;
    item->setDockArea(area, target);
    // The dock the user just moved is the one to see.
    if (SectionWidget* const section = item->m_section.data())
        section->setCurrent(item);
}

void ContainerWidget::insertBeside(QWidget* reference, SectionWidget* added, DropArea area, QSize size_hint,
                                   QSize content_needs)
{
    Qt::Orientation const orientation = IsVertical(area) ? Qt::Vertical : Qt::Horizontal;
    // A splitter left with one part (docks beside it were closed) takes the new part beside that one, so
    // that nothing already shown changes its parent: a widget given another parent is hidden for a moment,
    // and a hidden command panel ends its tool.
    QSplitter* splitter = nullptr;
    if (auto* const alone = qobject_cast<QSplitter*>(reference); alone != nullptr && alone->count() == 1)
        splitter = alone;
    else if (auto* const parent_splitter = qobject_cast<QSplitter*>(reference->parentWidget());
             parent_splitter != nullptr && reference != m_root && parent_splitter->count() == 1)
        splitter = parent_splitter;
    QWidget* const host = splitter != nullptr ? static_cast<QWidget*>(splitter) : reference;
    // The root always fills the container, also before the layout has given it that geometry.
    QRect const geometry = host == m_root ? contentsRect() : host->geometry();
    bool const first = GoesFirst(area);
    if (splitter != nullptr)
    {
        reference = splitter->widget(0);
        splitter->setOrientation(orientation);
        splitter->insertWidget(first ? 0 : 1, added);
    }
    else
    {
        splitter = NewSplitter(orientation);
        if (auto* const parent_splitter = qobject_cast<QSplitter*>(reference->parentWidget());
            parent_splitter != nullptr && reference != m_root)
            parent_splitter->replaceWidget(parent_splitter->indexOf(reference), splitter);
        else
            setRoot(splitter);
        splitter->addWidget(first ? added : reference);
        splitter->addWidget(first ? reference : added);
    }
    int const total =
        std::max(2, (orientation == Qt::Horizontal ? geometry.width() : geometry.height()) - splitter->handleWidth());
    // The sizes below are shares of this space until the layout runs again.
    splitter->setGeometry(geometry);
    int added_size = total / 2;
    if (!IsHalf(area))
    {
        int const hint = orientation == Qt::Horizontal ? size_hint.width() : size_hint.height();
        added_size = hint > 0 ? std::clamp(hint, 1, std::max(1, total - 1)) : total / 2;
        // As wide as its content needs, while what it stands beside keeps half of the room.
        int const needs = orientation == Qt::Horizontal ? content_needs.width() : content_needs.height();
        if (needs > added_size)
            added_size = std::max(added_size, std::min(needs, total / 2));
    }
    int const rest = std::max(1, total - added_size);
    splitter->setSizes(first ? QList<int>{added_size, rest} : QList<int>{rest, added_size});
    reference->show();
    // The splitter places its children only when it lays out; until then the parts get the places it
    // will give them, so that further docks placed at once beside them measure the right space.
    QRect lead(QPoint(0, 0), geometry.size());
    QRect trail = lead;
    int const lead_size = first ? added_size : rest;
    if (orientation == Qt::Horizontal)
    {
        lead.setWidth(lead_size);
        trail.setLeft(lead_size + splitter->handleWidth());
    }
    else
    {
        lead.setHeight(lead_size);
        trail.setTop(lead_size + splitter->handleWidth());
    }
    (first ? static_cast<QWidget*>(added) : reference)->setGeometry(lead);
    (first ? reference : static_cast<QWidget*>(added))->setGeometry(trail);
}

void ContainerWidget::setRoot(QWidget* root)
{
    if (m_root == root)
        return;
    QWidget* const old = m_root;
    m_root = root;
    if (old != nullptr)
        m_layout->removeWidget(old);
    if (root != nullptr)
    {
        root->setParent(this);
        m_layout->addWidget(root);
    }
}

void ContainerWidget::takeOut(DockItem* item)
{
    SectionWidget* const section = item->m_section.data();
    if (section == nullptr)
        return;
    section->takeItem(item);
    if (section->count() == 0)
        prune(section);
}

void ContainerWidget::prune(SectionWidget* section)
{
    auto const floating = std::find(m_floating.begin(), m_floating.end(), section);
    if (floating != m_floating.end())
    {
        m_floating.erase(floating);
        QWidget* const window = section->window();
        window->hide();
        window->deleteLater();
        return;
    }
    // Hiding the section may close other docks (a command panel's hide ends its tool), which prunes them
    // first: its place is looked up after.
    section->hide();
    QWidget* part = section;
    // Only empty parts go: a splitter left with one part keeps it where it is, since a part moved to
    // another parent is hidden for a moment, and so would be every panel in it.
    while (part != nullptr)
    {
        auto* const splitter = qobject_cast<QSplitter*>(part->parentWidget());
        part->hide();
        part->setParent(nullptr);
        part->deleteLater();
        if (part == m_root)
        {
            m_layout->removeWidget(part);
            m_root = nullptr;
            break;
        }
        part = splitter != nullptr && splitter->count() == 0 ? splitter : nullptr;
    }
    refreshVisibility();
}

SectionWidget* ContainerWidget::firstSection(bool create)
{
    for (SectionWidget* section : sections())
        if (section->area != e_floating)
            return section;
    if (!create)
        return nullptr;
    auto* const section = new SectionWidget(this, e_center);
    if (m_root == nullptr)
        setRoot(section);
    else
        insertBeside(m_root, section, e_right_half, QSize());
    return section;
}

void ContainerWidget::refreshVisibility()
{
    if (isResetting())
        return;
    // Returns whether the part holds a shown item.
    std::function<bool(QWidget*)> const apply = [&apply](QWidget* part) -> bool
    {
        bool shown = false;
        if (auto* const section = qobject_cast<SectionWidget*>(part))
            shown = section->hasShownItems();
        else if (auto* const splitter = qobject_cast<QSplitter*>(part))
            for (int i = 0; i < splitter->count(); ++i)
                shown = apply(splitter->widget(i)) || shown;
        part->setVisible(shown);
        return shown;
    };
    if (m_root != nullptr)
        apply(m_root);
    // A floating section's window goes when it has nothing to show, but is shown only by whoever shows its
    // dock, once placed: a window shown before it is placed is placed by the window manager, which may then
    // take the move that follows its own way.
    for (QPointer<SectionWidget> const& section : m_floating)
        if (!section.isNull())
        {
            bool const shown = section->hasShownItems();
            section->setVisible(shown);
            if (!shown && section->window()->isVisible())
                section->window()->hide();
        }
}
} // namespace KALTO
