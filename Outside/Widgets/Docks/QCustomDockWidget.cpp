/*
 * Wraps a main widget in a pane that a container can hold as a tab, float in a window or spread
 * over its whole window. The show calls first settle a place, then end in showDock(bool) or popUp,
 * which mark the dock shown and make it the current item of its section. Since section() is
 * dereferenced after a placement, isDocked() is asked again first. An event filter on the main
 * widget turns its title and icon changes into tab refreshes, and the section reads the results
 * back through tabText and tabIcon.
 */
#include "Outside/Widgets/Docks/QCustomDockWidget.h"

#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Popups/DialogPlacement.h"
#include "Outside/Widgets/Popups/PopupManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace KALTO
{
QCustomDockWidget::QCustomDockWidget(QWidget* main, RibbonArea area, ContainerWidget* container) : DockItem(this)
{
    init(main);
    setRibbonArea(area);
    setContainer(container);
}

QCustomDockWidget::QCustomDockWidget(QWidget* main, ContainerWidget* container) : DockItem(this)
{
    init(main);
    setContainer(container);
}

QCustomDockWidget::~QCustomDockWidget()
{
    // The main widget, once in the layout, is a child that the base destructor deletes after this
    // body, so it is normally still alive here; m_main is null if it was deleted earlier.
    if (!m_main.isNull())
        m_main->removeEventFilter(this);
}

void QCustomDockWidget::init(QWidget* main)
{
    m_main = main;
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (main != nullptr)
    {
        layout->addWidget(main);
        main->installEventFilter(this);
        m_icon = main->windowIcon();
    }
}

void QCustomDockWidget::showDock(bool show)
{
    if (!show)
    {
        // Hiding a dock that has no place yet does nothing; it is not placed just to be hidden.
        if (isDocked())
            setShown(false);
        return;
    }
    if (!isDocked())
    {
        PopupManager* const handler = PopupManager::PopupHandler();
        DropArea const area = handler != nullptr ? handler->defaultDropArea(this) : e_center;
        SectionWidget* const reference = handler != nullptr ? handler->defaultDropReference(this) : nullptr;
        setDockArea(area, reference);
        if (!isDocked())
            return;
    }
    // Marked shown before it is made current, because the section's refresh drops a current item
    // that is not shown.
    setShown(true);
    section()->setCurrent(this);
    if (section()->area == e_floating)
    {
        window()->show();
        window()->raise();
    }
}

void QCustomDockWidget::showDock(bool show, DropArea area, SectionWidget* reference)
{
    if (!show)
    {
        showDock(false);
        return;
    }
    // Placed first, so that showDock(true) finds it docked and leaves the pop-up handler's
    // defaults alone.
    setDockArea(area, reference);
    showDock(true);
}

void QCustomDockWidget::showDock(bool show, PopupInfo const& popup, SectionWidget* in_section)
{
    showDock(show, PopupInfo(), popup, in_section);
}

void QCustomDockWidget::showDock(bool show, PopupInfo const& from, PopupInfo const& to, SectionWidget* in_section)
{
    if (!show)
    {
        showDock(false);
        return;
    }
    if (in_section != nullptr)
    {
        showDock(true, e_center, in_section);
        return;
    }
    // A dock that has its place beside the others is shown there; only a loose one pops up.
    if (isDocked() && section()->area != e_floating && !m_fullscreen)
    {
        showDock(true);
        return;
    }
    // Reached by a dock that is loose, floating or full screen; the false also ends full-screen
    // mode.
    popUp(from, to, false);
}

void QCustomDockWidget::showDockFullscreen(bool show, PopupInfo const& popup)
{
    if (!show)
    {
        m_fullscreen = false;
        showDock(false);
        return;
    }
    PopupInfo target = popup;
    target.setFlag(PopupInfo::e_full_screen);
    ContainerWidget* const owner = container();
    // Without an anchor the target is rebuilt on the container, and only the callback is carried
    // over from the caller's popup.
    if (!target.hasAnchor() && owner != nullptr)
        target = [&]()
        {
            PopupInfo anchored(owner);
            anchored.setFlag(PopupInfo::e_full_screen);
            anchored.callback = popup.callback;
            return anchored;
        }();
    popUp(PopupInfo(), target, true);
}

void QCustomDockWidget::popUp(PopupInfo const& from, PopupInfo const& to, bool fullscreen)
{
    ContainerWidget* const owner = container();
    if (owner == nullptr)
        return;
    // A dock that already floats keeps its window and is only placed anew.
    if (!isDocked() || section()->area != e_floating)
        setDockArea(e_floating, nullptr);
    if (!isDocked())
        return;
    // Set before setCurrent, whose refresh reads isDockFullscreen to decide on the back button.
    m_fullscreen = fullscreen;
    setShown(true);
    section()->setCurrent(this);
    QWidget* const floating = window();
    // Qt hides a window when its flags change, so this must come before the placement shows it.
    floating->setWindowFlag(Qt::FramelessWindowHint, fullscreen);
    // A rectangle of size -1 x -1 places the dock's top-left corner there at its own size.
    bool const use_to = to.hasAnchor() || to.rect().isValid() || to.rect().size() == QSize(-1, -1) ||
                        to.hasFlag(PopupInfo::e_full_screen);
    // The unused one of the two goes along as the fallback. A `to` with a 0 x 0 rectangle, no
    // anchor and no full-screen flag counts as not given, and `from` then leads with an empty
    // fallback.
    DialogPlacement::Show(floating, use_to ? to : from, use_to ? from : PopupInfo());
    owner->pushWindowStack(this);
}

void QCustomDockWidget::removeDock(bool delete_later)
{
    m_fullscreen = false;
    if (ContainerWidget* const owner = section() != nullptr ? section()->container() : nullptr)
        owner->takeOut(this);
    if (delete_later)
        deleteLater();
}

void QCustomDockWidget::highlightDock(bool highlight)
{
    m_highlight = highlight;
    update();
}

QWidget* QCustomDockWidget::floatingWidget() const
{
    return section() != nullptr && section()->area == e_floating ? section()->window() : nullptr;
}

void QCustomDockWidget::setSizeHint(QSize const& size)
{
    m_size_hint = size;
    updateGeometry();
}

QSize QCustomDockWidget::sizeHint() const
{
    // With a set size of -1 x 300 and a main widget asking for 200 x 100, the result is 200 x 300.
    QSize hint = m_main.isNull() ? QWidget::sizeHint() : m_main->sizeHint();
    // A part given as -1 stays the main widget's.
    if (m_size_hint.width() >= 0)
        hint.setWidth(m_size_hint.width());
    if (m_size_hint.height() >= 0)
        hint.setHeight(m_size_hint.height());
    return hint;
}

TranslatedString QCustomDockWidget::title() const
{
    TranslatedString const set = DockItem::title();
    if (!set.isEmpty() || m_main.isNull())
        return set;
    String text;
    StringStream<QString>::toString(m_main->windowTitle(), text);
    return TranslatedString(text);
}

void QCustomDockWidget::setIconSlot(QIcon icon)
{
    // This icon holds until the main widget's window icon next changes, which overwrites it in
    // eventFilter. Only that path emits windowIconChanged.
    m_icon = std::move(icon);
    refreshTab();
}

bool QCustomDockWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_main.data())
    {
        if (event->type() == QEvent::WindowTitleChange)
            refreshTab();
        else if (event->type() == QEvent::WindowIconChange)
        {
            m_icon = m_main->windowIcon();
            refreshTab();
            emit windowIconChanged(m_icon);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QCustomDockWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_highlight)
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The two-pixel pen is centred on the rectangle's edge, so an inset of one keeps the whole
    // line inside: a 100 x 50 pane gets a 98 x 48 rectangle at (1, 1).
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

QString QCustomDockWidget::tabText() const
{
    return StringStream<QString>::fromString(title().translation());
}

QIcon QCustomDockWidget::tabIcon() const
{
    // An icon that was set or taken from the main widget wins; the icon id is looked up only when
    // there is none.
    if (!m_icon.isNull() || iconID().isEmpty())
        return m_icon;
    return QTIconManager::GetIconResourceBlocking(iconID());
}

void QCustomDockWidget::userClosed()
{
    if (!isDockVisible())
        return;
    m_fullscreen = false;
    showDock(false);
    // Emitted after the hiding, and not at all for a dock that was not visible.
    emit closedSignal();
}

void QCustomDockWidget::tabSelected(bool selected)
{
    emit dockSelectedSignal(selected);
}
} // namespace KALTO
