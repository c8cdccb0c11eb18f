/*
 * Builds and runs the main windows on top of the model manager. Construction picks the UI log,
 * connects the model manager's signals, makes a first hidden window and attaches listeners to the
 * options; finishInitialSetup comes later, shows the main screen and opens the set-up dialog or
 * goes straight on without it. One event filter on the application sees key events before the
 * widgets do and offers them to the key controller, with two static records carrying state from
 * one event to the next. Accessors such as ribbon and home go through mainWindow, so they answer
 * for the first visible window. The destructor takes back what outlives the object: the filter,
 * the log option and the docks without a parent.
 */
#include "KALTO/Windows/QTWindowManager.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/Errors/CrashManager.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/LogManager.h"
#include "Base/Settings/KeyController.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Startup/GettingStartedDialog.h"
#include "KALTO/Startup/InitialSetupDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/StatusBar.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Logs/LogManagerDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Support/StepsRecorder.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace KALTO
{
namespace
{
/// The last key event the application filter handed on or held back: a release is handed on only right
/// after a press, so a release whose press went elsewhere (a dialog, another program) triggers nothing.
struct LastKey
{
    // Modifier keys and keys typed into a text editor are not stored here, so this is the last key
    // that could have been a command.
    KeyEvent event;
};

// The record must outlive a single filter call, because a press and its release arrive as separate
// events.
LastKey& LastKeyRecord()
{
    static LastKey record;
    return record;
}

// Takes Qt's key code, so it is asked with the QKeyEvent's key and not with the converted
// KeyEvent.
bool IsModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

/// Runs a step of the start-up; an exception is shown and the start-up goes on.
void ShowingErrors(std::function<void()> const& step)
{
    // Only Exception and what derives from it stops here; anything else thrown by the step goes on
    // to the caller.
    try
    {
        step();
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error);
    }
}

// The first type that matches decides, and a null widget gives false because qobject_cast passes
// null through. The spin box needs a case of its own since it, and not the line edit inside it, is
// the focus widget.
bool IsTextEditor(QWidget const* widget)
{
    // A read-only view (the log) types nothing: the key commands act there as anywhere else.
    if (auto const* line = qobject_cast<QLineEdit const*>(widget))
        return !line->isReadOnly();
    // QTextEdit and QPlainTextEdit are unrelated classes in Qt, so neither test covers the other.
    if (auto const* text = qobject_cast<QTextEdit const*>(widget))
        return !text->isReadOnly();
    if (auto const* plain = qobject_cast<QPlainTextEdit const*>(widget))
        return !plain->isReadOnly();
    if (auto const* spin = qobject_cast<QAbstractSpinBox const*>(widget))
        return !spin->isReadOnly();
    return false;
}

// Compared with the key after QTTools::convert, so it is in KeyEvent's numbering and differs from
// Qt::Key_Escape.
constexpr std::uint32_t EscapeKey = 256;

/// Whether the widget lies in one of the main windows (not in a dialog or floating dock of its own).
bool IsMainWindowPart(QWidget const* widget)
{
    // A floating dock or dialog is its own window(), so the cast fails for widgets inside it. The
    // widget must not be null.
    return qobject_cast<MainWindow const*>(widget->window()) != nullptr;
}

/// The key event the application filter saw last and the widget it goes to next if nobody takes it, so
/// that its way up through the parents is told from a new event sent to a parent.
struct KeyPassage
{
    // Used for comparison only and never dereferenced: the event is usually gone by the time the
    // next one is compared with it.
    QEvent const* event = nullptr;
    // Null once the receiver is a window, where the way up through the parents ends.
    QObject const* next = nullptr;
    // Type, key and timestamp back up the pointer: a new event may be placed at the address of an
    // old one, and the address alone would then take it for the same event.
    QEvent::Type type = QEvent::None;
    int key = 0;
    quint64 timestamp = 0;
};

KeyPassage& KeyPassageRecord()
{
    static KeyPassage record;
    return record;
}
} // namespace

// --- Construction -----------------------------------------------------------------------------------

QTWindowManager::QTWindowManager(QTModelManager* manager, Buffer<String> const& args) : WindowManager(manager)
{
    // The ribbon, the camera pane and the status bar of every main window read the scene through the model
    // manager from the start; refused here rather than failing somewhere inside the first window.
    if (manager == nullptr)
        throw Exception(_t("Window Manager Error"), _t("The main windows cannot be made without a model manager."));
    // Kept for readArgs, which runs further down, once the first window exists and is laid out.
    for (String const& arg : args)
        m_args.add(arg);

    m_status_bar = new StatusBar(manager);
    m_last_viewport_selection = UUID();
    m_auto_create_cameras = true;

    // The model manager's "UI" log is preferred; without one a log owned by this object steps in,
    // so the option is set to a real log either way. The destructor compares against both
    // candidates before it clears the option.
    InfoPipe* ui_log = nullptr;
    if (manager != nullptr && manager->logManager() != nullptr)
        ui_log = manager->logManager()->getLog("UI");
    if (ui_log == nullptr)
    {
        m_own_ui_log = std::make_unique<Log>();
        ui_log = m_own_ui_log.get();
    }
    WidgetOptions::ui_log.set(ui_log);

    // Done on the first run only, so a scale the user picks later is not overwritten at the next
    // start.
    if (ApplicationResource::IsFirstTimeRunning())
        WidgetOptions::animation_scale.value.set(QTTools::DefaultAnimationScale());

    // The hook is optional: when it is empty no tile library manager is made.
    if (auto const& create = WindowContent::Get().tile_library.createTileLibraryManager)
        create(*this, manager);
    // A library that cannot be updated is reported, and the windows are still made.
    if (manager != nullptr)
        ShowingErrors(
            [manager]()
            {
                if (DynamicPointer<LibraryManager> library = manager->libraryManager())
                    library->updateFromArchive();
            });

    if (KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle())
        ColorOptions::selection_color.set(QTTools::convert(style->standardPalette().color(QPalette::Highlight)));

    connect(this, &WindowManager::userDataAdded, this, &QTWindowManager::addUserData);
    if (manager != nullptr)
    {
        // Added models and added scenes share one slot, as do the handlers below for whatever the
        // signal reports.
        connect(manager, &QTModelManager::onAddModel, this, &QTWindowManager::designObjectAdded);
        connect(manager, &QTModelManager::onAddScene, this, &QTWindowManager::designObjectAdded);
        connect(manager, &QTModelManager::onDeleteObjects, this, &QTWindowManager::onDesignObjectDelete);
        connect(manager, &QTModelManager::onAddCamera, this, &QTWindowManager::onCameraAdd);
        connect(manager, &QTModelManager::onDeleteCamera, this, &QTWindowManager::onCameraDelete);
        connect(manager, &QTModelManager::onRefreshObject, this, &QTWindowManager::designObjectModifiedSlot);
        connect(manager, &QTModelManager::onClearAllSignal, this, &QTWindowManager::onClearSlot);
        connect(manager, &QTModelManager::onActiveProjectChanged, this, &QTWindowManager::updateProject);
        // A project closed without clearing everything (its creation undone) leaves its layout as a clear does;
        // queued, so that the command that closed it has let go of the scene.
        connect(
            manager, &QTModelManager::onActiveProjectChanged, this,
            [this](UUID id)
            {
                // The call is queued, so the state may have moved on since the signal. If project
                // A closes and B opens at once, the id here is still empty but activeProject()
                // already gives B, and B's layout must not be cleared. Hence both are tested.
                if (id == UUID() && m_views_setup && m_model_manager != nullptr &&
                    m_model_manager->activeProject() == UUID())
                    onClearSlot();
            },
            Qt::QueuedConnection);
    }

    // The first window is made hidden and must be in the list before the code below runs, since
    // mainWindow and the accessors built on it search that list. While nothing is visible they
    // fall back to this window.
    MainWindow* first = createMainWindow(0);
    first->setVisible(false);
    addWindow(first);

    // updateGeometry tells Qt that the size hints are out of date; the window's size hints are
    // then asked for again at the new scale.
    WidgetOptions::ui_scale.value.addListener(new QTResourceListener(
                                                  [this]()
                                                  {
                                                      for (MainWindow* window : m_windows)
                                                          window->updateGeometry();
                                                  },
                                                  this),
                                              false);

    if (manager != nullptr)
    {
        manager->cameraManager().addListener(
            new QTResourceListener(
                [this]()
                {
                    // Layout changes that come before the views are set up are dropped here.
                    if (!m_views_setup || m_model_manager == nullptr)
                        return;
                    DockWidget<CameraPane>* pane_dock = cameraPane();
                    if (pane_dock == nullptr || pane_dock->widget() == nullptr)
                        return;
                    // The order matters: the pane lays out the views and collects their docks in
                    // this buffer, and only then is the collected set handed on and the camera
                    // swap refreshed.
                    Buffer<ViewportManager::DockPointer> views;
                    pane_dock->widget()->layoutViews(m_model_manager->cameraManager().layout(), m_model_manager, views);
                    onCameraLayoutUpdated(views);
                    refreshCameraSwap();
                },
                this),
            true);
    }

    InitialSetupDialog::s_visible = !ApplicationResource::has_finished_initial_setup.value.get();
    layoutAll();

    // The widget list is fetched from the status bar at each request, so widgets added to it later
    // are included.
    connect(m_status_bar, &StatusBar::requestRemoteWidgetSignal, this,
            [this](bool use_remote) { updateRemoteWidgets(m_status_bar->remoteWidgets(), use_remote); });

    readArgs(m_args);

    // Gives the cameras their first background from the current palette; eventFilter repeats this
    // when the palette changes.
    if (manager != nullptr)
        manager->cameraManager().setThemeCameraBackgroundColor(
            QTTools::convert(QGuiApplication::palette().color(QPalette::Base)));

    setupLogs();

    // One listener serves both scales, so a change of either the interface scale or the font scale
    // goes through rescaleWindows. The field mode options below share a listener in the same way.
    auto* rescale = new QTResourceListener([this]() { rescaleWindows(); }, this);
    WidgetOptions::ui_scale.value.addListener(rescale, true);
    WidgetOptions::font_scale.value.addListener(rescale, true);
    auto* field = new QTResourceListener([this]() { showMainScreen(); }, this);
    WidgetOptions::field_mode.addListener(field, true);
    WidgetOptions::field_mode_fullscreen.value.addListener(field, true);
    WindowOptions::allow_touch_desktop_selection.value.addListener(
        new QTResourceListener(
            [this]()
            {
                DockWidget<GettingStartedDialog>* dock = home();
                if (dock != nullptr && dock->widget() != nullptr)
                    dock->widget()->setTouchThemeVisible(WindowOptions::allow_touch_desktop_selection.value.get());
            },
            this),
        true);

    if (ApplicationResource::IsFirstTimeRunning())
        addProjectFolderToRecents();

    // Installed as the last step, so no event passes through eventFilter while the members are
    // still being set up. On the application object it sees the events of every window, dialogs
    // included.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

QTWindowManager::~QTWindowManager()
{
    // The status bar's widgets shown in a window go back to it: the windows may go before the status bar.
    for (QPointer<QWidget> const& widget : m_remote_widgets)
    {
        // A widget deleted meanwhile has become null in its QPointer, and one already back in the
        // status bar needs nothing. The status bar must still exist at this point.
        if (!widget.isNull() && widget->parentWidget() != m_status_bar)
        {
            widget->hide();
            widget->setParent(m_status_bar);
        }
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // The log set at construction may go with this object or the model manager: nobody may write to it
    // through the option afterwards.
    InfoPipe* const current = WidgetOptions::ui_log.get();
    // The option is shared, so it is cleared only when it still points to one of this object's two
    // candidates; a log that someone else has set since then stays.
    bool const ours = (m_own_ui_log && current == m_own_ui_log.get()) ||
                      (m_model_manager != nullptr && m_model_manager->logManager() != nullptr &&
                       current == m_model_manager->logManager()->getLog("UI"));
    if (ours)
        WidgetOptions::ui_log.set(nullptr);
    // The docks made on demand and taken out of the layout have no parent, so nothing else deletes them, and
    // their contents point into the model manager, which may go before them.
    QCustomDockWidget* const made[] = {m_scene_tree,   m_selection_widget, m_draw_editor,    m_measure_editor,
                                       m_model_editor, m_library_editor,   m_download_widget};
    // Docks never made are null, and a dock that still has a parent is left to it: Qt deletes
    // children with their parent, and deleting it here as well would interfere with that layout.
    for (QCustomDockWidget* const dock : made)
        if (dock != nullptr && dock->parentWidget() == nullptr)
            delete dock;
}

void QTWindowManager::rescaleWindows()
{
    if (QWidget* window = mainWindow())
        window->showMaximized();
    // Waits a second after maximising. Field mode is tested when the timer fires, not when it is
    // started, so leaving it in between ends the matter. With this object as context, the timer
    // does not fire after its destruction.
    QTimer::singleShot(1000, this,
                       [this]()
                       {
                           if (!WidgetOptions::IsFieldMode())
                               return;
                           if (QWidget* window = mainWindow())
                           {
                               if (WidgetOptions::field_mode_fullscreen.value.get())
                                   window->showMaximized();
                               else
                                   window->showFullScreen();
                           }
                           showMainScreen();
                       });
}

void QTWindowManager::setupLogs()
{
    // The two steps are wrapped separately, so a recorder that fails to start does not keep the
    // crash dump folder from being set.
    ShowingErrors(
        []()
        {
            if (StepsRecorder::default_launch_recorder.value.get())
                StepsRecorder::DefaultInstance().begin();
        });
    ShowingErrors(
        [this]()
        {
            CrashManager* crashes = CrashManager::CurrentCrashManager();
            // All the conditions must hold, or the dump directory stays as it was.
            if (!FileAndFolderOptions::create_ascii_logs.value.get() || crashes == nullptr ||
                m_model_manager == nullptr || m_model_manager->projectFileManager() == nullptr)
                return;
            crashes->setMiniDumpDirectory(m_model_manager->projectFileManager()->activeLogFolder());
        });
}

// --- Accessors --------------------------------------------------------------------------------------

QWidget* QTWindowManager::mainWindow() const
{
    // The first visible window in list order wins. With window 0 hidden and window 1 visible the
    // result is window 1; with both hidden it is window 0, and with an empty list null.
    for (MainWindow* window : m_windows)
    {
        if (window->isVisible())
            return window;
    }
    return m_windows.isEmpty() ? nullptr : m_windows[0];
}

ContainerWidget* QTWindowManager::container() const
{
    // The cast is sound because mainWindow returns nothing but entries of m_windows or null.
    auto* window = static_cast<MainWindow*>(mainWindow());
    return window != nullptr ? window->container() : nullptr;
}

KALTORibbon* QTWindowManager::ribbon()
{
    // Null has two sources here: no window at all, or a window whose guarded ribbon pointer has
    // been cleared. Callers must test the result, as they must for home and cameraPane.
    auto* window = static_cast<MainWindow*>(mainWindow());
    return window != nullptr ? window->ribbon() : nullptr;
}

DockWidget<GettingStartedDialog>* QTWindowManager::home()
{
    auto* window = static_cast<MainWindow*>(mainWindow());
    return window != nullptr ? window->gettingStartedDock() : nullptr;
}

DockWidget<CameraPane>* QTWindowManager::cameraPane()
{
    auto* window = static_cast<MainWindow*>(mainWindow());
    return window != nullptr ? window->cameraPaneDock() : nullptr;
}

bool QTWindowManager::isClosing() const
{
    return m_is_exiting;
}

void QTWindowManager::setAutoCreateCameras(bool value)
{
    m_auto_create_cameras = value;
}

// Returns the flag that setAutoCreateCameras sets, despite the different name; it is true from
// construction on.
bool QTWindowManager::autoCreateWindows()
{
    return m_auto_create_cameras;
}

unsigned QTWindowManager::windowCount() const
{
    return static_cast<unsigned>(m_windows.size());
}

// The index must be below windowCount(); it is not checked here.
MainWindow* QTWindowManager::window(unsigned index) const
{
    return m_windows[index];
}

// Makes a new dialog at each call and keeps no pointer to it, so the caller takes it over.
LogManagerDialog* QTWindowManager::createLogView()
{
    return new LogManagerDialog(m_model_manager != nullptr ? m_model_manager->logManager() : nullptr, nullptr);
}

// --- Application-wide key filter ----------------------------------------------------------------------

bool QTWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    QEvent::Type const type = event->type();
    // Qt also sends key events to objects that are not widgets, such as the native window; the
    // type test skips those and makes the cast to QWidget below valid.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType())
    {
        // A key event passes the filter once for every widget on its way up to the window: only its first
        // receiver counts. That is the focus widget for typed keys, but a key sent to a window itself
        // (synthesised, or with the focus elsewhere) starts there.
        auto* const key_event = static_cast<QKeyEvent*>(event);
        KeyPassage& passage = KeyPassageRecord();
        // Say a key goes to a button in a panel: the first call stores the panel as next. If the
        // button ignores the key, the same event reaches the panel, all five values match, and the
        // key is not offered to the commands a second time.
        bool const passing_up = passage.event == event && passage.next == watched && passage.type == type &&
                                passage.key == key_event->key() && passage.timestamp == key_event->timestamp();
        auto* const receiver = static_cast<QWidget*>(watched);
        // Written for every receiver, including those on the way up, so that each step already
        // names the parent that comes after it.
        passage = KeyPassage{event, receiver->isWindow() ? nullptr : receiver->parentWidget(), type, key_event->key(),
                             key_event->timestamp()};
        if (!passing_up)
        {
            // The focus widget decides, not the receiver, so a key sent straight to a window is
            // still left alone while the user is in a text editor.
            QWidget* focus = QApplication::focusWidget();
            KeyEvent const key = QTTools::convert(key_event);
            if (focus != nullptr && IsTextEditor(focus))
            {
                // Keys meant for an editor leave before the last key is recorded, so typing has no
                // effect on whether a later release counts as following its press.
                if (key.key != EscapeKey)
                    return QObject::eventFilter(watched, event);
                // In a dialog's window Escape goes on to the window, which closes as its Cancel would.
                if (!IsMainWindowPart(focus))
                    return QObject::eventFilter(watched, event);
                // Escape in a main window's editor only leaves the editor. The event is swallowed,
                // so the same key press does not also trigger a command.
                focus->clearFocus();
                return true;
            }
            LastKey& last = LastKeyRecord();
            // Anything but a release is handed on; a release needs a recorded press before it. For
            // Ctrl+S with Ctrl let go first, the record holds the press of S throughout, so the
            // release of S passes; a second release would find a release and be held back.
            bool const hand_on = key.eventType != KeyEvent::RELEASED || last.event.eventType == KeyEvent::PRESSED;
            // Fingers let Ctrl go before the key of Ctrl+S: a modifier's own events leave the record alone,
            // so that the key's release still follows its press.
            if (!IsModifierKey(key_event->key()))
                last.event = key;
            if (hand_on && KeyController::DefaultKeyController().processKeyEvent(
                               key, static_cast<DesignObjectLookup*>(m_model_manager), nullptr))
            {
                // The event ends here and will not travel up, so the passage is forgotten and no
                // later event can be mistaken for its continuation.
                passage = KeyPassage{};
                return true;
            }
        }
    }
    else if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange)
    {
        // Qt sends palette events to many objects for one theme change, so this may run
        // repeatedly; each run sets the same current colour.
        if (m_model_manager != nullptr)
            m_model_manager->cameraManager().setThemeCameraBackgroundColor(
                QTTools::convert(QGuiApplication::palette().color(QPalette::Base)));
    }
    return QObject::eventFilter(watched, event);
}

// --- Start-up ---------------------------------------------------------------------------------------

void QTWindowManager::finishInitialSetup()
{
    // Every window is prepared, not just the visible one, since the first window was made hidden.
    for (MainWindow* window : m_windows)
    {
        if (!WidgetOptions::IsTouchOptimized())
        {
            if (QScreen* screen = QTTools::ScreenForWidget(window))
            {
                // QRect::right() is left + width - 1, hence the + 1. A screen starting at x = 1920
                // and 2560 wide has right() = 4479, and 4479 - 1920 + 1 gives 2560 again.
                QRect const area = screen->geometry();
                window->resize(area.right() - area.left() + 1, area.bottom() - area.top() + 1);
            }
            window->updateGeometry();
        }
        if (window->ribbon() != nullptr)
            window->ribbon()->showHome(true);
    }

    if (m_model_manager != nullptr)
        m_model_manager->startQTUpdate(TimeSpan(0.1));

    // Before the set-up has been finished once, the options are neither saved nor logged here.
    if (ApplicationResource::has_finished_initial_setup.value.get())
    {
        ShowingErrors(
            [this]()
            {
                QTimer::singleShot(5000, Qt::CoarseTimer, this,
                                   []()
                                   {
                                       // Needs its own wrapper: the outer one has long returned
                                       // when the timer fires five seconds later, and an exception
                                       // would otherwise escape into Qt's event loop.
                                       ShowingErrors(
                                           []()
                                           {
                                               ApplicationResource::SaveUserOptions(false);
                                               DesignSettings::defaultSettings().saveINIOptions(true);
                                           });
                                   });
                if (InfoPipe* log = QTTools::log())
                {
                    DesignSettings::defaultSettings().writeToLog("Design Settings", log, 2);
                    ApplicationResource::LogUserSettings(log, true);
                }
            });
    }

    // Attached here and not in the constructor, so these two handlers are not in place while the
    // windows are being built.
    CoordinateOptions::current_projection.value.addListener(
        new QTResourceListener([this]() { projectionChanged(); }, this), true);
    CoordinateOptions::magnetic_declination.value.addListener(
        new QTResourceListener([this]() { declinationChanged(); }, this), true);

    showMainScreen();

    auto const& dialogs = WindowContent::Get().dialogs;
    // The hooks are optional, so each is tested before it is called. A dialog that exists already
    // and has something to show is reset before it is shown below.
    if (m_initial_setup_dialog != nullptr && dialogs.hasContent && dialogs.resetDialog &&
        dialogs.hasContent(*m_initial_setup_dialog))
        dialogs.resetDialog(*m_initial_setup_dialog);
    InitialSetupDialog* dialog = initialSetupDialog();
    // With no dialog, no hook or no content there is nothing to wait for, and the finished slot is
    // called directly so that the start-up still completes.
    if (dialog != nullptr && dialogs.hasContent && dialogs.hasContent(*dialog))
    {
        PopupInfo placement;
        placement.setFlag(PopupInfo::e_full_screen, WidgetOptions::IsTouchOptimized());
        QTTools::ShowDialog(dialog, placement);
    }
    else
    {
        initialSetupFinishedSlot();
    }

    // Reached on both branches, after the main screen and any dialog have been asked to show.
    hideSplashScreen(TimeSpan(0.1), TimeSpan(0.3));
}

void QTWindowManager::declinationChanged()
{
    if (m_model_manager == nullptr)
        return;
    // With no active project the wrapper is invalid and the option changes without touching any
    // project.
    Project const project(m_model_manager->activeProjectModel());
    if (!project.isValid())
        return;
    double const wanted = CoordinateOptions::magnetic_declination.value.get().degrees();
    // Ends early when nothing differs, so the change time is not moved without a change: with 2.5
    // degrees in both places nothing happens, while 3.0 in the option is written and stamped.
    if (project.magneticDeclination() == wanted)
        return;
    project.setMagneticDeclination(wanted);
    m_model_manager->change_time.set(Time::SystemTime());
}

// --- Recovery of the last run -------------------------------------------------------------------------

void QTWindowManager::recoverLastData()
{
    if (m_model_manager == nullptr || m_model_manager->projectFileManager() == nullptr)
        return;
    ProjectFileManager* files = m_model_manager->projectFileManager();
    files->readINIOptions();
    File const backup = files->previousBackupFile();
    // Without a backup file on disk the user is not asked at all.
    if (!backup.exists())
        return;
    // The question is put off by half a second and dropped if this object goes first. The file is
    // captured by value because the local is gone by then.
    QTimer::singleShot(500, this,
                       [this, backup]()
                       {
                           // The answer may come after this object has been destroyed, so the
                           // callback holds a guarded pointer and tests it before touching any
                           // member.
                           QPointer<QTWindowManager> guard(this);
                           QTTools::ShowMessageBox(
                               TranslatedString(Translator::DefaultLabel("Recover Data?"), "Recover Data?"), "open_1",
                               TranslatedString("recover_last_data_dialog",
                                                "Detected an error during last runtime. Do you wish to try and "
                                                "recover from the backup file?"),
                               QFlags<QTTools::StandardButton>(QMessageBox::Yes | QMessageBox::No),
                               [guard, backup](QTTools::StandardButton answer, PopupInfo placement)
                               {
                                   if (guard.isNull() || guard->m_model_manager == nullptr)
                                       return;
                                   // Runs for No as well as Yes, so the recorded backup is settled
                                   // by the answer whichever it is.
                                   if (ProjectFileManager* files = guard->m_model_manager->projectFileManager())
                                       files->clearBackupInformation();
                                   // The file is tested again because it may have gone while the
                                   // question was open or in the step above.
                                   if (!backup.exists() || answer != QMessageBox::Yes)
                                       return;
                                   Buffer<FileRequest> requests;
                                   requests.add(FileRequest{backup, KTOFactory::KTOFormat()});
                                   guard->openUserFiles(requests, placement);
                               });
                       });
}
} // namespace KALTO
