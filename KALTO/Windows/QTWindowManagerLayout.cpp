/*
 * Decides where each dock goes and rebuilds the arrangement of the main windows. The placement
 * rules turn options, touch mode and orientation into a drop area, a ribbon area and a section to
 * dock against; small helpers apply them. Docks are made on first request through creators in
 * WindowContent, so an accessor can return null. setupViews brings in the scene docks once, and
 * layoutAll arranges what exists again, with follow-up timers correcting widths and heights after
 * Qt has laid things out. The status bar's widgets are moved to whichever part of the main window
 * is showing.
 */
#include "Base/Application/ApplicationResource.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/Startup/GettingStartedDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/DockInit.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/StatusBar.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Docks/Toolbar.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Cameras/CameraView.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <algorithm>

namespace KALTO
{
namespace
{
bool Touch()
{
    return WidgetOptions::IsTouchOptimized();
}

bool HorizontalMode()
{
    return InterfaceOrientationController::Default().isHorizontalMode();
}

bool Mobile()
{
    return WidgetOptions::widget_mode.value.get() == e_mobile;
}

/// Content classes of later parts of the program derive QWidget first; the hub only ever handles them as
/// widgets.
template <class T> T* AsContent(QWidget* widget)
{
    return reinterpret_cast<T*>(widget);
}
} // namespace

// --- Placement rules --------------------------------------------------------------------------------

DropArea QTWindowManager::defaultDropArea(QCustomDockWidget const* dock)
{
    // The rules are tried from top to bottom and the first that fits decides. The special places
    // for the ribbon and the selection dock apply outside the touch layout only.
    bool const touch = Touch();
    if (dock != nullptr && dock == m_download_widget)
        return DropArea(2);
    if (!touch && dynamic_cast<KALTORibbon const*>(dock) != nullptr)
        return DropArea(3);
    if (!touch && dock != nullptr && dock == m_selection_widget && WindowOptions::use_bottom_section.value.get())
        return DropArea(6);
    // A side area needs both horizontal mode and a shown camera pane. With both, a right-sided
    // layout gives 5 and a left-sided one 4; without either of them the dock gets 2.
    if (!HorizontalMode() || !WindowOptions::show_camera_pane.value.get())
        return DropArea(2);
    return WindowOptions::is_right_sided.value.get() ? DropArea(5) : DropArea(4);
}

RibbonArea QTWindowManager::defaultRibbonArea(QCustomDockWidget const* dock)
{
    bool const touch = Touch();
    bool const right = WindowOptions::is_right_sided.value.get();
    bool const side_tabs = WindowOptions::horizontal_selection_area.value.get() && !touch;
    // The same condition as in defaultDropArea, so the selection dock's ribbon area and drop area
    // change together. Keep the two in step.
    if (!touch && dock != nullptr && dock == m_selection_widget && WindowOptions::use_bottom_section.value.get())
        return RibbonArea(2);
    if (dock != nullptr && dock == m_download_widget)
        return RibbonArea(1);
    bool is_home = false;
    for (MainWindow* window : m_windows)
        is_home = is_home || (dock != nullptr && dock == window->gettingStartedDock());
    // In horizontal mode the home page gets the opposite area to the other docks. Right-sided with
    // side tabs, it gets 6 and the others 5; without side tabs it gets 4 and the others 3. In
    // vertical mode it follows the common rule.
    if (HorizontalMode() && is_home)
    {
        if (side_tabs)
            return right ? RibbonArea(6) : RibbonArea(5);
        return right ? RibbonArea(4) : RibbonArea(3);
    }
    if (side_tabs)
        return right ? RibbonArea(5) : RibbonArea(6);
    return right ? RibbonArea(3) : RibbonArea(4);
}

SectionWidget* QTWindowManager::defaultDropReference(QCustomDockWidget const* dock) const
{
    // A window's own ribbon, home page and camera pane are placed by that window's sections: docked in
    // another window they would show there and go when that window is closed.
    auto* window = static_cast<MainWindow*>(mainWindow());
    // Starts from the main window and changes to the owner when the dock belongs to a particular
    // window. This search works only for windows already in m_windows.
    if (dock != nullptr)
    {
        for (MainWindow* candidate : m_windows)
        {
            if (dock == candidate->ribbon() || dock == candidate->gettingStartedDock() ||
                dock == candidate->cameraPaneDock())
            {
                window = candidate;
                break;
            }
        }
    }
    if (window == nullptr)
        return nullptr;
    // The section of a docked camera pane is preferred, then the home page's, then the ribbon's.
    // The result can be null, for instance when the window has no ribbon either.
    if (DockWidget<CameraPane>* pane = window->cameraPaneDock();
        pane != nullptr && pane->isDocked() && pane->section() != nullptr)
        return pane->section();
    if (DockWidget<GettingStartedDialog>* home = window->gettingStartedDock();
        home != nullptr && home->section() != nullptr)
        return home->section();
    return window->ribbon() != nullptr ? window->ribbon()->section() : nullptr;
}

namespace
{
void Place(QTWindowManager& manager, QCustomDockWidget* dock)
{
    dock->setRibbonArea(manager.defaultRibbonArea(dock));
    dock->setDockArea(manager.defaultDropArea(dock), manager.defaultDropReference(dock));
}

void Show(QTWindowManager& manager, QCustomDockWidget* dock)
{
    dock->setRibbonArea(manager.defaultRibbonArea(dock));
    dock->showDock(true, manager.defaultDropArea(dock), manager.defaultDropReference(dock));
}

// Leaves the ribbon area alone, unlike Place and Show. Callers that need another area set it
// themselves first, and custom docks keep the one they have.
void DockByRules(QTWindowManager& manager, QCustomDockWidget* dock)
{
    dock->setDockArea(manager.defaultDropArea(dock), manager.defaultDropReference(dock));
}

// Accepts null, so callers can pass docks that were never made.
void Remove(QCustomDockWidget* dock)
{
    if (dock != nullptr)
        dock->removeDock(false);
}

void ShowLocalRibbon(QCustomDockWidget* dock)
{
    auto const& show = WindowContent::Get().draw_and_model.showLocalRibbon;
    // The hook may be unset, in which case nothing happens. The current touch state goes with the
    // call, so layoutAll repeats it after a change of layout.
    if (show && dock != nullptr)
        show(dock->mainWidget(), Touch());
}

void SetSelectionSizeMode(QCustomDockWidget* dock)
{
    auto const& size_mode = WindowContent::Get().selection.setSizeMode;
    // The whole condition before the question mark selects the mode: 1 for the bottom section
    // outside the touch layout, else 2. It matches the case in which defaultDropArea puts the
    // selection dock at the bottom.
    if (size_mode && dock != nullptr)
        size_mode(dock->mainWidget(), WindowOptions::use_bottom_section.value.get() && !Touch() ? 1 : 2);
}
} // namespace

// --- Main windows -----------------------------------------------------------------------------------

MainWindow* QTWindowManager::createMainWindow(unsigned index)
{
    // The window is neither registered nor shown here; createWindow does both afterwards.
    auto* window = new MainWindow(this, m_model_manager);
    window->init(m_model_manager, this);
    window->centerToMonitor(index);
    QTTools::requestScreenOrientation(QTTools::is_horizontal.get());
    return window;
}

MainWindow* QTWindowManager::createWindow(unsigned index)
{
    MainWindow* window = createMainWindow(index);
    // Must come before the ribbon is placed: defaultDropReference finds a ribbon's own window
    // through m_windows, and would otherwise dock this ribbon against the main window.
    addWindow(window);
    if (KALTORibbon* ribbon = window->ribbon())
    {
        ribbon->setRibbonArea(defaultRibbonArea(ribbon));
        // In the touch layout the ribbon stays out until there is a selection dock, which
        // setupViews makes. Layout runs apply a similar rule, based on whether the views are set
        // up.
        if (m_selection_widget == nullptr && Touch())
            ribbon->removeDock(false);
        else
            Show(*this, ribbon);
    }
    window->setVisible(true);
    return window;
}

void QTWindowManager::addWindow(MainWindow* window)
{
    // The window is the shortcut's parent, so the shortcut is deleted along with it. Each window
    // has its own pair, and the window context makes a key press act only in the active window.
    auto* undo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), window);
    undo->setContext(Qt::WindowShortcut);
    // The step is filed for the other direction only once undo or redo returns, after the commands' own
    // signals: the ribbons' undo and redo buttons are brought up to date then.
    auto const refresh_ribbons = [this]()
    {
        for (MainWindow* each : m_windows)
        {
            if (KALTORibbon* ribbon = each->ribbon())
                ribbon->updateUndoRedoSlot(UUID());
        }
    };
    connect(undo, &QShortcut::activated, this,
            [this, refresh_ribbons]()
            {
                if (m_model_manager == nullptr || !m_model_manager->commandManager().canUndo())
                    return;
                (void)m_model_manager->commandManager().undo();
                refresh_ribbons();
            });
    auto* redo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), window);
    redo->setContext(Qt::WindowShortcut);
    connect(redo, &QShortcut::activated, this,
            [this, refresh_ribbons]()
            {
                if (m_model_manager == nullptr || !m_model_manager->commandManager().canRedo())
                    return;
                (void)m_model_manager->commandManager().redo();
                refresh_ribbons();
            });
    if (DockWidget<GettingStartedDialog>* home = window->gettingStartedDock())
        connect(home, &QCustomDockWidget::dockSelectedSignal, this, &QTWindowManager::setupRemoteWidgetsSlot);
    // The second argument is true while the status bar is hidden: its widgets are then shown
    // inside the main window instead.
    updateRemoteWidgets(m_status_bar->remoteWidgets(), !m_status_bar->isShown());
    m_windows.add(window);
    if (m_main_window_callback)
        m_main_window_callback(window);
    if (KALTORibbon* ribbon = window->ribbon())
        ribbon->setIsVertical(Touch());
    ResizeVisibleAnimation::setTopLevelWidget(window);
    QTTools::requestScreenOrientation(QTTools::is_horizontal.get());
}

void QTWindowManager::closeWindow(MainWindow* window, QCloseEvent* event)
{
    // The largest unsigned value stands for "not found". The overload below rejects any index past
    // the end, so closing an unregistered window does nothing.
    unsigned index = 4294967295u;
    for (unsigned i = 0; i < m_windows.size(); ++i)
    {
        if (m_windows[i] == window)
        {
            index = i;
            break;
        }
    }
    closeWindow(index, event);
}

void QTWindowManager::closeWindow(unsigned index, QCloseEvent* event)
{
    if (index >= m_windows.size())
        return;
    if (m_windows.size() > 1)
    {
        MainWindow* window = m_windows[index];
        // Leaves the list before the steps below, so that the slot and the search for a main
        // window work with the remaining windows.
        m_windows.removeAt(index);
        // The status bar's widgets shown in this window move on to the remaining main window.
        setupRemoteWidgetsSlot();
        // New windows must not get the closing window as their parent, which would soon be
        // deleted.
        if (WidgetOptions::new_window_parent.get() == window)
            WidgetOptions::new_window_parent.set(mainWindow());
        // Deletion waits for the event loop, because this can be called from within the window's
        // own close event, whose handler is still running.
        window->deleteLater();
        return;
    }
    // The last window is not removed here. During an exit its closing needs no further handling;
    // otherwise closing it counts as a request to leave the application, and the event goes along
    // with that request.
    if (m_is_exiting)
        return;
    requestExit(event, PopupInfo());
}

String QTWindowManager::mainWindowPreferedName() const
{
    String name = ApplicationResource::application_name.get().translation();
    if (m_model_manager == nullptr)
        return name;
    Model const project = m_model_manager->activeProjectModel();
    if (!project.isValid())
        return name;
    String const project_name = project.getProperty<TranslatedString>(DesignProperty::NAME).translation();
    if (project_name.isEmpty())
        return name;
    // Qt replaces the "[*]" in a window title with an asterisk while the window is marked as
    // modified, and with nothing otherwise. An application "App" with a project "Bridge" gives
    // "App: Bridge[*]".
    return name + ": " + project_name + "[*]";
}

// --- Lazily made docks --------------------------------------------------------------------------------

QWidget* QTWindowManager::createSceneTree()
{
    auto const& create = WindowContent::Get().scene_tree.createSceneTree;
    if (!create || m_model_manager == nullptr)
        return nullptr;
    // Held until the return, so the whole creation of the tree runs under the read lock.
    auto lock = m_model_manager->readLock();
    return create(*this);
}

DockWidget<SceneTreeWidget>* QTWindowManager::sceneTree()
{
    // The pointer is a QPointer, so it is null before the first call and again if Qt has deleted
    // the dock; either way the dock is made anew. The other docks made on request below work
    // alike.
    if (m_scene_tree == nullptr)
    {
        QWidget* created = createSceneTree();
        if (created == nullptr)
            return nullptr;
        // The dock is typed after the "Project" pane; a replaced creator handing back another widget gets none.
        auto* tree = qobject_cast<SceneTreeWidget*>(created);
        if (tree == nullptr)
        {
            delete created;
            return nullptr;
        }
        m_scene_tree = new DockWidget<SceneTreeWidget>(
            tree, WindowOptions::is_right_sided.value.get() ? RibbonArea(3) : RibbonArea(4), container());
    }
    return m_scene_tree;
}

SelectionWidget* QTWindowManager::createSelectionWidget()
{
    // Makes no separate widget: it returns the content of the shared selection dock, which is made
    // here if needed.
    DockWidget<SelectionWidget>* dock = selectionWidget();
    return dock != nullptr ? AsContent<SelectionWidget>(dock->mainWidget()) : nullptr;
}

DockWidget<SelectionWidget>* QTWindowManager::selectionWidget()
{
    if (m_selection_widget == nullptr)
    {
        auto const& create = WindowContent::Get().selection.createSelectionWidget;
        if (!create)
            return nullptr;
        m_selection_widget = create(*this);
    }
    return m_selection_widget;
}

DockWidget<DrawCommandsWidget>* QTWindowManager::drawEditor()
{
    if (m_draw_editor == nullptr)
    {
        auto const& create = WindowContent::Get().draw_and_model.drawEditor;
        if (!create)
            return nullptr;
        m_draw_editor = create(*this);
        // Done once at creation; layoutAll and setupViews repeat it when they bring the editor in,
        // to match the layout of that moment.
        ShowLocalRibbon(m_draw_editor);
    }
    return m_draw_editor;
}

DockWidget<MeasurementCommandsWidget>* QTWindowManager::measureEditor()
{
    if (m_measure_editor.isNull())
    {
        auto const& create = WindowContent::Get().measure.measureEditor;
        if (!create)
            return nullptr;
        m_measure_editor = create(*this);
    }
    return m_measure_editor.data();
}

DockWidget<ModelCommandsWidget>* QTWindowManager::modelEditor()
{
    if (m_model_editor.isNull())
    {
        auto const& create = WindowContent::Get().draw_and_model.modelEditor;
        if (!create)
            return nullptr;
        m_model_editor = create(*this);
    }
    return m_model_editor.data();
}

QWidget* QTWindowManager::createLibraryWidget()
{
    auto const& create = WindowContent::Get().library.createLibraryWidget;
    return create ? create(*this) : nullptr;
}

DockWidget<LibraryWidget>* QTWindowManager::libraryEditor()
{
    if (m_library_editor == nullptr)
    {
        QWidget* library = createLibraryWidget();
        if (library == nullptr)
            return nullptr;
        m_library_editor = new DockWidget<LibraryWidget>(library, container());
    }
    return m_library_editor;
}

QWidget* QTWindowManager::createDownloadDatabaseWidget()
{
    auto const& create = WindowContent::Get().library.createDownloadDatabaseWidget;
    if (!create)
        return nullptr;
    // The callbacks are kept by the created widget and may run after this manager is gone, so they
    // hold a guarded pointer in place of this.
    QPointer<QTWindowManager> guard(this);
    return create(
        *this,
        [guard](bool active)
        {
            // The dock is stored only after the creator has returned, so a callback made during
            // creation finds it null and is ignored.
            if (guard.isNull() || guard->m_download_widget == nullptr)
                return;
            if (active)
                Show(*guard, guard->m_download_widget);
            else
                Remove(guard->m_download_widget);
        },
        [guard](File file)
        {
            if (!guard.isNull())
                guard->importDownloadedFile(file);
        });
}

DockWidget<DownloadDatasetWidget>* QTWindowManager::downloadWidget()
{
    if (m_download_widget == nullptr)
    {
        QWidget* download = createDownloadDatabaseWidget();
        if (download == nullptr)
            return nullptr;
        m_download_widget = new DockWidget<DownloadDatasetWidget>(download, container());
    }
    return m_download_widget;
}

Toolbar* QTWindowManager::verticalModeToolbar()
{
    if (m_vertical_mode_toolbar == nullptr)
    {
        // Made without a parent. It gets one when layoutAll adds it to the main window's layout.
        m_vertical_mode_toolbar = new Toolbar(nullptr);
        m_vertical_mode_toolbar->setBackgroundRole(QPalette::Window);
        m_vertical_mode_toolbar->setAutoFillBackground(true);
    }
    return m_vertical_mode_toolbar;
}

GettingStartedDialog* QTWindowManager::createGettingStartedDialog()
{
    return nullptr;
}

void QTWindowManager::addCustomDockWidget(DockInit* init)
{
    WindowManager::addCustomDockWidget(init);
    // A dock registered before the views are set up is only recorded, and setupViews places it
    // later. After that point it has to be placed at once.
    if (m_views_setup && init != nullptr)
    {
        if (QCustomDockWidget* dock = init->widget())
            DockByRules(*this, dock);
    }
}

// --- Layout -----------------------------------------------------------------------------------------

void QTWindowManager::setupRibbons(bool all)
{
    bool const has_project = m_model_manager != nullptr && m_model_manager->activeProject() != UUID();
    for (MainWindow* window : m_windows)
    {
        KALTORibbon* ribbon = window->ribbon();
        // With all false, docked ribbons are left as they are and only those outside the layout
        // are updated.
        if (ribbon == nullptr || (!all && ribbon->isDocked()))
            continue;
        ribbon->setIsVertical(Touch());
        ribbon->setSceneVisible(has_project);
    }
}

void QTWindowManager::layoutAll()
{
    if (m_is_exiting)
        return;
    // Read once and used for the whole run, so that all docks are placed for the same layout.
    bool const touch = Touch();
    bool const horizontal = HorizontalMode();
    // In the touch layout the docks stand beside the views, in sections of their own; the desktop ribbon goes
    // above the views and would span only them, and ask for its width beside all of them. They leave first,
    // and come back below beside the views.
    if (m_laid_out_touch && !touch && m_views_setup)
    {
        for (QCustomDockWidget* dock : {static_cast<QCustomDockWidget*>(m_scene_tree.data()),
                                        static_cast<QCustomDockWidget*>(m_library_editor.data()),
                                        static_cast<QCustomDockWidget*>(m_draw_editor.data()),
                                        static_cast<QCustomDockWidget*>(m_measure_editor.data())})
            Remove(dock);
        for (DockInit* init : m_custom_docks)
            Remove(init != nullptr ? init->widget() : nullptr);
    }
    for (MainWindow* window : m_windows)
    {
        // Opens a reset that endResetAll closes near the end of the run, after the docks and
        // camera panes have been placed. The two loops must cover the same containers.
        if (window->container() != nullptr)
            window->container()->beginResetAll();
        if (DockWidget<GettingStartedDialog>* home = window->gettingStartedDock())
        {
            // The home page and the views share one section. Once the views have taken it over the home page
            // is out of the layout and stays out (it goes again at the end of this run): docked anywhere
            // else, the views would follow it there, and beside them it would widen the window.
            DockWidget<CameraPane>* pane = window->cameraPaneDock();
            bool const views_in_place = m_views_setup && !home->isDocked() && pane != nullptr && pane->isDocked();
            home->setRibbonArea(defaultRibbonArea(home));
            if (!views_in_place)
                home->setDockArea(DropArea(2), home->section());
        }
        setupRibbons(true);
        if (KALTORibbon* ribbon = window->ribbon())
        {
            if (m_views_setup && touch)
            {
                QSize const screen = QGuiApplication::primaryScreen() != nullptr
                                         ? QGuiApplication::primaryScreen()->size()
                                         : QSize(0, 0);
                // Half the screen in each direction: 1920 x 1080 gives 960 x 540, and no screen
                // gives 0 x 0. fitTouchDocksBesideTheViews later takes the width of the ribbon's
                // size hint as the room for the column of docks.
                ribbon->setSizeHint(QSize(screen.width() / 2, screen.height() / 2));
            }
            else
            {
                ribbon->setSizeHint(QSize(-1, -1));
            }
            // Replaces what setupRibbons has just set from the active project: in a layout run,
            // what counts is whether the views are set up.
            ribbon->setSceneVisible(m_views_setup);
            ribbon->setIsVertical(touch);
            ribbon->setRibbonArea(defaultRibbonArea(ribbon));
            // On a touch start without views the home page stands alone, with no ribbon beside it.
            if (!m_views_setup && touch)
                ribbon->removeDock(false);
            else
                DockByRules(*this, ribbon);
        }
    }

    if (QTTools::is_horizontal.get())
    {
        if (m_vertical_mode_toolbar != nullptr)
            m_vertical_mode_toolbar->hide();
    }
    else if (QWidget* window = mainWindow(); window != nullptr && window->layout() != nullptr)
    {
        Toolbar* toolbar = verticalModeToolbar();
        // The toolbar is kept between runs, so it is added only if the layout does not hold it
        // yet. In horizontal mode it is merely hidden.
        if (window->layout()->indexOf(toolbar) < 0)
            window->layout()->addWidget(toolbar);
        toolbar->show();
    }

    // The members are tested directly instead of calling sceneTree() and its like, so that a
    // layout run does not make these docks. Before the views are set up, those that exist are
    // taken out.
    if (m_scene_tree != nullptr)
    {
        if (m_views_setup)
            Place(*this, m_scene_tree);
        else
            Remove(m_scene_tree);
    }
    if (m_library_editor != nullptr)
    {
        if (m_views_setup)
            Show(*this, m_library_editor);
        else
            Remove(m_library_editor);
    }
    // The touch layout docks the editors; back on the desktop they are closed again, as a desktop start
    // leaves them.
    bool const leaving_touch = m_laid_out_touch && !touch;
    if (m_draw_editor != nullptr)
    {
        // The editor needs its option, horizontal mode and a mode other than mobile. The
        // measurement editor below follows the same conditions; a change to one usually belongs in
        // both.
        if (m_views_setup && WindowOptions::show_draw_options.value.get() && horizontal && !Mobile() && !leaving_touch)
        {
            Place(*this, m_draw_editor);
            ShowLocalRibbon(m_draw_editor);
        }
        else
        {
            Remove(m_draw_editor);
        }
    }
    if (!m_measure_editor.isNull())
    {
        if (m_views_setup && WindowOptions::show_measure_options.value.get() && horizontal && !Mobile() &&
            !leaving_touch)
            Place(*this, m_measure_editor.data());
        else
            Remove(m_measure_editor.data());
    }
    if (m_selection_widget != nullptr)
    {
        // A layout run closes the selection dock in each case, and setupSelectionWidget docks it
        // again. The size mode is renewed here because the touch state or the bottom section
        // option may have changed.
        Remove(m_selection_widget);
        SetSelectionSizeMode(m_selection_widget);
    }
    for (DockInit* init : m_custom_docks)
    {
        QCustomDockWidget* dock = init != nullptr ? init->widget() : nullptr;
        if (dock == nullptr)
            continue;
        if (m_views_setup)
            DockByRules(*this, dock);
        else
            Remove(dock);
    }
    if (!m_keypad_dock.isNull())
        m_keypad_dock->showDock(false);

    // Runs before the home page is removed below, because the panes look for the home page's
    // section to dock into.
    setupCameraPanels();

    for (MainWindow* window : m_windows)
    {
        if (window->container() != nullptr)
            window->container()->endResetAll();
        if (m_views_setup && window->gettingStartedDock() != nullptr)
            window->gettingStartedDock()->removeDock(false);
    }
    // Stored at the end, since the tests above compare the new layout with that of the previous
    // run.
    m_laid_out_touch = touch;
    // A ribbon coming back from the touch layout was placed with the height its buttons took in one column;
    // its rows are known once the strip has its width.
    if (!touch)
        QTimer::singleShot(0, this, [this]() { fitRibbonsToTheirStrip(); });
    else if (m_views_setup)
        QTimer::singleShot(0, this, [this]() { fitTouchDocksBesideTheViews(); });
}

void QTWindowManager::fitTouchDocksBesideTheViews()
{
    // The call arrives through a timer, so the application may have begun to exit or changed its
    // layout in the meantime.
    if (m_is_exiting || !Touch() || !m_views_setup)
        return;
    for (MainWindow* window : m_windows)
    {
        DockWidget<CameraPane>* pane = window->cameraPaneDock();
        KALTORibbon* ribbon = window->ribbon();
        if (pane == nullptr || !pane->isDocked() || pane->section() == nullptr || ribbon == nullptr)
            continue;
        // Each touch dock was put in a section of its own beside the views, at its own width, so together
        // they left the views next to nothing. The column of docks gets the room the ribbon's size claims
        // (or what their smallest widths need, when more), and the views the rest.
        struct Level
        {
            QSplitter* splitter;
            int index;
        };
        // Goes up from the views' section through the enclosing horizontal splitters, so levels[0]
        // is the innermost and the last one the outermost. The climb ends at the first parent that
        // is vertical or no splitter, as widths are not shared beyond it.
        std::vector<Level> levels;
        QWidget* node = pane->section();
        while (auto* splitter = qobject_cast<QSplitter*>(node->parentWidget()))
        {
            if (splitter->orientation() != Qt::Horizontal)
                break;
            levels.push_back({splitter, splitter->indexOf(node)});
            node = splitter;
        }
        if (levels.empty())
            continue;
        struct Side
        {
            int least;
            int wanted;
            int given;
        };
        std::vector<std::vector<Side>> sides(levels.size());
        int least = 0;
        int wanted = 0;
        for (std::size_t l = 0; l < levels.size(); ++l)
        {
            QSplitter* splitter = levels[l].splitter;
            for (int i = 0; i < splitter->count(); ++i)
            {
                // The part holding the views is left out because it gets the remainder, and hidden
                // parts because they take no room.
                if (i == levels[l].index || !splitter->widget(i)->isVisibleTo(splitter))
                    continue;
                QWidget* part = splitter->widget(i);
                // The wanted width is never below the smallest one, so the differences used for
                // sharing out the room cannot be negative.
                int const part_least = std::max(part->minimumSizeHint().width(), part->minimumWidth());
                int const part_wanted = std::max(part_least, part->sizeHint().width());
                sides[l].push_back({part_least, part_wanted, part_least});
                least += part_least;
                wanted += part_wanted;
            }
        }
        QList<int> const outer_sizes = levels.back().splitter->sizes();
        int total = 0;
        for (int size : outer_sizes)
            total += size;
        // The ribbon's width is capped by what the docks want and raised to what they need. Two
        // docks with least widths of 200 and 300 that want 300 and 600 need 500 and want 900; a
        // ribbon width of 700 lies between, so the column is 700.
        int const column = std::max(least, std::min(ribbon->sizeHint().width(), wanted));
        // What the column has beyond the smallest widths goes to each dock by how much more it wants.
        int const spare = column - least;
        int const more = wanted - least;
        for (auto& level : sides)
        {
            for (Side& side : level)
            {
                // Continuing that example, 200 is to spare and 400 more is wanted: the docks get
                // 200 + 200 * 100 / 400 = 250 and 300 + 200 * 300 / 400 = 450. The 64-bit product
                // avoids overflow, the test above avoids dividing by zero, and the pixels lost to
                // rounding down go to the views.
                if (more > 0)
                    side.given += int(qint64(spare) * (side.wanted - side.least) / more);
            }
        }
        // Outermost first: each splitter gives its side docks their width and the rest to the part holding
        // the views.
        int room = total;
        // With a total of 1600 and the 450 dock in the outer splitter, 1150 remain for the part
        // with the views. If the inner splitter holds the 250 dock and has a handle of 5, the
        // views end up with 1150 - 5 - 250 = 895. The decrement inside the condition lets the
        // unsigned counter reach 0 without wrapping inside the loop.
        for (std::size_t l = levels.size(); l-- > 0;)
        {
            QSplitter* splitter = levels[l].splitter;
            QList<int> sizes = splitter->sizes();
            // The sizes of a splitter leave out its handles; the outermost total already does.
            if (l + 1 < levels.size())
                room -= splitter->handleWidth() * int(sides[l].size());
            int used = 0;
            // Matches the visible parts with the entries collected above by order alone, so this
            // loop must skip exactly the same parts as the one that filled sides.
            std::size_t next = 0;
            for (int i = 0; i < splitter->count(); ++i)
            {
                if (i == levels[l].index || !splitter->widget(i)->isVisibleTo(splitter))
                    continue;
                sizes[i] = sides[l][next++].given;
                used += sizes[i];
            }
            // At least one pixel, because a size of 0 would collapse the part that holds the
            // views.
            sizes[levels[l].index] = std::max(1, room - used);
            splitter->setSizes(sizes);
            // The next splitter inwards lies within this part, so its width is all that splitter
            // can share out.
            room = sizes[levels[l].index];
        }
    }
}

void QTWindowManager::fitRibbonsToTheirStrip()
{
    if (m_is_exiting || Touch())
        return;
    for (MainWindow* window : m_windows)
    {
        KALTORibbon* ribbon = window->ribbon();
        SectionWidget* section = ribbon != nullptr && ribbon->isDocked() ? ribbon->section() : nullptr;
        auto* splitter = section != nullptr ? qobject_cast<QSplitter*>(section->parentWidget()) : nullptr;
        // A height can be given back only in a vertical splitter with at least one other part to
        // take it.
        if (splitter == nullptr || splitter->orientation() != Qt::Vertical || splitter->count() < 2)
            continue;
        int const index = splitter->indexOf(section);
        QList<int> sizes = splitter->sizes();
        int const wanted = std::max(section->sizeHint().height(), section->minimumSizeHint().height());
        // Ribbons are only ever made lower here: one that has its wanted height or less is left
        // alone. The index is tested first, as it is used to read the sizes.
        if (index < 0 || sizes[index] <= wanted)
            continue;
        // The room the ribbon gives back goes to its neighbour below (or above when it is the last).
        int const other = index + 1 < sizes.size() ? index + 1 : index - 1;
        // The sum stays the same: heights of 180 and 820 with 120 wanted become 120 and 880.
        sizes[other] += sizes[index] - wanted;
        sizes[index] = wanted;
        splitter->setSizes(sizes);
    }
}

void QTWindowManager::setupViews()
{
    if (m_views_setup)
        return;
    // Set before any dock is made or placed, because setupCameraPanels, layoutAll and
    // addCustomDockWidget all test it. It also makes a second call return at once.
    m_views_setup = true;
    for (MainWindow* window : m_windows)
    {
        if (DockWidget<GettingStartedDialog>* home = window->gettingStartedDock())
        {
            home->setRibbonArea(defaultRibbonArea(home));
            // Docked once more so that its section is in the layout when the camera panes come to
            // join it.
            home->setDockArea(DropArea(2), home->section());
        }
        if (KALTORibbon* ribbon = window->ribbon())
            DockByRules(*this, ribbon);
    }
    // Works in two stages after the rest of this method has run: the camera panes are docked after
    // half a second, and the home page leaves another half second later. Removing it earlier would
    // take away the section the panes are to join.
    QTimer::singleShot(500, this,
                       [this]()
                       {
                           setupCameraPanels();
                           QTimer::singleShot(500, this,
                                              [this]()
                                              {
                                                  if (!m_views_setup)
                                                      return;
                                                  for (MainWindow* window : m_windows)
                                                  {
                                                      if (window->gettingStartedDock() != nullptr)
                                                          window->gettingStartedDock()->removeDock(false);
                                                  }
                                              });
                       });
    setupRibbons(false);
    if (DockWidget<SceneTreeWidget>* tree = sceneTree())
        Show(*this, tree);
    // Made here but kept out of the layout; setupSelectionWidget docks it when it is needed.
    if (DockWidget<SelectionWidget>* selection = selectionWidget())
        Remove(selection);
    if (DockWidget<LibraryWidget>* library = libraryEditor())
        Place(*this, library);
    bool const touch = Touch();
    if (WindowOptions::show_draw_options.value.get())
    {
        if (DockWidget<DrawCommandsWidget>* draw = drawEditor())
        {
            draw->setRibbonArea(defaultRibbonArea(draw));
            // On the desktop the editor is made ready but stays closed. In the touch layout it is
            // docked right away, and the measurement editor below is treated likewise.
            if (touch)
                DockByRules(*this, draw);
            ShowLocalRibbon(draw);
        }
    }
    if (WindowOptions::show_measure_options.value.get() && HorizontalMode() && !Mobile())
    {
        if (DockWidget<MeasurementCommandsWidget>* measure = measureEditor())
        {
            measure->setRibbonArea(defaultRibbonArea(measure));
            if (touch)
                DockByRules(*this, measure);
        }
    }
    for (DockInit* init : m_custom_docks)
    {
        QCustomDockWidget* dock = init != nullptr ? init->widget() : nullptr;
        // Custom docks that are already in the layout keep their place; layoutAll, in contrast,
        // places them all again.
        if (dock != nullptr && !dock->isDocked())
            DockByRules(*this, dock);
    }
    // Overrides the visibility setupRibbons derived from the project, and also reaches the docked
    // ribbons it passed over.
    for (MainWindow* window : m_windows)
    {
        if (window->ribbon() != nullptr)
            window->ribbon()->setSceneVisible(true);
    }
}

void QTWindowManager::setupSelectionWidget()
{
    // Reads the member and not selectionWidget(), so a dock that was never made is not made here.
    // One that is already visible keeps its place and size mode.
    DockWidget<SelectionWidget>* dock = m_selection_widget;
    if (dock == nullptr || dock->isDockVisible())
        return;
    SetSelectionSizeMode(dock);
    dock->setRibbonArea(defaultRibbonArea(dock));
    DockByRules(*this, dock);
}

// --- Remote widgets of the status bar ------------------------------------------------------------------

void QTWindowManager::updateRemoteWidgets(Buffer<QPointer<QWidget>> const& widgets, bool use_remote)
{
    auto remove = [](std::vector<QPointer<QWidget>>& list, QPointer<QWidget> const& widget)
    { std::erase(list, widget); };
    auto add = [](std::vector<QPointer<QWidget>>& list, QPointer<QWidget> const& widget)
    {
        if (std::find(list.begin(), list.end(), widget) == list.end())
            list.push_back(widget);
    };
    for (QPointer<QWidget> const& widget : widgets)
    {
        // A widget is taken out of one list before it enters the other, so it is never treated as
        // both local and remote. Adding checks for duplicates, which makes repeated calls with the
        // same widgets harmless to the lists.
        if (use_remote)
        {
            remove(m_local_widgets, widget);
            add(m_remote_widgets, widget);
        }
        else
        {
            remove(m_remote_widgets, widget);
            add(m_local_widgets, widget);
        }
    }
    setupRemoteWidgetsSlot();
}

void QTWindowManager::setupRemoteWidgetsSlot()
{
    Buffer<DockWidget<CameraView>*> const views = cameraViews();
    // Widgets that are back in the status bar are taken out of each place that may still hold
    // them, in all windows and views, since the lists do not record where a widget was last shown.
    for (QPointer<QWidget> const& widget : m_local_widgets)
    {
        // The entry turns null when Qt deletes the widget; such entries stay in the list and are
        // skipped.
        if (widget.isNull())
            continue;
        for (MainWindow* window : m_windows)
        {
            if (DockWidget<GettingStartedDialog>* home = window->gettingStartedDock();
                home != nullptr && home->widget())
                home->widget()->removeWidget(widget);
            if (DockWidget<CameraPane>* pane = window->cameraPaneDock(); pane != nullptr && pane->widget())
            {
                if (CameraView* main = pane->widget()->mainViewport())
                    main->removeWidget(widget);
                pane->widget()->removeWidget(widget);
            }
        }
        for (DockWidget<CameraView>* view : views)
        {
            if (view != nullptr && view->widget() != nullptr)
                view->widget()->removeWidget(widget);
        }
    }
    auto* window = static_cast<MainWindow*>(mainWindow());
    if (window == nullptr)
        return;
    GettingStartedDialog* home =
        window->gettingStartedDock() != nullptr ? window->gettingStartedDock()->widget() : nullptr;
    CameraPane* pane = window->cameraPaneDock() != nullptr ? window->cameraPaneDock()->widget() : nullptr;
    // A widget may sit in the pane itself or in its main view, so both are asked to let go of it.
    auto take_from_pane = [pane](QPointer<QWidget> const& widget)
    {
        if (pane == nullptr)
            return;
        if (CameraView* main = pane->mainViewport())
            main->removeWidget(widget);
        pane->removeWidget(widget);
    };
    for (QPointer<QWidget> const& widget : m_remote_widgets)
    {
        if (widget.isNull())
            continue;
        // Each remote widget ends up in one of three places in the main window: the home page, the
        // camera pane or the vertical toolbar. It is removed from the others before it is added to
        // the new one, so that two places do not claim it at once.
        if (QTTools::is_horizontal.get())
        {
            if (m_vertical_mode_toolbar != nullptr)
                m_vertical_mode_toolbar->removeWidget(widget);
            bool const home_visible =
                window->gettingStartedDock() != nullptr && window->gettingStartedDock()->isDockVisible();
            // In horizontal mode the visible home page gets the widgets, and otherwise the camera
            // pane does. The slot is therefore run again when the home page is selected and after
            // the panes are laid out.
            if (!home_visible)
            {
                if (home != nullptr)
                    home->removeWidget(widget);
                if (pane != nullptr)
                    pane->addWidget(widget);
            }
            else
            {
                take_from_pane(widget);
                if (home != nullptr)
                    home->addWidget(widget);
            }
        }
        else
        {
            if (home != nullptr)
                home->removeWidget(widget);
            take_from_pane(widget);
            // Uses the accessor, which makes the toolbar if no vertical layout run has done so
            // yet.
            verticalModeToolbar()->addWidget(widget);
        }
    }
}
} // namespace KALTO
