#include "Outside/Widgets/Popups/DialogPlacement.h"

#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
QRect AvailableArea(QWidget const* near)
{
    QScreen* const screen = QTTools::ScreenForWidget(near);
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect KeepOnScreen(QRect rect, QRect const& area)
{
    if (!area.isValid())
        return rect;
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - rect.height() + 1));
    return rect;
}

/// The window manager's frame around a window: the window's own once it was shown framed, else that of the
/// framed window the dialog comes from (the same window manager frames both alike), else none.
QMargins FrameMargins(QWidget const* widget, QWidget const* anchor)
{
    if (QWindow const* const own = widget->windowHandle(); own != nullptr && !own->frameMargins().isNull())
        return own->frameMargins();
    for (QWidget const* other :
         {anchor != nullptr ? anchor->window() : nullptr, WidgetOptions::new_window_parent.get()})
        if (other != nullptr && other != widget && other->isVisible() && other->windowHandle() != nullptr)
        {
            QMargins const margins = other->windowHandle()->frameMargins();
            if (!margins.isNull())
                return margins;
        }
    return {};
}

/// The header of a view's columns, or null for a view without one.
QHeaderView const* ColumnsHeader(QAbstractItemView const* view)
{
    if (auto const* const tree = qobject_cast<QTreeView const*>(view))
        return tree->header();
    if (auto const* const table = qobject_cast<QTableView const*>(view))
        return table->horizontalHeader();
    return nullptr;
}

/// The size a scroll area needs to show all of its content without scrolling (its own hint is capped or
/// fixed), within the limit; an invalid size for areas whose content has no size of its own.
QSize ContentSize(QAbstractScrollArea* area, QSize const& limit)
{
    QSize needed;
    if (auto* const scroll = qobject_cast<QScrollArea*>(area))
    {
        QWidget const* const content = scroll->widget();
        if (content == nullptr)
            return {};
        int const frame = 2 * scroll->frameWidth();
        needed = (scroll->widgetResizable()
                      ? content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize())
                      : content->size()) +
                 QSize(frame, frame);
        // A page taller than the room scrolls down inside: its bar takes a part of the width.
        if (needed.height() > limit.height() && scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            needed.rwidth() += scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    }
    else if (auto* const view = qobject_cast<QAbstractItemView*>(area))
    {
        QAbstractScrollArea::SizeAdjustPolicy const policy = view->sizeAdjustPolicy();
        view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        needed = view->sizeHint();
        view->setSizeAdjustPolicy(policy);
        // A last column stretched to the view's width (the width it was last given, maybe before it was ever
        // laid out) asks for that width again: it needs only the width of its own title and items.
        if (QHeaderView const* const header = ColumnsHeader(view);
            header != nullptr && header->stretchLastSection() && header->count() > header->hiddenSectionCount())
        {
            int visual = header->count() - 1;
            while (visual > 0 && header->isSectionHidden(header->logicalIndex(visual)))
                --visual;
            int const last = header->logicalIndex(visual);
            int const own = std::max({header->isHidden() ? 0 : header->sectionSizeHint(last),
                                      view->sizeHintForColumn(last), header->minimumSectionSize()});
            needed.rwidth() -= std::max(0, header->sectionSize(last) - own);
        }
        // A long list scrolls inside: its rows take at most half the room.
        needed.setHeight(std::min(needed.height(), limit.height() / 2));
    }
    return needed.isValid() ? needed.boundedTo(limit) : QSize();
}

/// Makes the layouts from the widget up to the window read their hints anew (a window never shown may not hear
/// of a child's new minimum otherwise).
void InvalidateLayoutsUp(QWidget* from, QWidget const* window)
{
    for (QWidget* up = from; up != nullptr; up = up->parentWidget())
    {
        if (QLayout* const layout = up->layout())
            layout->invalidate();
        if (up == window)
            break;
        // Its place in the layout above keeps its hints until told (a page behind another tells nobody).
        up->updateGeometry();
    }
}

/// Whether the widget stands on a page of the window that another page covers for now (a tab not chosen): it
/// is hidden only by stacks of pages.
bool OnAPageBehind(QWidget const* widget, QWidget const* window)
{
    for (QWidget const* up = widget; up != nullptr && up != window; up = up->parentWidget())
        if (up->isHidden() && qobject_cast<QStackedWidget const*>(up->parentWidget()) == nullptr)
            return false;
    return true;
}

/// The size the window needs for its content, within the limit: its layout's hint, with every shown scroll area
/// asking for its whole content rather than its own capped hint, and the height its width needs for wrapped
/// texts.
QSize NeededSize(QWidget* widget, QSize const& limit)
{
    QSize hint = widget->sizeHint().expandedTo(widget->minimumSizeHint());
    // Each scroll area asks for its content through its minimum size while the window's hint is read.
    // (A raised minimum resizes a smaller area at once: it is given its size back with its minimum, for the
    // layout to place it again, and so that it is not taken as having room for its content next time.)
    struct Lifted
    {
        QPointer<QWidget> area;
        QSize minimum;
        QSize size;
    };
    std::vector<Lifted> lifted;
    // A table widened after the hint was read widens the pages it stands on.
    bool widened = false;
    // Inner areas first: a page of areas asks for them at their raised sizes.
    QList<QAbstractScrollArea*> areas = widget->findChildren<QAbstractScrollArea*>();
    std::reverse(areas.begin(), areas.end());
    for (QAbstractScrollArea* area : areas)
    {
        // A header is a part of its view, sized by it.
        bool const shown = area->isVisibleTo(widget);
        if ((!shown && !OnAPageBehind(area, widget)) || qobject_cast<QHeaderView*>(area) != nullptr)
            continue;
        QSize needed = ContentSize(area, limit);
        // A page behind another asks for its width only: chosen, it scrolls down inside rather than sideways.
        if (!shown && needed.isValid())
            needed.setHeight(area->minimumHeight());
        if (!needed.isValid() || (needed.width() <= area->width() && needed.height() <= area->height() &&
                                  area->testAttribute(Qt::WA_WState_Visible)))
            continue;
        QSize const minimum = area->minimumSize();
        QSize const raised = minimum.expandedTo(needed).boundedTo(area->maximumSize());
        if (raised == minimum)
            continue;
        // A table keeps its columns whole however the window's layout shares the width out: it stays as wide
        // as its columns (up to half the screen); a page is only asked for while the window is sized.
        if (qobject_cast<QAbstractItemView*>(area) != nullptr)
        {
            area->setMinimumWidth(std::min(raised.width(), limit.width() / 2));
            InvalidateLayoutsUp(area->parentWidget(), widget);
            widened = true;
            if (raised.height() == minimum.height())
                continue;
        }
        lifted.push_back({area, area->minimumSize(), area->size()});
        area->setMinimumSize(raised);
        InvalidateLayoutsUp(area->parentWidget(), widget);
    }
    if (!lifted.empty() || widened)
    {
        hint = hint.expandedTo(widget->sizeHint().expandedTo(widget->minimumSizeHint()));
        for (Lifted const& raised : lifted)
            if (!raised.area.isNull())
            {
                raised.area->setMinimumSize(raised.minimum);
                raised.area->resize(raised.size);
                InvalidateLayoutsUp(raised.area->parentWidget(), widget);
            }
    }
    hint = hint.boundedTo(limit);
    if (widget->hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), std::min(widget->heightForWidth(hint.width()), limit.height())));
    return hint.boundedTo(limit).expandedTo(widget->minimumSize());
}

/// Grows the shown window to what its content needs now, its frame kept on the screen (the area).
void GrowToContent(QWidget* window, QRect const& area)
{
    QWindow const* const handle = window->windowHandle();
    QMargins const margins = handle != nullptr ? handle->frameMargins() : QMargins();
    QSize const size = NeededSize(window, area.marginsRemoved(margins).size()).expandedTo(window->size());
    QRect const kept = KeepOnScreen(QRect(window->frameGeometry().topLeft(), size.grownBy(margins)), area);
    if (kept != window->frameGeometry())
    {
        window->resize(kept.marginsRemoved(margins).size());
        window->move(kept.topLeft());
    }
}

/// Grows the window to its content once the events of the moment are handled (once for many asks).
void GrowLater(QWidget* window)
{
    char const* const pending = "kalto_grow_pending";
    if (window->property(pending).toBool())
        return;
    window->setProperty(pending, true);
    QPointer<QWidget> const shown_in = window;
    QTimer::singleShot(0, window,
                       [shown_in, pending]()
                       {
                           if (shown_in.isNull())
                               return;
                           shown_in->setProperty(pending, false);
                           QRect const area = AvailableArea(shown_in);
                           if (shown_in->isVisible() && area.isValid() &&
                               !(shown_in->windowFlags() & Qt::FramelessWindowHint))
                               GrowToContent(shown_in, area);
                       });
}

/// The size of the area's whole content as it was when the window was fitted (a property of the area).
char const* const content_fitted = "kalto_content_fitted";

/// The window grows to what its content needs as that grows after it was fitted: a page chosen later (a tab),
/// its texts filled in as it shows, or a part of a page shown later (a picture's preview) that would make the
/// page scroll, or a table's columns that would scroll sideways. A window made smaller by hand stays so until
/// its content grows.
void FitGrowingContent(QWidget* window, QSize const& room)
{
    char const* const watched = "kalto_fits_its_window";
    for (QStackedWidget* stack : window->findChildren<QStackedWidget*>())
    {
        if (stack->property(watched).toBool())
            continue;
        stack->setProperty(watched, true);
        QObject::connect(stack, &QStackedWidget::currentChanged, stack, [stack]() { GrowLater(stack->window()); });
    }
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>())
    {
        if (qobject_cast<QHeaderView*>(area) != nullptr)
            continue;
        area->setProperty(content_fitted, ContentSize(area, room));
        if (area->property(watched).toBool())
            continue;
        area->setProperty(watched, true);
        // A list scrolls down through its rows by nature; a page grows either way.
        std::vector<QScrollBar*> bars{area->horizontalScrollBar()};
        if (qobject_cast<QScrollArea*>(area) != nullptr)
            bars.push_back(area->verticalScrollBar());
        for (QScrollBar* bar : bars)
            QObject::connect(bar, &QScrollBar::rangeChanged, area,
                             [area, room](int, int maximum)
                             {
                                 QSize const before = area->property(content_fitted).toSize();
                                 if (maximum <= 0 || !area->window()->isVisible())
                                     return;
                                 QSize const now = ContentSize(area, room);
                                 area->setProperty(content_fitted, now);
                                 if (now.isValid() && (!before.isValid() || now.width() > before.width() ||
                                                       now.height() > before.height()))
                                     GrowLater(area->window());
                             });
    }
}

/// Once the window manager has framed a shown window, fits it once more: the content may have settled after it
/// showed (pages and texts filled in when shown) and only now is the frame known. The window grows to what its
/// content needs and its frame is brought back onto the screen. It looks a few times a second for at most ten
/// seconds (a loaded machine's window manager may take a while), then goes (also when the window hides first).
class FrameKeeper : public QObject
{
  public:
    FrameKeeper(QWidget* window, QRect const& area) : QObject(window), m_window(window), m_area(area)
    {
        setObjectName(Name());
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &FrameKeeper::look);
        m_timer.start();
    }

    /// The name it goes by among the window's children: one keeper per window at a time.
    static QString Name() { return QStringLiteral("kalto_frame_keeper"); }

  private:
    void look()
    {
        QWindow const* const handle = m_window->windowHandle();
        if (!m_window->isVisible() || ++m_looks > 200)
        {
            finish();
            return;
        }
        if (handle == nullptr || handle->frameMargins().isNull())
            return;
        GrowToContent(m_window, m_area);
        finish();
    }

    void finish()
    {
        m_timer.stop();
        deleteLater();
    }

    QWidget* m_window;
    QRect m_area;
    QTimer m_timer;
    int m_looks = 0;
};
/// A box that waits for an answer stays in front of the windows shown after it (a start-up error before the
/// first-run pages, say): it is raised again over the window just shown, and has the keyboard.
void KeepBoxesInFront(QWidget* shown)
{
    if (qobject_cast<QMessageBox const*>(shown) != nullptr || shown->windowHandle() == nullptr)
        return;
    QMessageBox* waiting = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* const box = qobject_cast<QMessageBox*>(top);
            box != nullptr && box->isVisible() && box->windowHandle() != nullptr)
        {
            // The window manager keeps a window above the one it stands for.
            if (box->parentWidget() == nullptr && box->windowHandle()->transientParent() == nullptr)
                box->windowHandle()->setTransientParent(shown->windowHandle());
            box->raise();
            waiting = box;
        }
    if (waiting != nullptr)
        waiting->activateWindow();
}
} // namespace

void DialogPlacement::Show(QWidget* widget, PopupInfo const& target, PopupInfo const& origin)
{
    if (widget == nullptr)
        return;
    QWidget* const anchor = target.anchor() != nullptr ? target.anchor() : origin.anchor();
    if (!widget->isWindow())
        widget->setParent(anchor != nullptr ? anchor->window() : WidgetOptions::new_window_parent.get(), Qt::Tool);
    else if (widget->parentWidget() == nullptr && WidgetOptions::new_window_parent.get() != nullptr &&
             WidgetOptions::new_window_parent.get() != widget)
        widget->setParent(WidgetOptions::new_window_parent.get(), widget->windowFlags());
    else if (!(widget->windowFlags() & Qt::Dialog))
        widget->setWindowFlag(Qt::Tool, true);
    widget->ensurePolished();
    bool const full_screen = target.hasFlag(PopupInfo::e_full_screen) && anchor != nullptr;
    QRect const area = AvailableArea(anchor);
    // The whole window, its frame included, stands on the screen: the content gets the room inside the frame.
    QMargins const margins =
        full_screen || (widget->windowFlags() & Qt::FramelessWindowHint) ? QMargins() : FrameMargins(widget, anchor);
    QSize const room = area.isValid() ? area.marginsRemoved(margins).size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QRect placed;
    if (full_screen)
        placed = anchor->window()->geometry();
    else if (target.rect().isValid() || target.rect().size() == QSize(-1, -1))
    {
        // At the given rectangle (where the window last stood, or the menu it was chosen from), as large as
        // its content needs at the least.
        placed = target.rect();
        QSize const needed = NeededSize(widget, room);
        placed.setSize(placed.size() == QSize(-1, -1) ? needed : placed.size().expandedTo(needed));
    }
    else
    {
        placed = QRect(QPoint(0, 0), NeededSize(widget, room));
        if (anchor != nullptr && anchor->isVisible() && !anchor->isWindow())
            placed.moveTopLeft(anchor->mapToGlobal(QPoint(0, anchor->height())));
        else if (anchor != nullptr)
            placed.moveCenter(anchor->window()->frameGeometry().center());
        else if (QScreen* const screen = QGuiApplication::primaryScreen())
            placed.moveCenter(screen->availableGeometry().center());
    }
    // A full-screen pop-up covers its window wherever that is; a given rectangle is the window's inside, as a
    // placement given back records it; any other window is placed by its frame, which the window manager then
    // puts where it was asked (a window placed by its inside would stand lower by the frame's title bar).
    if (full_screen)
        widget->setGeometry(placed);
    else if (target.rect().isValid())
        widget->setGeometry(KeepOnScreen(placed.marginsAdded(margins), area).marginsRemoved(margins));
    else
    {
        QRect const frame = KeepOnScreen(placed.marginsAdded(margins), area);
        widget->resize(frame.marginsRemoved(margins).size());
        widget->move(frame.topLeft());
    }
    widget->show();
    // The title is whole in the frame's title bar (a box sizes itself as it shows, and keeps to that).
    if (!full_screen && !(widget->windowFlags() & Qt::FramelessWindowHint))
        if (int const title = std::min(TitleBarWidth(widget), room.width());
            widget->width() < title && widget->maximumWidth() >= title)
            widget->resize(title, widget->height());
    widget->raise();
    widget->activateWindow();
    if (qobject_cast<QMessageBox*>(widget) != nullptr)
        KeepInFront(widget);
    else
        KeepBoxesInFront(widget);
    if (!full_screen && area.isValid() && !(widget->windowFlags() & Qt::FramelessWindowHint) &&
        widget->findChild<QObject*>(FrameKeeper::Name(), Qt::FindDirectChildrenOnly) == nullptr)
        new FrameKeeper(widget, area);
    if (!full_screen && area.isValid() && !(widget->windowFlags() & Qt::FramelessWindowHint))
    {
        FitGrowingContent(widget, room);
    }
    if (target.callback)
        target.callback();
}

QSize DialogPlacement::ContentSize(QWidget* widget, QSize const& limit)
{
    return widget != nullptr ? NeededSize(widget, limit) : QSize();
}

int DialogPlacement::TitleBarWidth(QWidget const* window)
{
    QString title = window->windowTitle();
    title.remove(QLatin1String("[*]"));
    if (title.isEmpty())
        return 0;
    QFont bold = window->font();
    bold.setBold(true);
    QFontMetrics const metrics(bold);
    QWindow const* const handle = window->windowHandle();
    int const bar = std::max(handle != nullptr ? handle->frameMargins().top() : 0, metrics.height() + 8);
    return metrics.horizontalAdvance(title) + 5 * bar;
}

void DialogPlacement::KeepInFront(QWidget* box)
{
    if (box == nullptr || box->windowHandle() == nullptr)
        return;
    QWidget const* const front = QApplication::activeWindow();
    if (front != nullptr && front != box && front->windowHandle() != nullptr &&
        box->windowHandle()->transientParent() != front->windowHandle())
        box->windowHandle()->setTransientParent(front->windowHandle());
    box->raise();
    box->activateWindow();
}

void DialogPlacement::Hide(QWidget* widget, PopupInfo const& popup)
{
    if (widget == nullptr)
        return;
    widget->hide();
    if (popup.callback)
        popup.callback();
}
} // namespace KALTO
