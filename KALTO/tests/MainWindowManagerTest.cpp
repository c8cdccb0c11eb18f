// The main window manager with real main windows: start-up, a project's views, the placement and swap
// rules, the key filter, the command line, recovery and the scene's changes.
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Settings/KeyController.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Text/Translator.h"
#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/Commands/DrawCommandsWidget.h"
#include "KALTO/Commands/ModelCommandsWidget.h"
#include "KALTO/Commands/ModelOffsetCommandWidget.h"
#include "KALTO/Editors/GeometryToSymbol.h"
#include "KALTO/Editors/StationEditor.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/Startup/GettingStartedDialog.h"
#include "KALTO/Startup/InitialSetupDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/DockInit.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/NewModelCommand.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/tests/ButtonIcons.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Docks/Toolbar.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Keypad/Keypad.h"
#include "Outside/Widgets/Logs/LogManagerDialog.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Viewports/ViewportManager.h"

#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Column type of the vertex positions in ProjectionChanges, where components 0, 1 and 2 of each
// vertex are written as doubles.
constexpr TypeInfo Double3{24, 8, 3, true, false, true};

/// A view that only keeps its camera and the swap mode it was given.
class SwapView : public CameraView
{
  public:
    // The camera must not be null: id() goes straight through m_camera to its uuid, and
    // ListViewManager::viewport() asks each listed view for that id.
    explicit SwapView(DynamicPointer<Camera> camera) : m_camera(std::move(camera)) {}
    void updateView() override {}
    void setTouchTheme(bool) override {}
    // The mode is kept as a plain int so that SwapRules can compare it with 0 and 2 through the
    // SwapMode() helper.
    void setSwapMode(SwapMode mode) override { swap_mode = int(mode); }
    // A view answers to its camera's id. SwapRules relies on this when it passes a->widget()->id()
    // to cameraSwapSlot() to name a camera.
    [[nodiscard]] UUID id() const override { return m_camera->uuid(); }
    DynamicPointer<Camera> camera() override { return m_camera; }
    [[nodiscard]] ConstPointer<Camera> camera() const override { return ConstPointer<Camera>(m_camera); }

    // Starts at -1, which no check in SwapRules expects, so a view that a refresh never reached
    // fails the comparison instead of passing as mode 0.
    int swap_mode = -1;

  private:
    DynamicPointer<Camera> m_camera;
};

/// A view manager in a custom dock, holding the views the test gives it, in order.
class ListViewManager : public QWidget, public ViewportManager
{
  public:
    // Adding and removing are both refused. The test assigns the list member directly, so the set
    // of views and their order are exactly what it wrote.
    bool removeView(DockPointer) override { return false; }
    bool addView(DockPointer) override { return false; }
    [[nodiscard]] Buffer<DockPointer> views() const override { return list; }
    // Searches the list in order for the first dock whose view has this camera id, passing over
    // null entries, and gives nullptr for an unknown camera. SwapRules uses a fresh UUID to reach
    // that last case.
    [[nodiscard]] Dock* viewport(UUID const& id) const override
    {
        for (DockPointer const& view : list)
        {
            if (!view.isNull() && view->widget()->id() == id)
                return view.data();
        }
        return nullptr;
    }
    // Keeps the pair in the order given. SwapRules expects the view that was asked for first and
    // its partner from the other container second.
    void onViewsSwapped(Dock* a, Dock* b) override { swaps.emplace_back(a, b); }

    // The order matters to the test: a hidden view is put before a shown one to prove that
    // visibility decides the swap, and the first of several equally large views has to win in
    // largestCameraView().
    Buffer<DockPointer> list;
    std::vector<std::pair<Dock*, Dock*>> swaps;
};

/// Makes docked test views in the given container.
struct TestViewFactory
{
    // Docks a new view with its own new camera in the container. With shown false the dock is
    // placed first and hidden afterwards, so it belongs to that container although it can't be
    // seen. The caller deletes the dock, as SwapRules does at its end.
    DockWidget<CameraView>* make(ContainerWidget* container, bool shown = true)
    {
        auto* view = new SwapView(DynamicPointer<Camera>(new Camera()));
        auto* dock = new DockWidget<CameraView>(view, RibbonArea(3), container);
        dock->setDockArea(DropArea(2), nullptr);
        if (!shown)
            dock->showDock(false);
        return dock;
    }
};

// Valid only for docks made by TestViewFactory, because the cast takes the dock's widget to be a
// SwapView without checking.
int SwapMode(DockWidget<CameraView>* dock)
{
    return static_cast<SwapView*>(dock->widget())->swap_mode;
}

/// Records what reaches the key controllers.
class RecordingKeys : public KeyControllerBase
{
  public:
    // Stores a copy of every event, so the test can read the press and the release after the key
    // call has returned. It answers false each time.
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup*, Camera*) override
    {
        events.push_back(event);
        return false;
    }
    std::vector<KeyEvent> events;
};

/// The main window manager with the file flows that the key commands reach recorded instead of run.
class FlowRecordingWindows : public QTWindowManager
{
  public:
    using QTWindowManager::QTWindowManager;
    // The two overloads are counted apart: the one without a callback raises saves_as, the one
    // with a callback raises saves. EveryKeyCommandWorksFromTheMainWindow uses this to tell
    // Ctrl+Shift+S from Ctrl+S on a project that has no file yet.
    void saveProjectAs(PopupInfo const&) override { ++saves_as; }
    void saveProjectAs(PopupInfo const&, std::function<void(bool, File)> const&) override { ++saves; }
    void userOpenProject(PopupInfo) override { ++opens; }
    // Keeps just the object's id, in call order, and opens no dock.
    // SelectingAViewOpensItsPropertiesOncePerCamera compares this list as a whole.
    void showModelProperties(ShowPropertiesSettings const& settings) override { shown.push_back(settings.id); }
    std::vector<UUID> shown;
    int saves = 0;
    int saves_as = 0;
    int opens = 0;
};

/// The content slots that the tests fill, put back afterwards.
struct ContentScope
{
    // Copies all slots when the scope is made, so it has to be declared before a test fills any of
    // them. The slots hold lambdas that refer to the test's locals. Putting the copy back at the
    // end of the test body means that TearDown(), which destroys the window manager later, no
    // longer finds those lambdas.
    WindowContent saved = WindowContent::Get();
    ~ContentScope() { WindowContent::Get() = saved; }
};

// Gives the title as Qt stores it, with the "[*]" placeholder for the modified mark still in it.
std::string Title(QWidget* window)
{
    return window->windowTitle().toStdString();
}
} // namespace

// Runs each test on a window manager of its own, built on the base fixture's model manager. A test
// calls make() to look at the state before set-up ends, or started() for a running window.
// Requests to exit go to closes instead of ending the process. SetUp() and TearDown() save, fix
// and put back the process-wide options that decide the layout, so tests may change those freely,
// but any other option a test changes it must restore itself.
class MainWindowManagerTest : public WindowManagerTest
{
  protected:
    // The base fixture comes first because it makes the manager that make() passes on. The options
    // are then read before any is written, so that TearDown() gets the values from before the
    // test. The projection is saved here but not changed, since only ProjectionChanges writes it.
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        // One window manager at a time: the base fixture's goes.
        windows.reset();
        m_finished = ApplicationResource::has_finished_initial_setup.value.get();
        m_development = ApplicationResource::is_development_version.get();
        m_mode = WidgetOptions::widget_mode.value.get();
        m_horizontal = QTTools::is_horizontal.get();
        m_pane = WindowOptions::show_camera_pane.value.get();
        m_new_dialog = WindowOptions::show_new_project_dialog.value.get();
        m_right = WindowOptions::is_right_sided.value.get();
        m_bottom = WindowOptions::use_bottom_section.value.get();
        m_side_tabs = WindowOptions::horizontal_selection_area.value.get();
        m_projection = CoordinateOptions::current_projection.value.get();
        ApplicationResource::application_name.set(TranslatedString(String(), String("KALTO Workbench")));
        ApplicationResource::has_finished_initial_setup.value.set(true);
        ApplicationResource::is_development_version.set(false);
        // Marks the last run as properly ended, so no recovery prompt turns up in unrelated tests.
        // RecoveryPromptAfterAnUncleanRun sets it to false before it builds each of its window
        // managers.
        ApplicationResource::last_proper_shutdown = true;
        WidgetOptions::widget_mode.value.set(e_desktop);
        QTTools::is_horizontal.set(true);
        WindowOptions::show_camera_pane.value.set(true);
        // Without the new-project dialog, newProject() can run through without an answer from a
        // user.
        WindowOptions::show_new_project_dialog.value.set(false);
        WindowOptions::is_right_sided.value.set(false);
        WindowOptions::use_bottom_section.value.set(false);
        WindowOptions::horizontal_selection_area.value.set(false);
    }

    // The order matters. Open message boxes are closed first, then the window manager goes while
    // the model manager it was built on still exists. The options are written back after that,
    // when this window manager is no longer there to lay itself out for them, and the base fixture
    // is taken down last.
    void TearDown() override
    {
        CloseBoxes();
        destroy();
        WidgetOptions::widget_mode.value.set(m_mode);
        QTTools::is_horizontal.set(m_horizontal);
        WindowOptions::show_camera_pane.value.set(m_pane);
        WindowOptions::show_new_project_dialog.value.set(m_new_dialog);
        WindowOptions::is_right_sided.value.set(m_right);
        WindowOptions::use_bottom_section.value.set(m_bottom);
        WindowOptions::horizontal_selection_area.value.set(m_side_tabs);
        CoordinateOptions::current_projection.value.set(m_projection);
        ApplicationResource::has_finished_initial_setup.value.set(m_finished);
        ApplicationResource::is_development_version.set(m_development);
        WindowManagerTest::TearDown();
    }

    // Builds the window manager but leaves set-up unfinished, so its windows exist and are still
    // hidden. The type parameter lets a test pass a subclass that records calls. The returned
    // reference stays good after the move into qt, because only the ownership moves. A test that
    // needs several managers in turn calls destroy() between them.
    template <class Windows = QTWindowManager> Windows& make(Buffer<String> const& args = {})
    {
        auto made = std::make_unique<Windows>(manager.get(), args);
        Windows& windows = *made;
        qt = std::move(made);
        // The function captures the fixture, so it must not be called after the fixture has gone.
        // A test that drops qt without destroy() clears it by hand, as
        // EachWindowKeepsItsOwnDocksWhenAnotherCloses does.
        WindowManager::SetCloseFunction(
            [this](bool relaunch, Buffer<String> const& arguments) {
                closes.push_back(RecordedClose{relaunch, arguments});
            });
        return windows;
    }

    // Does what make() does, then ends set-up and runs the event loop for 50 ms, so that the
    // window is shown and its first layout is done when the test goes on. Work on longer timers,
    // such as the recovery prompt or the camera pane of a new project, is still to come.
    template <class Windows = QTWindowManager> Windows& started(Buffer<String> const& args = {})
    {
        Windows& windows = make<Windows>(args);
        windows.finishInitialSetup();
        PumpFor(50);
        return windows;
    }

    void destroy() { DestroyWindowManager(qt); }

    /// A new project through the new-project flow, its views set up.
    UUID newProject() { return newProjectThrough(*qt); }

    std::unique_ptr<QTWindowManager> qt;
    std::vector<RecordedClose> closes;

  private:
    bool m_finished = true;
    bool m_development = false;
    WidgetMode m_mode = e_desktop;
    bool m_horizontal = true;
    bool m_pane = true;
    bool m_new_dialog = true;
    bool m_right = false;
    bool m_bottom = false;
    bool m_side_tabs = false;
    UUID m_projection;
};

// --- Start and project ------------------------------------------------------------------------------

TEST_F(MainWindowManagerTest, StartShowsOneWindowWithItsStartPage)
{
    // Uses make() and not started(), because the first checks are about the time between
    // construction and finishInitialSetup().
    QTWindowManager& windows = make();
    ASSERT_EQ(windows.windowCount(), 1u);
    EXPECT_FALSE(windows.window(0)->isVisible()) << "nothing shows before set-up ends";
    windows.finishInitialSetup();
    PumpFor(50);
    MainWindow* window = windows.window(0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(windows.mainWindow(), window);
    // Qt replaces "[*]" by the modified mark only on the screen. windowTitle() returns the
    // placeholder whether or not the mark shows, which is why the modified state is checked on its
    // own.
    EXPECT_EQ(Title(window), "KALTO Workbench[*]");
    EXPECT_FALSE(window->isWindowModified());
    ASSERT_NE(windows.home(), nullptr);
    EXPECT_TRUE(windows.home()->isDockVisible());
    ASSERT_NE(windows.cameraPane(), nullptr);
    EXPECT_FALSE(windows.cameraPane()->isDockVisible());
    ASSERT_NE(windows.ribbon(), nullptr);
    EXPECT_TRUE(windows.ribbon()->isDocked());
    EXPECT_TRUE(SaveScreenshot(*window, "main-window-start.png"));
    EXPECT_TRUE(closes.empty());
}

// Files an object through the model manager's own library, then starts a window manager and asks
// the tile library for the same id. Finding it proves that the tile library looks at the same
// folder and has read it by the time make() returns.
TEST_F(MainWindowManagerTest, StartMakesTheTileLibraryOnTheUserLibrary)
{
    // One object filed in the user library before the start: the tile library knows it without a rescan.
    EnableProjectFormat();
    // The user library's folder may not exist yet. The call does nothing when it does.
    std::filesystem::create_directories(FileResource::PathToUserLibrary().getPath().c_str());
    Scene shelf(TranslatedString("Shelf"));
    manager->addScene(shelf, false);
    Model const post = shelf.createChild();
    manager->addModel(post);
    UUID const filed = UUID::CreateUUID();
    manager->libraryManager()->addToLibrary(post.uuid(), filed);

    // An earlier start may have left a tile library behind, so its address is kept to show that
    // this start replaces it. It is only compared and never used to reach the old library.
    LibraryManager const* const before = GeometryToSymbol::TileLibraryManager();
    make();
    LibraryManager const* const made = GeometryToSymbol::TileLibraryManager();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, before) << "each start makes its own";
    EXPECT_EQ(made->folder().getPath(), FileResource::PathToUserLibrary().getPath());
    EXPECT_EQ(made->manager(), manager.get());
    EXPECT_TRUE(made->hasID(filed)) << "the tile library is scanned at start-up";
    // Takes the filed object out of the user library again, so the entry doesn't outlive the test.
    manager->libraryManager()->removeFromLibrary(filed, true);
}

// Checks twice, first on the start page and then with a project, since the layout buttons and the
// camera pane's toolbar come into use only then. The names looked up first also show that the
// search does find buttons; otherwise an empty list of buttons without icons would prove nothing.
TEST_F(MainWindowManagerTest, EveryButtonOfTheWindowAndItsRibbonShowsItsIcon)
{
    QTWindowManager& windows = started();
    MainWindow* const window = windows.window(0);
    std::vector<QWidget*> const roots{window, windows.ribbon(), windows.home()};
    std::vector<std::string> const named = ButtonIconNames(roots);
    for (char const* expected : {"undo", "redo", "new", "open", "save"})
        EXPECT_NE(std::find(named.begin(), named.end(), expected), named.end()) << expected;
    EXPECT_EQ(ButtonsWithoutIcons(roots), std::vector<std::string>());
    // With a project: the view group's layouts and the camera pane's toolbar.
    ASSERT_NE(newProject(), UUID());
    // The camera pane appears some time after the project, so its buttons can be judged only once
    // it is visible.
    ASSERT_TRUE(PumpUntil([&]() { return windows.cameraPane()->isDockVisible(); }, 3000));
    EXPECT_EQ(ButtonsWithoutIcons({window, windows.ribbon(), windows.cameraPane()}), std::vector<std::string>());
}

// Runs only while the process still counts as a first run; a process in which a run time was
// already read skips it. The wizard must come up, and set-up must stay unfinished until the user
// ends it.
TEST_F(MainWindowManagerTest, FirstRunShowsTheWizardInsteadOfFinishingSetUp)
{
    if (!ApplicationResource::IsFirstTimeRunning())
        GTEST_SKIP() << "a run time was read in this process";
    double const scale = WidgetOptions::animation_scale.value.get();
    // One above the default, whatever the default is, so the equality after make() can hold only
    // if the start has put the scale back to the default.
    WidgetOptions::animation_scale.value.set(QTTools::DefaultAnimationScale() + 1.0);
    ApplicationResource::has_finished_initial_setup.value.set(false);
    QTWindowManager& windows = make();
    EXPECT_EQ(WidgetOptions::animation_scale.value.get(), QTTools::DefaultAnimationScale());
    EXPECT_TRUE(InitialSetupDialog::s_visible) << "set before the first layout";
    windows.finishInitialSetup();
    PumpFor(50);
    InitialSetupDialog* wizard = windows.initialSetupDialog();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(ApplicationResource::has_finished_initial_setup.value.get()) << "not finished by itself";
    wizard->hide();
    // The fixture doesn't save the animation scale, so the test restores it itself.
    WidgetOptions::animation_scale.value.set(scale);
}

// Follows one window from the start page to a project and back. The title goes from the bare
// program name to "KALTO Workbench: " with the project's name, and the camera pane and the start
// page change places. Both changes run on timers, hence the waits of up to 3 seconds instead of
// immediate checks.
TEST_F(MainWindowManagerTest, AProjectSetsTheViewsUpAndClearingTakesThemDown)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    UUID const project = newProject();
    ASSERT_NE(project, UUID());
    String const name = manager->model(project).getProperty<TranslatedString>(DesignProperty::NAME).translation();
    // Camera pane docked half a second later, the start page gone another half second on.
    ASSERT_TRUE(PumpUntil([&]() { return windows.cameraPane()->isDockVisible(); }, 3000));
    ASSERT_TRUE(PumpUntil([&]() { return !windows.home()->isDocked(); }, 3000));
    EXPECT_EQ(Title(window), std::string("KALTO Workbench: ") + name.c_str() + "[*]");
    // As after a save, then an edit.
    manager->change_time.set(Time(0));
    EXPECT_FALSE(window->isWindowModified());
    modify();
    PumpUntil([&]() { return window->isWindowModified(); }, 2000);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(SaveScreenshot(*window, "main-window-project.png"));

    // The clearing goes through the command queue, so the queue is run by hand before the test
    // waits for the start page.
    windows.clearAll();
    manager->commandManager().runQueued({});
    ASSERT_TRUE(PumpUntil([&]() { return windows.home()->isDockVisible(); }, 3000));
    EXPECT_FALSE(windows.cameraPane()->isDockVisible());
    EXPECT_EQ(Title(window), "KALTO Workbench");

    // The scene tree taken out of the layout points into the model manager: it goes with the window manager.
    QPointer<QWidget> const tree = windows.sceneTree();
    ASSERT_FALSE(tree.isNull());
    EXPECT_EQ(tree->parentWidget(), nullptr);
    destroy();
    EXPECT_TRUE(tree.isNull());
}

// Opens a file from disk, waits until every delayed part of the layout has run, and expects the
// project to count as unmodified still. A real edit afterwards must be noticed, which shows that
// the check for changes is running and hasn't just been switched off.
TEST_F(MainWindowManagerTest, AnOpenedProjectOnlyLookedAtStaysUnmodifiedUntilAnEdit)
{
    EnableProjectFormat();
    std::string const file = folder / "Looked At.kto";
    WriteSmallProject(file, "Looked At");

    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    windows.openUserFiles(Buffer<FileRequest>{FileRequest{File(file.c_str()), KTOFactory::KTOFormat()}}, PopupInfo());
    // Loading needs the command queue, so the condition runs it on each pass until a project is
    // active. A plain wait without runQueued() could sit out the whole 5 seconds.
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            manager->commandManager().runQueued({});
            return manager->activeProject() != UUID();
        },
        5000));
    // The views are laid out half a second after the project, their cameras made and one made active; the
    // timed update that would take such writes for changes ticks every 100 ms.
    ASSERT_TRUE(PumpUntil([&]() { return windows.cameraPane()->isDockVisible(); }, 3000));
    ASSERT_TRUE(PumpUntil([&]() { return !windows.home()->isDocked(); }, 3000));
    // 600 ms is about six ticks of the 100 ms update. The check that nothing changed means
    // something only after the update has had several chances to get it wrong.
    PumpFor(600);
    EXPECT_FALSE(manager->hasBeenModified());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(Title(window), "KALTO Workbench: Looked At[*]");

    // A user's edit still counts.
    manager->activeProjectModel().createChild().setProperty(DesignProperty::NAME, String("Added"));
    EXPECT_TRUE(PumpUntil([&]() { return window->isWindowModified(); }, 3000));
    EXPECT_TRUE(manager->hasBeenModified());
}

// Switches the options under a running window and checks that it lays itself out again: tablet
// mode without a project takes the ribbon out, and a vertical screen puts the toolbar into the
// window's layout. Each change is followed by 100 ms of events, because the layout isn't expected
// at once.
TEST_F(MainWindowManagerTest, TabletWithoutProjectDropsTheRibbonAndVerticalAddsTheToolbar)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    WidgetOptions::widget_mode.value.set(e_tablet);
    PumpFor(100);
    EXPECT_FALSE(windows.ribbon()->isDocked());
    EXPECT_TRUE(SaveScreenshot(*window, "main-window-tablet.png"));

    QTTools::is_horizontal.set(false);
    PumpFor(100);
    Toolbar* toolbar = windows.verticalModeToolbar();
    ASSERT_NE(window->layout(), nullptr);
    // indexOf() gives -1 for a widget that is not in the layout, so 0 or more means the toolbar
    // has been placed. Back on a horizontal screen the same toolbar object is still there and only
    // hidden.
    EXPECT_GE(window->layout()->indexOf(toolbar), 0);
    EXPECT_TRUE(SaveScreenshot(*window, "main-window-vertical.png"));

    QTTools::is_horizontal.set(true);
    PumpFor(100);
    EXPECT_TRUE(toolbar->isHidden());
}

// --- Placement and swap rules -----------------------------------------------------------------------

TEST_F(MainWindowManagerTest, PlacementRules)
{
    ContentScope content;
    QCustomDockWidget* selection = nullptr;
    // Both slots are filled before started(), so the manager finds them whenever it first asks for
    // these docks. The test uses the results as plain QCustomDockWidget objects, only to ask where
    // they belong.
    WindowContent::Get().selection.createSelectionWidget = [&selection](QTWindowManager& windows)
    {
        selection = new QCustomDockWidget(new QWidget(), windows.container());
        return static_cast<DockWidget<SelectionWidget>*>(selection);
    };
    WindowContent::Get().library.createDownloadDatabaseWidget = [](QTWindowManager&, std::function<void(bool)>,
                                                                   std::function<void(File)>) { return new QWidget(); };
    QTWindowManager& windows = started();
    QCustomDockWidget* selection_dock = windows.selectionWidget();
    QCustomDockWidget* download = windows.downloadWidget();
    ASSERT_NE(selection_dock, nullptr);
    ASSERT_NE(download, nullptr);
    QCustomDockWidget* ribbon = windows.ribbon();
    QCustomDockWidget* home = windows.home();
    // A dock the manager has no special rule for, so it gets the general answer. Being a local, it
    // is gone before TearDown() destroys the windows.
    QCustomDockWidget other(new QWidget(), windows.container());

    struct Row
    {
        // The first six values are the inputs to the rules. The two arrays hold the expected areas
        // as the numbers of their enum values, one for each of the five docks, in the same order
        // as the docks array in the loop.
        WidgetMode mode;
        bool screen_horizontal, right, bottom, pane, side_tabs;
        // ribbon, selection, download, home, other
        std::array<int, 5> drop;
        std::array<int, 5> tabs;
    };
    // The rows differ where the rules branch. The download dock has 2 and 1 in all of them. Row 1,
    // a desktop with the bottom section on, is the only one that parts the selection dock from the
    // unnamed one: 6 and 2 against 5 and 3. Row 3 has the bottom section on too, but in tablet
    // mode both get 5 and 3. Row 2 is the only one without the camera pane.
    std::vector<Row> const rows = {
        {e_desktop, true, false, false, true, false, {3, 4, 2, 4, 4}, {4, 4, 1, 3, 4}},
        {e_desktop, true, true, true, true, false, {3, 6, 2, 5, 5}, {3, 2, 1, 4, 3}},
        {e_desktop, true, false, false, false, true, {3, 2, 2, 2, 2}, {6, 6, 1, 5, 6}},
        {e_tablet, true, true, true, true, true, {5, 5, 2, 5, 5}, {3, 3, 1, 4, 3}},
        {e_tablet, false, false, false, true, false, {2, 2, 2, 2, 2}, {4, 4, 1, 4, 4}},
        {e_desktop, false, true, false, true, true, {3, 5, 2, 5, 5}, {5, 5, 1, 6, 5}},
    };
    int index = 0;
    for (Row const& row : rows)
    {
        // All six options are written in every row, so a row never depends on the one before it.
        // The rules are asked directly and must answer from the current options, without waiting
        // for a layout.
        WidgetOptions::widget_mode.value.set(row.mode);
        QTTools::is_horizontal.set(row.screen_horizontal);
        WindowOptions::is_right_sided.value.set(row.right);
        WindowOptions::use_bottom_section.value.set(row.bottom);
        WindowOptions::show_camera_pane.value.set(row.pane);
        WindowOptions::horizontal_selection_area.value.set(row.side_tabs);
        std::array<QCustomDockWidget*, 5> const docks{ribbon, selection_dock, download, home, &other};
        for (std::size_t d = 0; d < docks.size(); ++d)
        {
            EXPECT_EQ(int(windows.defaultDropArea(docks[d])), row.drop[d]) << "row " << index << " dock " << d;
            EXPECT_EQ(int(windows.defaultRibbonArea(docks[d])), row.tabs[d]) << "row " << index << " dock " << d;
        }
        ++index;
    }
    PumpFor(50);
}

// A new dock is placed relative to the start page's section while no project is open, and relative
// to the camera pane's once that is visible. The wait matters, because newProject() returns before
// the pane is docked.
TEST_F(MainWindowManagerTest, DropReferenceFollowsThePaneThenTheStartPage)
{
    QTWindowManager& windows = started();
    EXPECT_EQ(windows.defaultDropReference(nullptr), windows.home()->section());
    newProject();
    ASSERT_TRUE(PumpUntil([&]() { return windows.cameraPane()->isDockVisible(); }, 3000));
    EXPECT_EQ(windows.defaultDropReference(nullptr), windows.cameraPane()->section());
}

// Works through the swap rules by growing one list of views: none, one, two in one container, then
// two more in a second container. Every refresh must set the mode of all listed views again. The
// second half checks which partner a swap picks and which view counts as the largest.
TEST_F(MainWindowManagerTest, SwapRules)
{
    QTWindowManager& windows = started();
    // This widget is handed to the dock that the DockInit function makes, so the test doesn't
    // delete it by itself. It must not be used once that dock is deleted near the end.
    auto* views = new ListViewManager();
    DockInit init([views]() { return new QCustomDockWidget(views, RibbonArea(3), nullptr); });
    windows.addCustomDockWidget(&init);
    ASSERT_NE(init.widget(), nullptr);

    ContainerWidget one, two;
    one.resize(400, 300);
    two.resize(400, 300);
    // Both containers are shown because in Qt a widget inside a hidden parent is never visible,
    // and the rules below depend on which views are visible.
    one.show();
    two.show();
    TestViewFactory factory;

    // No views: nothing; one view: 0.
    windows.refreshCameraSwap();
    DockWidget<CameraView>* a = factory.make(&one);
    views->list = {a};
    windows.refreshCameraSwap();
    EXPECT_EQ(SwapMode(a), 0);

    // Two views in one container: 0, and a swap request changes nothing.
    DockWidget<CameraView>* b = factory.make(&one);
    views->list = {a, b};
    windows.refreshCameraSwap();
    EXPECT_EQ(SwapMode(a), 0);
    EXPECT_EQ(SwapMode(b), 0);
    windows.cameraSwapSlot(a->widget()->id());
    EXPECT_TRUE(views->swaps.empty());
    // A camera without a view: nothing.
    windows.cameraSwapSlot(UUID::CreateUUID());
    EXPECT_TRUE(views->swaps.empty());

    // A view in a second container: every view 2.
    DockWidget<CameraView>* hidden = factory.make(&two, false);
    // The hidden view comes before the shown one in the list, so a search that simply took the
    // first view of the other container would pick the wrong partner.
    DockWidget<CameraView>* shown = factory.make(&two);
    views->list = {a, b, hidden, shown};
    windows.refreshCameraSwap();
    for (DockWidget<CameraView>* view : {a, b, hidden, shown})
        EXPECT_EQ(SwapMode(view), 2);

    // The visible view of the other container wins over the earlier hidden one.
    windows.cameraSwapSlot(a->widget()->id());
    // View a stands in the first container. View b is in the same one and doesn't qualify, and the
    // hidden view is passed over, which leaves the shown one. After the swap each of the two sits
    // in the container the other came from.
    ASSERT_EQ(views->swaps.size(), 1u);
    EXPECT_EQ(views->swaps[0].first, a);
    EXPECT_EQ(views->swaps[0].second, shown);
    ASSERT_NE(a->section(), nullptr);
    ASSERT_NE(shown->section(), nullptr);
    EXPECT_EQ(a->section()->container(), &two);
    EXPECT_EQ(shown->section()->container(), &one);

    // Largest: the first of equal areas; the flag keeps to visible views.
    for (DockWidget<CameraView>* view : {a, b, hidden, shown})
        view->resize(100, 100);
    // All four views measure 100 by 100, so their areas tie at 10000 and the first in the list
    // wins. Once the hidden view grows to 300 by 300, its 90000 wins, but not when only visible
    // views are asked for.
    EXPECT_EQ(windows.largestCameraView(false), a);
    hidden->resize(300, 300);
    EXPECT_EQ(windows.largestCameraView(false), hidden);
    EXPECT_NE(windows.largestCameraView(true), hidden);

    // The manager forgets the custom dock first and the dock is deleted after that, so the manager
    // never holds a deleted widget. The view docks follow while their containers, which are
    // locals, still exist.
    windows.removeCustomDockWidget(&init);
    delete init.madeWidget();
    for (DockWidget<CameraView>* view : {a, b, hidden, shown})
        delete view;
}

// --- Keys ---------------------------------------------------------------------------------------------

TEST_F(MainWindowManagerTest, KeysThroughTheApplicationFilter)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    RecordingKeys keys;
    UUID const id = UUID::CreateUUID();
    // The controller is a local object registered with a process-wide list, so it has to be
    // removed under the same id before the test ends.
    KeyController::DefaultKeyController().addController(id, &keys);

    auto* edit = new QLineEdit(window->cornerOverlay());
    window->cornerOverlay()->show();
    edit->show();
    window->activateWindow();
    edit->setFocus();
    ASSERT_TRUE(PumpUntil([&]() { return edit->hasFocus(); }, 2000));
    // While an editor has the focus its keys belong to it. The letters land in the text, Escape
    // only takes the focus away, and the controllers see none of them, not even the Escape.
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(edit->text(), "ab");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(keys.events.empty());

    // Outside an editor a press and its release reach the controllers; a release alone does not.
    keys.events.clear();
    // keyClick() sends a press and a release, hence two events. The lone release that follows has
    // no press to go with it, so the count has to stay at 2.
    QTest::keyClick(window, Qt::Key_K);
    ASSERT_EQ(keys.events.size(), 2u);
    EXPECT_EQ(keys.events[0].eventType, std::uint32_t(KeyEvent::PRESSED));
    EXPECT_EQ(keys.events[1].eventType, std::uint32_t(KeyEvent::RELEASED));
    QTest::keyRelease(window, Qt::Key_K);
    EXPECT_EQ(keys.events.size(), 2u);

    // Back with nothing stacked is passed on.
    QKeyEvent back(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
    // A new QKeyEvent starts out accepted. Clearing the flag first means that it can be set
    // afterwards only if something took the key.
    back.setAccepted(false);
    QCoreApplication::sendEvent(window, &back);
    EXPECT_FALSE(back.isAccepted());

    KeyController::DefaultKeyController().removeController(id);
    delete edit;
}

// Posts two commands and expects a single Ctrl+Z to take back just the last one. The number of
// root objects is read after both have run, and exactly one fewer must remain.
TEST_F(MainWindowManagerTest, CtrlZUndoesOneCommand)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    newProject();
    for (char const* name : {"First", "Second"})
    {
        auto* command = new NewModelCommand(TranslatedString(String(name)), {}, {});
        // Keeps the two commands as separate undo steps. If they were merged, one Ctrl+Z could
        // remove both objects and the count would drop by two.
        command->groupable = false;
        command->combinable = false;
        manager->postCommand(DynamicPointer<DesignCommand>(command));
        manager->commandManager().runQueued({});
    }
    settle();
    window->activateWindow();
    PumpFor(50);
    std::size_t const roots = manager->getRootObjects().size();
    ASSERT_TRUE(manager->commandManager().canUndo());
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    // The undo is queued like any other command, so the queue has to be run before the objects are
    // counted.
    manager->commandManager().runQueued({});
    settle();
    EXPECT_EQ(manager->getRootObjects().size(), roots - 1);
}

// Presses each shortcut on the main window while a widget inside it has the focus. The flows for
// opening and saving are replaced by counters, so no file dialog opens. The about and settings
// shortcuts are pressed twice each, since the same key both shows and hides the dialog.
TEST_F(MainWindowManagerTest, EveryKeyCommandWorksFromTheMainWindow)
{
    FlowRecordingWindows& windows = started<FlowRecordingWindows>();
    MainWindow* window = windows.window(0);
    window->activateWindow();
    PumpFor(50);
    // As a new user finds it: the start page holds the focus.
    QWidget* const focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_NE(focus, window);

    // Sent to the window itself, whatever has the focus inside it.
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(windows.opens, 1);
    QCustomDockWidget* const about = windows.aboutDialog();
    QCustomDockWidget* const settings = windows.settingsDialog();
    ASSERT_NE(about, nullptr);
    ASSERT_NE(settings, nullptr);
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return about->isDockVisible(); }, 2000));
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !about->isDockVisible(); }, 2000));
    QTest::keyClick(window, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return settings->isDockVisible(); }, 2000));
    QTest::keyClick(window, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !settings->isDockVisible(); }, 2000));

    // Typed keys start at the focus widget and climb to the window: they still act once.
    if (QWidget* const typed_to = QApplication::focusWidget(); typed_to != nullptr && typed_to != window)
    {
        // A key that a child doesn't handle is passed on to its parents, so one press can go by
        // several widgets on its way up. The counter stood at 1 and must now be 2; acting again at
        // each widget would take it higher.
        QTest::keyClick(typed_to, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(windows.opens, 2);
    }

    newProject();
    window->activateWindow();
    PumpFor(50);
    // The new project has no file yet, so a plain save takes the overload of saveProjectAs() with
    // a callback, counted in saves. With Shift the other overload is used, counted in saves_as.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    PumpUntil([&]() { return windows.saves > 0; }, 2000);
    EXPECT_EQ(windows.saves, 1) << "an unsaved project asks where to save";
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(windows.saves_as, 1);

    auto* command = new NewModelCommand(TranslatedString(String("Added")), {}, {});
    command->groupable = false;
    command->combinable = false;
    manager->postCommand(DynamicPointer<DesignCommand>(command));
    manager->commandManager().runQueued({});
    settle();
    // The count with the added object is the reference: Ctrl+Z has to bring it down by one and
    // Ctrl+Y back to the same number.
    std::size_t const roots = manager->getRootObjects().size();
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    manager->commandManager().runQueued({});
    settle();
    EXPECT_EQ(manager->getRootObjects().size(), roots - 1);
    QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier);
    manager->commandManager().runQueued({});
    settle();
    EXPECT_EQ(manager->getRootObjects().size(), roots);
}

// Shows each dialog as a floating window and compares the whole title, so the program's name must
// not be part of it. The dialog is hidden again before the next one is shown.
TEST_F(MainWindowManagerTest, SettingsAndAboutWindowsCarryTheirOwnTitles)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    for (auto const& [dock, title] : {std::pair<QCustomDockWidget*, char const*>{windows.settingsDialog(), "Settings"},
                                      std::pair<QCustomDockWidget*, char const*>{windows.aboutDialog(), "About"}})
    {
        ASSERT_NE(dock, nullptr);
        dock->showDock(true, PopupInfo(window), nullptr);
        ASSERT_TRUE(dock->isDockVisible()) << title;
        QWidget* const floating = dock->floatingWidget();
        ASSERT_NE(floating, nullptr) << title;
        EXPECT_EQ(Title(floating), title);
        dock->showDock(false);
    }
}

// Shows the log view in full screen twice, leaving it once by the back button and once by Escape.
// Both must close only the log and leave the main window visible. The last part checks the
// opposite case, a dock that has to stay open.
TEST_F(MainWindowManagerTest, FullScreenLogViewHasAWayBack)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    DockWidget<LogManagerDialog>* const log = windows.logView();
    ASSERT_NE(log, nullptr);
    // Looks the button up anew on every call, because showing the dock again may give it another
    // floating window. The result is null while the dock doesn't float.
    auto const back_button = [log]() -> QToolButton*
    {
        QWidget* floating = log->floatingWidget();
        return floating != nullptr ? floating->findChild<QToolButton*>("dock_back_button") : nullptr;
    };

    // The back control hides it; the main window stays.
    log->showDockFullscreen(true, PopupInfo(window));
    ASSERT_TRUE(log->isDockVisible());
    ASSERT_NE(back_button(), nullptr);
    ASSERT_TRUE(back_button()->isVisible());
    QTest::mouseClick(back_button(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !log->isDockVisible(); }, 2000));
    EXPECT_FALSE(log->isDockFullscreen());
    EXPECT_TRUE(window->isVisible());

    // So does ESC.
    log->showDockFullscreen(true, PopupInfo(window));
    ASSERT_TRUE(log->isDockVisible());
    QTest::keyClick(log->widget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !log->isDockVisible(); }, 2000));
    EXPECT_TRUE(window->isVisible());

    // A dock that may not be hidden gets none.
    DockWidget<QWidget> fixed(new QWidget(), RibbonArea(1), window->container());
    fixed.showDockFullscreen(true, PopupInfo(window));
    ASSERT_TRUE(fixed.isDockVisible());
    QToolButton* const none = fixed.floatingWidget()->findChild<QToolButton*>("dock_back_button");
    // The button may be absent or merely hidden; either way the user has nothing to press.
    EXPECT_TRUE(none == nullptr || !none->isVisible());
    QTest::keyClick(fixed.widget(), Qt::Key_Escape);
    EXPECT_TRUE(fixed.isDockVisible());
}

// Focuses a text field near the left edge and then one near the right edge, and compares the
// middle of the keypad's window with the middle of the main window. The keypad has to open on the
// opposite half each time, so that it doesn't cover the field.
TEST_F(MainWindowManagerTest, KeypadOpensOnTheSideAwayFromTheField)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    bool const kept_keypad = WidgetOptions::use_keypad_in_touch.value.get();
    WidgetOptions::use_keypad_in_touch.value.set(true);
    WidgetOptions::widget_mode.value.set(e_tablet);
    PumpFor(50);
    Keypad* const keypad = Keypad::DefaultKeypad();
    ASSERT_NE(keypad, nullptr);
    QPoint const window_centre = window->mapToGlobal(window->rect().center());

    struct Case
    {
        char const* name;
        bool field_on_left;
    };
    for (Case const& c : {Case{"field on the left", true}, Case{"field on the right", false}})
    {
        SCOPED_TRACE(c.name);
        auto* const field = new QCustomLineEdit(window);
        field->resize(120, 30);
        // The field is 120 px wide, so both positions leave a margin of 10 px: the left one starts
        // at 10, and the right one starts at the width less 130 and ends at the width less 10.
        field->move(c.field_on_left ? 10 : window->width() - 130, window->height() / 2);
        field->show();
        field->raise();
        window->activateWindow();
        field->setFocus();
        // The keypad first has to take this field as its target and then become visible. Waiting
        // for both keeps the second round from reading a position that belongs to the first field.
        ASSERT_TRUE(PumpUntil([&]() { return keypad->currentWidget() == field; }, 2000));
        ASSERT_TRUE(PumpUntil([&]() { return keypad->isVisible(); }, 2000));
        QWidget* const floating = keypad->window();
        ASSERT_NE(floating, window);
        QPoint const keypad_centre = floating->geometry().center();
        if (c.field_on_left)
            EXPECT_GT(keypad_centre.x(), window_centre.x());
        else
            EXPECT_LT(keypad_centre.x(), window_centre.x());
        // Allows 2 px, since halving odd heights rounds.
        EXPECT_NEAR(keypad_centre.y(), window_centre.y(), 2) << "centred across";
        EXPECT_TRUE(floating->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The keypad is hidden before its field is deleted, so it isn't left open for a widget
        // that no longer exists when the next round begins.
        emit keypad->requestHideSignal();
        PumpUntil([&]() { return !keypad->isVisible(); }, 2000);
        delete field;
        PumpFor(20);
    }
    WidgetOptions::widget_mode.value.set(e_desktop);
    // The keypad option isn't among those the fixture saves, so the test puts it back itself.
    WidgetOptions::use_keypad_in_touch.value.set(kept_keypad);
}

// Uses the recording window manager, so a selection leaves an id in shown instead of opening a
// dock. The ids are those of two plain child objects of the project, which is enough here because
// the manager only has to find them in the scene.
TEST_F(MainWindowManagerTest, SelectingAViewOpensItsPropertiesOncePerCamera)
{
    FlowRecordingWindows& windows = started<FlowRecordingWindows>();
    UUID const project = newProject();
    Scene scene = Scene(manager->model(project));
    Model first = scene.createChild();
    Model second = scene.createChild();
    settle();
    bool const kept = WindowOptions::viewport_selection_dock_editor.value.get();

    WindowOptions::viewport_selection_dock_editor.value.set(false);
    windows.onViewportSelection(first.uuid());
    EXPECT_TRUE(windows.shown.empty()) << "only with the option";

    WindowOptions::viewport_selection_dock_editor.value.set(true);
    windows.onViewportSelection(UUID::CreateUUID());
    EXPECT_TRUE(windows.shown.empty()) << "an object the scene does not know";
    // The four calls are first, first, second, first, and the list must be first, second, first.
    // Only a direct repeat is dropped; coming back to an earlier camera opens it again. The call
    // made while the option was off must not count as a repeat either, or the first entry would be
    // missing.
    windows.onViewportSelection(first.uuid());
    windows.onViewportSelection(first.uuid());
    windows.onViewportSelection(second.uuid());
    windows.onViewportSelection(first.uuid());
    EXPECT_EQ(windows.shown, (std::vector<UUID>{first.uuid(), second.uuid(), first.uuid()}))
        << "the same camera twice in a row opens it once";
    WindowOptions::viewport_selection_dock_editor.value.set(kept);
}

// Hides the camera pane and zooms to the project, once on the desktop and once in mobile mode.
// Only in mobile mode may the zoom bring the pane back.
TEST_F(MainWindowManagerTest, ZoomingToAnObjectShowsTheViewsOnlyOnAPhone)
{
    QTWindowManager& windows = started();
    UUID const project = newProject();
    DockWidget<CameraPane>* const pane = windows.cameraPane();
    ASSERT_NE(pane, nullptr);
    pane->showDock(false);
    ASSERT_FALSE(pane->isDockVisible());
    windows.userZoomToModel(project);
    EXPECT_FALSE(pane->isDockVisible()) << "on the desktop the views stay as they are";
    WidgetOptions::widget_mode.value.set(e_mobile);
    PumpFor(20);
    // Hidden once more after the change of mode, in case the new layout has shown the pane.
    // Without this the last check could pass without the zoom doing anything.
    pane->showDock(false);
    windows.userZoomToModel(project);
    EXPECT_TRUE(pane->isDockVisible());
}

// --- Windows and the command line -----------------------------------------------------------------------

TEST_F(MainWindowManagerTest, ScreenThreeMakesThreeWindowsAndClosingTheThirdRemovesIt)
{
    // The option's value is the number of windows to make, so the indexes run from 0 to 2.
    QTWindowManager& windows = started(Buffer<String>{"--screen", "3"});
    ASSERT_EQ(windows.windowCount(), 3u);
    MainWindow* third = windows.window(2);
    QPointer<MainWindow> guard(third);
    // The window leaves the manager's list at once but is deleted later through the event loop.
    // The count can therefore be checked straight away, while the QPointer turns null only after
    // the deferred deletes have run.
    third->close();
    EXPECT_EQ(windows.windowCount(), 2u);
    RunDeferredDeletes();
    EXPECT_TRUE(guard.isNull());
    // The last window asks for the exit and stays.
    windows.window(1)->close();
    ASSERT_EQ(windows.windowCount(), 1u);
    // A QCloseEvent starts out accepted. Finding it not accepted shows that the manager refused to
    // close its last window and asked for the exit instead, which arrives later in closes.
    QCloseEvent event;
    windows.closeWindow(0u, &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_EQ(windows.windowCount(), 1u);
    PumpUntil([&]() { return !closes.empty(); }, 2000);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0].relaunch);
}

// Closes the first of three windows, the case in which the indexes of the others shift down. The
// ribbons are remembered in the original order, so entry 0 must be gone and entries 1 and 2 must
// live on.
TEST_F(MainWindowManagerTest, EveryWindowKeepsItsOwnRibbonWhenTheFirstCloses)
{
    QTWindowManager& windows = started(Buffer<String>{"--screen", "3"});
    ASSERT_EQ(windows.windowCount(), 3u);
    // Laying out again docks every ribbon by the rules once more.
    windows.layoutAll();
    std::vector<QPointer<KALTORibbon>> ribbons;
    for (unsigned i = 0; i < windows.windowCount(); ++i)
    {
        MainWindow* window = windows.window(i);
        ASSERT_NE(window->ribbon(), nullptr);
        // Being a descendant of its own window is what keeps a ribbon alive when another window is
        // deleted, since Qt deletes a widget together with its parent.
        EXPECT_TRUE(window->isAncestorOf(window->ribbon())) << "window " << i;
        ribbons.emplace_back(window->ribbon());
    }
    windows.closeWindow(0u, nullptr);
    RunDeferredDeletes();
    ASSERT_EQ(windows.windowCount(), 2u);
    EXPECT_TRUE(ribbons[0].isNull());
    EXPECT_FALSE(ribbons[1].isNull());
    EXPECT_FALSE(ribbons[2].isNull());
}

// Deletes the window manager first and then the windows one by one, and checks that the first
// window takes none of the others' docks along. The windows outlive the manager here, so the test
// deletes each of them itself.
TEST_F(MainWindowManagerTest, EachWindowKeepsItsOwnDocksWhenAnotherCloses)
{
    QTWindowManager& windows = make(Buffer<String>{"--screen", "3"});
    PumpFor(50);
    ASSERT_EQ(windows.windowCount(), 3u);
    std::vector<MainWindow*> made;
    std::vector<std::vector<QPointer<QWidget>>> docks;
    for (unsigned i = 0; i < windows.windowCount(); ++i)
    {
        MainWindow* const window = windows.window(i);
        made.push_back(window);
        // All three docks must exist in the second and third window, because a dock that was never
        // made would give a null pointer and later read as lost.
        docks.push_back({window->ribbon(), window->gettingStartedDock(), window->cameraPaneDock()});
        ASSERT_NE(window->ribbon(), nullptr);
        EXPECT_EQ(window->ribbon()->section() != nullptr ? window->ribbon()->section()->container() : nullptr,
                  window->container())
            << "window " << i << "'s ribbon stands in that window";
    }
    qt.reset();
    // qt was dropped without destroy(), so the close function, which points back to this fixture,
    // is cleared here.
    WindowManager::SetCloseFunction(nullptr);
    delete made[0];
    for (std::size_t j = 1; j < made.size(); ++j)
        for (QPointer<QWidget> const& dock : docks[j])
            EXPECT_FALSE(dock.isNull()) << "window " << j << " lost a dock with the first window";
    delete made[1];
    delete made[2];
    RunDeferredDeletes();
    PumpFor(10);
}

// Starts a new window manager for each command line and destroys it before the next, so only one
// is alive at a time. Covered are arguments that must have no effect, the number of windows, and
// an option given twice.
TEST_F(MainWindowManagerTest, CommandLines)
{
    // A lone path opens nothing; build keys and unknown names are ignored.
    {
        QTWindowManager& windows = started(Buffer<String>{"/tmp/a.kto", "--kind", "build", "--relaunch"});
        EXPECT_EQ(windows.windowCount(), 1u);
        // Longer than the second and a half after which paths given with "--open" are imported, so
        // a wrong import would have shown itself by now.
        PumpFor(1700);
        EXPECT_EQ(OpenBox(), nullptr);
        EXPECT_EQ(manager->activeProject(), UUID());
        destroy();
    }
    // "--screen": a count, a text that is none, a count cut to the most windows.
    struct ScreenCase
    {
        char const* value;
        unsigned windows;
    };
    for (ScreenCase const& screen :
         {ScreenCase{"3", 3}, ScreenCase{"x", 1}, ScreenCase{"", 1}, ScreenCase{"1", 1}, ScreenCase{"99", 16}})
    {
        // The option's name is written in capitals to show that case doesn't matter. Of the
        // values, "3" makes three windows, "x" and the empty text fall back to one, and "99" is
        // cut to 16.
        QTWindowManager& windows = make(Buffer<String>{"--SCREEN", screen.value});
        EXPECT_EQ(windows.windowCount(), screen.windows) << screen.value;
        // The start pages load their pictures in the background: let them arrive first.
        PumpFor(300);
        destroy();
    }
    // "--touch" twice: tablet mode, told once.
    {
        int told = 0;
        auto* listener = new QTResourceListener([&told]() { ++told; });
        // The listener is added before the window manager is made, so it hears the change that the
        // arguments cause. Both spellings ask for tablet mode, but the value changes once, from
        // desktop to tablet, so one call is expected.
        WidgetOptions::widget_mode.value.addListener(listener, true);
        make(Buffer<String>{"--touch", "-t"});
        EXPECT_EQ(WidgetOptions::widget_mode.value.get(), e_tablet);
        EXPECT_EQ(told, 1);
        WidgetOptions::widget_mode.value.removeListener(listener);
        delete listener;
        // The window manager goes before the mode is set back, so it doesn't lay itself out for
        // the change.
        destroy();
        WidgetOptions::widget_mode.value.set(e_desktop);
    }
}

// Passes two paths after one option and records what reaches importUserFiles(). Both must come in
// a single call and in the order given. finishInitialSetup() is never called here, so the import
// depends on construction alone.
TEST_F(MainWindowManagerTest, OpenImportsAllPathsInOneCallAfterASecondAndAHalf)
{
    class Recording : public QTWindowManager
    {
      public:
        using QTWindowManager::QTWindowManager;
        void importUserFiles(Buffer<FileRequest> const& requests, PopupInfo) override { calls.push_back(requests); }
        std::vector<Buffer<FileRequest>> calls;
    };
    // Enables the project format, so that "a.kto" gets it by its extension. For "b.csv" only the
    // path is checked.
    ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
    QElapsedTimer timer;
    timer.start();
    auto windows = std::make_unique<Recording>(manager.get(), Buffer<String>{"--OPEN", "a.kto", "b.csv"});
    // 1200 ms is still short of the second and a half, so nothing may have been imported yet.
    PumpFor(1200);
    EXPECT_TRUE(windows->calls.empty());
    ASSERT_TRUE(PumpUntil([&]() { return !windows->calls.empty(); }, 2000));
    // The clock was started before the window manager was built. The limit lies 50 ms below 1500,
    // so a timer that fires a little early still passes.
    EXPECT_GE(timer.elapsed(), 1450);
    ASSERT_EQ(windows->calls.size(), 1u);
    ASSERT_EQ(windows->calls[0].size(), 2u);
    EXPECT_EQ(windows->calls[0][0].file.getPath(), String("a.kto"));
    EXPECT_EQ(windows->calls[0][0].format.extension, KTOFactory::KTOFormat().extension);
    EXPECT_EQ(windows->calls[0][1].file.getPath(), String("b.csv"));
    // The window is fetched while the manager can still name it, because it outlives the manager
    // and the test has to delete it.
    MainWindow* window = windows->window(0);
    windows.reset();
    delete window;
}

// --- Recovery -------------------------------------------------------------------------------------------

TEST_F(MainWindowManagerTest, RecoveryPromptAfterAnUncleanRun)
{
    ProjectFileManager* files = manager->projectFileManager();
    File const backup(String((folder / "backup.kto").c_str()));
    // The content needn't be a real project. The prompt needs the file to exist, and the opening
    // in the last part is recorded, not carried out.
    WriteText(backup.getPath().c_str(), "not a project");
    std::string const settings = ProjectFileManager::SettingsFile().getPath().c_str();
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    // Writes the settings as a crashed run leaves them, with the last file being a backup. It is
    // called again before each part, because answering No turns the mark from T to F.
    auto record = [&]()
    { WriteText(settings, std::string("last_file=") + backup.getPath().c_str() + "\nis_last_save_backup=T\n"); };
    record();
    ApplicationResource::last_proper_shutdown = false;
    QElapsedTimer timer;
    timer.start();
    started();
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000));
    // The prompt is due about half a second after the start; 450 ms leaves some room for an early
    // timer.
    EXPECT_GE(timer.elapsed(), 450);
    EXPECT_EQ(OpenBox()->windowTitle(), "Recover Data?");
    ASSERT_TRUE(Answer(QMessageBox::No));
    PumpFor(20);
    EXPECT_NE(ReadText(settings).find("is_last_save_backup=F"), std::string::npos) << ReadText(settings);
    // Reads the settings back from the file, to show that the refusal was stored and not just
    // remembered: a later start will find no backup to offer.
    files->readINIOptions();
    EXPECT_FALSE(files->previousBackupFile().exists());
    destroy();

    // "-n" after the crash: no prompt.
    record();
    ApplicationResource::last_proper_shutdown = false;
    started(Buffer<String>{"-n"});
    // Well past the half second after which the prompt would have come, so its absence counts.
    PumpFor(800);
    EXPECT_EQ(OpenBox(), nullptr);
    destroy();

    // Yes opens the backup as a project file.
    class Opening : public QTWindowManager
    {
      public:
        using QTWindowManager::QTWindowManager;
        void openUserFiles(Buffer<FileRequest> const& requests, PopupInfo) override { opened.push_back(requests); }
        std::vector<Buffer<FileRequest>> opened;
    };
    record();
    ApplicationResource::last_proper_shutdown = false;
    // Built directly and not through started(), so the test calls finishInitialSetup() itself and
    // deletes the window after the manager.
    auto opening = std::make_unique<Opening>(manager.get(), Buffer<String>());
    opening->finishInitialSetup();
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000));
    ASSERT_TRUE(Answer(QMessageBox::Yes));
    ASSERT_EQ(opening->opened.size(), 1u);
    ASSERT_EQ(opening->opened[0].size(), 1u);
    EXPECT_EQ(opening->opened[0][0].file.getPath(), backup.getPath());
    EXPECT_EQ(opening->opened[0][0].format.extension, KTOFactory::KTOFormat().extension);
    MainWindow* window = opening->window(0);
    opening.reset();
    delete window;
}

// --- The scene's changes ------------------------------------------------------------------------------------

TEST_F(MainWindowManagerTest, DeletingAnObjectRemovesOnlyItsPropertiesDock)
{
    ContentScope content;
    auto& dialogs = WindowContent::Get().design_dialogs;
    // The dialog is really a plain QWidget. setupDesignDock below casts it back to QWidget before
    // using it, which gives the original pointer again, so both slots must be replaced together.
    dialogs.createDesignObjectDialog =
        [](WindowManager&, DynamicPointer<QTDesignObject> const&, ShowPropertiesSettings const&)
    { return reinterpret_cast<DesignObjectDialog*>(new QWidget()); };
    std::vector<QPointer<QCustomDockWidget>> docks;
    dialogs.setupDesignDock = [&docks](WindowManager& windows, DesignObjectDialog* dialog,
                                       ShowPropertiesSettings const&, std::function<void()>, bool)
    {
        auto* dock = new QCustomDockWidget(reinterpret_cast<QWidget*>(dialog), windows.container());
        docks.emplace_back(dock);
        return static_cast<DockWidget<DesignObjectDialog>*>(dock);
    };
    QTWindowManager& windows = started();
    Scene scene = addProject("Dam");
    Model wall = scene.createChild();
    Model gate = scene.createChild();
    settle();
    // The qualified call runs the base class's version itself and bypasses any override. The wall
    // comes first, so it owns docks[0], and the gate owns docks[1].
    windows.WindowManager::showModelProperties(ShowPropertiesSettings(wall.uuid(), PopupInfo()));
    windows.WindowManager::showModelProperties(ShowPropertiesSettings(gate.uuid(), PopupInfo()));
    PumpFor(50);
    ASSERT_EQ(docks.size(), 2u);
    // Removing the object is noticed by the window manager after the change has settled, and its
    // dock goes through a deferred delete. All three steps are needed before the pointers tell
    // anything.
    manager->deleteObject(wall.uuid());
    settle();
    PumpFor(50);
    RunDeferredDeletes();
    EXPECT_TRUE(docks[0].isNull());
    EXPECT_FALSE(docks[1].isNull());
    // Asking again makes a new dock for the deleted one's neighbour only when it had none.
    int made = 0;
    dialogs.createDesignObjectDialog =
        [&made](WindowManager&, DynamicPointer<QTDesignObject> const&, ShowPropertiesSettings const&)
    {
        ++made;
        return reinterpret_cast<DesignObjectDialog*>(new QWidget());
    };
    // The gate still has its dock, so asking for it again must reuse that one and the counter
    // stays at 0.
    windows.WindowManager::showModelProperties(ShowPropertiesSettings(gate.uuid(), PopupInfo()));
    EXPECT_EQ(made, 0) << "the other object's dock stays";
}

// Opens the properties of several objects with docking on and more than one at a time off. The
// slots record, by object id, which dock was made and whether the manager allowed it to dock, so
// each rule can be checked both by the flag passed and by where the dock ended up.
TEST_F(MainWindowManagerTest, PropertiesDocksFollowTheDockingRules)
{
    ContentScope content;
    auto& dialogs = WindowContent::Get().design_dialogs;
    int made = 0;
    dialogs.createDesignObjectDialog =
        [&made](WindowManager&, DynamicPointer<QTDesignObject> const&, ShowPropertiesSettings const&)
    {
        ++made;
        return reinterpret_cast<DesignObjectDialog*>(new QWidget());
    };
    std::unordered_map<UUID, QPointer<QCustomDockWidget>> docks;
    std::unordered_map<UUID, bool> may_dock;
    dialogs.setupDesignDock = [&](WindowManager& windows, DesignObjectDialog* dialog,
                                  ShowPropertiesSettings const& settings, std::function<void()>, bool dockable)
    {
        auto* dock = new QCustomDockWidget(reinterpret_cast<QWidget*>(dialog), windows.container());
        docks[settings.id] = dock;
        may_dock[settings.id] = dockable;
        return static_cast<DockWidget<DesignObjectDialog>*>(dock);
    };
    // Says yes to every dock, so a dock that floats below does so by the manager's own rules and
    // not because this slot refused.
    dialogs.allowDocking = [](QCustomDockWidget const&) { return true; };
    int relayouts = 0;
    dialogs.relayoutEditors = [&relayouts](QCustomDockWidget&) { ++relayouts; };
    bool const kept_dock = WindowOptions::dock_design_editors.value.get();
    bool const kept_multiple = WindowOptions::allow_multiple_properties.value.get();
    WindowOptions::dock_design_editors.value.set(true);
    WindowOptions::allow_multiple_properties.value.set(false);

    QTWindowManager& windows = started();
    Scene scene = addProject("Dam");
    Model wall = scene.createChild();
    Model gate = scene.createChild();
    settle();
    // A dock without a section counts as not floating, which is why visibility is checked as well
    // for the docked case.
    auto const floating = [&](UUID const& id)
    { return docks[id]->section() != nullptr && docks[id]->section()->area == e_floating; };

    // An object's dock goes beside the views, with the docked look; its editors are laid out again later.
    windows.WindowManager::showModelProperties(ShowPropertiesSettings(wall.uuid(), PopupInfo()));
    ASSERT_TRUE(docks[wall.uuid()]);
    EXPECT_TRUE(docks[wall.uuid()]->isDockVisible());
    EXPECT_FALSE(floating(wall.uuid()));
    EXPECT_TRUE(may_dock[wall.uuid()]);
    // The new layout of the editors comes later through the event loop, and exactly one is
    // expected for the one dock shown so far.
    EXPECT_TRUE(PumpUntil([&]() { return relayouts == 1; }, 2000));

    // One at a time: the next object's dock hides the first; asking again reuses the dock.
    windows.WindowManager::showModelProperties(ShowPropertiesSettings(gate.uuid(), PopupInfo()));
    EXPECT_FALSE(docks[wall.uuid()]->isDockVisible());
    EXPECT_TRUE(docks[gate.uuid()]->isDockVisible());
    // Three requests for two objects: the wall, the gate and the wall again. The third brings the
    // wall's hidden dock back, so made stays at 2.
    windows.WindowManager::showModelProperties(ShowPropertiesSettings(wall.uuid(), PopupInfo()));
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(docks[wall.uuid()]->isDockVisible());

    // The project's own properties never go beside the views, nor does a dialog that deletes on cancel.
    windows.WindowManager::showModelProperties(ShowPropertiesSettings(scene.uuid(), PopupInfo()));
    EXPECT_TRUE(docks[scene.uuid()]->isDockVisible());
    EXPECT_TRUE(floating(scene.uuid()));
    EXPECT_FALSE(may_dock[scene.uuid()]);
    Model pipe = scene.createChild();
    settle();
    ShowPropertiesSettings temporary(pipe.uuid(), PopupInfo());
    temporary.delete_on_cancel = true;
    windows.WindowManager::showModelProperties(temporary);
    EXPECT_TRUE(floating(pipe.uuid()));
    EXPECT_FALSE(may_dock[pipe.uuid()]);

    // The fixture doesn't save these two options, so they are put back here.
    WindowOptions::dock_design_editors.value.set(kept_dock);
    WindowOptions::allow_multiple_properties.value.set(kept_multiple);
}

// Walks through the three outcomes of a change of projection: the first one is taken without a
// question, the next is answered by moving the points, and the last by leaving them where they
// are. The middle of one small object shows what happened to the coordinates.
TEST_F(MainWindowManagerTest, ProjectionChanges)
{
    QTWindowManager& windows = started();
    Scene scene = addProject("Survey");
    Project const project(scene);
    UUID const first = UUID::CreateUUID(), second = UUID::CreateUUID();

    // No projection yet: set silently, and the project counts as changed.
    CoordinateOptions::current_projection.value.set(first);
    PumpFor(50);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(project.projectionID(), first);
    EXPECT_TRUE(manager->hasBeenModified());

    // Two known projections: one question. The first shifts every point by (100, 200).
    auto shifted = [](double dx, double dy)
    {
        return [dx, dy](Vector<3, double>& point)
        {
            point[0] += dx;
            point[1] += dy;
            return true;
        };
    };
    CoordinateProjectionManager& projections = CoordinateProjectionManager::DefaultInstance();
    projections.addProjection(CoordinateProjection{first, String("First"), {}, shifted(-100, -200), shifted(100, 200)});
    projections.addProjection(CoordinateProjection{second, String("Second"), {}, shifted(0, 0), shifted(0, 0)});
    CoordinateConverterFactory factory;
    CoordinateConverterFactory* const saved_factory = CoordinateConverterFactory::s_converter;
    // The converter is reached through a process-wide pointer to a local object, so the old
    // pointer has to be back in place before the test returns.
    CoordinateConverterFactory::s_converter = &factory;

    Model pit = scene.createChild();
    Geometry geometry = pit.createChildGeometry();
    geometry.setVertexSize(2);
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, Double3);
    // Puts one vertex at (-1, -1, -1) and the other at (1, 1, 1), so the bounds have their middle
    // at the origin and any shift can be read off directly.
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        positions.set(geometry.vertexOffset(), c, -1.0);
        positions.set(geometry.vertexOffset() + 1, c, 1.0);
    }
    settle();
    auto centre = [&]()
    {
        Bounds<3, double> const bounds = scene.globalSelectionBounds();
        return (bounds.minimum() + bounds.maximum()) * 0.5;
    };
    // Presses the button with exactly this label in the open box and handles the events that
    // follow. It gives false when no box is open or no button matches, so the assertion around it
    // fails instead of the test crashing.
    auto click = [](char const* label)
    {
        QMessageBox* box = OpenBox();
        if (box == nullptr)
            return false;
        for (QAbstractButton* button : box->buttons())
        {
            if (button->text() == label)
            {
                QTest::mouseClick(button, Qt::LeftButton);
                PumpFor(20);
                return true;
            }
        }
        return false;
    };

    // Makes the project count as saved, so the modified state checked below can come only from the
    // new projection. It must be set while the question is still unanswered.
    manager->change_time.set(Time(0));
    CoordinateOptions::current_projection.value.set(second);
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 2000));
    EXPECT_EQ(OpenBox()->windowTitle(), "Preserve Coordinates");
    EXPECT_TRUE(manager->hasBeenModified());
    ASSERT_TRUE(click("Preserve Lat/Lon Coordinates"));
    EXPECT_EQ(project.projectionID(), second);
    // Keeping latitude and longitude means that the projected values change. The middle at (0, 0)
    // goes through the first projection's offset of (-100, -200) and the second's offset of zero,
    // and ends at (-100, -200).
    EXPECT_NEAR(centre()[0], -100.0, 1e-9);
    EXPECT_NEAR(centre()[1], -200.0, 1e-9);
    EXPECT_EQ(OpenBox(), nullptr) << "asked once";

    CoordinateOptions::current_projection.value.set(first);
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 2000));
    ASSERT_TRUE(click("Preserve Projected Coordinates"));
    EXPECT_EQ(project.projectionID(), first);
    // Keeping the projected values leaves the numbers alone, so x stays at -100. A conversion back
    // to the first projection would have brought it to 0.
    EXPECT_NEAR(centre()[0], -100.0, 1e-9);
    CoordinateConverterFactory::s_converter = saved_factory;
    (void)windows;
}

// Catches the callback that the manager passes to its download widget and calls it by hand, as if
// a file had arrived. The extension belongs to no format, so a message naming the file must
// appear.
TEST_F(MainWindowManagerTest, ADownloadNoFormatReadsCannotBeImported)
{
    ContentScope content;
    std::function<void(File)> finished;
    WindowContent::Get().library.createDownloadDatabaseWidget =
        [&finished](QTWindowManager&, std::function<void(bool)>, std::function<void(File)> on_finished)
    {
        finished = std::move(on_finished);
        return new QWidget();
    };
    QTWindowManager& windows = started();
    ASSERT_NE(windows.downloadWidget(), nullptr);
    // Fails early if the widget was never asked for, because calling an empty std::function
    // throws.
    ASSERT_TRUE(finished);
    finished(File(String("/nowhere/data.unknownformat")));
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 2000));
    EXPECT_EQ(OpenBox()->windowTitle(), "Can't Import");
    EXPECT_EQ(OpenBox()->text(), "No Importer for file:\n/nowhere/data.unknownformat");
    ASSERT_TRUE(Answer(QMessageBox::Ok));
}

// Fills the scene before the window manager exists, so the tree has to take in objects that are
// already there and not only later changes. Asking for the dock twice must give the same one.
TEST_F(MainWindowManagerTest, TheProjectDockShowsTheSceneTree)
{
    addProject("Site");
    Scene const model{TranslatedString("Survey")};
    manager->addScene(model, false);
    settle();
    QTWindowManager& windows = make();
    QCustomDockWidget* const dock = windows.sceneTree();
    ASSERT_NE(dock, nullptr);
    settle();
    EXPECT_EQ(static_cast<QCustomDockWidget*>(windows.sceneTree()), dock);
    EXPECT_EQ(dock->title().englishTranslation(), String("Project"));
    auto* const pane = qobject_cast<SceneTreeWidget*>(dock->mainWidget());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->tree()->manager(), manager.get());
    // An index is valid only if the object passes the tree's filter, so this also shows that the
    // scene isn't filtered out.
    EXPECT_TRUE(pane->tree()->proxy()->getIndex(model.uuid()).isValid());
}

// --- Command panels ---------------------------------------------------------------------------------

namespace
{
/// The button of that shown title among the widget's descendants; with skip_grips the Grips sub-group
/// (whose Scale and Rotate share titles with commands) is passed over.
Button* PanelButton(QWidget* within, char const* title, bool skip_grips = false)
{
    // The first match in the order of findChildren() wins, and titles are compared in their
    // translated form.
    for (Button* const button : within->findChildren<Button*>())
    {
        if (button->title().translation() != String(title))
            continue;
        RibbonSubGroup* sub_group = nullptr;
        // Climbs from the button to the nearest sub-group around it and stops there. A button
        // outside any sub-group leaves the pointer null and is never passed over.
        for (QWidget* up = button->parentWidget(); up != nullptr && sub_group == nullptr; up = up->parentWidget())
            sub_group = qobject_cast<RibbonSubGroup*>(up);
        if (skip_grips && sub_group != nullptr && sub_group->title().translation() == String("Grips"))
            continue;
        return button;
    }
    return nullptr;
}
} // namespace

// Drives a whole drawing by clicks: choose Polygon, set three points, Finish, then Clear. The same
// tools appear in the ribbon's group and in the panel's local ribbon, so the checked state is
// compared in both places.
TEST_F(MainWindowManagerTest, DrawingAPolygonFromTheRibbonsDrawGroup)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    UUID const project = newProject();
    ASSERT_NE(project, UUID());
    DockWidget<DrawCommandsWidget>* const dock = windows.drawEditor();
    ASSERT_NE(dock, nullptr);
    DrawCommandsWidget* const panel = dock->widget();
    ASSERT_TRUE(PumpUntil([&]() { return window->ribbon()->ribbon()->hasGroup(dock->title()); }, 3000));
    RibbonGroup* const draw = window->ribbon()->ribbon()->group(dock->title());
    ASSERT_NE(draw, nullptr);

    Button* const polygon = PanelButton(draw, "Polygon");
    ASSERT_NE(polygon, nullptr);
    QTest::mouseClick(polygon, Qt::LeftButton);
    PumpFor(20);
    EXPECT_TRUE(dock->isDockVisible());
    EXPECT_TRUE(polygon->isChecked());
    EXPECT_TRUE(PanelButton(panel->localRibbon(), "Polygon")->isChecked());
    EXPECT_EQ(manager->cameraManager().mouseCursor(), String("cross_hair"));
    EXPECT_TRUE(SaveScreenshot(*window, "draw_window.png"));

    // The points go straight to the geometry maker, as a triangle with sides of 6 and 4 along the
    // axes, so the test doesn't depend on a camera or on mouse positions.
    for (Vector<3, double> const& point : {Vector<3, double>{0, 0, 0}, {6, 0, 0}, {0, 4, 0}})
        panel->geometryMaker().setLocation(point, true, nullptr);
    PumpFor(20);
    QTest::mouseClick(PanelButton(draw, "Finish"), Qt::LeftButton);
    PumpFor(20);
    // Copied right after Finish, because the id is needed again after Clear to show that the
    // object has left the manager.
    Buffer<UUID> const made = panel->geometryMaker().createdModels();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(manager->hasModelID(made[0], false));
    EXPECT_EQ(panel->mode(), GeometryMaker::NO_TOOL);
    for (QWidget* const ribbon : {static_cast<QWidget*>(draw), static_cast<QWidget*>(panel->localRibbon())})
        for (char const* tool : {"Polygon", "Point", "Box"})
            EXPECT_FALSE(PanelButton(ribbon, tool)->isChecked()) << tool;
    EXPECT_FALSE(dock->isDockVisible());
    EXPECT_TRUE(PanelButton(draw, "Clear")->isEnabled());

    QTest::mouseClick(PanelButton(draw, "Clear"), Qt::LeftButton);
    PumpFor(20);
    EXPECT_FALSE(manager->hasModelID(made[0], false));

    // Switching tools goes straight from one to the other: neither Finish's step nor a cancel runs.
    QSignalSpy modes(panel, &DrawCommandsWidget::controlModeSet);
    QTest::mouseClick(PanelButton(draw, "Lines"), Qt::LeftButton);
    QTest::mouseClick(PanelButton(draw, "Box"), Qt::LeftButton);
    PumpFor(20);
    ASSERT_EQ(modes.size(), 2);
    EXPECT_EQ(modes[0].at(0).value<GeometryMaker::GeometryCreateMode>(), GeometryMaker::LINES);
    EXPECT_EQ(modes[1].at(0).value<GeometryMaker::GeometryCreateMode>(), GeometryMaker::BOX);
    EXPECT_TRUE(PanelButton(panel->localRibbon(), "Box")->isChecked());
    EXPECT_FALSE(PanelButton(draw, "Lines")->isChecked());
}

// Starts Translate before anything is selected, then selects the object, and ends the command with
// a second click on the same button. On the way it checks the group's parts, the page for the
// offset and which buttons stay usable while another command holds the lock.
TEST_F(MainWindowManagerTest, TranslatingAnObjectFromTheRibbonsEditGroup)
{
    QTWindowManager& windows = started();
    MainWindow* window = windows.window(0);
    ASSERT_NE(newProject(), UUID());
    Model object = manager->createModel();
    manager->addModel(object);
    settle();
    DockWidget<ModelCommandsWidget>* const dock = windows.modelEditor();
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(PumpUntil([&]() { return window->ribbon()->ribbon()->hasGroup(_t("Edit")); }, 3000));
    RibbonGroup* const edit = window->ribbon()->ribbon()->group(_t("Edit"));
    std::vector<std::string> titles;
    for (RibbonSubGroup* const sub_group : edit->subGroups())
        titles.push_back(sub_group->title().translation().c_str());
    EXPECT_EQ(titles, (std::vector<std::string>{"Grips", "Transform", "Selection"}));
    DynamicPointer<ModelEditController> const controller = manager->editManager();
    bool scale_function = false;
    // One match among the functions is enough. The Grips sub-group is left out of the search,
    // since its own Scale and Rotate buttons carry the same titles.
    for (auto const& entry : controller->modelFunctions())
        scale_function =
            scale_function || PanelButton(edit, entry.second->title().translation().c_str(), true) != nullptr;
    EXPECT_TRUE(scale_function) << "the Scale function's button";

    int finishes = 0;
    // Counts only edits that were completed, not abandoned ones. The callback refers to a local,
    // so it is cleared at the end of the test while the controller lives on.
    controller->setFinishCallback([&](bool abandoned, UUID) { finishes += abandoned ? 0 : 1; });
    QSignalSpy modes(dock->widget(), &ModelCommandsWidget::controlModeSet);
    Button* const translate = PanelButton(edit, "Translate", true);
    ASSERT_NE(translate, nullptr);
    QTest::mouseClick(translate, Qt::LeftButton);
    PumpFor(20);
    EXPECT_TRUE(dock->isDockVisible());
    ASSERT_FALSE(modes.isEmpty());
    EXPECT_EQ(modes.last().at(0).value<ModelEditController::ModelEditMode>(), ModelEditController::TRANSLATE);

    // The object is chosen after the command.
    manager->setSelected(Buffer<UUID>{object.uuid()});
    settle();
    PumpFor(20);
    ModelOffsetCommandWidget* const page = dock->widget()->offsetOptions();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dock->widget()->optionStack()->currentWidget(), page);
    ASSERT_EQ(page->findChildren<StationEditor*>().size(), 1);
    // The page was opened without an object, so this shows that it follows a selection made later.
    EXPECT_EQ(page->findChildren<StationEditor*>()[0]->target()->id(), object.uuid());

    {
        // The inner block bounds the lock's life. While it is held, the running command's button
        // stays enabled, so the user can still end it, but the others are disabled.
        CommandLockObject lock(manager->commandManager(), TranslatedString("Busy"));
        lock.lock();
        PumpFor(10);
        EXPECT_TRUE(translate->isEnabled());
        for (char const* title : {"Rotate", "Flip X", "Erase"})
            EXPECT_FALSE(PanelButton(edit, title, true)->isEnabled()) << title;
    }
    PumpFor(10);
    EXPECT_TRUE(SaveScreenshot(*window, "edit_window_translate.png"));

    // Clicking the checked button again completes the edit. The counter must reach 1, which tells
    // this from a cancel.
    QTest::mouseClick(translate, Qt::LeftButton);
    PumpFor(20);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(controller->mode(), ModelEditController::NO_EDIT);
    EXPECT_FALSE(dock->isDockVisible());
    controller->setFinishCallback({});
}
