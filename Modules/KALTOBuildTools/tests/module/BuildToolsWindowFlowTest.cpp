// The build tools in the real main window, offscreen: the module's interface hook run on a window manager
// as the program runs it, then a workflow made from the ribbon, filled, run from its scene-tree row against
// a local bare repository, saved and read back; and the Developer page in the settings and the wizard.
#include "Base/Application/ApplicationResource.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/SceneTree/SceneTreeModelDelegate.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Startup/InitialSetupDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/module/KALTOBuildToolsModule.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/ui/BuildActionItemsWidget.h"
#include "Modules/KALTOBuildTools/ui/BuildActionWidget.h"
#include "Modules/KALTOBuildTools/ui/DeveloperSettingsDialog.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <array>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
void EnsureWindowFlowApplication()
{
    if (QApplication::instance() != nullptr)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "KALTOBuildToolsModuleTests";
    static char* argv[] = {name, nullptr};
    static auto* const application = new KALTOApplication(argc, argv);
    (void)application;
}

/// The exit status and the standard output of a shell command.
std::pair<int, std::string> WindowFlowShell(std::string const& command)
{
    std::string text;
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return {-1, text};
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe))
        text += chunk.data();
    int const status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

void SaveWindowFlowPicture(QWidget* widget, char const* name)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    widget->grab().save(QString(KALTO_SCREENSHOT_DIR) + name);
}

Button* FindWindowFlowButton(QWidget const* parent, QString const& text)
{
    if (parent == nullptr)
        return nullptr;
    for (Button* button : parent->findChildren<Button*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

class BuildToolsWindowFlowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureWindowFlowApplication();
        m_animation_scale = WidgetOptions::animation_scale.value.get();
        WidgetOptions::animation_scale.value.set(0.0);
        m_fps = ViewportOptions::default_render_engine_fps.value.get();
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        m_finished = ApplicationResource::has_finished_initial_setup.value.get();
        ApplicationResource::has_finished_initial_setup.value.set(true);
        m_new_dialog = WindowOptions::show_new_project_dialog.value.get();
        WindowOptions::show_new_project_dialog.value.set(false);
        sandbox = std::make_unique<BuildToolsSandbox>(BuildToolsSandbox::Setup{});
        manager = std::make_unique<QTModelManager>();
        windows = std::make_unique<QTWindowManager>(manager.get(), Buffer<String>());
        WindowManager::SetCloseFunction([](bool, Buffer<String> const&) {});
        KALTOBuildToolsSetupUIForKALTO(manager.get(), windows.get());
        windows->finishInitialSetup();
        pump(50);
    }
    void TearDown() override
    {
        BuildRunRegistry::cancelAll();
        BuildRunRegistry::waitAll(TimeSpan(20.0));
        std::vector<MainWindow*> made;
        for (unsigned i = 0; i < windows->windowCount(); ++i)
            made.push_back(windows->window(i));
        windows.reset();
        WindowManager::SetCloseFunction(nullptr);
        for (MainWindow* window : made)
            delete window;
        pump(10);
        manager.reset();
        QApplication::processEvents();
        sandbox.reset();
        WindowOptions::show_new_project_dialog.value.set(m_new_dialog);
        ApplicationResource::has_finished_initial_setup.value.set(m_finished);
        ViewportOptions::default_render_engine_fps.value.set(m_fps);
        WidgetOptions::animation_scale.value.set(m_animation_scale);
    }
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
    bool waitFor(std::function<bool()> const& condition, int milliseconds = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition())
        {
            if (timer.elapsed() > milliseconds)
                return false;
            manager->requestQTUpdate();
            QApplication::processEvents();
            QTest::qWait(5);
        }
        return true;
    }
    Model addChild(Model const& parent, BuildAction kind,
                   std::initializer_list<std::pair<char const*, std::string>> values)
    {
        WLock const lock = manager->writeLock();
        Model const model = parent.createChild();
        BuildActionDefinition const action(model);
        action.setAction(kind);
        GenericOptionGroup group = action.parameters();
        for (auto const& [key, value] : values)
            group.setValue(String(key), String(value.c_str()));
        action.setParameters(group);
        manager->addModel(model);
        return model;
    }
    /// The open properties dialog of the object; null when none.
    static DesignObjectDialog* dialogOf(UUID const& id)
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<DesignObjectDialog*>(widget))
                if (dialog->designObjectPtr() && dialog->designObject().uuid() == id)
                    return dialog;
        return nullptr;
    }
    static QString Q(TranslatedString const& text) { return QString::fromUtf8(text.translation().c_str()); }

    std::unique_ptr<BuildToolsSandbox> sandbox;
    std::unique_ptr<QTModelManager> manager;
    std::unique_ptr<QTWindowManager> windows;

  private:
    double m_animation_scale = 1.0;
    double m_fps = 0.0;
    bool m_finished = true;
    bool m_new_dialog = false;
};
} // namespace

TEST_F(BuildToolsWindowFlowTest, WorkflowFromTheRibbonRunsFromItsRowAndSurvivesTheProjectFile)
{
    // A bare repository holding two committed files.
    std::string const w = sandbox->makeFolder("W/");
    auto const made = WindowFlowShell("cd '" + w +
                                      "' && git init -q -b main seed && cd seed && echo one > a.txt && "
                                      "mkdir sub && echo two > sub/b.txt && git add . && "
                                      "git -c user.name=t -c user.email=t@t commit -qm seed && cd .. && "
                                      "git clone -q --bare seed origin.git");
    ASSERT_EQ(made.first, 0) << made.second;

    // 1. The ribbon: Add Workflow on the home page and the Developer Tools page with its five sub-groups.
    KALTORibbon* const ribbon = windows->ribbon();
    ASSERT_NE(ribbon, nullptr);
    Button* const add = FindWindowFlowButton(ribbon, "Add Workflow");
    ASSERT_NE(add, nullptr);
    RibbonGroup* const tools = ribbon->ribbon()->group(
        TranslatedString(Translator::DefaultLabel("Developer Tools"), String("Developer Tools")));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->subGroups().size(), 5u);
    EXPECT_EQ(FindWindowFlowButton(tools, Q(BuildActionDefinition::ActionLabel(BuildAction::generate_api))), nullptr);
    EXPECT_NE(FindWindowFlowButton(tools, Q(BuildActionDefinition::ActionLabel(BuildAction::git_clone))), nullptr);
    tools->resize(tools->sizeHint());
    SaveWindowFlowPicture(tools, "build_ribbon_group.png");

    // Two clicks on Git Clone: two top-level actions, each with its own dialog.
    Button* const git_clone =
        FindWindowFlowButton(tools, Q(BuildActionDefinition::ActionLabel(BuildAction::git_clone)));
    QTest::mouseClick(git_clone, Qt::LeftButton);
    QTest::mouseClick(git_clone, Qt::LeftButton);
    pump(30);
    Buffer<UUID> clones;
    for (UUID const& id : manager->getRootObjectIDs(true))
        if (manager->model(id).isOfType("build_action_definition") &&
            BuildActionDefinition(manager->model(id)).action() == BuildAction::git_clone)
            clones.add(id);
    ASSERT_EQ(clones.size(), 2u);
    for (UUID const& id : clones)
        EXPECT_NE(dialogOf(id), nullptr);

    // 2. Add Workflow: a workflow whose properties hold the action editor and the triggers panel.
    add->setEnabled(true);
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
    ASSERT_TRUE(workflow.isValid());
    DesignObjectDialog* const dialog = dialogOf(workflow.uuid());
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<BuildActionWidget*>(), nullptr);
    EXPECT_NE(dialog->findChild<BuildActionItemsWidget*>(), nullptr);
    QStringList tabs;
    for (int i = 0; i < dialog->tabs()->count(); ++i)
        tabs << dialog->tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Action", "Triggers", "Properties"}));
    EXPECT_NE(FindWindowFlowButton(dialog, "Create"), nullptr);
    EXPECT_NE(FindWindowFlowButton(dialog, "Cancel"), nullptr);

    // 3. Its three actions, in child order.
    Model const clone = addChild(workflow, BuildAction::git_clone,
                                 {{"WorkDir", w + "src"}, {"address", w + "origin.git"}, {"branch", "main"}});
    Model const zip = addChild(workflow, BuildAction::zip, {{"Source", w + "src/"}, {"Dest", w + "out.zip"}});
    Model const run = addChild(workflow, BuildAction::run, {{"command", "unzip"}, {"args", "-t " + w + "out.zip"}});
    {
        WLock const lock = manager->writeLock();
        BuildActionDefinition(run).setSuccessKeywords("No errors detected");
    }
    pump(30);
    EXPECT_LT(workflow.getChildIndex(clone), workflow.getChildIndex(zip));
    EXPECT_LT(workflow.getChildIndex(zip), workflow.getChildIndex(run));

    // "Create Action After" on Git Clone: a new action second, the workflow stamped; its Cancel removes it.
    Time const stamp = workflow.getModifiedTime();
    QMenu insert_menu;
    manager->contextMenuManager()->buildMenu(&insert_menu, Buffer<UUID>{clone.uuid()}, SelectionInfo());
    QAction* after = nullptr;
    for (QAction* action : insert_menu.actions())
        if (action->text() == "Create Action After")
            after = action;
    ASSERT_NE(after, nullptr);
    manager->contextMenuManager()->actionTriggered(after, Buffer<UUID>{clone.uuid()}, SelectionInfo(), PopupInfo());
    pump(30);
    Model const inserted = workflow.getChild(workflow.getChildIndex(clone) + 1);
    ASSERT_TRUE(inserted.isOfType("build_action_definition"));
    EXPECT_EQ(workflow.getChildIndex(zip), workflow.getChildIndex(inserted) + 1);
    EXPECT_GT(workflow.getModifiedTime(), stamp);
    DesignObjectDialog* const inserted_dialog = dialogOf(inserted.uuid());
    ASSERT_NE(inserted_dialog, nullptr);
    Button* const cancel = FindWindowFlowButton(inserted_dialog, "Cancel");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !manager->model(inserted.uuid()).isValid(); }, 5000));
    EXPECT_EQ(workflow.getChildIndex(zip), workflow.getChildIndex(clone) + 1);

    // 4. The Run button of the workflow's row in the scene tree.
    DockWidget<SceneTreeWidget>* const tree_dock = windows->sceneTree();
    ASSERT_NE(tree_dock, nullptr);
    SceneTree* const tree = tree_dock->widget()->tree();
    QModelIndex const row = tree->proxy()->getIndex(workflow.uuid());
    ASSERT_TRUE(row.isValid());
    tree->delegate()->indexSelected(row);
    pump(30);
    ASSERT_NE(tree->delegate()->panelFrame(), nullptr);
    Button* const run_button = FindWindowFlowButton(tree->delegate()->panelFrame(), "Run");
    ASSERT_NE(run_button, nullptr);
    QTest::mouseClick(run_button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !BuildActionDefinition(workflow).isPending(); }));
    ASSERT_TRUE(waitFor([&] { return !BuildActionDefinition(workflow).isRunning(); }));
    EXPECT_TRUE(BuildActionDefinition(workflow).hasSucceeded());
    EXPECT_TRUE(BuildActionDefinition(clone).hasSucceeded());
    EXPECT_TRUE(BuildActionDefinition(run).hasSucceeded());
    auto const listed = WindowFlowShell("unzip -t '" + w + "out.zip'");
    EXPECT_EQ(listed.first, 0) << listed.second;
    EXPECT_NE(listed.second.find("a.txt"), std::string::npos) << listed.second;
    EXPECT_NE(listed.second.find("b.txt"), std::string::npos) << listed.second;
    if (windows->windowCount() > 0)
        SaveWindowFlowPicture(windows->window(0), "workflow_main_window.png");

    // 5. Saved and read back: one workflow with its three actions, in order, with kinds and parameters.
    std::string const project = w + "build.kto";
    {
        FactoryParameters request(File(project.c_str()), KTOFactory::KTOFormat(), "default");
        request.lookup = manager.get();
        request.options = KTOFactory::DefaultFactory().defaultWriteOptions(request);
        request.ids = {workflow.uuid()};
        ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(request));
    }
    DesignObjectLookup reread;
    FactoryParameters read(File(project.c_str()), KTOFactory::KTOFormat(), "default");
    read.lookup = &reread;
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(read));
    Model const back = reread.model(workflow.uuid());
    ASSERT_TRUE(back.isValid());
    Buffer<BuildAction> kinds;
    for (Model const& child : back.getChildrenByType("build_action_definition"))
        kinds.add(BuildActionDefinition(child).action());
    EXPECT_EQ(kinds, (Buffer<BuildAction>{BuildAction::git_clone, BuildAction::zip, BuildAction::run}));
    EXPECT_EQ(BuildActionDefinition(reread.model(clone.uuid())).parameters().getOption("branch").value.get(),
              String("main"));
    EXPECT_EQ(BuildActionDefinition(reread.model(run.uuid())).successKeywords(), String("No errors detected"));

    // A missing repository: the menu's Run reports git's failure on Git Clone and the workflow.
    {
        WLock const lock = manager->writeLock();
        BuildActionDefinition const action(clone);
        GenericOptionGroup group = action.parameters();
        group.setValue(String("address"), String((w + "missing.git").c_str()));
        group.setValue(String("WorkDir"), String((w + "src2").c_str()));
        action.setParameters(group);
    }
    QMenu menu;
    manager->contextMenuManager()->buildMenu(&menu, Buffer<UUID>{workflow.uuid()}, SelectionInfo());
    QAction* run_entry = nullptr;
    for (QAction* action : menu.actions())
        if (action->text() == "Run")
            run_entry = action;
    ASSERT_NE(run_entry, nullptr);
    manager->contextMenuManager()->actionTriggered(run_entry, Buffer<UUID>{workflow.uuid()}, SelectionInfo(),
                                                   PopupInfo());
    ASSERT_TRUE(waitFor([&] { return BuildActionDefinition(workflow).hasFailed(); }));
    ASSERT_TRUE(waitFor([&] { return !BuildActionDefinition(workflow).isRunning(); }));
    EXPECT_TRUE(BuildActionDefinition(clone).hasFailed());
    EXPECT_FALSE(BuildActionDefinition(zip).hasFailed());
}

TEST_F(BuildToolsWindowFlowTest, DeveloperPageInSettingsAndWizard)
{
    DockWidget<SettingsDialog>* const settings = windows->settingsDialog();
    ASSERT_NE(settings, nullptr);
    DeveloperSettingsDialog* const page = settings->widget()->findChild<DeveloperSettingsDialog*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), QString("Developer"));
    EXPECT_TRUE(settings->widget()->hasReset(page));
    page->resize(560, 469);
    SaveWindowFlowPicture(page, "developer_settings.png");

    InitialSetupDialog* const wizard = windows->initialSetupDialog();
    ASSERT_NE(wizard, nullptr);
    EXPECT_NE(wizard->findChild<DeveloperSettingsDialog*>(), nullptr);
}

// The project the program is started on under a virtual X server: a project holding one expanded workflow
// of three actions, written where KALTO_WORKFLOW_PROJECT names (skipped without it).
TEST(BuildToolsWorkflowProject, WritesTheProjectTheProgramOpens)
{
    char const* const target = getenv("KALTO_WORKFLOW_PROJECT");
    if (target == nullptr || *target == 0)
        GTEST_SKIP() << "KALTO_WORKFLOW_PROJECT is not set";
    QDir().mkpath(QFileInfo(QString::fromUtf8(target)).absolutePath());
    DesignObjectLookup lookup;
    Scene scene{TranslatedString(String("Workflow Site"))};
    Project const project(scene);
    unsigned const expanded = DesignPropertyRoles::Number(ModelProperty(4));
    scene.setProperty(expanded, true);
    Model const workflow = scene.createChild();
    BuildActionDefinition(workflow).setAction(BuildAction::workflow);
    workflow.setProperty(expanded, true);
    for (BuildAction kind : {BuildAction::git_clone, BuildAction::zip, BuildAction::run})
        BuildActionDefinition(workflow.createChild()).setAction(kind);
    lookup.addScene(scene, false);
    FactoryParameters writing(File(String(target)), KTOFactory::KTOFormat(), String("default"));
    writing.lookup = &lookup;
    writing.ids = Buffer<UUID>{scene.uuid()};
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(writing));
}
