/*
 * Checks how the window manager hands out dialogs, docks, settings pages, key presses and recent
 * files, and how the command for a new project is run, undone and redone. The window tests share
 * the WindowManagerTest fixture. Those about dialogs start from an EmptyContent and then fill
 * single slots of the one object behind WindowContent::Get() with lambdas that record what reaches
 * them. The command tests need no window: they run the command on a lookup of their own and switch
 * is_undo between the calls. Settings shared by the whole program are put back where a test
 * changes them for a moment.
 */
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Windows/DockInit.h"
#include "KALTO/Windows/NewModelCommand.h"
#include "KALTO/Windows/WidgetInit.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Keypad/Keypad.h"
#include "Outside/Widgets/Logs/LogManagerDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <fstream>
#include <sys/stat.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Counts the key events a widget receives.
class KeyCounter : public QObject
{
  public:
    // The type is checked before the cast, since only key events may be read as QKeyEvent.
    // Returning false lets every event travel on to the widget, so watching does not change what
    // is tested. Keys are kept in order of arrival, which makes a doubled press visible as a
    // second entry.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            presses.append(static_cast<QKeyEvent*>(event)->key());
        if (event->type() == QEvent::KeyRelease)
            releases.append(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    QList<int> presses;
    QList<int> releases;
};

// Nothing is written to disk here; a test that needs the file to exist has to make it itself.
FileRequest Request(std::string const& path, FileFormat const& format)
{
    FileRequest request;
    request.file = File(String(path.c_str()));
    request.format = format;
    return request;
}
} // namespace

TEST_F(WindowManagerTest, WithoutContentTheAccessorsGiveNothingAndTheFlowsStop)
{
    // Declared ahead of all calls, so that the accessors below meet empty slots.
    EmptyContent empty;
    EXPECT_EQ(windows->aboutDialog(), nullptr);
    EXPECT_EQ(windows->settingsDialog(), nullptr);
    EXPECT_EQ(windows->initialSetupDialog(), nullptr);
    EXPECT_EQ(windows->importerWindow(), nullptr);
    EXPECT_EQ(windows->asciiImporterWindow(), nullptr);
    EXPECT_EQ(windows->exporterWindow(Buffer<UUID>(), Buffer<FileRequest>()), nullptr);
    EXPECT_EQ(windows->asciiExporterWindow(Buffer<UUID>(), Buffer<FileRequest>()), nullptr);
    EXPECT_EQ(windows->createDesignObjectDialog(DynamicPointer<QTDesignObject>(),
                                                ShowPropertiesSettings(UUID(), PopupInfo())),
              nullptr);

    // The flows that reach them stop there.
    Scene scene = addProject("Site");
    windows->showModelProperties(ShowPropertiesSettings(scene.uuid(), PopupInfo()));
    FileFormat text(UUID::CreateUUID("Text"));
    text.extension = ".txt";
    // This flag decides the route: the loop further down sends a template format through
    // importUserFiles and the project format through showImportDialogIfNeeded.
    text.uses_template = true;
    windows->exportFiles(Buffer<UUID>{scene.uuid()}, Buffer<FileRequest>{Request(folder / "a.txt", text)}, PopupInfo());
    windows->initialSetupFinishedSlot();
    // A box or a clear may come from a later turn of the event loop, so the loop runs for a while
    // before their absence is checked.
    PumpFor(350);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(windows->clears, 0);
    // An import the user asked for does not end in silence: each says in one box that its dialog is missing.
    for (FileRequest const& request :
         {Request(folder / "points.txt", text), Request(folder / "site.kto", KTOFactory::KTOFormat())})
    {
        if (request.format.uses_template)
            windows->importUserFiles(Buffer<FileRequest>{request}, PopupInfo());
        else
            windows->showImportDialogIfNeeded(Buffer<FileRequest>{request}, PopupInfo());
        // The wait ends the test when no box comes, because the answer below would have nothing to
        // press.
        ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 2000)) << request.file.getPath().c_str();
        EXPECT_TRUE(Answer(QMessageBox::Ok));
        // The closed box gets time to go away, and a second one would have time to appear; the
        // check after it demands exactly one box for each request.
        PumpFor(20);
        EXPECT_EQ(OpenBox(), nullptr);
    }
    EXPECT_EQ(windows->clears, 0);

    // Pages registered meanwhile are kept for a dialog made later.
    WidgetInit page([]() { return new QWidget(); });
    windows->addSettingsMenu(&page, nullptr);
    windows->addInitialSetupSettingsMenu(&page, true);
    // Registering a page must not run its factory. The widget is built only when a dialog really
    // takes it.
    EXPECT_FALSE(page.hasWidget());

    // The log view comes from the widget library and is kept.
    DockWidget<LogManagerDialog>* log = windows->logView();
    ASSERT_NE(log, nullptr);
    // Asking again gives the same dock, so whoever keeps the pointer and whoever asks later work
    // with one view.
    EXPECT_EQ(windows->logView(), log);
    EXPECT_NE(log->widget(), nullptr);
}

TEST_F(WindowManagerTest, ContentSlotsAreFilledOnce)
{
    EmptyContent empty;
    WindowContent::Fill(WindowContent::Get().dialogs.hasContent,
                        std::function<bool(InitialSetupDialog const&)>([](InitialSetupDialog const&) { return true; }));
    EXPECT_TRUE(bool(WindowContent::Get().dialogs.hasContent));
    // The death check runs the second fill in a child process and looks for the text in its error
    // output. The slot of this process therefore keeps its first function.
    EXPECT_DEATH(WindowContent::Fill(
                     WindowContent::Get().dialogs.hasContent,
                     std::function<bool(InitialSetupDialog const&)>([](InitialSetupDialog const&) { return false; })),
                 "filled twice");
}

TEST_F(WindowManagerTest, WidgetAndDockInitMakeOnce)
{
    int made = 0;
    // The factory counts its runs, so a second widget would be noticed even if the returned
    // pointers happened to match.
    WidgetInit page(
        [&made]()
        {
            ++made;
            return new QWidget();
        });
    QWidget* first = page.widget();
    EXPECT_EQ(page.widget(), first);
    EXPECT_EQ(made, 1);
    // The widget was made without a parent, so no other widget deletes it and the test does.
    delete first;

    // An initialiser without a factory answers null instead of failing, so callers have to expect
    // null.
    WidgetInit nothing;
    EXPECT_EQ(nothing.widget(), nullptr);
}

TEST_F(WindowManagerTest, CustomDocksAreRemovedOneEntryAtATime)
{
    QWidget content;
    int made = 0;
    DockInit dock(
        [&]()
        {
            ++made;
            // The cast gives the lambda the common base class as its return type.
            return static_cast<QCustomDockWidget*>(new DockWidget<QWidget>(new QWidget(), nullptr));
        });
    // The same dock is entered twice on purpose: one removal must take one entry and leave the
    // other, so the list goes from two to one.
    windows->addCustomDockWidget(&dock);
    windows->addCustomDockWidget(&dock);
    windows->removeCustomDockWidget(&dock);
    EXPECT_EQ(windows->customDocks().size(), 1u);
    EXPECT_EQ(made, 0) << "removing a dock never made does not make it";

    QCustomDockWidget* made_dock = dock.widget();
    // The guarded pointer turns null if the removal deletes the dock. The delete at the end then
    // does nothing, and otherwise it frees the dock, so both cases end well.
    QPointer<QCustomDockWidget> watch(made_dock);
    windows->removeCustomDockWidget(&dock);
    EXPECT_TRUE(windows->customDocks().isEmpty());
    // Removing a dock that is no longer listed changes nothing.
    windows->removeCustomDockWidget(&dock);
    EXPECT_TRUE(windows->customDocks().isEmpty());
    delete watch.data();
}

TEST_F(WindowManagerTest, MainScreenAndKeyPresses)
{
    QWidget* window = windows->mainWindow();
    KeyCounter counter;
    window->installEventFilter(&counter);
    windows->simulateKeyPress(Qt::Key_F5);
    // One simulated key gives exactly one press and one release. A press without its release would
    // leave the key held down for the receiver.
    EXPECT_EQ(counter.presses, QList<int>{Qt::Key_F5});
    EXPECT_EQ(counter.releases, QList<int>{Qt::Key_F5});
    window->removeEventFilter(&counter);

    QWidget* told = nullptr;
    // The callback is called at once with the window that already exists, so registering late
    // misses nothing.
    windows->setMainWindowCallback([&told](QWidget* widget) { told = widget; });
    EXPECT_EQ(told, window);

    windows->showMainScreen();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(WidgetOptions::new_window_parent.get(), window);
    window->hide();
    // This option is shared by the whole program. Left set, it would offer this test's window as
    // the parent of windows made by later tests.
    WidgetOptions::new_window_parent.set(nullptr);
}

TEST_F(WindowManagerTest, AMainWindowThatGoesIsNoLongerTheParentOfNewWindows)
{
    {
        // The inner block ends the second manager, and its window with it, before the option is
        // read again. A pointer left behind would name a window that no longer exists.
        TestWindowManager other(nullptr);
        other.showMainScreen();
        EXPECT_EQ(WidgetOptions::new_window_parent.get(), other.mainWindow());
    }
    EXPECT_EQ(WidgetOptions::new_window_parent.get(), nullptr);
}

TEST_F(WindowManagerTest, ProjectFilesOfTheDefaultFolderBecomeRecents)
{
    std::string const projects = folder / "Projects/";
    mkdir(projects.c_str(), 0700);
    mkdir((projects + "inner/").c_str(), 0700);
    // Three files probe the rule: "one.kto" lies directly in the folder and counts, "notes.txt"
    // has the wrong extension, and "deep.kto" lies one folder too deep.
    std::ofstream(projects + "one.kto") << "x";
    std::ofstream(projects + "notes.txt") << "x";
    std::ofstream(projects + "inner/deep.kto") << "x";
    windows->addProjectFolderToRecents();
    Buffer<File> const recents = windows->fileChooser()->recentFiles();
    bool one = false;
    // The list may hold other recent files as well, so it is searched rather than compared as a
    // whole. An empty list leaves the flag false and fails the check below.
    for (File const& file : recents)
    {
        EXPECT_EQ(std::string(file.getPath().c_str()).find("deep.kto"), std::string::npos);
        EXPECT_EQ(std::string(file.getPath().c_str()).find("notes.txt"), std::string::npos);
        one = one || file.getPath() == String((projects + "one.kto").c_str());
    }
    EXPECT_TRUE(one);
}

TEST_F(WindowManagerTest, KeypadFocusWaitEndsWhenTheDockNeverShows)
{
    Keypad* keypad = Keypad::DefaultKeypad();
    ASSERT_NE(keypad, nullptr);
    // No field is being edited: nothing is placed and no timer runs.
    emit keypad->requestPopupSignal();
    PumpFor(30);
    // The search covers all objects below the manager, so a timer left waiting for the dock would
    // be found here.
    EXPECT_TRUE(windows->findChildren<QTimer*>().isEmpty());
}

TEST(NewModelCommandTest, ForwardUndoAndForwardAgain)
{
    DesignObjectLookup lookup;
    int setups = 0;
    Buffer<UUID> added;
    // The first callback counts how often a scene is set up, the second notes each scene that is
    // added. Keeping them apart shows later that a redo repeats only the second.
    NewModelCommand command(
        TranslatedString(String("Project 1")), [&setups](Model&) { ++setups; },
        [&added](Model& scene) { added.add(scene.uuid()); });
    EXPECT_EQ(command.name().translation(), String("New"));
    EXPECT_EQ(command.icon(), String("new"));

    command.execute(&lookup);
    ASSERT_EQ(command.target_ids.size(), 1u);
    UUID const first = command.target_ids[0];
    EXPECT_TRUE(lookup.model(first).isValid());
    EXPECT_EQ(added, Buffer<UUID>{first});
    EXPECT_EQ(setups, 1);
    // The child is made outside the command, so the command cannot know it from its first run.
    // Undo must still take it away with the scene, and redo must return it.
    Model const child = lookup.model(first).createChild();

    command.is_undo = true;
    command.execute(&lookup);
    EXPECT_FALSE(lookup.model(first).isValid());
    EXPECT_FALSE(lookup.model(child.uuid()).isValid());

    // Forward again, as a redo: the same scene comes back with what was made in it, and the added step runs
    // again for it.
    command.is_undo = false;
    command.execute(&lookup);
    ASSERT_EQ(command.target_ids.size(), 1u);
    // The id has to stay the same over undo and redo, since later steps and other objects refer to
    // the scene by it.
    EXPECT_EQ(command.target_ids[0], first);
    ASSERT_TRUE(lookup.model(first).isValid());
    Model const back = lookup.model(child.uuid());
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getParent().uuid(), first);
    EXPECT_EQ(added, (Buffer<UUID>{first, first}));
    EXPECT_EQ(setups, 1) << "brought back, not made again";
}

TEST(NewModelCommandTest, UndoClosesTheActiveProjectAndRedoBringsBackOnlyWhatItHeld)
{
    DesignObjectLookup lookup;
    // The set-up callback is left empty, and the added callback opens the project. Because that
    // callback runs again on redo, it is also what makes the project active again.
    NewModelCommand command(TranslatedString(String("Project 1")), {},
                            [&lookup](Model& scene) { lookup.setActiveProject(scene.uuid()); });
    command.execute(&lookup);
    ASSERT_EQ(command.target_ids.size(), 1u);
    UUID const project = command.target_ids[0];
    ASSERT_EQ(lookup.activeProject(), project);
    Model const kept = lookup.model(project).createChild();
    // Undone before the project was: a later redo step of its own brings it back.
    Model const undone = lookup.model(project).createChild();
    // The two erased models lie at different depths, one directly in the project and one below the
    // kept child. The redo thus has to tell them apart from the kept ones at both levels.
    Model const undone_below = lookup.model(kept.uuid()).createChild();
    lookup.eraseModel(undone.uuid());
    lookup.eraseModel(undone_below.uuid());

    command.is_undo = true;
    command.execute(&lookup);
    // The active id must not go on naming a project that the lookup no longer holds.
    EXPECT_EQ(lookup.activeProject(), UUID()) << "the project is closed";
    EXPECT_FALSE(lookup.model(project).isValid());

    command.is_undo = false;
    command.execute(&lookup);
    EXPECT_EQ(lookup.activeProject(), project);
    EXPECT_TRUE(lookup.model(project).isValid());
    EXPECT_TRUE(lookup.model(kept.uuid()).isValid());
    EXPECT_FALSE(lookup.model(undone.uuid()).isValid());
    EXPECT_FALSE(lookup.model(undone_below.uuid()).isValid());
    // Still there to be brought back by its own step.
    EXPECT_TRUE(lookup.restoreModel(undone.uuid()).isValid());
    // The model returns to its old place, so its link to the parent outlived the undo and redo of
    // the whole project.
    EXPECT_EQ(lookup.model(undone.uuid()).getParent().uuid(), project);
}

TEST_F(WindowManagerTest, PagesOfModulesReachTheDialogsInOrder)
{
    EmptyContent empty;
    // Stand-ins for dialogs this library part cannot name: the hub only hands their pointers on, so any
    // address serves, and their dock is a plain dock.
    int dialog_marker = 0;
    // Both pointers carry the address of the marker and may only be passed on or compared. The
    // lambdas below take the dialogs without reading them.
    auto* settings = reinterpret_cast<SettingsDialog*>(&dialog_marker);
    auto* setup = reinterpret_cast<InitialSetupDialog*>(&dialog_marker);
    auto* settings_dock = static_cast<DockWidget<SettingsDialog>*>(
        static_cast<QCustomDockWidget*>(new DockWidget<QWidget>(new QWidget(), nullptr)));
    std::vector<std::pair<QWidget*, int>> added;
    std::vector<QWidget*> removed;
    std::vector<QWidget*> setup_pages;
    std::function<void()> accepted;
    WindowContent& content = WindowContent::Get();
    content.dialogs.createSettingsDialog = [&](WindowManager*, QTModelManager*) { return settings; };
    content.dialogs.settingsDialog = [&](WindowManager&, SettingsDialog*, std::function<void()> on_accepted)
    {
        // The function is kept so that the test can later play the user accepting the dialog.
        accepted = on_accepted;
        return settings_dock;
    };
    content.dialogs.addSettingsMenu = [&](SettingsDialog&, QWidget* page, std::function<void()> const&, int index)
    { added.emplace_back(page, index); };
    content.dialogs.removeSettingsMenu = [&](SettingsDialog&, QWidget* page) { removed.push_back(page); };
    content.dialogs.initialSetupDialog = [&](WindowManager&, std::function<void()>) { return setup; };
    content.dialogs.addWidget = [&](InitialSetupDialog&, QWidget* page) { setup_pages.push_back(page); };

    QWidget one, two, three, four;
    WidgetInit p1([&]() { return &one; }), p2([&]() { return &two; }), p3([&]() { return &three; }),
        p4([&]() { return &four; });
    windows->addSettingsMenu(&p1, nullptr);
    windows->addSettingsMenu(&p2, nullptr);
    windows->addSettingsMenu(&p3, nullptr);
    // Without a dialog the pages only wait in the manager's list.
    EXPECT_TRUE(added.empty());
    ASSERT_EQ(windows->settingsDialog(), settings_dock);
    // The second request must neither make another dock nor add the pages again; the list compared
    // next would then have six entries instead of three.
    EXPECT_EQ(windows->settingsDialog(), settings_dock);
    // Each goes in behind the first tab: the last registered first, so they stand in registration order.
    using Added = std::vector<std::pair<QWidget*, int>>;
    // Traced with the tabs: three gives first, three; then two gives first, two, three; then one
    // gives first, one, two, three.
    EXPECT_EQ(added, (Added{{&three, 1}, {&two, 1}, {&one, 1}}));
    windows->addSettingsMenu(&p4, nullptr);
    EXPECT_EQ(added.back(), (std::pair<QWidget*, int>{&four, 1})) << "straight behind the first tab";

    // The page is now registered twice, yet one removal drops both entries and tells the dialog
    // once. Custom docks differ: there, one removal takes one entry.
    windows->addSettingsMenu(&p2, nullptr);
    windows->removeSettingsMenu(&p2);
    EXPECT_EQ(removed, std::vector<QWidget*>{&two});
    added.clear();
    EXPECT_EQ(windows->createSettingsDialog(), settings);
    // A fresh dialog is filled from the kept list, last page first and each at index 1. The tabs
    // end as first, one, three, four, so the late page stands last here although it came in front
    // in the open dialog.
    EXPECT_EQ(added, (Added{{&four, 1}, {&three, 1}, {&one, 1}})) << "both entries of the page went";

    ASSERT_TRUE(bool(accepted));
    accepted();
    EXPECT_FALSE(settings_dock->isDockVisible());

    // Pages of the initial setup: once it was finished, only those always shown.
    bool const finished = ApplicationResource::has_finished_initial_setup.value.get();
    ApplicationResource::has_finished_initial_setup.value.set(true);
    windows->addInitialSetupSettingsMenu(&p1, false);
    windows->addInitialSetupSettingsMenu(&p3, true);
    EXPECT_EQ(windows->initialSetupDialog(), setup);
    // With the setup marked as finished, the page registered with false is left out and the one
    // with true gets in.
    EXPECT_EQ(setup_pages, std::vector<QWidget*>{&three});
    windows->addInitialSetupSettingsMenu(&p4, true);
    windows->addInitialSetupSettingsMenu(&p2, false);
    // The same rule holds for pages that arrive when the dialog already exists: four is added at
    // once, two is not.
    EXPECT_EQ(setup_pages, (std::vector<QWidget*>{&three, &four}));
    ApplicationResource::has_finished_initial_setup.value.set(finished);
    // The test made this dock without a parent and so deletes it, through the base class that its
    // real type shares.
    delete static_cast<QCustomDockWidget*>(settings_dock);
}
