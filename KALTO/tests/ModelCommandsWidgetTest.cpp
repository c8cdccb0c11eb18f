// The model edit commands panel and the offset options page: ribbons in step, grip flags, the option pages
// of the running command, the command lock, selection modes, masks and a panel gone before its refreshes.
#include "KALTO/Commands/ModelCommandsWidget.h"

#include "KALTO/Commands/ModelOffsetCommandWidget.h"
#include "KALTO/Editors/ScaleCommandWidget.h"
#include "KALTO/Editors/StationEditor.h"
#include "KALTO/Editors/VertexOffsetWidget.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Design/Models/GripsModel.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Selection/SelectionController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QDir>
#include <QEnterEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <thread>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
// Finds a button by its translated title. findChildren goes through all levels below the widget
// and the first match wins, so a title used twice needs a narrower starting point: "Scale" stands
// in both Grips and Selection. Gives null when nothing matches; click() checks for that, a direct
// use of the result does not.
Button* EditPanelButton(QWidget* within, char const* title)
{
    for (Button* const button : within->findChildren<Button*>())
        if (button->title().translation() == String(title))
            return button;
    return nullptr;
}

/// The sub-group of that shown title (null when there is none).
RibbonSubGroup* EditPanelSubGroup(RibbonGroup* group, char const* title)
{
    for (RibbonSubGroup* const sub_group : group->subGroups())
        if (sub_group->title().translation() == String(title))
            return sub_group;
    return nullptr;
}

/// A command or function button: the sub-groups other than the grips (whose Scale and Rotate share titles).
Button* EditCommand(RibbonGroup* group, char const* title)
{
    // The sub-groups are tried in their ribbon order, so with a title in both Transform and
    // Selection the Transform button would be returned.
    for (RibbonSubGroup* const sub_group : group->subGroups())
        if (sub_group->title().translation() != String("Grips"))
            if (Button* const button = EditPanelButton(sub_group, title))
                return button;
    return nullptr;
}

// Takes bit numbers, not masks: {1, 3, 4} gives 2 + 8 + 16 = 26, and an empty list gives 0. The
// numbers must be 0 to 7, as the cast back to eight bits drops anything higher.
std::uint8_t GripFlagsOf(std::initializer_list<int> bits)
{
    std::uint8_t flags = 0;
    for (int const bit : bits)
        flags = static_cast<std::uint8_t>(flags | (1u << bit));
    return flags;
}

// Fixture with one active project, one panel and two ribbon groups filled by that same panel. The
// first group holds grips and commands, the second commands only, so a test can click in one and
// check that the other follows. The manager and settle() come from the base class.
class ModelCommandsWidgetTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // Widgets shown by the panel take their full size at once, so that clicks reach them.
        m_animation = WidgetOptions::animation_scale.value.get();
        // The option is static and would outlast this test, so the old value is kept in
        // m_animation and put back by TearDown.
        WidgetOptions::animation_scale.value.set(0.0);
        project = Scene(TranslatedString("Site"));
        Project const marked(project);
        manager->addScene(project, false);
        manager->setActiveProject(project.uuid());
        settle();
        controller = manager->editManager();
        // The conditional picks one of the two counters, so each call raises exactly one of them.
        // The lambda holds the fixture's address and must be taken off the controller before the
        // fixture ends.
        controller->setFinishCallback([this](bool abandoned, UUID) { ++(abandoned ? cancels : finishes); });
        panel = std::make_unique<ModelCommandsWidget>(manager.get(), nullptr);
        // The groups get no parent and stay with the fixture, which deletes them itself in
        // TearDown.
        group = new RibbonGroup();
        second = new RibbonGroup();
        panel->setupGripModeRibbon(group);
        panel->setupCommandModeRibbon(group);
        panel->setupCommandModeRibbon(second);
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The panel goes before the ribbon groups it filled. A test may already have reset it;
        // resetting an empty pointer does nothing.
        panel.reset();
        delete group;
        delete second;
        // Removed before the mode is set back, so that ending a command a test left running no
        // longer calls into the fixture.
        controller->setFinishCallback({});
        controller->setMode(ModelEditController::NO_EDIT);
        controller->setGripFlags(0);
        WidgetOptions::animation_scale.value.set(m_animation);
        ModelManagerTest::TearDown();
    }

    // Adds a fresh model through the manager and settles, so that the caller can select it by its
    // id straight away.
    Model addModel()
    {
        Model model = manager->createModel();
        manager->addModel(model);
        settle();
        return model;
    }

    // Clicks and then runs one event pass, so that refreshes queued by the click are done before
    // the caller looks. The fatal check leaves only this helper: a missing button fails the test
    // without a null click, but the test body carries on after it.
    void click(Button* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    Scene project;
    DynamicPointer<ModelEditController> controller;
    // Held by a smart pointer so that a test can destroy the panel halfway and look at what
    // remains.
    std::unique_ptr<ModelCommandsWidget> panel;
    RibbonGroup* group = nullptr;
    RibbonGroup* second = nullptr;
    // Commands ended normally and commands abandoned, as told by the finish callback. Switching
    // from one command straight to another should raise neither.
    int finishes = 0;
    int cancels = 0;

  private:
    double m_animation = 1.0;
};
} // namespace

TEST_F(ModelCommandsWidgetTest, EveryRibbonGroupFollowsTheEditMode)
{
    // Made before the first click, so the one signal expected after Translate is counted from
    // zero.
    QSignalSpy modes(panel.get(), &ModelCommandsWidget::controlModeSet);
    std::vector<QString> titles;
    for (RibbonSubGroup* const sub_group : group->subGroups())
        titles.push_back(StringStream<QString>::fromString(sub_group->title().translation()));
    EXPECT_EQ(titles, (std::vector<QString>{"Grips", "Transform", "Selection"}));
    // Looked up inside Selection, because a search of the whole group could return the grip of the
    // same title.
    Button* const scale_function = EditPanelButton(EditPanelSubGroup(group, "Selection"), "Scale");
    ASSERT_NE(scale_function, nullptr);
    EXPECT_EQ(EditCommand(group, "Vertex Offset"), nullptr) << "made but shown in no sub-group";

    // Clicked in the second group and checked in the first: the state has to travel through the
    // controller, not through the clicked button.
    click(EditCommand(second, "Translate"));
    EXPECT_EQ(controller->mode(), ModelEditController::TRANSLATE);
    EXPECT_TRUE(EditCommand(group, "Translate")->isChecked());
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes.last().at(0).value<ModelEditController::ModelEditMode>(), ModelEditController::TRANSLATE);
    EXPECT_EQ(manager->cameraManager().mouseCursor(), String("cross_hair"));

    // Another command while one runs: no finish, no cancel.
    click(EditCommand(group, "Rotate"));
    // The mode goes from TRANSLATE to ROTATE without passing through an ending, hence the sum of
    // both counters stays 0.
    EXPECT_EQ(controller->mode(), ModelEditController::ROTATE);
    EXPECT_FALSE(EditCommand(second, "Translate")->isChecked());
    EXPECT_TRUE(EditCommand(second, "Rotate")->isChecked());
    EXPECT_EQ(finishes + cancels, 0);

    // Clicking the running command's own button turns it off. That counts as a finish with
    // abandoned false, so finishes becomes 1, cancels stays 0 and the cursor name is empty again.
    click(EditCommand(second, "Rotate"));
    EXPECT_EQ(controller->mode(), ModelEditController::NO_EDIT);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(modes.last().at(0).value<ModelEditController::ModelEditMode>(), ModelEditController::NO_EDIT);
    EXPECT_EQ(manager->cameraManager().mouseCursor(), String());
}

// Starts from bits 1 and 2 and clicks through the steps without resetting between them. Each
// expected value therefore depends on the steps before it, and a step cannot be moved or removed
// alone.
TEST_F(ModelCommandsWidgetTest, GripButtonsEditTheFlagsInSequence)
{
    controller->setGripFlags(GripFlagsOf({1, 2}));
    QCoreApplication::processEvents();
    struct Step
    {
        char const* button;
        std::uint8_t expected;
    };
    // Default replaces whatever was set by bit 6 (64). Vertex then drops bit 6 and leaves bit 1
    // (2). Offset adds bits 3 and 4 together (2 + 8 + 16 = 26) and a second click takes both away.
    // Default clicked twice in a row ends at 0.
    Step const steps[] = {
        {"Default", GripFlagsOf({6})}, {"Vertex", GripFlagsOf({1})},  {"Offset", GripFlagsOf({1, 3, 4})},
        {"Offset", GripFlagsOf({1})},  {"Default", GripFlagsOf({6})}, {"Default", 0},
    };
    RibbonSubGroup& grips = *EditPanelSubGroup(group, "Grips");
    for (Step const& step : steps)
    {
        click(EditPanelButton(&grips, step.button));
        EXPECT_EQ(controller->gripFlags(), step.expected) << step.button;
        // Every listed button is checked after each step, not just the clicked one, so a button
        // left checked by an earlier step is caught. Offset is judged by bit 3, although its click
        // changes bit 4 as well.
        for (auto const& [title, bit] :
             {std::pair{"Vertex", 1}, {"Scale", 2}, {"Offset", 3}, {"Rotate", 5}, std::pair{"Default", 6}})
            EXPECT_EQ(EditPanelButton(&grips, title)->isChecked(), (step.expected & (1u << bit)) != 0)
                << step.button << " then " << title;
    }
}

TEST_F(ModelCommandsWidgetTest, TranslateShowsTheOffsetPageOfTheObjectChosenAfterIt)
{
    Model const first = addModel();
    Model const other = addModel();
    QSignalSpy visible(panel.get(), &ModelCommandsWidget::requestVisibleSignal);
    click(EditCommand(group, "Translate"));
    // Page 0 is the empty page. It stays while Translate runs without an object, as the offset
    // page needs a target to edit.
    EXPECT_EQ(panel->optionStack()->currentIndex(), 0) << "no object chosen yet";
    ASSERT_EQ(visible.size(), 1);
    EXPECT_EQ(visible.last().at(0).toBool(), controller->shouldShowInterface());

    // Selecting a single object while the command runs makes it the active model, which in turn
    // brings up the offset page.
    manager->setSelected(Buffer<UUID>{first.uuid()});
    settle();
    EXPECT_EQ(controller->activeModel(), first.uuid());
    QCoreApplication::processEvents();
    ModelOffsetCommandWidget* const page = panel->offsetOptions();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(panel->optionStack()->currentWidget(), page);
    // Asserted to be one before the first entry is taken, since indexing an empty list would be
    // invalid.
    ASSERT_EQ(page->findChildren<StationEditor*>().size(), 1);
    StationEditor* const editor = page->findChildren<StationEditor*>()[0];
    EXPECT_EQ(editor->target()->id(), first.uuid());
    // A new page has no placement chosen, so none of the three radio buttons may be checked.
    for (char const* name : {"full_3d_placement", "horizontal_placement", "vertical_placement"})
    {
        auto* const radio = page->findChild<QRadioButton*>(name);
        ASSERT_NE(radio, nullptr) << name;
        EXPECT_FALSE(radio->isChecked()) << name;
    }

    // The same object again keeps its editor; another replaces it.
    page->setTarget(manager->getQTObject(first.uuid()));
    // Compares addresses: setting the same target again must not rebuild the editor, which would
    // lose what the user is doing in it.
    EXPECT_EQ(page->findChildren<StationEditor*>()[0], editor);
    page->setTarget(manager->getQTObject(other.uuid()));
    QCoreApplication::processEvents();
    // A count of one after the event pass shows that the old editor is gone and does not stay
    // beside the new one.
    ASSERT_EQ(page->findChildren<StationEditor*>().size(), 1);
    EXPECT_EQ(page->findChildren<StationEditor*>()[0]->target()->id(), other.uuid());

    // Two objects at once do not choose one.
    manager->clearSelected();
    settle();
    // Emptied by hand first. Otherwise the model chosen earlier could still be active, and the
    // check below would say nothing about selecting two.
    controller->setActiveModel(UUID());
    manager->setSelected(Buffer<UUID>{first.uuid(), other.uuid()});
    settle();
    EXPECT_EQ(controller->activeModel(), UUID());
}

TEST_F(ModelCommandsWidgetTest, PagesOfVertexOffsetAndOfTheScaleFunction)
{
    // Flip X is a running command too, so a running command alone does not bring up a page.
    click(EditCommand(group, "Flip X"));
    EXPECT_EQ(panel->optionStack()->currentIndex(), 0) << "no function: the empty page";
    panel->setControl(ModelEditController::VERTEX_OFFSET);
    QCoreApplication::processEvents();
    EXPECT_NE(dynamic_cast<VertexOffsetWidget*>(panel->optionStack()->currentWidget()), nullptr);

    Button* const scale = EditPanelButton(EditPanelSubGroup(group, "Selection"), "Scale");
    // The id is made from this text and is looked up below among the controller's functions, so
    // the text must stay the same as the one the function's id is made from.
    UUID const scale_id = UUID::CreateUUID("Scale Command");
    panel->setControl(ModelEditController::SCALE);
    // The overload that takes an id chooses a function, while the one that takes a mode chooses a
    // command. Both are used in turn here.
    panel->setControl(scale_id);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->activeModelFunction(), scale_id);
    // The function must survive this change of mode: its page is still the current one and its
    // button is still checked under RESIZE.
    panel->setControl(ModelEditController::RESIZE);
    QCoreApplication::processEvents();
    auto const functions = controller->modelFunctions();
    ASSERT_NE(functions.find(scale_id), functions.end());
    auto* const page = dynamic_cast<QWidget*>(functions.find(scale_id)->second.get());
    EXPECT_EQ(panel->optionStack()->currentWidget(), page);
    EXPECT_TRUE(scale->isChecked());

    // The function's page is its own: it outlives the panel.
    panel.reset();
    QCoreApplication::processEvents();
    // Qt deletes child widgets with their parent. The panel therefore has to release the page,
    // leaving it without a parent, before its own stack is destroyed; otherwise this pointer would
    // dangle.
    EXPECT_EQ(page->parent(), nullptr);
    EXPECT_EQ(functions.find(scale_id)->second->title().translation(), String("Scale"));
}

TEST_F(ModelCommandsWidgetTest, AnotherPartysLockLeavesOnlyTheRunningCommand)
{
    // Rotate is started before the lock is taken, which makes it the one command that must stay
    // clickable; clicking it again is how it is ended.
    click(EditCommand(group, "Rotate"));
    {
        // The lock lives only in this block. Once it is destroyed, one event pass must be enough
        // to enable the buttons again.
        CommandLockObject lock(manager->commandManager(), TranslatedString("Saving"));
        lock.lock();
        QCoreApplication::processEvents();
        for (RibbonGroup* const ribbon : {group, second})
        {
            EXPECT_TRUE(EditCommand(ribbon, "Rotate")->isEnabled());
            // Covers both kinds of button: the first three are commands, while Scale is found in
            // Selection and is a function.
            for (char const* title : {"Translate", "Erase", "Flip Z", "Scale"})
                EXPECT_FALSE(EditCommand(ribbon, title)->isEnabled()) << title;
        }
    }
    QCoreApplication::processEvents();
    for (char const* title : {"Translate", "Erase", "Rotate"})
        EXPECT_TRUE(EditCommand(second, title)->isEnabled()) << title;
}

TEST_F(ModelCommandsWidgetTest, SelectionAndInclusionShowOnlyWhileTheyApply)
{
    RibbonGroup* const local = panel->localRibbonGroup();
    // isVisibleTo(panel) asks whether a widget was hidden anywhere between itself and the panel,
    // so the checks below do not depend on what the window system shows.
    panel->show();
    RibbonSubGroup& selection = *EditPanelSubGroup(local, "Selection");
    RibbonSubGroup& inclusion = *EditPanelSubGroup(local, "Inclusion");
    EXPECT_FALSE(selection.isVisibleTo(panel.get())) << "idle";
    click(EditCommand(group, "Translate"));
    EXPECT_TRUE(selection.isVisibleTo(panel.get()));
    EXPECT_FALSE(inclusion.isVisibleTo(panel.get())) << "by entity";
    // Rectangle is sub-selection mode 1. Inside and Outside only have a meaning once an area is
    // drawn, so their sub-group appears with this mode and not with picking by entity.
    click(EditPanelButton(local, "Rectangle"));
    EXPECT_EQ(manager->selectionController()->subSelectionMode(), SelectionController::SubSelectionMode(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(inclusion.isVisibleTo(panel.get()));
    EXPECT_TRUE(EditPanelButton(local, "Inside")->isChecked());
    click(EditPanelButton(local, "Outside"));
    EXPECT_TRUE(manager->selectionController()->isInvertedSelection());
    QCoreApplication::processEvents();
    EXPECT_FALSE(EditPanelButton(local, "Inside")->isChecked());

    // Unchecking the mode's button changes nothing.
    click(EditPanelButton(local, "Rectangle"));
    // The click flips the button's own check state while the controller keeps mode 1, so the
    // controller is the place to read the mode from.
    EXPECT_EQ(manager->selectionController()->subSelectionMode(), SelectionController::SubSelectionMode(1));
    EXPECT_FALSE(EditPanelButton(local, "Rectangle")->isChecked());

    // Vertex Offset allows picking by entity only.
    panel->setControl(ModelEditController::VERTEX_OFFSET);
    QCoreApplication::processEvents();
    EXPECT_FALSE(selection.isVisibleTo(panel.get()));
    // Inversion and mode are held by the selection controller, not the panel, so they are put back
    // by hand before the next part.
    manager->selectionController()->setInvertedSelection(false);
    manager->selectionController()->setSubSelectionMode(SelectionController::SubSelectionMode(0));

    // The pointer is kept because the click renames the button to "Invisible"; a second search for
    // "Visible" would not find it.
    Button* const visible = EditPanelButton(local, "Visible");
    click(visible);
    EXPECT_TRUE(manager->selectionController()->hidesMaskExclusion());
    EXPECT_EQ(visible->title().translation(), String("Invisible"));
    EXPECT_EQ(visible->iconName(), String("invisible"));
    click(visible);
    EXPECT_FALSE(manager->selectionController()->hidesMaskExclusion());
    EXPECT_EQ(visible->iconName(), String("visible"));
}

TEST_F(ModelCommandsWidgetTest, MaskButtonsAreMadeOnceAndHoverHighlightsAfterASecond)
{
    DynamicPointer<SelectionController> const selection = manager->selectionController();
    // Masks are numbered from 0 in the controller and from 1 in the titles: disabling mask 1 below
    // unchecks "Mask 2".
    for (int i = 0; i < 3; ++i)
        selection->addMask(SelectionArea<3, double>());
    selection->setMaskEnabled(1, false);
    QCoreApplication::processEvents();
    RibbonGroup* const local = panel->localRibbonGroup();
    Button* const mask[] = {EditPanelButton(local, "Mask 1"), EditPanelButton(local, "Mask 2"),
                            EditPanelButton(local, "Mask 3")};
    for (Button* const button : mask)
        ASSERT_NE(button, nullptr);
    EXPECT_TRUE(mask[0]->isChecked());
    EXPECT_FALSE(mask[1]->isChecked());

    // Three buttons exist but only two masks come back. The first two buttons serve again with the
    // same addresses and the third is hidden, not deleted, so the pointers in the array stay
    // usable.
    selection->clear(true, false);
    QCoreApplication::processEvents();
    selection->addMask(SelectionArea<3, double>());
    selection->addMask(SelectionArea<3, double>());
    QCoreApplication::processEvents();
    EXPECT_EQ(EditPanelButton(local, "Mask 1"), mask[0]) << "buttons are reused";
    EXPECT_FALSE(mask[2]->isVisibleTo(panel.get()));
    EXPECT_TRUE(mask[1]->isVisibleTo(panel.get()));

    // Hovering is imitated by sending the events directly, so the place of the real pointer does
    // not matter. sendEvent returns after delivery, which lets the event live on the stack.
    auto const enter = [](Button* button)
    {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(button, &event);
    };
    auto const leave = [](Button* button)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(button, &event);
    };
    enter(mask[0]);
    QTest::qWait(500);
    leave(mask[0]);
    enter(mask[1]);
    QTest::qWait(700);
    // By now 1200 ms have passed since the first hover but only 700 ms since the second. A timer
    // that was not restarted would already have fired. The value with all bits set is what is read
    // when no mask is highlighted.
    EXPECT_EQ(selection->highlightedMask(), 0xFFFFFFFFu) << "the new hover restarted the wait";
    QTest::qWait(500);
    // With 500 ms more the second button has been hovered for 1200 ms, and its mask, index 1, is
    // highlighted.
    EXPECT_EQ(selection->highlightedMask(), 1u);
    leave(mask[1]);
    QTest::qWait(350);
    EXPECT_EQ(selection->highlightedMask(), 0xFFFFFFFFu);
    enter(mask[2]);
    QTest::qWait(50);
    leave(mask[2]);
    EXPECT_EQ(selection->highlightedMask(), 0xFFFFFFFFu) << "a mask gone since its button was made";
    selection->clear(true, false);
}

TEST_F(ModelCommandsWidgetTest, PicturedWhileTranslating)
{
    Model const model = addModel();
    panel->resize(380, 720);
    panel->show();
    click(EditCommand(group, "Translate"));
    manager->setSelected(Buffer<UUID>{model.uuid()});
    settle();
    QCoreApplication::processEvents();
    // Creates the folder if it is missing, since saving a picture does not. The file name is
    // joined by plain addition, so the folder text has to end with a separator.
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(panel->grab().save(QString(KALTO_SCREENSHOT_DIR) + "model_panel_translate.png"));
}

TEST_F(ModelCommandsWidgetTest, APanelGoneBeforeItsQueuedWorkIsLeftAlone)
{
    std::thread worker(
        [this]()
        {
            // Fifty changes from a thread other than the panel's, ending on FLIP_X as the last
            // index, 49, is odd. Switching every time makes each call a real change and not a
            // repeat.
            for (int i = 0; i < 50; ++i)
                controller->setMode(i % 2 == 0 ? ModelEditController::ROTATE : ModelEditController::FLIP_X);
            manager->selectionController()->setSubSelectionMode(SelectionController::SubSelectionMode(2));
        });
    // Joined first, so the thread no longer touches the controller when the panel dies. No events
    // may be processed between here and the reset: that would empty the queue while the panel
    // still exists and leave nothing to test.
    worker.join();
    panel.reset();
    // Two passes, so that work posted during the first one also runs with the panel gone.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    controller->setMode(ModelEditController::NO_EDIT);
    manager->selectionController()->setSubSelectionMode(SelectionController::SubSelectionMode(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->cameraManager().mouseCursor(), String());
}

TEST_F(ModelCommandsWidgetTest, TheCheckedButtonsAreTheToolTheDragRuns)
{
    RibbonSubGroup& grips = *EditPanelSubGroup(group, "Grips");
    Button* const rotate_handle = EditPanelButton(&grips, "Rotate");
    // A handle turned on while a command runs ends the command; a command started turns the handles off.
    click(EditCommand(group, "Translate"));
    // The handle is clicked while Translate runs. The command must end as a finish, the same as if
    // its own button had been clicked, so finishes is 1 below.
    click(rotate_handle);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->mode(), ModelEditController::NO_EDIT);
    EXPECT_FALSE(EditCommand(group, "Translate")->isChecked());
    EXPECT_TRUE(rotate_handle->isChecked());
    EXPECT_EQ(finishes, 1);
    click(EditCommand(group, "Rotate"));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->mode(), ModelEditController::ROTATE);
    // Starting a command clears the whole flag byte, not just the bit of the handle with the same
    // title.
    EXPECT_EQ(controller->gripFlags(), 0u);
    EXPECT_FALSE(rotate_handle->isChecked());
    EXPECT_TRUE(EditCommand(second, "Rotate")->isChecked());
}
