/*
 * Wires the window manager into the application's global hooks, makes the shared dialogs and docks
 * on first use, places the on-screen keypad and ends the process. Option changes arrive through
 * listeners set up in the constructor, which lead to layoutAll, showMainScreen or a relaunch.
 * Pages that modules add are kept in lists, so they reach a dialog whether it is made before or
 * after them. Callbacks stored outside this object hold a QPointer to it and do nothing once it is
 * gone. Ending goes through closeApplication, which waits for the project writers before it calls
 * the close function.
 */
#include "KALTO/Windows/WindowManager.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/FileSearch.h"
#include "Base/Threads/BasicThread.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/DockInit.h"
#include "KALTO/Windows/WidgetInit.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Keypad/Keypad.h"
#include "Outside/Widgets/Logs/LogManagerDialog.h"
#include "Outside/Widgets/Services/UpdateCheckManager.h"
#include "Outside/Widgets/Services/UpdateChecker.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace KALTO
{
namespace
{
// A function-local static is built on the first call, so SetCloseFunction works before any window
// manager exists and whatever the order of static initialisation. The slot starts empty, which
// closeApplication takes as the default ending. The reference lets the setter assign into the slot
// itself.
WindowManager::CloseFunction& CloseFunctionSlot()
{
    static WindowManager::CloseFunction function;
    return function;
}

/// How long the keypad waits for its dock to show before it gives up focusing the editor.
constexpr int KeypadFocusTicks = 100; // 100 x 20 ms
} // namespace

WindowManager::WindowManager(QTModelManager* model_manager) : m_model_manager(model_manager)
{
    m_settings_menus.reserve(10);
    m_design_docks.max_load_factor(0.5f);
    // A null model manager only skips the registration and the signal; the hooks and listeners
    // below are still installed.
    if (m_model_manager != nullptr)
    {
        m_model_manager->setWindowManager(this);
        // A cleared scene drops a queued new project with it: a later request may make one again.
        connect(m_model_manager, &QTModelManager::onClearAllSignal, this, [this]() { m_new_project_pending = false; });
    }

    // This hook is a static that can outlive the window manager, hence the guard instead of a
    // plain this. It is tested again in the inner function, because the exit question may be
    // answered much later, when the object may be gone.
    WidgetOptions::request_exit_function = [guard = QPointer<WindowManager>(this)](bool relaunch, PopupInfo const&)
    {
        if (guard.isNull())
            return;
        WindowManager* self = guard.data();
        self->requestExitWithFunction(
            [guard, relaunch]()
            {
                if (!guard.isNull())
                {
                    // The steps and the close are called one after the other here rather than
                    // through the virtual exit, so an override of exit does not run on this path.
                    guard->baseExitSteps(relaunch, Buffer<String>{"--relaunch"});
                    guard->closeApplication(relaunch, Buffer<String>{"--relaunch"});
                }
            },
            PopupInfo());
    };
    setupAsPopupHandler();

    auto* layout_listener = new QTResourceListener([this]() { layoutAll(); }, this);
    WindowOptions::is_right_sided.value.addListener(layout_listener, true);
    WindowOptions::horizontal_selection_area.value.addListener(layout_listener, true);
    WindowOptions::use_bottom_section.value.addListener(layout_listener, true);

    auto* mode_listener = new QTResourceListener(
        [this]()
        {
            // Until the initial setup is finished, a change of mode or orientation restarts the
            // application instead of laying out the windows again.
            if (!ApplicationResource::has_finished_initial_setup.value.get())
            {
                exit(true, Buffer<String>{"--relaunch"});
                return;
            }
            // 16777215 is Qt's largest widget size (QWIDGETSIZE_MAX), so this lifts any maximum
            // set earlier, which would otherwise keep the window from filling the screen.
            if (QWidget* window = mainWindow())
                window->setMaximumSize(16777215, 16777215);
            // The zero delay lets the change that woke this listener finish before the windows are
            // laid out. Having this object as the context drops the call if it is destroyed first.
            QTimer::singleShot(0, this,
                               [this]()
                               {
                                   layoutAll();
                                   showMainScreen();
                                   // The window is looked up again because this runs in a later
                                   // pass of the event loop, and the layout above may have changed
                                   // it.
                                   QWidget* window = mainWindow();
                                   if (window != nullptr && ((WidgetOptions::IsFieldMode() &&
                                                              WidgetOptions::field_mode_fullscreen.value.get()) ||
                                                             window->isFullScreen()))
                                       QTTools::requestScreenOrientation(QTTools::is_horizontal.get());
                               });
        },
        this);
    QTTools::is_horizontal.addListener(mode_listener, true);
    WidgetOptions::widget_mode.value.addListener(mode_listener, true);

    initKeypad();
}

WindowManager::~WindowManager()
{
    // The threads capture this object: they end before anything they use goes.
    for (std::unique_ptr<BasicThread>* thread : {&m_exit_thread, &m_export_thread})
    {
        if (*thread)
        {
            // A destructor that lets an exception out ends the process, so a failed join is
            // swallowed and the rest of the cleanup still runs.
            try
            {
                (*thread)->join();
            }
            catch (...)
            {
            }
            thread->reset();
        }
    }
    // Unregisters only while this object is still the registered one; a window manager that has
    // taken its place stays registered.
    if (m_model_manager != nullptr && m_model_manager->windowManager() == this)
        m_model_manager->setWindowManager(nullptr);
    // Properties docks out of the layout have no parent: nothing else deletes them, and they read the model
    // manager, which may go before them.
    // Gathered first: a dock that goes may call back to forget itself.
    std::vector<QPointer<QWidget>> orphans;
    // Docks with a parent are left alone, since Qt deletes children with their parent and a second
    // delete would hit freed memory.
    for (auto const& entry : m_design_docks)
        if (!entry.second.isNull() && entry.second->parentWidget() == nullptr)
            orphans.emplace_back(entry.second.data());
    // Emptied before the deletes, so a dock that calls back finds no entry and cannot alter a map
    // that is being walked.
    m_design_docks.clear();
    // Deleting one dock may take another with it. Its QPointer is then null, and deleting null
    // does nothing.
    for (QPointer<QWidget> const& dock : orphans)
        delete dock.data();
}

void WindowManager::SetCloseFunction(CloseFunction function)
{
    CloseFunctionSlot() = std::move(function);
}

// --- Placement -------------------------------------------------------------------------------------

DropArea WindowManager::defaultDropArea(QCustomDockWidget const*)
{
    return DropArea(1);
}

SectionWidget* WindowManager::defaultDropReference(QCustomDockWidget const*) const
{
    return nullptr;
}

// --- Dialog and dock factories ---------------------------------------------------------------------

AboutDialog* WindowManager::createAboutDialog()
{
    auto const& create = WindowContent::Get().dialogs.createAboutDialog;
    return create ? create(*this) : nullptr;
}

// Builds the dialog's content and hands it the pages recorded so far; settingsDialog wraps the
// result in a dock. Pages added after that go straight to the content through addSettingsMenu.
SettingsDialog* WindowManager::createSettingsDialog()
{
    auto const& dialogs = WindowContent::Get().dialogs;
    if (!dialogs.createSettingsDialog)
        return nullptr;
    SettingsDialog* dialog = dialogs.createSettingsDialog(this, m_model_manager);
    if (dialog != nullptr && dialogs.addSettingsMenu)
    {
        // Runs from the newest page to the oldest: pages A, B, C are passed as C, B, A. The test
        // compares before it decrements, so an empty list never enters the loop and the unsigned
        // index is not used after wrapping.
        for (std::size_t index = m_settings_menus.size(); index-- > 0;)
            dialogs.addSettingsMenu(*dialog, m_settings_menus[index].page->widget(), m_settings_menus[index].reset, 1);
    }
    return dialog;
}

LogManagerDialog* WindowManager::createLogView()
{
    return new LogManagerDialog(nullptr);
}

AutoModelFileDialog* WindowManager::createAutoModelFileDialog(bool import)
{
    auto const& create = WindowContent::Get().file_dialogs.createAutoModelFileDialog;
    return create ? create(*this, import) : nullptr;
}

AsciiModelFileDialog* WindowManager::createAsciiModelFileDialog(bool import)
{
    auto const& create = WindowContent::Get().file_dialogs.createAsciiModelFileDialog;
    return create ? create(*this, import) : nullptr;
}

FileChooserDialog* WindowManager::createFileChooserDialog()
{
    auto* chooser = new FileChooserDialog(false, nullptr);
    // Both callbacks parse files the user only browses: nothing they meet may escape.
    chooser->setIconProvider(
        [](FileRequest const& request) -> String
        {
            try
            {
                return ModelFactory::DefaultFactory().getIcon(request.file);
            }
            catch (...)
            {
                // An empty string stands for no icon, so one unreadable file does not stop the
                // listing.
                return String();
            }
        });
    chooser->setCanReadCallback(
        [](FileFormat const& format, File const& file) -> bool
        {
            try
            {
                FactoryParameters parameters(file, format, "default");
                return ModelFactory::DefaultFactory().canRead(parameters);
            }
            catch (...)
            {
                return false;
            }
        });
    return chooser;
}

// The wrapper slot is checked before the dialog is built, so an empty slot does not leave behind a
// dialog that nothing holds. A null result is not remembered: the next call tries again, and
// succeeds once the slots are filled.
DockWidget<AboutDialog>* WindowManager::aboutDialog()
{
    if (m_about_dialog == nullptr)
    {
        auto const& wrap = WindowContent::Get().dialogs.aboutDialog;
        if (!wrap)
            return nullptr;
        AboutDialog* dialog = createAboutDialog();
        if (dialog == nullptr)
            return nullptr;
        m_about_dialog = wrap(*this, dialog);
    }
    return m_about_dialog;
}

DockWidget<SettingsDialog>* WindowManager::settingsDialog()
{
    if (m_settings_dialog == nullptr)
    {
        auto const& wrap = WindowContent::Get().dialogs.settingsDialog;
        if (!wrap)
            return nullptr;
        SettingsDialog* dialog = createSettingsDialog();
        if (dialog == nullptr)
            return nullptr;
        // Kept beside the dock because the page functions need the bare dialog. It is set before
        // the wrapper has returned a dock, which is why addSettingsMenu and removeSettingsMenu
        // test both pointers.
        m_settings_content = dialog;
        m_settings_dialog = wrap(*this, dialog,
                                 [guard = QPointer<WindowManager>(this)]()
                                 {
                                     if (!guard.isNull())
                                         guard->settingsAccepted();
                                 });
    }
    return m_settings_dialog;
}

DockWidget<LogManagerDialog>* WindowManager::logView()
{
    if (m_log_view == nullptr)
    {
        LogManagerDialog* dialog = createLogView();
        if (dialog == nullptr)
            return nullptr;
        m_log_view = new DockWidget<LogManagerDialog>(dialog, RibbonArea(1), container());
        m_log_view->setHidable(true);
    }
    return m_log_view;
}

// Hides the dock first, then writes the three option stores. Each has its own guarded call instead
// of sharing one, so the saves stay separate steps.
void WindowManager::settingsAccepted()
{
    if (m_settings_dialog != nullptr)
        m_settings_dialog->showDock(false);
    QTTools::RunGuarded([]() { ApplicationResource::SaveUserOptions(false); });
    QTTools::RunGuarded([]() { DesignSettings::defaultSettings().saveINIOptions(true); });
    QTTools::RunGuarded([]() { UnitManager::DefaultManager().saveINIOptions(false); });
}

// Makes the dialog once and fills it in the order the pages were added. The finished callback is
// guarded, as the dialog may outlive this object.
InitialSetupDialog* WindowManager::initialSetupDialog()
{
    if (m_initial_setup_dialog == nullptr)
    {
        auto const& dialogs = WindowContent::Get().dialogs;
        if (!dialogs.initialSetupDialog)
            return nullptr;
        m_initial_setup_dialog = dialogs.initialSetupDialog(*this,
                                                            [guard = QPointer<WindowManager>(this)]()
                                                            {
                                                                if (!guard.isNull())
                                                                    guard->initialSetupFinishedSlot();
                                                            });
        // Without an addWidget slot the dialog is still returned, only without the module pages.
        if (m_initial_setup_dialog == nullptr || !dialogs.addWidget)
            return m_initial_setup_dialog;
        for (InitialSetupEntry const& entry : m_initial_setup_menus)
        {
            // The filter is applied when the dialog is made: with setup already finished, a page
            // with always_show false is left out and one with true is added. A later change of the
            // flag does not take pages out again.
            if (entry.always_show || !ApplicationResource::has_finished_initial_setup.value.get())
                dialogs.addWidget(*m_initial_setup_dialog, entry.page->widget());
        }
    }
    return m_initial_setup_dialog;
}

void WindowManager::initialSetupFinishedSlot()
{
    // Set before the save below, so the written options already hold the finished flag. From here
    // on the mode listener lays the windows out instead of restarting.
    ApplicationResource::has_finished_initial_setup.value.set(true, true);
    QTTools::RunGuarded([]() { ApplicationResource::SaveUserOptions(false); });
    QTTools::RunGuarded([]() { DesignSettings::defaultSettings().saveINIOptions(true); });
    if (UpdateChecker* checker = UpdateCheckManager::ApplicationUpdateChecker())
        checker->appStartupCheck();
    // Recovery is tried only when the last run did not end properly, and after the options are
    // saved.
    if (!ApplicationResource::last_proper_shutdown)
        recoverLastData();
}

// --- Settings and initial-setup pages --------------------------------------------------------------

void WindowManager::addSettingsMenu(WidgetInit* page, std::function<void()> reset)
{
    // Recorded even when no dialog exists yet, for createSettingsDialog to pass on later. The
    // reset function is copied, not moved, because the live dialog below needs it too.
    m_settings_menus.push_back(SettingsMenuEntry{reset, page});
    auto const& add = WindowContent::Get().dialogs.addSettingsMenu;
    if (m_settings_dialog != nullptr && m_settings_content != nullptr && add)
        add(*m_settings_content, page->widget(), reset, 1);
}

void WindowManager::removeSettingsMenu(WidgetInit* page)
{
    // Erasing from the back leaves the positions still to be visited unchanged, so a page that was
    // added twice loses both entries.
    for (std::size_t index = m_settings_menus.size(); index-- > 0;)
    {
        if (m_settings_menus[index].page == page)
            m_settings_menus.erase(m_settings_menus.begin() + std::ptrdiff_t(index));
    }
    auto const& remove = WindowContent::Get().dialogs.removeSettingsMenu;
    // The page is dereferenced here, so it must be removed while it and its widget are still
    // alive.
    if (m_settings_dialog != nullptr && m_settings_content != nullptr && remove)
        remove(*m_settings_content, page->widget());
}

void WindowManager::addInitialSetupSettingsMenu(WidgetInit* page, bool always_show)
{
    m_initial_setup_menus.push_back(InitialSetupEntry{always_show, page});
    auto const& add = WindowContent::Get().dialogs.addWidget;
    // The same condition as in initialSetupDialog, so a page is shown or left out alike whether it
    // comes before or after the dialog is made.
    if (m_initial_setup_dialog != nullptr && add &&
        (always_show || !ApplicationResource::has_finished_initial_setup.value.get()))
        add(*m_initial_setup_dialog, page->widget());
}

void WindowManager::removeInitialSetupSettingsMenu(WidgetInit* page)
{
    for (std::size_t index = m_initial_setup_menus.size(); index-- > 0;)
    {
        if (m_initial_setup_menus[index].page == page)
            m_initial_setup_menus.erase(m_initial_setup_menus.begin() + std::ptrdiff_t(index));
    }
    auto const& remove = WindowContent::Get().dialogs.removeWidget;
    if (m_initial_setup_dialog != nullptr && remove)
        remove(*m_initial_setup_dialog, page->widget());
}

// --- Custom docks and the main screen --------------------------------------------------------------

void WindowManager::addCustomDockWidget(DockInit* dock)
{
    m_custom_docks.add(dock);
}

// Takes out one registration, the most recent: a dock added twice stays listed once. An unknown
// dock changes nothing.
void WindowManager::removeCustomDockWidget(DockInit* dock)
{
    for (std::size_t index = m_custom_docks.size(); index-- > 0;)
    {
        if (m_custom_docks[index] != dock)
            continue;
        m_custom_docks.removeAt(index);
        // The widget may not have been made yet, in which case there is nothing to take out of the
        // layout. The list is updated first, so it no longer names the dock while its widget is
        // being removed.
        if (dock != nullptr && dock->madeWidget() != nullptr)
            dock->madeWidget()->removeDock(false);
        return;
    }
}

void WindowManager::showMainScreen()
{
    QWidget* window = mainWindow();
    if (window == nullptr)
        return;
    if (WidgetOptions::IsFieldMode() && WidgetOptions::field_mode_fullscreen.value.get())
        window->showFullScreen();
    else
    {
        window->updateGeometry();
        window->showMaximized();
    }
    WidgetOptions::new_window_parent.set(window, true);
    // Windows made later must not take one that is gone as their parent, whatever kind of window it was.
    QObject::connect(window, &QObject::destroyed, qApp,
                     [window]()
                     {
                         // Compares addresses only, since the window is already being destroyed
                         // and must not be used. A newer window that has become the parent in the
                         // meantime is kept.
                         if (WidgetOptions::new_window_parent.get() == window)
                             WidgetOptions::new_window_parent.set(nullptr);
                     });
}

// The callback is stored for later and also told at once about a window that already exists, so
// callers need not care which comes first. An empty function clears it.
void WindowManager::setMainWindowCallback(std::function<void(QWidget*)> const& callback)
{
    m_main_window_callback = callback;
    if (m_main_window_callback)
    {
        if (QWidget* window = mainWindow())
            m_main_window_callback(window);
    }
}

void WindowManager::recoverLastData() {}

void WindowManager::hideSplashScreen(TimeSpan const&, TimeSpan const&) {}

void WindowManager::layoutAll() {}

void WindowManager::updateFromWindowOptions() {}

void WindowManager::addProjectFolderToRecents()
{
    String path = FileAndFolderOptions::default_project_path.value.get();
    // Must come before the separator is added: an empty path would become a lone separator, which
    // is the root folder on Unix systems.
    if (path.isEmpty())
        return;
    if (!path.endsWith(File::PathSepS))
        path += File::PathSepS;
    File folder(path);
    if (!folder.exists())
        return;
    FileSearch search;
    search.roots.add(folder);
    search.extensions.add(".kto");
    search.depth = 1;
    Buffer<File> found = search.performSearch();
    // The chooser is fetched only after the folder was found to exist, so a missing folder returns
    // without asking for it.
    FileChooserDialog* chooser = fileChooser();
    for (File const& file : found)
    {
        if (!file.isDirectory())
            chooser->addToRecents(file);
    }
}

void WindowManager::lockScreenToWindowSize()
{
    QTTools::requestScreenOrientation(QTTools::is_horizontal.get());
}

// Both events are delivered synchronously, so the window has handled them when this returns.
// sendEvent does not take ownership, which is why they can live on the stack. They carry no text:
// a handler must look at the key code.
void WindowManager::simulateKeyPress(int key)
{
    QWidget* window = mainWindow();
    if (window == nullptr)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1);
    QCoreApplication::sendEvent(window, &release);
}

// --- On-screen keypad ------------------------------------------------------------------------------

void WindowManager::initKeypad()
{
    Keypad* keypad = Keypad::DefaultKeypad();
    if (keypad == nullptr)
        return;
    connect(keypad, &Keypad::requestPopupSignal, this, [this]() { keypadPopup(); });
    // The direct connection runs the hide before the emit returns. The keypad is the context here,
    // so the connection does not end with this object, and the guard covers that case.
    connect(
        keypad, &Keypad::requestHideSignal, keypad,
        [guard = QPointer<WindowManager>(this)]()
        {
            if (!guard.isNull())
                guard->keypadHide();
        },
        Qt::DirectConnection);
}

// Either brings a visible keypad back to the field in use, or places it away from that field,
// shows it and waits for it before giving the editor the focus.
void WindowManager::keypadPopup()
{
    Keypad* keypad = Keypad::DefaultKeypad();
    if (m_keypad_dock.isNull())
    {
        m_keypad_dock = new DockWidget<Keypad>(keypad, RibbonArea(1), container());
        m_keypad_dock->setHidable(false);
    }
    QWidget* current = keypad->currentWidget();
    if (current == nullptr)
        return;
    QWidget* window = mainWindow();
    DockWidget<Keypad>* dock = m_keypad_dock.data();
    if (dock->isDockVisible())
    {
        if (QWidget* floating = dock->floatingWidget())
        {
            floating->raise();
            // The floating window must not take the focus from the field being typed into: it
            // accepts none itself and passes what it gets to the current widget.
            floating->setFocusPolicy(Qt::NoFocus);
            floating->setFocusProxy(current);
            // Passing the flags along keeps this a window of its own; setParent without them would
            // reset them and embed it in the main window. It also hides the widget, hence the
            // setVisible after it.
            floating->setParent(window, floating->windowFlags());
            floating->setVisible(true);
        }
        // Deferred to the next pass of the event loop, after the raise and the new parent have
        // been processed. The editor is asked for only then, as it may have changed.
        QTimer::singleShot(0, dock,
                           [keypad]()
                           {
                               if (QLineEdit* editor = keypad->editor())
                               {
                                   editor->setFocus();
                                   editor->activateWindow();
                               }
                           });
        return;
    }
    int x = 0;
    int y = 0;
    if (window != nullptr)
    {
        QPoint const field_top_left = current->mapToGlobal(QPoint(0, 0));
        QPoint const field_bottom_right = current->mapToGlobal(QPoint(current->width(), current->height()));
        QPoint const window_top_left = window->mapToGlobal(QPoint(0, 0));
        QPoint const window_bottom_right = window->mapToGlobal(QPoint(window->width(), window->height()));
        // The four distances run from each edge of the field to the same edge of the window, in
        // screen coordinates. Comparing opposite ones tells which side the field is nearer to.
        int const dl = std::abs(field_top_left.x() - window_top_left.x());
        int const dr = std::abs(field_bottom_right.x() - window_bottom_right.x());
        int const dt = std::abs(field_top_left.y() - window_top_left.y());
        int const db = std::abs(field_bottom_right.y() - window_bottom_right.y());
        QSize const hint = dock->sizeHint();
        // The free space around the keypad; half of it centres the keypad in the window.
        int const fx = window->width() - hint.width();
        int const fy = window->height() - hint.height();
        x = fx / 2;
        y = fy / 2;
        // 0/0 is NaN, which compares false: the else branch, as for a centred field.
        if (!keypad->vertical_placement)
        {
            // Moves the keypad to the side away from the field, a tenth of the free space from the
            // edge. Window 1000 wide, keypad 400: fx is 600, x starts at 300 and shift is 240. A
            // field from 100 to 300 gives dl 100 and dr 700, a ratio of -0.75, so x becomes 540; a
            // field on the right gives 60.
            int const shift = fx / 2 - fx / 10;
            if (float(dl - dr) / float(dl + dr) > 0.0f)
                x -= shift;
            else
                x += shift;
        }
        else
        {
            // The same vertically: with fy 600, a field near the top has dt below db and y goes
            // from 300 to 540, near the bottom. Otherwise, equal distances included, y becomes 60.
            int const shift = fy / 2 - fy / 10;
            if (float(dt - db) / float(dt + db) < 0.0f)
                y += shift;
            else
                y -= shift;
        }
        // A keypad larger than the window makes the free space negative: window 300 and keypad 400
        // give x as -90 or -10. Clamping keeps the top left corner inside.
        x = std::max(x, 0);
        y = std::max(y, 0);
    }
    // Set before the dock is shown, because changing window flags hides a widget.
    dock->setWindowFlag(Qt::WindowStaysOnTopHint);
    PopupInfo to(QRect(QPoint(x, y), QSize(-1, -1)));
    dock->showDock(true, PopupInfo(current), to, nullptr);
    if (QWidget* floating = dock->floatingWidget())
    {
        // The floating widget is a window separate from the dock, so it needs the flag as well.
        floating->setWindowFlag(Qt::WindowStaysOnTopHint);
        floating->setFocusProxy(current);
        floating->setParent(window, floating->windowFlags());
        // New window flags and a new parent both hide a window: the keypad is shown again where it was put.
        floating->setVisible(true);
    }
    // The dock may never show (placement refused): give up after two seconds.
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    // The count is shared through a pointer because the lambda is not mutable: it cannot change a
    // captured int, but it can change what the pointer refers to.
    auto ticks = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this,
            [this, timer, keypad, ticks]()
            {
                // Looked up through the QPointer at every tick, as the dock may be deleted during
                // the wait; that counts as not visible and the timer runs out.
                bool const visible = !m_keypad_dock.isNull() && m_keypad_dock->isDockVisible();
                if (visible)
                {
                    if (QLineEdit* editor = keypad->editor())
                    {
                        editor->setFocus();
                        editor->activateWindow();
                    }
                }
                // Ends at the first tick that finds the dock visible, so about 60 ms if that is
                // the third one. The timer is stopped so it cannot fire again, and deleted later
                // because this code runs inside its own signal.
                if (visible || ++*ticks >= KeypadFocusTicks)
                {
                    timer->stop();
                    timer->deleteLater();
                }
            });
    timer->start();
}

// Sends the keypad back towards the field it served when that is still visible; otherwise it hides
// without a target. Does nothing before the first popup, when there is no dock.
void WindowManager::keypadHide()
{
    if (m_keypad_dock.isNull())
        return;
    Keypad* keypad = Keypad::DefaultKeypad();
    QWidget* last = keypad != nullptr ? keypad->lastWidget() : nullptr;
    if (last != nullptr && last->isVisible())
        m_keypad_dock->showDock(false, PopupInfo(m_keypad_dock->floatingWidget()), PopupInfo(last), nullptr);
    else
        m_keypad_dock->showDock(false);
}

// --- Threads and the end of the process ------------------------------------------------------------

void WindowManager::startExitThread(std::function<void()> const& work)
{
    // Blocks the caller until the earlier work has ended, so two exit jobs never overlap. For the
    // same reason the work must not call this itself: it would wait for its own end.
    if (m_exit_thread)
        m_exit_thread->join();
    m_exit_thread = std::make_unique<BasicThread>("Exit Thread", false, work);
    m_exit_thread->start();
}

// Independent of the exit thread: starting one does not wait for the other, so an export may still
// run while an exit save begins.
void WindowManager::startExportThread(std::function<void()> const& work)
{
    if (m_export_thread)
        m_export_thread->join();
    m_export_thread = std::make_unique<BasicThread>("Exporting files", false, work);
    m_export_thread->start();
}

// The last step of an exit. A std::exception from the wait is logged, when there is a log, and the
// application closes all the same.
void WindowManager::closeApplication(bool relaunch, Buffer<String> const& arguments)
{
    try
    {
        // Must come before the close function: ending the process while a writer is busy could
        // leave a project file half written.
        if (m_model_manager != nullptr && m_model_manager->projectFileManager() != nullptr)
            m_model_manager->projectFileManager()->waitForWriters();
    }
    catch (std::exception const& error)
    {
        if (InfoPipe* log = QTTools::log())
            log->addMessage(String("Exit: ") + error.what(), 100);
    }
    CloseFunction const& close = CloseFunctionSlot();
    if (close)
        close(relaunch, arguments);
    else
        ApplicationResource::CloseApp(relaunch, arguments);
}
} // namespace KALTO
