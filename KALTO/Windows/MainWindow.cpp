/*
 * Builds and runs the application's main window in two steps: the constructor makes only the
 * container and the corner overlay, and init() adds the layout, the ribbon, the start page and
 * camera docks, and the listeners. From then on the modified mark and the tab lock follow the
 * model manager through those listeners, while closing is handed to the window manager. The
 * destructor takes the container down before the rest of the window.
 */
#include "KALTO/Windows/MainWindow.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Logging/InfoPipe.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Startup/GettingStartedDialog.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Services/QTVibrationManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace KALTO
{
// The container has no parent until init() puts it in the window's layout; the destructor deletes
// it in either case.
MainWindow::MainWindow(QTWindowManager* window_manager, QTModelManager* model_manager)
    : KALTOWindow(nullptr), m_container(new ContainerWidget(nullptr)),
      m_window_manager(static_cast<QObject*>(window_manager)), m_model_manager(model_manager),
      m_corner_overlay(new QWidget(this))
{
}

MainWindow::~MainWindow()
{
    // Dialogs made later must not take a window that is gone as their parent.
    if (WidgetOptions::new_window_parent.get() == this)
        WidgetOptions::new_window_parent.set(nullptr);
    // The docks live in the container while docked: it goes first, while the window still stands; a dock
    // taken out of the layout has no parent and goes with the window as its child.
    QPointer<QWidget> const docks[] = {m_ribbon.data(), m_getting_started_dock.data(), m_camera_pane_dock.data()};
    // The copies above are guarded pointers, so a dock deleted along with the container reads as
    // null in the loop below instead of dangling.
    delete m_container;
    m_container = nullptr;
    for (QPointer<QWidget> const& dock : docks)
    {
        if (!dock.isNull() && dock->parentWidget() == nullptr)
        {
            dock->hide();
            dock->setParent(this);
        }
    }
    // Emptied here and not by the member's own destructor, so that what the lists hold is let go
    // while the other members still exist.
    for (auto& list : m_held)
        list.clear();
    m_held.clear();
}

KALTORibbon* MainWindow::ribbon() const
{
    return m_ribbon.data();
}

DockWidget<GettingStartedDialog>* MainWindow::gettingStartedDock() const
{
    return m_getting_started_dock.data();
}

DockWidget<CameraPane>* MainWindow::cameraPaneDock() const
{
    return m_camera_pane_dock.data();
}

QTWindowManager* MainWindow::windowManager() const
{
    // The pointer is kept as a QObject, and the cast back holds because the constructor and init()
    // store a QTWindowManager in it.
    return static_cast<QTWindowManager*>(m_window_manager.data());
}

void MainWindow::init(QTModelManager* model_manager, QTWindowManager* window_manager)
{
    m_model_manager = model_manager;
    m_window_manager = static_cast<QObject*>(window_manager);

    if (m_model_manager != nullptr)
    {
        QTModelManager* manager = m_model_manager;
        m_model_manager->change_time.addListener(
            new QTResourceListener([this, manager]() { setWindowModified(manager->hasBeenModified()); }, this), true);
    }
    // Once the manager is destroyed, windowManager() returns null, and closeEvent and event skip
    // their calls to it. With this window as the context, the connection also ends if the window
    // goes first.
    if (window_manager != nullptr)
        connect(window_manager, &QObject::destroyed, this, [this]() { m_window_manager = nullptr; });

    QTIconManager::SetWindowIcon("kalto");

    String title = ApplicationResource::application_name.get().translation();
    if (ApplicationResource::is_development_version.get())
        title += " (Beta Version)";
    // Qt shows the modified mark at this placeholder; without it in the title, setWindowModified
    // has nowhere to show the state.
    title += "[*]";
    setWindowTitle(StringStream<QString>::fromString(title));

    auto* layout = new QVBoxLayout();
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
    // The overlay has a layout for its own contents but is not part of the window's layout, so
    // moveEvent and resizeEvent have to position it.
    auto* overlay_layout = new QHBoxLayout(m_corner_overlay);
    overlay_layout->setSpacing(0);
    overlay_layout->setContentsMargins(0, 0, 0, 0);
    m_corner_overlay->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_corner_overlay->hide();
    setLayout(layout);

    auto* start_page = new GettingStartedDialog(model_manager, window_manager, m_container);
    m_getting_started_dock = new DockWidget<GettingStartedDialog>(start_page, e_tabs_top_left, m_container);
    m_getting_started_dock->setShowTab(false);
    m_getting_started_dock->setHidable(false);

    m_ribbon = new KALTORibbon(this, window_manager, model_manager, e_tabs_top_right);

    auto* pane = new CameraPane(window_manager, model_manager, nullptr);
    m_camera_pane_dock = new DockWidget<CameraPane>(pane, e_tabs_top_left, m_container);
    m_camera_pane_dock->setHidable(false);

    m_ribbon->setContainer(m_container);

    if (m_model_manager != nullptr)
    {
        DesignCommandManager& commands = m_model_manager->commandManager();
        ContainerWidget* container = m_container;
        auto* lock_listener = new QTResourceListener(
            [&commands, container]()
            {
                // The text is copied under the read lock and used after the lock is released, so
                // the container is not updated while commands are locked.
                TranslatedString current;
                {
                    auto lock = commands.commandReadLock();
                    current = commands.currentCommand().get();
                }
                // A current command with a non-empty text locks the tabs; an empty text unlocks
                // them.
                container->setTabLock(!current.translation().isEmpty());
            },
            this);
        commands.currentCommand().addListener(lock_listener, true);
    }
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        // A title already set does not translate itself, so it is fetched again in the new
        // language and replaces the one made in init().
        if (QTWindowManager* manager = windowManager())
            setWindowTitle(StringStream<QString>::fromString(manager->mainWindowPreferedName()));
        if (m_model_manager != nullptr)
            setWindowModified(m_model_manager->hasBeenModified());
    }
    return QWidget::event(event);
}

QSize MainWindow::minimumSizeHint() const
{
    QSize size = minimumSize();
    // Caps the minimum at the screen's usable area, so the window is not forced to be larger than
    // the screen. A minimum of 1200 by 900 with 1024 by 768 available gives 1024 by 768.
    if (QScreen* screen = QTTools::ScreenForWidget(this))
        size = size.boundedTo(screen->availableSize());
    return size;
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    // The back key is used up only when the container had something to pop; otherwise the base
    // class handles it like other keys.
    if (event->key() == Qt::Key_Back && m_container != nullptr && m_container->popWindowStack())
    {
        event->accept();
        QTVibrationManager::DefaultInstance().requestVibrate(QTVibrationManager::default_buzz_length.get());
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QPoint const corner = mapToGlobal(QPoint(width(), height()));
    m_corner_overlay->move(corner - QPoint(m_corner_overlay->width(), m_corner_overlay->height()));
    QWidget::moveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QPoint const corner = mapToGlobal(QPoint(width(), height()));
    m_corner_overlay->move(corner - QPoint(m_corner_overlay->width(), m_corner_overlay->height()));
    KALTOWindow::resizeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The manager gets the event itself and so can accept or refuse the close. Without a manager
    // the event stays accepted, as Qt delivers it, and the window closes.
    if (QTWindowManager* manager = windowManager())
        manager->closeWindow(this, event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    if (InfoPipe* log = QTTools::log())
        log->addMessage("Main Window Shown", 2);
    KALTOWindow::showEvent(event);
}

void MainWindow::hideEvent(QHideEvent* event)
{
    if (InfoPipe* log = QTTools::log())
        log->addMessage("Main Window Hidden", 2);
    KALTOWindow::hideEvent(event);
}
} // namespace KALTO
