// The build tools in the real main window, offscreen: the module's interface hook run on a window manager
// as the program runs it, then a workflow made from the ribbon, filled, run from its scene-tree row against
// a local bare repository, saved and read back; and the Developer page in the settings and the wizard.
#include "Base/Application/ApplicationResource.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "DevicePanels/Terminal/TerminalDialog.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/SceneTree/SceneTreeModelDelegate.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Settings/SettingsUI.h"
#include "KALTO/Startup/InitialSetupDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Tables/DesignPropertyTable.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/module/KALTOBuildToolsModule.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/module/ModuleTestApplication.h"
#include "Modules/KALTOBuildTools/tests/module/ModuleTestSupport.h"
#include "Modules/KALTOBuildTools/ui/BuildActionItemsWidget.h"
#include "Modules/KALTOBuildTools/ui/BuildActionWidget.h"
#include "Modules/KALTOBuildTools/ui/BuildWorkflowTable.h"
#include "Modules/KALTOBuildTools/ui/DeveloperSettingsDialog.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "ui_BuildActionItemsUI.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// The exit status and the standard output of a shell command.
std::pair<int, std::string> WindowFlowShell(std::string const& command)
{
    std::string text;
    // The parentheses run the command in a subshell, so the redirection covers the whole of it.
    // Without them, in a chain such as `a && b` only the errors of `b` would reach the text.
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return {-1, text};
    // fgets stores at most 511 characters and a terminating null per pass. A longer line arrives
    // in pieces, which the append joins again.
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe))
        text += chunk.data();
    // pclose waits for the shell and returns a wait status, not the exit code, so the macros have
    // to unpack it. A shell ended by a signal has no exit code and gives -1, the same value as a
    // pipe that could not be opened.
    int const status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Renders the widget into a picture file. The name is appended to the folder macro with no
// separator, so the macro has to end in one for the file to land inside the folder. The results of
// mkpath and save are not looked at: the picture is a by-product and decides no test.
void SaveWindowFlowPicture(QWidget* widget, char const* name)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    widget->grab().save(QString(KALTO_SCREENSHOT_DIR) + name);
}

// Returns the first descendant button whose text matches exactly, case included. A null parent
// gives null, so the result of dialogOf can be passed straight in; a check that a button is absent
// therefore needs its parent asserted first, or it would pass for the wrong reason.
Button* FindWindowFlowButton(QWidget const* parent, QString const& text)
{
    if (parent == nullptr)
        return nullptr;
    for (Button* button : parent->findChildren<Button*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

/// The first widget of that class below the parent (by its C++ type: the editors share one meta-object).
template <class T> T* WindowFlowFind(QWidget const* parent)
{
    if (parent == nullptr)
        return nullptr;
    for (QWidget* widget : parent->findChildren<QWidget*>())
        if (auto* const found = dynamic_cast<T*>(widget))
            return found;
    return nullptr;
}

/// Types the text into the field and ends the edit.
void WindowFlowType(QLineEdit* field, QString const& text)
{
    // A fatal assertion returns from this helper alone. The caller carries on with its next
    // statement, although the test is already marked as failed.
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    // Deleting the selected text first makes the typed text replace the old value instead of
    // extending it. The closing Return is what ends the edit, as it would for a user.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

/// At least that many rows of the table show the colour in one of their cells' icons.
bool WindowFlowTableShows(DesignPropertyTable const& table, RGBColor const& colour, int rows)
{
    QAbstractItemModel const* model = table.view()->model();
    int shown = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (IconShowsColour(model->index(row, column).data(Qt::DecorationRole), colour))
            {
                // The break leaves the column loop, so a row counts once however many of its icons
                // match. Three rows with two matching cells apiece give 3, not 6.
                ++shown;
                break;
            }
    return shown >= rows;
}

/// The object's row in the scene tree is decorated in the colour.
bool WindowFlowTreeShows(SceneTree const& tree, UUID const& id, RGBColor const& colour)
{
    // An object the tree does not list has an invalid index and gives false, so this can be polled
    // while the row is still being added or redrawn.
    QModelIndex const row = tree.proxy()->getIndex(id);
    return row.isValid() && IconShowsColour(row.data(Qt::DecorationRole), colour);
}

/// Types the path into the shown chooser and confirms it.
bool WindowFlowConfirm(QTWindowManager& windows, QString const& typed)
{
    return Testing::ChooseInChooser(windows.fileChooser(), typed, 50);
}

// Gives a test its own main window with the module's interface installed, on top of a sandbox
// folder. The options it changes are process-wide, so SetUp keeps the old values in the private
// members and TearDown writes them back. The helpers drive the manager and the Qt event loop
// together, since results of clicks and runs arrive through both. Members are public where the
// free function for the wizard tests needs them.
class BuildToolsWindowFlowTest : public ::testing::Test
{
  public:
    void SetUp() override
    {
        EnsureModuleTestApplication();
        // The old value is read before it is overwritten, here and for the other options below.
        // Swapping the two steps would make TearDown restore the test's value and leak it into
        // later tests.
        m_finished = ApplicationResource::has_finished_initial_setup.value.get();
        ApplicationResource::has_finished_initial_setup.value.set(true);
        m_new_dialog = WindowOptions::show_new_project_dialog.value.get();
        WindowOptions::show_new_project_dialog.value.set(false);
        // The sandbox has to exist before the folder options are set, because makeFolder supplies
        // the paths they are given.
        sandbox = std::make_unique<BuildToolsSandbox>(BuildToolsSandbox::Setup{});
        // Project, backup and log folders inside the sandbox, before the project file manager exists.
        m_log_path = FileAndFolderOptions::default_log_path.value.get();
        m_folders = FileAndFolderOptions::use_project_folders.value.get();
        m_project_path = FileAndFolderOptions::default_project_path.value.get();
        m_spawn = WindowOptions::spawn_new_process_on_new.value.get();
        FileAndFolderOptions::default_log_path.value.set(String(sandbox->makeFolder("Logs/").c_str()));
        FileAndFolderOptions::use_project_folders.value.set(false);
        FileAndFolderOptions::default_project_path.value.set(String(sandbox->makeFolder("Projects/").c_str()));
        WindowOptions::spawn_new_process_on_new.value.set(false);
        manager = std::make_unique<QTModelManager>();
        // The window manager receives a raw pointer to the model manager, so the model manager
        // must be created first and destroyed last.
        windows = std::make_unique<QTWindowManager>(manager.get(), Buffer<String>());
        // An empty function replaces the close action, so a close request that goes through it
        // does nothing to the test process.
        WindowManager::SetCloseFunction([](bool, Buffer<String> const&) {});
        // The module's hook runs between the creation of the window manager and the end of its
        // setup, so the module's ribbon entries and settings pages are added before the setup is
        // finished.
        KALTOBuildToolsSetupUIForKALTO(manager.get(), windows.get());
        windows->finishInitialSetup();
        pump(50);
    }
    void TearDown() override
    {
        // Runs are cancelled and then waited for before anything is torn down, because a run still
        // going would work on models and sandbox folders that the next lines remove.
        BuildRunRegistry::cancelAll();
        BuildRunRegistry::waitAll(TimeSpan(20.0));
        // The windows go first, while the manager they point to still exists. The pump that
        // follows also calls the manager, so it cannot be moved below the reset.
        EndWindowManager(windows);
        pump(10);
        manager.reset();
        // Events left over from the manager's destruction are handled here directly; pump would
        // dereference the manager, which is null by now.
        QApplication::processEvents();
        sandbox.reset();
        WindowOptions::spawn_new_process_on_new.value.set(m_spawn);
        FileAndFolderOptions::default_project_path.value.set(m_project_path);
        FileAndFolderOptions::use_project_folders.value.set(m_folders);
        FileAndFolderOptions::default_log_path.value.set(m_log_path);
        WindowOptions::show_new_project_dialog.value.set(m_new_dialog);
        ApplicationResource::has_finished_initial_setup.value.set(m_finished);
    }
    // Alternates manager updates, Qt events and a short wait until the time has passed. The time
    // is checked before each round, so pump(0) does nothing at all.
    void pump(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds)
        {
            manager->requestQTUpdate();
            QApplication::processEvents();
            QTest::qWait(2);
        }
    }
    // Ticks the manager until the condition holds or the limit is reached, and returns the outcome
    // for the caller to assert. The default of 30000 milliseconds serves the waits on whole
    // workflow runs; waits on the interface pass shorter limits.
    bool waitFor(std::function<bool()> const& condition, int milliseconds = 30000)
    {
        return TickManagerUntil(*manager, condition, milliseconds);
    }
    Model addChild(Model const& parent, BuildAction kind,
                   std::initializer_list<std::pair<char const*, std::string>> values)
    {
        return AddBuildAction(*manager, parent, kind, values);
    }
    /// The open properties dialog of the object; null when none.
    static DesignObjectDialog* dialogOf(UUID const& id)
    {
        // Searches the widgets of the whole application, since a properties dialog need not be a
        // child of the main window. The object pointer is tested before the object is read, which
        // skips dialogs that show nothing. A hidden dialog is returned too, so callers that care
        // about visibility have to ask for it.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<DesignObjectDialog*>(widget))
                if (dialog->designObjectPtr() && dialog->designObject().uuid() == id)
                    return dialog;
        return nullptr;
    }
    static QString Q(TranslatedString const& text) { return QString::fromUtf8(text.translation().c_str()); }

    // Members are destroyed in reverse order of declaration, so even without TearDown the windows
    // would go before the manager and the manager before the sandbox. Keep this order when adding
    // members.
    std::unique_ptr<BuildToolsSandbox> sandbox;
    std::unique_ptr<QTModelManager> manager;
    std::unique_ptr<QTWindowManager> windows;

  private:
    StillWindows m_still;
    bool m_finished = true;
    bool m_new_dialog = false;
    String m_log_path;
    bool m_folders = false;
    String m_project_path;
    bool m_spawn = false;
};
} // namespace

// One long scenario in which later steps use what earlier ones made: the three actions inserted in
// step 3 are run in step 4, then saved and reopened in step 5. A step cannot be moved or dropped
// without checking those that follow.
TEST_F(BuildToolsWindowFlowTest, WorkflowFromTheRibbonRunsFromItsRowAndSurvivesTheProjectFile)
{
    // A bare repository holding two committed files.
    std::string const w = sandbox->makeFolder("W/");
    // The user name and mail are given on the command line, so the commit does not depend on the
    // machine's git configuration. The branch is named main because the Git Clone action asks for
    // that branch later. The commands are chained, so the first failure sets the exit status and
    // its message is printed by the assertion.
    auto const made = WindowFlowShell("cd '" + w +
                                      "' && git init -q -b main seed && cd seed && echo one > a.txt && "
                                      "mkdir sub && echo two > sub/b.txt && git add . && "
                                      "git -c user.name=t -c user.email=t@t commit -qm seed && cd .. && "
                                      "git clone -q --bare seed origin.git");
    ASSERT_EQ(made.first, 0) << made.second;
    // A project of its own, read and written as the program does.
    Buffer<FileFormat> readers;
    // The registry of factories is shared by the whole process, so the project format may already
    // be there from an earlier test. It is added only when nothing reads .kto yet, and enabled in
    // either case.
    ModelFactory::DefaultFactory().getSupportedFormatsForExtension(readers, true, ".kto");
    if (readers.isEmpty())
        ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
    ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
    windows->onNewProjectSelected(false, PopupInfo());
    // A default UUID stands for no active project, so the wait ends as soon as the new project has
    // become the active one.
    ASSERT_TRUE(waitFor([&] { return manager->activeProject() != UUID(); }, 5000));

    // 1. The ribbon: Add Workflow on the home page and the Developer Tools page with its five sub-groups.
    KALTORibbon* const ribbon = windows->ribbon();
    ASSERT_NE(ribbon, nullptr);
    Button* const add = FindWindowFlowButton(ribbon, "Add Workflow");
    ASSERT_NE(add, nullptr);
    RibbonGroup* const tools = ribbon->ribbon()->group(
        TranslatedString(Translator::DefaultLabel("Developer Tools"), String("Developer Tools")));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->subGroups().size(), 5u);
    // These two kinds must have no button in the group. The group was asserted above, which
    // matters because searching a null parent would also give null.
    for (BuildAction kind : {BuildAction::generate_api, BuildAction::build_shaders})
        EXPECT_EQ(FindWindowFlowButton(tools, Q(BuildActionDefinition::ActionLabel(kind))), nullptr);
    EXPECT_NE(FindWindowFlowButton(tools, Q(BuildActionDefinition::ActionLabel(BuildAction::git_clone))), nullptr);
    // The group takes its preferred size before it is grabbed, so the picture does not depend on
    // how much room the ribbon had given it.
    tools->resize(tools->sizeHint());
    SaveWindowFlowPicture(tools, "build_ribbon_group.png");

    // Two clicks on Git Clone: two top-level actions, each with its own dialog.
    Button* const git_clone =
        FindWindowFlowButton(tools, Q(BuildActionDefinition::ActionLabel(BuildAction::git_clone)));
    QTest::mouseClick(git_clone, Qt::LeftButton);
    QTest::mouseClick(git_clone, Qt::LeftButton);
    pump(30);
    Buffer<UUID> clones;
    // Looking through the root objects alone proves that the clicks made top-level actions; one
    // created inside another object would not be counted.
    for (UUID const& id : manager->getRootObjectIDs(true))
        if (manager->model(id).isOfType("build_action_definition") &&
            BuildActionDefinition(manager->model(id)).action() == BuildAction::git_clone)
            clones.add(id);
    ASSERT_EQ(clones.size(), 2u);
    for (UUID const& id : clones)
    {
        // The dialog is asserted before its buttons are searched, because a missing dialog would
        // make both checks for absent buttons pass.
        ASSERT_NE(dialogOf(id), nullptr);
        EXPECT_EQ(FindWindowFlowButton(dialogOf(id), "Create"), nullptr);
        EXPECT_EQ(FindWindowFlowButton(dialogOf(id), "Cancel"), nullptr);
    }

    // 2. Add Workflow: a workflow whose properties hold the action editor and the triggers panel.
    add->setEnabled(true);
    // Enabled just before the click, since a disabled button ignores mouse events and no workflow
    // would appear.
    QTest::mouseClick(add, Qt::LeftButton);
    pump(30);
    Model workflow;
    for (UUID const& id : manager->getRootObjectIDs(true))
    {
        Model const model = manager->model(id);
        // Checked before wrapping: a wrapper makes any other model an action.
        if (model.isOfType("build_action_definition") && BuildActionDefinition(model).action() == BuildAction::workflow)
            workflow = model;
    }
    // The model stays invalid when the loop finds no workflow, so this one check covers a click
    // without effect.
    ASSERT_TRUE(workflow.isValid());
    DesignObjectDialog* const dialog = dialogOf(workflow.uuid());
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(WindowFlowFind<BuildActionWidget>(dialog), nullptr);
    EXPECT_NE(WindowFlowFind<BuildActionItemsWidget>(dialog), nullptr);
    QStringList tabs;
    for (int i = 0; i < dialog->tabs()->count(); ++i)
        tabs << dialog->tabs()->tabText(i);
    // List equality compares length and order, so an additional tab or two swapped ones fail here
    // as well.
    EXPECT_EQ(tabs, (QStringList{"Action", "Triggers", "Properties"}));
    EXPECT_NE(FindWindowFlowButton(dialog, "Create"), nullptr);
    EXPECT_NE(FindWindowFlowButton(dialog, "Cancel"), nullptr);

    // 3. Its three actions through the kinds tree and Insert of the Action tab, each edited in its own dialog.
    BuildActionWidget* const editor = WindowFlowFind<BuildActionWidget>(dialog);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(waitFor([editor] { return editor->pages()->currentWidget() == editor->workflowPage(); }, 3000));
    // Adds an action as a user would and returns the new child. The children are noted before the
    // click and compared by id afterwards: with Git Clone there before, and Git Clone and Zip
    // after, Zip is returned. An unknown kind or a click that adds nothing gives an invalid model,
    // which callers assert.
    auto insert = [&](char const* kind) -> Model
    {
        // The recursive flag also searches below the top-level items of the tree; without it a
        // kind nested in a branch would not be found.
        QList<QTreeWidgetItem*> const found =
            editor->actionTree()->findItems(kind, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty())
            return Model();
        // Earlier inserts leave their kind selected, so the selection is cleared to let the button
        // act on one kind alone.
        editor->actionTree()->clearSelection();
        found.first()->setSelected(true);
        Buffer<Model> const before = workflow.getChildrenByType("build_action_definition");
        editor->workflowTable()->addButton()->click();
        pump(30);
        for (Model const& child : workflow.getChildrenByType("build_action_definition"))
        {
            bool known = false;
            for (Model const& old : before)
                known = known || old.uuid() == child.uuid();
            if (!known)
                return child;
        }
        return Model();
    };
    // Types values into the parameter fields of an action's own dialog. The key is the object name
    // of the line edit, so a renamed field gives null and is reported by WindowFlowType. The
    // assertions return from this lambda only, not from the test.
    auto edit = [&](Model const& model, std::initializer_list<std::pair<char const*, std::string>> values)
    {
        DesignObjectDialog* const own = dialogOf(model.uuid());
        ASSERT_NE(own, nullptr);
        auto* const tab = WindowFlowFind<BuildActionWidget>(own);
        ASSERT_NE(tab, nullptr);
        for (auto const& [key, value] : values)
            WindowFlowType(tab->parameterPage()->findChild<QLineEdit*>(QString::fromLatin1(key)),
                           QString::fromStdString(value));
    };
    // The three actions are linked by their paths: the clone fills src, Zip packs src into
    // out.zip, and Run tests that archive with unzip. Each needs the result of the one before, so
    // the order of the inserts is part of the test.
    Model const clone = insert("Git Clone");
    ASSERT_TRUE(clone.isValid());
    edit(clone, {{"WorkDir", w + "src"}, {"address", w + "origin.git"}, {"branch", "main"}});
    Model const zip = insert("Zip");
    ASSERT_TRUE(zip.isValid());
    edit(zip, {{"Source", w + "src/"}, {"Dest", w + "out.zip"}});
    Model const run = insert("Run");
    ASSERT_TRUE(run.isValid());
    edit(run, {{"command", "unzip"}, {"args", "-t " + w + "out.zip"}});
    {
        auto* const triggers = WindowFlowFind<BuildActionItemsWidget>(dialogOf(run.uuid()));
        ASSERT_NE(triggers, nullptr);
        // This is the phrase that `unzip -t` prints for an intact archive, so the output of the
        // real command can satisfy the keyword.
        WindowFlowType(triggers->form()->success_keywords, "No errors detected");
    }
    // The children's dialogs are confirmed before the workflow's own. A dialog that is gone or has
    // no Create button is passed over, as the button search accepts a null parent.
    for (Model const& model : {clone, zip, run})
        if (Button* const create = FindWindowFlowButton(dialogOf(model.uuid()), "Create"))
            QTest::mouseClick(create, Qt::LeftButton);
    if (Button* const create = FindWindowFlowButton(dialogOf(workflow.uuid()), "Create"))
        QTest::mouseClick(create, Qt::LeftButton);
    pump(30);
    // Read from the models and not from the fields, which shows that the typed values got beyond
    // the dialogs.
    EXPECT_EQ(BuildActionDefinition(zip).action(), BuildAction::zip);
    EXPECT_EQ(BuildActionDefinition(clone).parameters().getOption("branch").value.get(), String("main"));
    EXPECT_EQ(BuildActionDefinition(run).successKeywords(), String("No errors detected"));

    // The scene tree lists them in child order.
    DockWidget<SceneTreeWidget>* const tree_dock = windows->sceneTree();
    ASSERT_NE(tree_dock, nullptr);
    SceneTree* const tree = tree_dock->widget()->tree();
    // Reads the rows below the workflow from the tree's proxy, in displayed order, and keeps those
    // that are actions. It builds a fresh list on every call, so it can be polled until the tree
    // has caught up.
    auto tree_rows = [&]
    {
        Buffer<UUID> ids;
        QModelIndex const parent = tree->proxy()->getIndex(workflow.uuid());
        for (int i = 0; i < tree->proxy()->rowCount(parent); ++i)
        {
            Model const child = manager->model(tree->proxy()->getID(tree->proxy()->index(i, 0, parent)));
            if (child.isOfType("build_action_definition"))
                ids.add(child.uuid());
        }
        return ids;
    };
    Buffer<UUID> const in_order{clone.uuid(), zip.uuid(), run.uuid()};
    EXPECT_TRUE(waitFor([&] { return tree_rows() == in_order; }, 3000));

    // "Create Action After" on Git Clone: a new action second, the workflow stamped; its Cancel removes it.
    Time const stamp = workflow.getModifiedTime();
    // The menu is filled but never popped up, so the test can read its entries and trigger one
    // without entering the menu's own event loop.
    QMenu insert_menu;
    manager->contextMenuManager()->buildMenu(&insert_menu, Buffer<UUID>{clone.uuid()}, SelectionInfo());
    QAction* after = nullptr;
    for (QAction* action : insert_menu.actions())
        if (action->text() == "Create Action After")
            after = action;
    ASSERT_NE(after, nullptr);
    manager->contextMenuManager()->actionTriggered(after, Buffer<UUID>{clone.uuid()}, SelectionInfo(), PopupInfo());
    pump(30);
    // The child right behind Git Clone. With the clone at index 0 the new action is at 1 and Zip
    // moves from 1 to 2.
    Model const inserted = workflow.getChild(workflow.getChildIndex(clone) + 1);
    ASSERT_TRUE(inserted.isOfType("build_action_definition"));
    // Zip is an action too, so the type check above would accept it if nothing had been inserted.
    // This index check is what tells the two apart.
    EXPECT_EQ(workflow.getChildIndex(zip), workflow.getChildIndex(inserted) + 1);
    EXPECT_GT(workflow.getModifiedTime(), stamp);
    DesignObjectDialog* const inserted_dialog = dialogOf(inserted.uuid());
    ASSERT_NE(inserted_dialog, nullptr);
    Button* const cancel = FindWindowFlowButton(inserted_dialog, "Cancel");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Cancel has to remove the action from the project and not merely close its dialog. Zip is
    // then directly behind the clone again, at index 1.
    ASSERT_TRUE(waitFor([&] { return !manager->model(inserted.uuid()).isValid(); }, 5000));
    EXPECT_EQ(workflow.getChildIndex(zip), workflow.getChildIndex(clone) + 1);

    // A top-level workflow's menu offers Run only.
    QMenu top_menu;
    manager->contextMenuManager()->buildMenu(&top_menu, Buffer<UUID>{workflow.uuid()}, SelectionInfo());
    QStringList top_texts;
    for (QAction* action : top_menu.actions())
        top_texts << action->text();
    // The entries are streamed into the message, so a failure shows what the menu did offer.
    EXPECT_TRUE(top_texts.contains("Run")) << top_texts.join(", ").toStdString();
    EXPECT_FALSE(top_texts.contains("Create Action Before")) << top_texts.join(", ").toStdString();
    EXPECT_FALSE(top_texts.contains("Create Action After"));

    // 4. The Run button of the workflow's row, with the workflow's Action tab open to watch the run.
    manager->ShowProperties(ShowPropertiesSettings(workflow.uuid(), DesignDialogStyle::no_buttons, PopupInfo()));
    pump(30);
    // QPointer turns null by itself when Qt deletes the widget, where a plain pointer would be
    // left dangling.
    QPointer<BuildActionWidget> watcher = WindowFlowFind<BuildActionWidget>(dialogOf(workflow.uuid()));
    ASSERT_FALSE(watcher.isNull());
    // Selects the workflow's row and clicks Run in the panel shown for it. The row is looked up on
    // each call because an index does not survive changes to the tree, and the last step calls
    // this again after the project was reopened.
    auto press_row_run = [&]
    {
        QModelIndex const row = tree->proxy()->getIndex(workflow.uuid());
        ASSERT_TRUE(row.isValid());
        tree->delegate()->indexSelected(row);
        pump(30);
        ASSERT_NE(tree->delegate()->panelFrame(), nullptr);
        Button* const run_button = FindWindowFlowButton(tree->delegate()->panelFrame(), "Run");
        ASSERT_NE(run_button, nullptr);
        QTest::mouseClick(run_button, Qt::LeftButton);
    };
    press_row_run();
    // Both states have to clear. A run that is still pending is not yet running, so the second
    // wait alone could end before the work had begun.
    ASSERT_TRUE(waitFor([&] { return !BuildActionDefinition(workflow).isPending(); }));
    ASSERT_TRUE(waitFor([&] { return !BuildActionDefinition(workflow).isRunning(); }));
    pump(30);
    EXPECT_TRUE(BuildActionDefinition(workflow).hasSucceeded());
    EXPECT_TRUE(BuildActionDefinition(clone).hasSucceeded());
    EXPECT_TRUE(BuildActionDefinition(run).hasSucceeded());
    // Looks for the phrase anywhere in the terminal's text, with no regard to which run printed
    // it. A check on a later run therefore needs a phrase that the earlier run did not print.
    auto terminal_has = [&](char const* line)
    { return watcher->terminal()->toPlainText().toStdString().find(line) != std::string::npos; };
    // Output may reach the terminal widget after the run's state has changed, hence the wait. The
    // phrase comes from the last action, so once it is shown the git lines from the first action
    // can be checked without waiting.
    EXPECT_TRUE(waitFor([&] { return terminal_has("No errors detected"); }, 3000))
        << watcher->terminal()->toPlainText().toStdString();
    EXPECT_TRUE(terminal_has("Running: git"));
    EXPECT_TRUE(terminal_has("Cloning into"));
    RGBColor const valid = ColorOptions::valid_color.get();
    // Three rows, one for each action of the workflow.
    EXPECT_TRUE(waitFor([&] { return WindowFlowTableShows(*watcher->workflowTable(), valid, 3); }, 3000));
    EXPECT_TRUE(waitFor([&] { return WindowFlowTreeShows(*tree, workflow.uuid(), valid); }, 3000));
    EXPECT_TRUE(WindowFlowTreeShows(*tree, clone.uuid(), valid));
    // Tests the archive from a shell, apart from what the workflow reports about itself. Finding
    // b.txt, which lies in sub, shows that Zip went down into folders.
    auto const listed = WindowFlowShell("unzip -t '" + w + "out.zip'");
    EXPECT_EQ(listed.first, 0) << listed.second;
    EXPECT_NE(listed.second.find("a.txt"), std::string::npos) << listed.second;
    EXPECT_NE(listed.second.find("b.txt"), std::string::npos) << listed.second;
    if (windows->windowCount() > 0)
        SaveWindowFlowPicture(windows->window(0), "workflow_main_window.png");

    // A missing repository: the menu's Run reports git's failure on Git Clone and the workflow.
    auto set_clone = [&](std::string const& address, std::string const& folder)
    {
        // The write lock covers both reading and replacing the parameters, and is released when
        // the lambda returns, before a new run is started.
        WLock const lock = manager->writeLock();
        BuildActionDefinition const action(clone);
        GenericOptionGroup group = action.parameters();
        group.setValue(String("address"), String(address.c_str()));
        group.setValue(String("WorkDir"), String(folder.c_str()));
        // The values were set on the local group, and this call is what hands them to the action.
        action.setParameters(group);
    };
    // A new folder is given along with the missing repository because git refuses to clone into an
    // existing folder that is not empty, and src was filled by the first run. The failure can then
    // come from the repository alone.
    set_clone(w + "missing.git", w + "src2");
    QMenu menu;
    manager->contextMenuManager()->buildMenu(&menu, Buffer<UUID>{workflow.uuid()}, SelectionInfo());
    QAction* run_entry = nullptr;
    for (QAction* action : menu.actions())
        if (action->text() == "Run")
            run_entry = action;
    ASSERT_NE(run_entry, nullptr);
    manager->contextMenuManager()->actionTriggered(run_entry, Buffer<UUID>{workflow.uuid()}, SelectionInfo(),
                                                   PopupInfo());
    // The last run succeeded, so a failed state can only come from the new one, and waiting for it
    // cannot end too early.
    ASSERT_TRUE(waitFor([&] { return BuildActionDefinition(workflow).hasFailed(); }));
    ASSERT_TRUE(waitFor([&] { return !BuildActionDefinition(workflow).isRunning(); }));
    EXPECT_TRUE(BuildActionDefinition(clone).hasFailed());
    // Zip comes after the clone that failed and must not be marked as failed itself.
    EXPECT_FALSE(BuildActionDefinition(zip).hasFailed());
    // Git starts the message of a fatal error with this word, and the successful first run had no
    // reason to print it.
    EXPECT_TRUE(waitFor([&] { return terminal_has("fatal:"); }, 3000))
        << watcher->terminal()->toPlainText().toStdString();
    RGBColor const error = ColorOptions::error_color.get();
    EXPECT_TRUE(waitFor([&] { return WindowFlowTreeShows(*tree, workflow.uuid(), error); }, 3000));
    EXPECT_TRUE(WindowFlowTreeShows(*tree, clone.uuid(), error));
    // Restores a working address and a third, unused folder before the project is saved, so that
    // the reopened workflow can run. Zip still reads src, which the first run left in place.
    set_clone(w + "origin.git", w + "src3");

    // 5. Save As through the chooser, cleared, and Open Project of the file: the workflow comes back whole.
    std::string const project = w + "build";
    windows->saveProjectAs(PopupInfo());
    ASSERT_TRUE(WindowFlowConfirm(*windows, QString::fromStdString(project)));
    std::string saved = project + ".kto";
    // The project may be saved as build.kto or inside a folder of its own as build/build.kto. The
    // first path gets five seconds before the second one is tried.
    if (!waitFor([&] { return QFileInfo::exists(QString::fromStdString(saved)); }, 5000))
        saved = project + "/build.kto";
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(QString::fromStdString(saved)); }, 5000)) << saved;
    // An existing file may still be in the middle of being written, so the writers are waited for
    // before the project is cleared and the file is read.
    manager->projectFileManager()->waitForWriters();
    windows->clearAll();
    // The old objects must be gone before the file is opened. Ids survive saving, so the wait for
    // the Run action further down would otherwise be met by the old object.
    ASSERT_TRUE(waitFor([&] { return !manager->model(workflow.uuid()).isValid(); }, 5000));
    windows->userOpenProject(PopupInfo());
    ASSERT_TRUE(WindowFlowConfirm(*windows, QString::fromStdString(saved)));
    ASSERT_TRUE(waitFor([&] { return manager->model(run.uuid()).isValid(); }, 8000));
    Buffer<Model> workflows;
    for (UUID const& id : manager->getRootObjectIDs(true))
    {
        Model const model = manager->model(id);
        if (model.isOfType("build_action_definition") && BuildActionDefinition(model).action() == BuildAction::workflow)
            workflows.add(model);
    }
    ASSERT_EQ(workflows.size(), 1u);
    // The variable is pointed at the reopened workflow, since the former one belongs to the
    // project that was cleared.
    workflow = workflows[0];
    Buffer<UUID> back_ids;
    Buffer<BuildAction> kinds;
    for (Model const& child : workflow.getChildrenByType("build_action_definition"))
    {
        back_ids.add(child.uuid());
        kinds.add(BuildActionDefinition(child).action());
    }
    // Equal ids in equal order show that the very same actions came back, not new ones of the same
    // kinds.
    EXPECT_EQ(back_ids, in_order);
    EXPECT_EQ(kinds, (Buffer<BuildAction>{BuildAction::git_clone, BuildAction::zip, BuildAction::run}));
    EXPECT_EQ(BuildActionDefinition(manager->model(clone.uuid())).parameters().getOption("address").value.get(),
              String((w + "origin.git").c_str()));
    EXPECT_EQ(BuildActionDefinition(manager->model(run.uuid())).successKeywords(), String("No errors detected"));

    // Run again from the reopened project: the valid colour.
    pump(30);
    press_row_run();
    // The project keeps the failed colours of the last run: the new run has passed when they turn valid. The
    // row's id now belongs to a record read from the file, and that record is the one that runs.
    EXPECT_TRUE(waitFor(
        [&]
        { return BuildActionDefinition(workflow).hasSucceeded() && !BuildActionDefinition(workflow).isRunning(); }));
    // Fetched from the manager by id, because the variable `run` still refers to the action from
    // before the project was cleared.
    EXPECT_TRUE(BuildActionDefinition(manager->model(run.uuid())).hasSucceeded());
    EXPECT_TRUE(waitFor([&] { return WindowFlowTreeShows(*tree, workflow.uuid(), valid); }, 3000));
}

TEST_F(BuildToolsWindowFlowTest, DeveloperPageInSettingsAndWizard)
{
    DockWidget<SettingsDialog>* const settings = windows->settingsDialog();
    ASSERT_NE(settings, nullptr);
    DeveloperSettingsDialog* const page = settings->widget()->findChild<DeveloperSettingsDialog*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), QString("Developer"));
    EXPECT_TRUE(settings->widget()->hasReset(page));
    // A fixed size keeps the picture the same from run to run.
    page->resize(560, 469);
    SaveWindowFlowPicture(page, "developer_settings.png");

    InitialSetupDialog* const wizard = windows->initialSetupDialog();
    ASSERT_NE(wizard, nullptr);
    // The wizard is searched for the same class as the settings, so the one page has to appear in
    // both places.
    EXPECT_NE(wizard->findChild<DeveloperSettingsDialog*>(), nullptr);

    // The settings' Defaults on the Developer page puts the "Build Actions" options back.
    ShownBoxes const boxes;
    // Both options get values that differ from their defaults, as a reset could not be noticed
    // otherwise: "/opt/git" has to return to "git", and "nightly" to an empty text.
    BuildToolsOptions::git_command.value.set(String("/opt/git"));
    BuildToolsOptions::build_profile.value.set(String("nightly"));
    settings->widget()->prepareToShow();
    settings->showDock(true);
    settings->widget()->form().settings_tab->setCurrentWidget(page);
    // Defaults is meant to act on the page in front, so the test makes sure that the Developer
    // page is the current one before clicking.
    ASSERT_EQ(settings->widget()->form().settings_tab->currentWidget(), page);
    QTest::mouseClick(settings->widget()->form().reset_to_defaults_button, Qt::LeftButton);
    // The click asks for confirmation in a message box. The box is waited for and its button
    // asserted before the second click, because the options change only after that answer.
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    ASSERT_NE(OpenBox()->button(QMessageBox::RestoreDefaults), nullptr);
    QTest::mouseClick(OpenBox()->button(QMessageBox::RestoreDefaults), Qt::LeftButton);
    EXPECT_TRUE(waitFor([] { return BuildToolsOptions::git_command.value.get() == String("git"); }, 3000));
    EXPECT_TRUE(BuildToolsOptions::build_profile.value.get().isEmpty());
    settings->showDock(false);
}

// After the first run the wizard still opens at start-up with the Developer page. It waits for an answer in front
// of the main window: the window stands for the main window (the window manager keeps it above) and holds the
// keyboard. The new project's properties that a start with "--new" asks for open once it is finished, and take
// clicks.
// The start-up wizard ended one way (its Finish, or closed as the window manager closes a window).
static void CheckWizardInFrontUntilEnded(BuildToolsWindowFlowTest& test,
                                         std::function<void(InitialSetupDialog&)> const& end)
{
    // The fixture comes in as a parameter because this is a free function shared by two tests. Its
    // assertions return from here, and the tests do nothing after the call.
    QTWindowManager* const windows = test.windows.get();
    QTModelManager* const manager = test.manager.get();
    InitialSetupDialog* const wizard = windows->initialSetupDialog();
    ASSERT_NE(wizard, nullptr);
    QWidget* const main = windows->mainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(wizard->isVisible());
    // A widget has no window handle until its native window exists, and the next checks read the
    // handle's transient parent.
    ASSERT_NE(wizard->windowHandle(), nullptr);
    // Under X a window stands for another (and is kept above it) only when it is a dialog window.
    EXPECT_EQ(wizard->windowType(), Qt::Dialog);
    EXPECT_EQ(wizard->windowHandle()->transientParent(), main->windowHandle());
    // Being the active modal widget means that Qt blocks input to the other windows; being the
    // active window, checked next, means that the keyboard goes to the wizard.
    EXPECT_EQ(QApplication::activeModalWidget(), wizard);
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == wizard; }, 3000));

    // What the "--new" start asks for once the window manager is made.
    WindowOptions::show_new_project_dialog.value.set(true);
    // SetUp had switched the new-project dialog off, so the option is turned on just before this
    // call. TearDown restores the saved value.
    windows->onNewProjectSelected(PopupInfo());
    ASSERT_TRUE(test.waitFor([&] { return manager->activeProject() != UUID(); }, 10000));
    UUID const project = manager->activeProject();
    // Gives a wrongly opened dialog time to show up; without the pause the check below could pass
    // merely by being early.
    test.pump(100);
    // The properties may already have been created as long as they stay hidden, so both a missing
    // and an invisible dialog are accepted.
    EXPECT_TRUE(BuildToolsWindowFlowTest::dialogOf(project) == nullptr ||
                !BuildToolsWindowFlowTest::dialogOf(project)->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), wizard);
    EXPECT_EQ(QApplication::activeWindow(), wizard);

    // The caller decides how the wizard ends. Everything expected afterwards is the same for both
    // ways.
    end(*wizard);
    ASSERT_TRUE(test.waitFor(
        [&]
        {
            // Both conditions are asked anew on each poll, since the dialog can exist for a while
            // before it is shown.
            return BuildToolsWindowFlowTest::dialogOf(project) != nullptr &&
                   BuildToolsWindowFlowTest::dialogOf(project)->isVisible();
        },
        5000));
    EXPECT_FALSE(wizard->isVisible());
    // With no modal widget left, the properties dialog is open to clicks, which the click on its
    // button below puts to the test.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    DesignObjectDialog* const properties = BuildToolsWindowFlowTest::dialogOf(project);
    // Compared with window(), the top-level window around the dialog, because the dialog itself
    // may be embedded in another widget.
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == properties->window(); }, 3000));

    // Found by object name, so the check does not depend on the button's text or the language.
    auto* const create = properties->findChild<QWidget*>("confirm_button");
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return !properties->isVisible(); }, 3000));
}

TEST_F(BuildToolsWindowFlowTest, TheStartUpWizardStandsInFrontOfTheMainWindowUntilFinished)
{
    CheckWizardInFrontUntilEnded(*this,
                                 [](InitialSetupDialog& wizard)
                                 {
                                     // The button is looked up by its object name, next_button,
                                     // which does not change with the text it shows.
                                     auto* const finish = wizard.findChild<Button*>("next_button");
                                     ASSERT_NE(finish, nullptr);
                                     QTest::mouseClick(finish, Qt::LeftButton);
                                 });
}

TEST_F(BuildToolsWindowFlowTest, TheStartUpWizardStandsInFrontOfTheMainWindowUntilClosed)
{
    // close() delivers a close event to the wizard, the same event it gets when the window manager
    // closes it.
    CheckWizardInFrontUntilEnded(*this, [](InitialSetupDialog& wizard) { wizard.close(); });
}

// The project the program is started on under a virtual X server: a project holding one expanded workflow
// of three actions, written where KALTO_WORKFLOW_PROJECT names (skipped without it).
TEST(BuildToolsWorkflowProject, WritesTheProjectTheProgramOpens)
{
    // An empty value counts as unset, so the test is skipped and writes nothing in either case.
    char const* const target = getenv("KALTO_WORKFLOW_PROJECT");
    if (target == nullptr || *target == 0)
        GTEST_SKIP() << "KALTO_WORKFLOW_PROJECT is not set";
    // Creates the folder part of the path: for /tmp/a/b.kto that is /tmp/a. An existing folder is
    // fine.
    QDir().mkpath(QFileInfo(QString::fromUtf8(target)).absolutePath());
    // Declared before the writing parameters because they keep a pointer to it, so it has to
    // outlive them.
    DesignObjectLookup lookup;
    Scene scene{TranslatedString(String("Workflow Site"))};
    Project const project(scene);
    unsigned const expanded = DesignPropertyRoles::Number(ModelProperty(4));
    scene.setProperty(expanded, true);
    Model const workflow = scene.createChild();
    BuildActionDefinition(workflow).setAction(BuildAction::workflow);
    workflow.setProperty(expanded, true);
    // The children are created in the order the workflow runs them. They get a kind but no
    // parameters here.
    for (BuildAction kind : {BuildAction::git_clone, BuildAction::zip, BuildAction::run})
        BuildActionDefinition(workflow.createChild()).setAction(kind);
    lookup.addScene(scene, false);
    FactoryParameters writing(File(String(target)), KTOFactory::KTOFormat(), String("default"));
    writing.lookup = &lookup;
    // Names the scene as the object to write; the workflow and its actions hang below it.
    writing.ids = Buffer<UUID>{scene.uuid()};
    // Writes through the format's factory directly, so this test needs neither the fixture's
    // windows nor a registered factory.
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(writing));
}
