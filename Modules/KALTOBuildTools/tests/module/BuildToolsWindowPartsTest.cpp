// The build tools' parts of the main window: the ribbon group, the scene-tree logic of workflows and the
// developer settings page, offscreen over a model manager that records the properties requests.
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/EnvironmentalVariable.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/tests/ScopedVariable.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/module/ModuleTestApplication.h"
#include "Modules/KALTOBuildTools/tests/module/ModuleTestSupport.h"
#include "Modules/KALTOBuildTools/ui/BuildActionProgramLogic.h"
#include "Modules/KALTOBuildTools/ui/BuildRibbonGroup.h"
#include "Modules/KALTOBuildTools/ui/DeveloperSettingsDialog.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "ui_DeveloperSettingsDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// A model manager that records the properties requests instead of opening dialogs.
class RecordingModelManager : public QTModelManager
{
  public:
    // Copies each request in the order it arrives, so a test can match requests by index to the
    // clicks or menu entries that caused them. No dialog opens, so no request is ever confirmed or
    // cancelled here.
    void ShowProperties(ShowPropertiesSettings const& settings) override { requests.push_back(settings); }
    // Nothing clears this list during a test, so the expected sizes add up from step to step: two
    // clicks give 2, a third press gives 3. SetUp makes a new manager, so each test starts with an
    // empty list.
    std::vector<ShowPropertiesSettings> requests;
};

/// One logic for the whole program, as the module makes it: registrations are kept until exit.
BuildActionProgramLogic& SharedLogic()
{
    // Made on the first call, which in these tests comes after SetUp has prepared the application.
    // The pointer is never deleted, so no destructor runs at exit while registrations may still
    // refer to the object.
    static auto* const logic = new BuildActionProgramLogic();
    return *logic;
}

// Each test gets its own sandbox and manager and a project scene that holds one workflow. Only the
// application and the shared logic carry over from one test to the next.
class BuildToolsWindowPartsTest : public ::testing::Test
{
  protected:
    // The workflow gets its kind before the project is added, so the manager first sees it as a
    // finished workflow model. The last tick lets the manager take up the new scene before the
    // test body starts.
    void SetUp() override
    {
        EnsureModuleTestApplication();
        sandbox = std::make_unique<BuildToolsSandbox>(BuildToolsSandbox::Setup{});
        manager = std::make_unique<RecordingModelManager>();
        project = Scene(TranslatedString("Project"));
        workflow = project.createChild();
        BuildActionDefinition(workflow).setAction(BuildAction::workflow);
        manager->addScene(project, false);
        tick();
    }
    // The order matters. Runs are cancelled and waited for, up to 20 seconds, while the manager
    // and the sandbox folders still exist. The tick and the event pass then deal with what is
    // still queued, and the sandbox goes last.
    void TearDown() override
    {
        BuildRunRegistry::cancelAll();
        BuildRunRegistry::waitAll(TimeSpan(20.0));
        tick();
        manager.reset();
        QApplication::processEvents();
        sandbox.reset();
    }
    void tick() { TickManager(*manager); }
    // Keeps the manager ticking while it waits, which a plain sleep would not do. Callers assert
    // the result, so a condition that never comes true fails the test instead of hanging it.
    bool waitFor(std::function<bool()> const& condition, int milliseconds = 20000)
    {
        return TickManagerUntil(*manager, condition, milliseconds);
    }
    Model addAction(BuildAction kind)
    {
        // The write lock covers creating the child, setting its kind and adding it, and is
        // released on return. The function does not tick, so callers do that themselves once their
        // models are in place.
        WLock const lock = manager->writeLock();
        Model const model = workflow.createChild();
        BuildActionDefinition(model).setAction(kind);
        manager->addModel(model);
        return model;
    }
    /// The scene's top-level build actions.
    Buffer<Model> topLevelActions() const
    {
        Buffer<Model> found;
        for (UUID const& id : manager->getRootObjectIDs(true))
        {
            Model const model = manager->model(id);
            // Both conditions are needed: the project scene is no build action, and the fixture's
            // workflow has the project as its parent, so neither is counted. What remains are
            // actions made at the top level.
            if (model.isOfType(BuildActionDefinition::TypeName()) && !model.getParent().isValid())
                found.add(model);
        }
        return found;
    }
    // Keeps the order of the menu's actions, so an index found in this list is also the index into
    // menu.actions(). The tests rely on that to trigger an entry by its text.
    static QStringList Texts(QMenu const& menu)
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        return texts;
    }

    std::unique_ptr<BuildToolsSandbox> sandbox;
    std::unique_ptr<RecordingModelManager> manager;
    // These two handles are released with the fixture object, after TearDown has already destroyed
    // the manager.
    Scene project;
    Model workflow;

  private:
    // As a member it is in place before SetUp runs and until after TearDown has finished.
    StillWindows m_still;
};

// Searches all descendants and compares the whole text. A null result is a valid answer: the
// ribbon test uses it to show that a kind has no button.
Button* FindButton(QWidget const& parent, QString const& text)
{
    for (Button* button : parent.findChildren<Button*>())
        if (button->text() == text)
            return button;
    return nullptr;
}
} // namespace

TEST_F(BuildToolsWindowPartsTest, RibbonGroupOffersTheAvailableKindsAndMakesOneActionPerClick)
{
    // Set before the group is built, because the buttons are checked against the kinds available
    // under this setting.
    BuildToolsOptions::build_from_source.value.set(false);
    BuildRibbonGroup group(manager.get(), nullptr);
    EXPECT_EQ(group.title().englishTranslation(), String("Developer Tools"));
    QStringList titles;
    for (RibbonSubGroup* sub : group.subGroups())
        titles << QString::fromUtf8(sub->title().englishTranslation().c_str());
    EXPECT_EQ(titles, (QStringList{"KALTO", "Workflow", "Build", "Files", "GIT"}));
    // Counted over all descendants and before workflowButton() is called, so a missing button or
    // an extra one breaks the equality with the available kinds.
    std::size_t buttons = group.findChildren<Button*>().size();
    EXPECT_EQ(buttons, BuildActionDefinition::AvailableActions().size());
    // With building from source off, these two kinds must have no button at all, not merely a
    // disabled one.
    for (BuildAction kind : {BuildAction::generate_api, BuildAction::build_shaders})
        EXPECT_EQ(FindButton(group, QString::fromUtf8(BuildActionDefinition::ActionLabel(kind).translation().c_str())),
                  nullptr);

    // The button is looked up by the translated label, so the test does not depend on the language
    // in use.
    Button* const clone = FindButton(
        group, QString::fromUtf8(BuildActionDefinition::ActionLabel(BuildAction::git_clone).translation().c_str()));
    ASSERT_NE(clone, nullptr);
    QTest::mouseClick(clone, Qt::LeftButton);
    // There is no tick between the two clicks, so the second one must make its own action even
    // though the manager has not yet been ticked after the first.
    QTest::mouseClick(clone, Qt::LeftButton);
    tick();
    Buffer<Model> const made = topLevelActions();
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(manager->requests.size(), 2u);
    // made[i] and requests[i] need not belong to the same action. Every check in the loop holds
    // for both actions, so the order of the root objects does not matter.
    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(BuildActionDefinition(made[i]).action(), BuildAction::git_clone);
        EXPECT_EQ(made[i].displayName(), BuildActionDefinition::ActionLabel(BuildAction::git_clone).translation());
        // An empty confirm label sets these requests apart from the workflow request below, which
        // must carry "Create".
        EXPECT_TRUE(manager->requests[i].confirm_label.englishTranslation().isEmpty());
        EXPECT_TRUE(manager->requests[i].popup.hasFlag(PopupInfo::e_first));
    }
    // Equal ids would mean that both clicks asked for the properties of a single action.
    EXPECT_NE(manager->requests[0].id, manager->requests[1].id);

    // Add Workflow: a new workflow offered with Create and Cancel.
    std::unique_ptr<Button> const add(group.workflowButton());
    // The test owns this button. It is declared after the group, so it is destroyed before it.
    EXPECT_EQ(add->text(), QString("Add Workflow"));
    QTest::mouseClick(add.get(), Qt::LeftButton);
    tick();
    ASSERT_EQ(manager->requests.size(), 3u);
    // Index 2, because the two clone requests are still in the list. The model can already be
    // found although nobody has confirmed it, which is why the request must ask for deletion on
    // cancel.
    Model const created = manager->model(manager->requests[2].id);
    EXPECT_EQ(BuildActionDefinition(created).action(), BuildAction::workflow);
    EXPECT_TRUE(manager->requests[2].delete_on_cancel);
    EXPECT_EQ(manager->requests[2].confirm_label.englishTranslation(), String("Create"));
}

TEST_F(BuildToolsWindowPartsTest, MenuOffersRunAndInsertsBesideAnActionInsideAWorkflow)
{
    BuildActionProgramLogic& logic = SharedLogic();
    // The logic outlives each test but the manager does not, so every test that uses the menus
    // registers the logic with its own manager.
    logic.registerAll(manager.get());
    Model const first = addAction(BuildAction::log_message);
    Model const second = addAction(BuildAction::log_message);
    tick();

    // A workflow that is a top-level scene of its own offers Run only.
    Scene const alone(TranslatedString("Alone"));
    {
        WLock const lock = manager->writeLock();
        // This scene is itself the workflow and has no parent, so there is no list of siblings in
        // which an action could be placed before or after it.
        BuildActionDefinition(alone).setAction(BuildAction::workflow);
        manager->addModel(alone);
    }
    tick();
    QMenu top_menu;
    manager->contextMenuManager()->buildMenu(&top_menu, Buffer<UUID>{alone.uuid()}, SelectionInfo());
    EXPECT_TRUE(Texts(top_menu).contains("Run"));
    EXPECT_FALSE(Texts(top_menu).contains("Create Action After"));

    QMenu menu;
    manager->contextMenuManager()->buildMenu(&menu, Buffer<UUID>{first.uuid()}, SelectionInfo());
    QStringList const texts = Texts(menu);
    int const run = static_cast<int>(texts.indexOf("Run"));
    // Must stop the test on failure: indexOf gives -1 for a missing entry, and run + 2 would then
    // pick the unrelated action at index 1. The value() calls below return an empty string past
    // the end, so they fail cleanly on a short menu.
    ASSERT_GE(run, 0);
    ASSERT_EQ(texts.value(run + 1), QString("Create Action Before"));
    ASSERT_EQ(texts.value(run + 2), QString("Create Action After"));

    // Read before the entry is triggered, because the insertion must move the workflow's own
    // modified time strictly forward.
    Time const before_stamp = workflow.getModifiedTime();
    // The request is checked with no tick in between, so the action must be inserted and its
    // properties requested within this call.
    manager->contextMenuManager()->actionTriggered(menu.actions()[run + 2], Buffer<UUID>{first.uuid()}, SelectionInfo(),
                                                   PopupInfo());
    ASSERT_EQ(manager->requests.size(), 1u);
    Model const inserted = manager->model(manager->requests[0].id);
    ASSERT_TRUE(inserted.isValid());
    EXPECT_TRUE(inserted.isOfType(BuildActionDefinition::TypeName()));
    // If first is at index n, the new action must be at n + 1, and second must have moved from n +
    // 1 to n + 2.
    EXPECT_EQ(workflow.getChildIndex(inserted), workflow.getChildIndex(first) + 1);
    EXPECT_EQ(workflow.getChildIndex(second), workflow.getChildIndex(inserted) + 1);
    EXPECT_TRUE(manager->requests[0].delete_on_cancel);
    EXPECT_GT(workflow.getModifiedTime(), before_stamp);

    // Before the first action: the new one becomes the first action.
    QMenu again;
    // The action inserted above is still there, so once this entry has run the order is front,
    // first, inserted, second.
    manager->contextMenuManager()->buildMenu(&again, Buffer<UUID>{first.uuid()}, SelectionInfo());
    QAction* const before = again.actions()[static_cast<int>(Texts(again).indexOf("Create Action Before"))];
    manager->contextMenuManager()->actionTriggered(before, Buffer<UUID>{first.uuid()}, SelectionInfo(), PopupInfo());
    ASSERT_EQ(manager->requests.size(), 2u);
    Model const front = manager->model(manager->requests[1].id);
    // The new action takes the index that first had and pushes first up by one.
    EXPECT_EQ(workflow.getChildIndex(front) + 1, workflow.getChildIndex(first));

    // Siblings sort by child index; the later-inserted second model is after the first.
    EXPECT_TRUE(BuildActionProgramLogic::Compare(second, first));
    // A true answer means that the first argument stands later in the tree, so the earlier sibling
    // asked first must give false.
    EXPECT_FALSE(BuildActionProgramLogic::Compare(first, second));
}

// Runs without the fixture: the comparison needs only the models, with no manager and no scene
// around them.
TEST(BuildActionTreeOrder, TopLevelModelsWithEqualStampsStillHaveOneOrder)
{
    // Parentless workflows, most never stamped, a few sharing one stamp and one stamped later.
    auto make = [](std::uint64_t stamp)
    {
        // The models have no parent, so a child index cannot decide their order and the comparison
        // has to rest on the stamp and whatever breaks ties.
        Model const model = Model::Create(BuildActionDefinition::TypeName());
        BuildActionDefinition(model).setAction(BuildAction::workflow);
        // A stamp of 0 leaves the property unset rather than storing zero. The two cases differ,
        // since an unset stamp compares as the largest value.
        if (stamp != 0)
            model.setProperty(40u + static_cast<unsigned>(ModelProperty::TIME_STAMP), Time(stamp));
        return model;
    };
    // The list ends up with 17 models: 0 to 11 without a stamp, 12 to 15 sharing one stamp, and 16
    // with a later one.
    std::vector<Model> models;
    for (int i = 0; i < 12; ++i)
        models.push_back(make(0));
    for (int i = 0; i < 4; ++i)
        models.push_back(make(1'000'000'000ull));
    models.push_back(make(2'000'000'000ull));

    // Two unstamped workflows: one goes first whichever way they are asked, and the tree's "less"
    // (the negated answer) is no longer true both ways.
    EXPECT_NE(BuildActionProgramLogic::Compare(models[0], models[1]),
              BuildActionProgramLogic::Compare(models[1], models[0]));
    // A tie break must not make a model come after itself.
    EXPECT_FALSE(BuildActionProgramLogic::Compare(models[0], models[0]));
    // The larger stamp gives true: 2,000,000,000 at index 16 against 1,000,000,000 at index 12.
    EXPECT_TRUE(BuildActionProgramLogic::Compare(models[16], models[12]));
    EXPECT_TRUE(BuildActionProgramLogic::Compare(models[0], models[12])); // unset is all bits set

    // A strict weak order over all of them: irreflexive, asymmetric and transitive.
    std::size_t const count = models.size();
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j)
        {
            bool const ij = BuildActionProgramLogic::Compare(models[i], models[j]);
            if (i == j || !ij)
                continue;
            // Stops at the first broken pair and prints its indices, which identify the stamps
            // involved: 3 and 13, for example, are an unstamped and a stamped model.
            ASSERT_FALSE(BuildActionProgramLogic::Compare(models[j], models[i])) << i << " " << j;
            for (std::size_t k = 0; k < count; ++k)
            {
                // Transitivity is tested only where i against j and j against k both answer true,
                // as it says nothing about other triples.
                if (BuildActionProgramLogic::Compare(models[j], models[k]))
                {
                    ASSERT_TRUE(BuildActionProgramLogic::Compare(models[i], models[k])) << i << " " << j << " " << k;
                }
            }
        }

    // Sorting from different starting orders ends in the same order.
    auto sorted = [](std::vector<Model> list)
    {
        // std::sort has undefined behaviour with a comparison that is no strict weak order. The
        // assertions above leave the test on a failure, so this is not reached with a comparison
        // they have caught.
        std::sort(list.begin(), list.end(), &BuildActionProgramLogic::Compare);
        // The results are compared by record address. Models with equal stamps would look alike by
        // value, and a swap between two of them would go unnoticed.
        std::vector<DesignObjectBase const*> records;
        for (Model const& model : list)
            records.push_back(model.record().get());
        return records;
    };
    std::vector<Model> reversed(models.rbegin(), models.rend());
    std::vector<Model> rotated = models;
    // Starting at model 7 splits the run of twelve unstamped models, so the ties begin in a
    // different order.
    std::rotate(rotated.begin(), rotated.begin() + 7, rotated.end());
    EXPECT_EQ(sorted(models), sorted(reversed));
    EXPECT_EQ(sorted(models), sorted(rotated));
}

TEST_F(BuildToolsWindowPartsTest, MenuRunRunsTheClickedModelNotTheLastRow)
{
    BuildActionProgramLogic& logic = SharedLogic();
    logic.registerAll(manager.get());
    Model const action = addAction(BuildAction::log_message);
    Scene const other(TranslatedString("Other"));
    {
        WLock const lock = manager->writeLock();
        BuildActionDefinition(other).setAction(BuildAction::workflow);
        manager->addModel(other);
    }
    tick();
    // The row panel last showed the other workflow.
    Buffer<QWidget*> widgets;
    // The list starts with one empty slot, which the call must fill with the Run button instead of
    // adding a second entry. Further down the list starts empty, and there the call must add the
    // entry.
    widgets.add(nullptr);
    // Leaves the other workflow as the one last shown. A menu Run that took this remembered model
    // instead of the clicked one would run the wrong workflow.
    logic.setTreeWidgetsForSelection(other, widgets, nullptr);
    ASSERT_EQ(widgets.size(), 1u);
    EXPECT_EQ(widgets[0], logic.runButton());

    QMenu menu;
    manager->contextMenuManager()->buildMenu(&menu, Buffer<UUID>{workflow.uuid()}, SelectionInfo());
    QAction* const run = menu.actions()[static_cast<int>(Texts(menu).indexOf("Run"))];
    manager->contextMenuManager()->actionTriggered(run, Buffer<UUID>{workflow.uuid()}, SelectionInfo(), PopupInfo());
    ASSERT_TRUE(waitFor([&] { return BuildActionDefinition(workflow).hasSucceeded(); }));
    EXPECT_TRUE(BuildActionDefinition(action).hasSucceeded());
    // The workflow last shown in the panel must not have started.
    EXPECT_TRUE(BuildActionDefinition(other).isPending());

    // Two selected workflows: one Run entry, which runs both.
    QMenu both;
    Buffer<UUID> const pair{workflow.uuid(), other.uuid()};
    manager->contextMenuManager()->buildMenu(&both, pair, SelectionInfo());
    EXPECT_EQ(Texts(both).count("Run"), 1);
    QAction* const run_both = both.actions()[static_cast<int>(Texts(both).indexOf("Run"))];
    manager->contextMenuManager()->actionTriggered(run_both, pair, SelectionInfo(), PopupInfo());
    // Only the other workflow's success proves anything here, because the first may still show
    // success from its earlier run. For that one the test just waits until it is no longer
    // running.
    ASSERT_TRUE(waitFor([&] { return BuildActionDefinition(other).hasSucceeded(); }));
    ASSERT_TRUE(waitFor([&] { return !BuildActionDefinition(workflow).isRunning(); }));
    {
        // Setting the kind again puts the finished workflow back to pending. Without that, the
        // check after the button press could not tell whether the press had started a run.
        WLock const lock = manager->writeLock();
        BuildActionDefinition(other).setAction(BuildAction::workflow);
    }

    // A press of the shared button with no tree left does nothing; a deleted button is made anew.
    QTest::mouseClick(logic.runButton(), Qt::LeftButton);
    tick();
    EXPECT_TRUE(BuildActionDefinition(other).isPending());
    // The logic must notice that its button was deleted from outside and answer null. The widgets
    // list above still holds the old pointer, so it must not be used from here on.
    delete logic.runButton();
    EXPECT_EQ(logic.runButton(), nullptr);
    Buffer<QWidget*> fresh;
    logic.setTreeWidgetsForSelection(other, fresh, nullptr);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(fresh[0], nullptr);
}

TEST_F(BuildToolsWindowPartsTest, DeveloperPageBindsItsFieldsAndBuildsReadyMadeWorkflows)
{
    // Switched on before the page is built, so the source row is there from the start and the
    // later changes of the option can be seen.
    BuildToolsOptions::build_from_source.value.set(true);
    DeveloperSettingsDialog page(manager.get(), nullptr);
    // Refers to the page's own form, so it is valid only as long as the page lives.
    Ui::DeveloperSettingsDialog const& form = page.form();
    EXPECT_EQ(page.windowTitle(), QString("Developer"));
    EXPECT_EQ(page.size(), QSize(560, 469));
    EXPECT_EQ(form.generate_pkg->text(), QString("Generate"));
    EXPECT_EQ(form.git_browse_button->text(), QString("Browse"));
    EXPECT_EQ(form.package_path->placeholderText(), QString("Not Present"));
    page.show();

    // Browse in the package row: the chosen folder reaches the field and the environment.
    std::string const chosen = sandbox->makeFolder("pkg/");
    QTest::mouseClick(form.browse_pkg, Qt::LeftButton);
    // Fetched after the click and then kept: the second browse below goes through the same dialog
    // object.
    FileChooserDialog* const chooser = page.fileChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isFolderMode());
    ASSERT_TRUE(waitFor([chooser] { return chooser->isVisible(); }, 3000));
    // A widget takes the keyboard focus only in the active window, so the chooser is activated
    // before setFocus.
    QApplication::setActiveWindow(chooser);
    // This is the object name Qt gives the name field of its own, non-native file dialog.
    auto* const edit = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(chosen));
    QTest::keyClick(edit, Qt::Key_Return);
    // This wait works only because the variable is empty at the start of the test.
    ASSERT_TRUE(waitFor([] { return !BuildToolsOptions::FolderVariable("KALTO_PKG_DIR").isEmpty(); }, 3000));
    String const value = BuildToolsOptions::FolderVariable("KALTO_PKG_DIR");
    // Only the folder name is looked for. From here on the stored text is the reference for the
    // field, the process environment and the next browse.
    EXPECT_NE(std::string(value.c_str()).find("pkg"), std::string::npos) << value.c_str();
    EXPECT_EQ(form.package_path->text(), QString::fromUtf8(value.c_str()));
    EXPECT_EQ(ApplicationResource::GetEnvironmentalVariable(String("KALTO_PKG_DIR")), value);
    std::ifstream conf(sandbox->path("config/environment.d/90-kalto.conf"));
    std::string const text((std::istreambuf_iterator<char>(conf)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("KALTO_PKG_DIR"), std::string::npos) << text;

    // The same folder again: nothing is written (the file is replaced on every write).
    struct stat before_again
    {
    };
    ASSERT_EQ(stat(sandbox->path("config/environment.d/90-kalto.conf").c_str(), &before_again), 0);
    QTest::mouseClick(form.browse_pkg, Qt::LeftButton);
    ASSERT_TRUE(waitFor([chooser] { return chooser->isVisible(); }, 3000));
    QApplication::setActiveWindow(chooser);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(value.c_str()));
    QTest::keyClick(edit, Qt::Key_Return);
    // The value is not expected to change, so the closing of the dialog is the only sign that the
    // answer has been handled.
    ASSERT_TRUE(waitFor([chooser] { return !chooser->isVisible(); }, 3000));
    struct stat after_again
    {
    };
    ASSERT_EQ(stat(sandbox->path("config/environment.d/90-kalto.conf").c_str(), &after_again), 0);
    // A replaced file is a new file with its own inode number. Comparing that number avoids
    // relying on modification times, which may be too coarse to tell two quick writes apart.
    EXPECT_EQ(after_again.st_ino, before_again.st_ino);
    EXPECT_EQ(BuildToolsOptions::FolderVariable("KALTO_PKG_DIR"), value);

    // The source row follows "Build KALTO From Source".
    EXPECT_TRUE(form.source_items->isVisible());
    BuildToolsOptions::build_from_source.value.set(false);
    // The row follows the option on the manager's tick, not at the moment the option is set.
    tick();
    EXPECT_FALSE(form.source_items->isVisibleTo(&page));
    BuildToolsOptions::build_from_source.value.set(true);
    tick();
    EXPECT_TRUE(form.source_items->isVisibleTo(&page));

    // Generate in the package row: a shown "Generate Output" action.
    QTest::mouseClick(form.generate_pkg, Qt::LeftButton);
    // No tick comes before this check, so the press itself must have made the action and asked for
    // its properties.
    ASSERT_EQ(manager->requests.size(), 1u);
    Model const generate = manager->model(manager->requests[0].id);
    EXPECT_EQ(BuildActionDefinition(generate).action(), BuildAction::generate_out);
    EXPECT_EQ(generate.displayName(), String("Generate Output"));
    EXPECT_EQ(BuildActionDefinition(generate).failureAction(), FailureAction::stop_workflow);

    // Checkout Source with no source folder: a Git Clone of branch b2023, then a Run.
    QTest::mouseClick(form.download_source, Qt::LeftButton);
    ASSERT_EQ(manager->requests.size(), 2u);
    Model const checkout = manager->model(manager->requests[1].id);
    EXPECT_EQ(BuildActionDefinition(checkout).action(), BuildAction::workflow);
    // The children at index 1 and 2 are checked below; the one at index 0 only counts towards the
    // total.
    ASSERT_EQ(checkout.childCount(), 3u);
    BuildActionDefinition const clone(checkout.getChild(1));
    EXPECT_EQ(clone.action(), BuildAction::git_clone);
    EXPECT_EQ(clone.parameters().getOption("branch").value.get(), String("b2023"));
    // Checked first, because two empty addresses would also satisfy the comparison that follows.
    EXPECT_FALSE(DeveloperSettingsDialog::SourceRepository().isEmpty());
    EXPECT_EQ(clone.parameters().getOption("address").value.get(), DeveloperSettingsDialog::SourceRepository());
    EXPECT_EQ(BuildActionDefinition(checkout.getChild(2)).action(), BuildAction::run);
    // With the source folder present it pulls instead.
    sandbox->makeFolder("source/");
    // The same page is used again, so the presence of the folder must be looked up at each press
    // and not once when the page is built.
    QTest::mouseClick(form.download_source, Qt::LeftButton);
    ASSERT_EQ(manager->requests.size(), 3u);
    Model const pull = manager->model(manager->requests[2].id);
    ASSERT_EQ(pull.childCount(), 3u);
    EXPECT_EQ(BuildActionDefinition(pull.getChild(1)).action(), BuildAction::git_action);

    // The page's reset puts the group's options back.
    BuildToolsOptions::git_command.value.set(String("/opt/git"));
    // The command was moved away from its default just before, so the check shows a real reset and
    // not a value that was never changed.
    ApplicationOptions::UserOptions().setToDefaults(BuildToolsOptions::GroupName());
    EXPECT_EQ(BuildToolsOptions::git_command.value.get(), String("git"));
    page.hide();
}

TEST_F(BuildToolsWindowPartsTest, DeveloperPageOpensVendorPagesAndGuideSections)
{
    // A recording xdg-open first on the search path.
    std::string const bin = sandbox->makeFolder("bin/");
    std::string const record = sandbox->path("opened.txt");
    {
        // The inner block closes the stream before the script is made executable and run. An open
        // stream could leave the text unwritten, and a file still open for writing may be refused
        // for execution.
        std::ofstream script(bin + "xdg-open");
        // The script appends each argument on a line of its own. The record path is put between
        // single quotes, so it must not contain one.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
    }
    ASSERT_EQ(std::system(("chmod +x '" + bin + "xdg-open'").c_str()), 0);
    // The sandbox folder comes first so that its xdg-open is found before an installed one, and
    // the old path stays behind it for other programs. The null check is needed because a
    // std::string cannot be built from a null pointer.
    std::string const path = bin + ":" + (getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin");
    // Declared before the page and kept to the end of the test, so the changed path is in force
    // for every click.
    ScopedVariable const search("PATH", path.c_str());

    DeveloperSettingsDialog page(manager.get(), nullptr);
    Ui::DeveloperSettingsDialog const& form = page.form();
    page.show();
    // Reads the whole file anew on each call. A file that does not exist yet gives an empty
    // string, so it can be polled before the script has first run.
    auto recorded = [&record]
    {
        std::ifstream file(record);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    QTest::mouseClick(form.git_download_button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !recorded().empty(); }, 5000));
    // The exact comparison also shows that the program was started once and with a single
    // argument.
    EXPECT_EQ(recorded(), "https://git-scm.com/downloads\n");
    QTest::mouseClick(form.qt_help_button, Qt::LeftButton);
    // The record still holds the first address, so waiting for a non-empty file would end at once.
    // The section mark appears only with the second opening.
    ASSERT_TRUE(waitFor([&] { return recorded().find("#qt") != std::string::npos; }, 5000));
    EXPECT_NE(recorded().find("file://"), std::string::npos) << recorded();

    page.hide();
}

TEST_F(BuildToolsWindowPartsTest, DeveloperPageBrowseTakesProgramsAndFieldsRefusePathsTheEnvironmentCannotHold)
{
    // Kept so that the last lines of the test can put the command back.
    String const git_before = BuildToolsOptions::git_command.value.get();
    BuildToolsOptions::build_from_source.value.set(true);
    DeveloperSettingsDialog page(manager.get(), nullptr);
    Ui::DeveloperSettingsDialog const& form = page.form();
    page.show();

    // Programs have no extension here: the program browse offers every file.
    std::string const program = sandbox->makeFolder("bin/") + "mygit";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the chooser looks for it. It is not made executable, and the browse must accept it all the
    // same.
    std::ofstream(program) << "#!/bin/sh\n";
    QTest::mouseClick(form.git_browse_button, Qt::LeftButton);
    FileChooserDialog* const chooser = page.fileChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(chooser->isFolderMode());
    ASSERT_TRUE(ChooseInChooser(chooser, QString::fromStdString(program), 50));
    // The option must hold exactly the chosen path, and the field must then show that same text.
    EXPECT_TRUE(waitFor([&] { return BuildToolsOptions::git_command.value.get() == String(program.c_str()); }, 3000))
        << BuildToolsOptions::git_command.value.get().c_str();
    EXPECT_EQ(form.git_command->text(), QString::fromStdString(program));

    // Two Browse presses before the answer: only the second one's value takes the folder.
    String const output_before = BuildToolsOptions::FolderVariable("KALTO_OUT_DIR");
    std::string const pkg = sandbox->makeFolder("pkg/");
    QTest::mouseClick(form.browse_output, Qt::LeftButton);
    QTest::mouseClick(form.browse_pkg, Qt::LeftButton);
    // The chooser that picked a program above must have switched to folders for this browse.
    EXPECT_TRUE(chooser->isFolderMode());
    ASSERT_TRUE(ChooseInChooser(chooser, QString::fromStdString(pkg), 50));
    // The answer must go to the package folder, whose button was pressed last, while the output
    // folder keeps its earlier value.
    ASSERT_TRUE(waitFor([] { return !BuildToolsOptions::FolderVariable("KALTO_PKG_DIR").isEmpty(); }, 3000));
    EXPECT_EQ(BuildToolsOptions::FolderVariable("KALTO_OUT_DIR"), output_before);
    String const kept = BuildToolsOptions::FolderVariable("KALTO_PKG_DIR");

    // A pasted path with a line break cannot be an environment value: the field does not take it and shows
    // the old value again; the process environment and the environment file keep what they had.
    std::string const conf = sandbox->path("config/environment.d/90-kalto.conf");
    struct stat before
    {
    };
    // The browse above has already written this file, so there is an inode number to compare with
    // after the refused value.
    ASSERT_EQ(stat(conf.c_str(), &before), 0);
    QCustomLineEdit* const field = form.package_path;
    QApplication::setActiveWindow(&page);
    field->setFocus();
    field->selectAll();
    QApplication::clipboard()->setText(QString::fromStdString(pkg) + "\nnext");
    field->paste();
    // Makes sure the line break really reached the field. Had the paste dropped it, the refusal
    // below would be tested with an ordinary path.
    ASSERT_TRUE(field->text().contains('\n')) << field->text().toStdString();
    QTest::keyClick(field, Qt::Key_Return);
    // A refused value gives no change to wait for, so the events are simply pumped for a short
    // fixed time before the old values are checked.
    PumpFor(10);
    EXPECT_EQ(BuildToolsOptions::FolderVariable("KALTO_PKG_DIR"), kept);
    EXPECT_EQ(field->text(), QString::fromUtf8(kept.c_str()));
    EXPECT_EQ(ApplicationResource::GetEnvironmentalVariable(String("KALTO_PKG_DIR")), kept);
    struct stat after
    {
    };
    ASSERT_EQ(stat(conf.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A typed path of one line is taken.
    std::string const typed = pkg + "typed/";
    // With everything selected, the typed text replaces the old path instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(typed));
    QTest::keyClick(field, Qt::Key_Return);
    // Checked straight after Return with no wait, and with the trailing slash kept. The test never
    // creates this folder, so the field must take a path without the folder being there.
    EXPECT_EQ(BuildToolsOptions::FolderVariable("KALTO_PKG_DIR"), String(typed.c_str()));
    EXPECT_EQ(ApplicationResource::GetEnvironmentalVariable(String("KALTO_PKG_DIR")), String(typed.c_str()));

    // An answer with nothing chosen, or with no browse pending, changes nothing.
    QTest::mouseClick(form.browse_pkg, Qt::LeftButton);
    ASSERT_TRUE(waitFor([chooser] { return chooser->isVisible(); }, 3000));
    // The signal is sent directly with an empty list. It must close the chooser and end the
    // pending browse without touching the value.
    emit chooser->fileDialog()->filesSelected(QStringList());
    EXPECT_FALSE(chooser->isVisible());
    // The empty answer has already ended the browse, so this folder has no field to go to and must
    // be dropped.
    emit chooser->fileDialog()->filesSelected(QStringList{QString::fromStdString(pkg + "other/")});
    EXPECT_EQ(BuildToolsOptions::FolderVariable("KALTO_PKG_DIR"), String(typed.c_str()));

    BuildToolsOptions::git_command.value.set(git_before);
    page.hide();
}
