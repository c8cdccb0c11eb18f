/*
 * Embeds a native graphics window in a widget and keeps its size, input and background colour in
 * step with it. An application-wide event filter passes on mouse and key events that reach other
 * objects while they are meant for this widget. Resizing takes two steps: fitContainedWidget
 * pauses drawing and starts a short timer, and deferredResize applies the size once it holds the
 * locks of both device and window, or else starts the timer again. A second timer keeps a visible
 * window exposed and animating.
 */
#include "Modules/KALTOGraphics/Windows/QTGraphicsWidget.h"

#include "Base/Threads/WLock.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWindow.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace KALTO
{
GlobalGraphicsWidgetEventFilter::GlobalGraphicsWidgetEventFilter(QTGraphicsWidget* widget, QObject* parent)
    : QObject(parent), m_widget(widget)
{
}

// Returning true ends the delivery of the event to its original receiver; false lets it go on as
// usual.
bool GlobalGraphicsWidgetEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    QEvent::Type const type = event->type();
    bool const mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
    bool const key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    // Every event of the application passes here: the common case leaves at once.
    if (!mouse && !key)
        return false;
    // Events addressed to a QWindow are left alone; only those that reach a widget or another
    // object are considered for forwarding.
    if (m_widget->isHidden() || qobject_cast<QWindow*>(watched) != nullptr)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A widget with the keyboard focus keeps its own input.
    if (widget && widget->hasFocus())
        return false;
    if (mouse)
    {
        if (!qobject_cast<QTGraphicsWidget*>(watched) && !dynamic_cast<WindowContainer*>(watched))
            return false;
        auto* mouseEvent = static_cast<QMouseEvent*>(event);
        QPointF const global = mouseEvent->globalPosition();
        QPoint const rounded(int(std::lround(global.x())), int(std::lround(global.y())));
        QWidget* parent = m_widget->parentWidget();
        // geometry() is in the parent's coordinates, or in screen coordinates for a widget without
        // parent, so the point is converted to match before the test.
        QPoint const inParent = parent ? parent->mapFromGlobal(rounded) : rounded;
        if (!m_widget->geometry().contains(inParent))
            return false;
        // The local position of the original event refers to the watched object, so a new event is
        // made with the position relative to this widget.
        QMouseEvent forwarded(type, m_widget->mapFromGlobal(global), global, mouseEvent->button(),
                              mouseEvent->buttons(), mouseEvent->modifiers(), QPointingDevice::primaryPointingDevice());
        // event() is protected in QWidget but public in QObject, hence the cast; the virtual call
        // still reaches the widget's override. Calling it directly also bypasses the event
        // filters, so the forwarded event does not come back here.
        static_cast<QObject*>(m_widget)->event(&forwarded);
        return true;
    }
    // Keys follow the pointer: without a focused receiver they go to the view the mouse is over.
    if (m_widget->underMouse())
    {
        static_cast<QObject*>(m_widget)->event(event);
        return true;
    }
    return false;
}

QTGraphicsWidget::QTGraphicsWidget(QTGraphicsWindow* window, QWidget* parent)
    : WindowContainer(parent), m_window(window), m_background(RGBColor::CreateRGBA32BitColor(0xFFFFFE00u))
{
    m_restart_timer = new QTimer(this);
    m_filter = new GlobalGraphicsWidgetEventFilter(this, this);
    // The container takes ownership of the window, so this class does not delete it.
    contained_widget = QWidget::createWindowContainer(window, this);
    contained_widget->setAttribute(Qt::WA_MouseTracking);
    // Being single-shot, the timer is restarted by each new start(50), so a quick run of size
    // changes ends in one deferredResize.
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] { deferredResize(); });
    QCoreApplication::instance()->installEventFilter(m_filter);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setContextMenuPolicy(Qt::CustomContextMenu);
    grabGesture(Qt::TapAndHoldGesture);
    if (window)
    {
        connect(this, &QWidget::customContextMenuRequested, window, &QTGraphicsWindow::contextMenu);
        connect(window, &QTGraphicsWindow::mouseInScreenSignal, this, &QTGraphicsWidget::mouseInScreenSignal);
    }
    m_restart_timer->setInterval(1000);
    connect(m_restart_timer, &QTimer::timeout, this,
            [this]
            {
                // Repeated every 1000 ms, but a hidden widget leaves its window untouched.
                if (m_window && isVisible())
                {
                    m_window->setExposed(true);
                    m_window->setAnimating(true);
                }
            });
    m_restart_timer->start();
}

QTGraphicsWidget::~QTGraphicsWidget()
{
    // The application object may already be gone when the last widgets are destroyed at program
    // end.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_filter);
}

// The window must get the camera first, because updateBackgroundColor reads it back from there.
void QTGraphicsWidget::setCamera(UUID const& camera)
{
    if (m_window)
        m_window->setCamera(camera);
    updateBackgroundColor();
}

void QTGraphicsWidget::setModelManager(QTModelManager* manager, bool follow)
{
    if (m_window)
        m_window->setModelManager(manager, follow);
}

void QTGraphicsWidget::updateBackgroundColor()
{
    DynamicPointer<Camera> const camera = m_window ? m_window->getCamera() : DynamicPointer<Camera>();
    if (!camera)
        return;
    RGBColor const colour = camera->backgroundColor();
    // Setting a palette causes a repaint, so an unchanged colour stops here.
    if (colour == m_background)
        return;
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, backgroundRole(), QBrush(QTTools::convert(colour)));
    setPalette(palette);
    // The contained widget gets the same palette, so that both show one colour while the window is
    // not drawn.
    if (contained_widget)
        contained_widget->setPalette(palette);
    m_background = colour;
}

void QTGraphicsWidget::fitContainedWidget()
{
    if (!isVisible() || !contained_widget)
        return;
    QRect const target(QPoint(0, 0), size());
    // Nothing to do when the size already fits; neither the pause nor the timer is started.
    if (contained_widget->geometry() == target)
        return;
    // Only the width decides. A contained widget of 800 in a width of 1000 gives 0.8 and is hidden
    // until deferredResize shows it again; 950 gives 0.95 and stays visible. A width of zero gives
    // 0.0 and hides it as well.
    double const ratio = width() > 0 ? double(contained_widget->width()) / double(width()) : 0.0;
    if (ratio > 1.1 || ratio < 0.9)
        contained_widget->hide();
    if (m_window)
        m_window->pause(TimeSpan(0.05));
    timer->start(50);
}

void QTGraphicsWidget::deferredResize()
{
    // Both locks are declared empty at function level so that, once taken, they last until the
    // resize is done. They are taken device first, then window, and released in reverse order.
    WLock deviceLock(static_cast<void const*>(nullptr));
    WLock windowLock(static_cast<void const*>(nullptr));
    bool locked = false;
    if (m_window && m_window->device())
    {
        // The zero asks for the lock without waiting, so the user-interface thread does not stall
        // behind a frame; isLocked tells whether it was obtained.
        deviceLock = WLock(static_cast<void const*>(&m_window->device()->readyFlag()), std::uint64_t(0));
        if (deviceLock.isLocked())
        {
            // The lock goes by address, and the address of the WindowInstance base can differ from
            // that of the whole window object, so the cast must stay.
            windowLock = WLock(static_cast<void const*>(static_cast<WindowInstance*>(m_window)), std::uint64_t(0));
            locked = windowLock.isLocked();
        }
    }
    if (!isVisible())
        return;
    // locked can only be true when m_window is set, which is why the window is used below without
    // another test.
    if (locked && contained_widget)
    {
        contained_widget->show();
        contained_widget->setGeometry(QRect(QPoint(0, 0), size()));
        m_window->updateSize();
    }
    else
    {
        // A frame holds the device or the window: try again shortly.
        if (m_window)
            m_window->pause(TimeSpan(0.05));
        timer->start(50);
    }
}

// Swallows key presses, focus gains and resizes of the objects it is installed on; all else, key
// releases included, goes to the base class. It is separate from the application-wide filter in
// m_filter.
bool QTGraphicsWidget::eventFilter(QObject* watched, QEvent* event)
{
    QEvent::Type const type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::FocusIn || type == QEvent::Resize)
        return true;
    return QObject::eventFilter(watched, event);
}
} // namespace KALTO
