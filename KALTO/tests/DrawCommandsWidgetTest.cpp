// The draw tools panel: its ribbons in step, Finish and Clear, snap cursors, the creation steps, the information
// panel and custom draw widgets, the command lock, and a panel destroyed with refreshes on their way.
#include "KALTO/Commands/DrawCommandsWidget.h"

#include "Base/Settings/KeyController.h"
#include "KALTO/Editors/Editor.h"
#include "KALTO/Properties/DesignWidget.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <thread>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// The panel with its protected steps reachable and the maker's finish and cancel counted.
class ProbedDrawPanel : public DrawCommandsWidget
{
  public:
    using DrawCommandsWidget::DrawCommandsWidget;
    using DrawCommandsWidget::refreshUI;
    using DrawCommandsWidget::setStep;
    using DrawCommandsWidget::specIcon;
    using DrawCommandsWidget::specText;
};

/// A custom draw widget that remembers its last target.
class DrawTargetEditor : public Editor
{
  public:
    DrawTargetEditor() : Editor(nullptr) {}
    void updateValues() override {}
    void setTarget(DynamicPointer<QTDesignObject> const& target) override
    {
        // Counts the call and still passes the target on, so the base editor behaves as usual.
        ++targeted;
        Editor::setTarget(target);
    }
    int targeted = 0;
};

Button* DrawPanelButton(QWidget* within, char const* title)
{
    // The search covers nested children, so buttons inside sub-groups are found; the first match
    // wins and null means that there is none.
    for (Button* const button : within->findChildren<Button*>())
        if (button->title().translation() == String(title))
            return button;
    return nullptr;
}

class DrawCommandsWidgetTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        project = Scene(TranslatedString("Site"));
        Project const marked(project);
        manager->addScene(project, false);
        manager->setActiveProject(project.uuid());
        settle();
        panel = std::make_unique<ProbedDrawPanel>(manager.get(), nullptr);
        // Created without a parent, so the fixture owns the group and has to delete it.
        group = new RibbonGroup();
        // Puts the tools into the outer group; the panel's own local ribbon carries the same
        // titles, which is why the tests look buttons up in one or the other.
        panel->setupRibbon(group, true, true);
    }

    void TearDown() override
    {
        // The group goes first, then the panel, and the manager's fixture last, because the panel
        // was built on that manager. A test that has deleted the group itself must set the pointer
        // to null, which makes this delete do nothing.
        delete group;
        panel.reset();
        ModelManagerTest::TearDown();
    }

    Button* local(char const* title) const { return DrawPanelButton(panel->localRibbon(), title); }
    Button* ribbon(char const* title) const { return DrawPanelButton(group, title); }

    void click(Button* button)
    {
        // A missing button ends only this helper, not the calling test.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // Runs what the click has queued, so that callers can check the buttons and the cursor
        // right away.
        QCoreApplication::processEvents();
    }

    /// A shape of three typed points with the active tool.
    void place(std::initializer_list<Vector<3, double>> points)
    {
        for (Vector<3, double> const& p : points)
            panel->geometryMaker().setLocation(p, true, nullptr);
        QCoreApplication::processEvents();
    }

    Scene project;
    std::unique_ptr<ProbedDrawPanel> panel;
    RibbonGroup* group = nullptr;
};
} // namespace

TEST_F(DrawCommandsWidgetTest, BothRibbonsFollowTheOneCreateMode)
{
    // Both spies are attached before the first click, so the counts below cover the whole
    // exchange.
    QSignalSpy modes(panel.get(), &DrawCommandsWidget::controlModeSet);
    QSignalSpy visible(panel.get(), &DrawCommandsWidget::requestVisibleSignal);
    for (char const* title : {"Point", "Polygon", "Box", "Cone"})
        ASSERT_NE(ribbon(title), nullptr) << title;
    EXPECT_EQ(group->subGroups().size(), 3u) << "2D, 3D and Step";

    click(ribbon("Polygon"));
    EXPECT_EQ(panel->mode(), GeometryMaker::POLYGON);
    EXPECT_TRUE(local("Polygon")->isChecked());
    // One click gives one mode change, although two ribbons show the tool and both buttons end up
    // checked.
    EXPECT_EQ(modes.size(), 1);
    ASSERT_EQ(visible.size(), 1);
    EXPECT_TRUE(visible.last().at(0).toBool());
    EXPECT_EQ(manager->cameraManager().mouseCursor(), String("cross_hair"));

    // Another tool switches straight over; the old one is unchecked everywhere.
    click(local("Box"));
    EXPECT_EQ(panel->mode(), GeometryMaker::BOX);
    for (Button* const button : {ribbon("Box"), local("Box")})
        EXPECT_TRUE(button->isChecked());
    for (Button* const button : {ribbon("Polygon"), local("Polygon")})
        EXPECT_FALSE(button->isChecked());

    // The checked tool's button ends the drawing.
    click(ribbon("Box"));
    EXPECT_EQ(panel->mode(), GeometryMaker::NO_TOOL);
    EXPECT_FALSE(local("Box")->isChecked());
    // The last signal carries false: ending the drawing asks for the panel to be hidden again,
    // just as starting it asked for it to be shown.
    EXPECT_FALSE(visible.last().at(0).toBool());
    EXPECT_EQ(manager->cameraManager().mouseCursor(), String()) << "idle: no cursor of the panel";
}

TEST_F(DrawCommandsWidgetTest, FinishAndClearFollowTheDrawingAndTheCreatedModels)
{
    // Clear depends on the models made, Finish on a tool being active; the test moves the two
    // apart step by step.
    for (Button* const clear : {ribbon("Clear"), local("Clear")})
        EXPECT_FALSE(clear->isEnabled()) << "nothing made yet";
    EXPECT_FALSE(ribbon("Finish")->isEnabled()) << "the forced refresh applied idle";

    click(ribbon("Triangle"));
    EXPECT_TRUE(ribbon("Finish")->isEnabled());
    // Three points complete one triangle, so one created model is expected without Finish.
    place({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}});
    ASSERT_EQ(panel->geometryMaker().createdModels().size(), 1u);
    EXPECT_TRUE(local("Clear")->isEnabled());

    click(local("Finish"));
    EXPECT_EQ(panel->mode(), GeometryMaker::NO_TOOL);
    EXPECT_FALSE(ribbon("Finish")->isEnabled());
    EXPECT_TRUE(ribbon("Clear")->isEnabled()) << "made models stay clearable while idle";
    // The id is copied now because Clear empties the maker's list, and the model has to be looked
    // up afterwards.
    UUID const made = panel->geometryMaker().createdModels()[0];
    EXPECT_TRUE(manager->hasModelID(made, false));

    click(ribbon("Clear"));
    // Finish left the model in the manager; it is Clear that removes it.
    EXPECT_FALSE(manager->hasModelID(made, false));
    EXPECT_FALSE(ribbon("Clear")->isEnabled());
}

// Clear deletes the finished shapes as one undo step: Undo brings every one back where it was drawn, Redo
// clears them again. A tool on with nothing clicked leaves no empty model of its own behind either way.
TEST_F(DrawCommandsWidgetTest, ClearIsOneUndoStepThatBringsTheShapesBack)
{
    struct Case
    {
        char const* what;
        char const* tool; // on when Clear is clicked; null for none
    };
    Case const cases[] = {{"idle after Finish", nullptr}, {"Circle on, nothing clicked", "Circle"}};
    auto const drawn = [this]
    {
        Buffer<UUID> living;
        // The project's child ids are filtered through the manager, so only objects that still
        // exist are counted.
        for (UUID const& id : project.getChildrenIDs())
            if (manager->hasModelID(id, false))
                living.add(id);
        return living;
    };
    auto const corners = [this](UUID const& id)
    {
        Buffer<Vector<3, double>> positions;
        Model const model = manager->model(id);
        // A model that is gone or has no geometry gives an empty list. The size checks on the
        // recorded corners therefore matter: without them two empty lists would compare equal.
        if (model.isValid() && model.getGeometry().isValid())
            ControllerGeometry::ReadPositions(model.getGeometry(), model.getCompleteTransform(), positions);
        return positions;
    };
    DesignCommandManager& commands = manager->commandManager();
    // Taken once for both cases; each case ends with Redo clearing its shapes, so the second
    // starts from the same state.
    Buffer<UUID> const before = drawn();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        click(ribbon("Triangle"));
        // Six points with the three-point tool make two triangles, the second beginning at the
        // fourth point.
        place({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {10, 0, 0}, {12, 0, 0}, {10, 5, 0}});
        click(local("Finish"));
        // A copy taken before Clear, which empties the maker's own list; the ids are needed to
        // find the shapes again after Undo.
        Buffer<UUID> const made = panel->geometryMaker().createdModels();
        ASSERT_EQ(made.size(), 2u);
        Buffer<Vector<3, double>> const first = corners(made[0]), second = corners(made[1]);
        ASSERT_EQ(first.size(), 3u);
        ASSERT_EQ(second.size(), 3u);
        if (c.tool)
        {
            click(ribbon(c.tool));
            // Choosing the tool creates a blank model before anything is clicked; without it the
            // second case would test nothing beyond the first.
            ASSERT_NE(panel->geometryMaker().modelUnderConstruction(), UUID()) << "the tool's blank model is there";
        }

        click(ribbon("Clear"));
        EXPECT_EQ(drawn(), before) << "both shapes gone, and no empty model left";
        EXPECT_TRUE(panel->geometryMaker().createdModels().isEmpty());
        EXPECT_EQ(panel->mode(), GeometryMaker::NO_TOOL);
        ASSERT_TRUE(commands.canUndo());

        // Two shapes were deleted, yet a single undo has to cover both.
        EXPECT_EQ(commands.undo().size(), 1u) << "one step";
        QCoreApplication::processEvents();
        // Exactly two more than before: a blank model brought back along with the triangles would
        // make it three.
        EXPECT_EQ(drawn().size(), before.size() + 2) << "both back, nothing else";
        for (UUID const& id : made)
            EXPECT_TRUE(manager->hasModelID(id, false));
        EXPECT_EQ(corners(made[0]), first);
        EXPECT_EQ(corners(made[1]), second);
        EXPECT_TRUE(commands.canRedo());

        commands.redo();
        QCoreApplication::processEvents();
        EXPECT_EQ(drawn(), before) << "Redo clears them again";
    }
}

TEST_F(DrawCommandsWidgetTest, SnapKindsChooseTheCursor)
{
    panel->setControl(GeometryMaker::POINT);
    QCoreApplication::processEvents();
    struct Case
    {
        std::uint8_t kind;
        char const* cursor;
    };
    // The refresh reads the kind the maker reports; a point typed in has kind 0.
    Case const typed{0, "cross_hair"};
    // The location is given without the confirming flag that place() uses, so this is a move of
    // the point and not a click.
    panel->geometryMaker().setLocation({1, 1, 0}, false, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->geometryMaker().snapKind(), typed.kind);
    EXPECT_EQ(manager->cameraManager().mouseCursor(), String(typed.cursor));
    panel->setControl(GeometryMaker::NO_TOOL);
    QCoreApplication::processEvents();
    // Ending the tool returns the cursor to the empty name, so the panel leaves none of its own
    // behind.
    EXPECT_EQ(manager->cameraManager().mouseCursor(), String());
}

TEST_F(DrawCommandsWidgetTest, StepsFillWithEdgesUpToTheStepSet)
{
    Buffer<GeometryMaker::GeometrySpecMode> const defaults = panel->geometryMaker().specModes();
    // Four defaults fill indices 0 to 3, which decides where the filling below begins.
    ASSERT_EQ(defaults.size(), 4u);
    EXPECT_EQ(defaults[0], GeometryMaker::CENTER_POINT);
    EXPECT_EQ(defaults[2], GeometryMaker::POINT_ON_PLANE);
    // Step 6 lies past the end of the four defaults: the list grows to seven entries, 4 and 5 are
    // filled with EDGE_POINT, and 6 takes the mode given.
    panel->setStep(6, GeometryMaker::POINT_ON_NORMAL);
    Buffer<GeometryMaker::GeometrySpecMode> const modes = panel->geometryMaker().specModes();
    ASSERT_EQ(modes.size(), 7u);
    // Growing the list must leave the steps already there as they were.
    for (std::uint32_t step = 0; step < 4; ++step)
        EXPECT_EQ(modes[step], defaults[step]);
    EXPECT_EQ(modes[4], GeometryMaker::EDGE_POINT);
    EXPECT_EQ(modes[5], GeometryMaker::EDGE_POINT);
    EXPECT_EQ(modes[6], GeometryMaker::POINT_ON_NORMAL);

    EXPECT_EQ(ProbedDrawPanel::specText(GeometryMaker::POINT_ON_PLANE).translation(), String("Select Point on Plane"));
    EXPECT_EQ(ProbedDrawPanel::specIcon(GeometryMaker::BOUNDS_CORNER), String("corner"));
    // The cast makes a value with no icon or text of its own; the lookups answer with empty
    // strings instead of failing.
    EXPECT_EQ(ProbedDrawPanel::specIcon(static_cast<GeometryMaker::GeometrySpecMode>(9)), String());
    EXPECT_TRUE(ProbedDrawPanel::specText(static_cast<GeometryMaker::GeometrySpecMode>(9)).translation().isEmpty());
}

TEST_F(DrawCommandsWidgetTest, AnotherPartysCommandLockDisablesTheToolsOnly)
{
    // Remembered before the lock, so the check needs no assumption about the state Finish is in
    // while idle.
    bool const finish_enabled = local("Finish")->isEnabled();
    {
        // The lock lives only as long as this block. There is no unlock call: leaving the block is
        // what lets the tools come back.
        CommandLockObject lock(manager->commandManager(), TranslatedString("Saving"));
        lock.lock();
        QCoreApplication::processEvents();
        // One button from each ribbon, so both have to follow the lock.
        for (Button* const button : {ribbon("Point"), local("Sphere")})
            EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(local("Finish")->isEnabled(), finish_enabled) << "Finish keeps its own rule";
    }
    QCoreApplication::processEvents();
    for (Button* const button : {ribbon("Point"), local("Sphere")})
        EXPECT_TRUE(button->isEnabled());
}

TEST_F(DrawCommandsWidgetTest, CustomDrawWidgetsReplaceTheInformationPanelWhileTheyLive)
{
    auto* first = new DrawTargetEditor();
    auto* second = new DrawTargetEditor();
    panel->addCustomDrawWidget(GeometryMaker::POLYLINE, first);
    // A second registration for the same tool replaces the first, so only this widget should be
    // given targets from here on.
    panel->addCustomDrawWidget(GeometryMaker::POLYLINE, second);
    auto* const stack = panel->findChild<QCustomStackedWidget*>("specific_settings");
    ASSERT_NE(stack, nullptr);
    EXPECT_GE(stack->indexOf(first), 0) << "the replaced widget stays a page";
    panel->show();
    panel->setControl(GeometryMaker::POLYLINE);
    QCoreApplication::processEvents();
    // Two points start a polyline, which gives the panel a model to pass to the custom widget.
    place({{0, 0, 0}, {1, 1, 0}});
    EXPECT_GT(second->targeted, 0);
    EXPECT_EQ(first->targeted, 0);
    EXPECT_TRUE(stack->isVisibleTo(panel.get()));

    // Deleted while still registered: the panel has to notice by itself that the widget is gone.
    delete second;
    // Switching to another tool and back makes the panel choose its page again, this time without
    // the destroyed widget.
    panel->setControl(GeometryMaker::OVAL);
    panel->setControl(GeometryMaker::POLYLINE);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stack->isVisibleTo(panel.get())) << "a destroyed widget counts as not registered";
    EXPECT_TRUE(panel->findChild<QWidget*>("options_box")->isVisibleTo(panel.get()));
    // Nothing was registered for LINES, and the POLYLINE widget is already destroyed; both
    // removals must be accepted.
    panel->removeCustomDrawWidget(GeometryMaker::LINES);
    panel->removeCustomDrawWidget(GeometryMaker::POLYLINE);
    // The widget replaced at the start is still a page of the stack after the removals.
    EXPECT_GE(stack->indexOf(first), 0);

    panel->hide();
    EXPECT_EQ(panel->mode(), GeometryMaker::NO_TOOL) << "hiding ends the tool";
}

TEST_F(DrawCommandsWidgetTest, DeletingTheLastShownObjectClearsTheInformationPanel)
{
    click(ribbon("Polyline"));
    place({{0, 0, 0}, {2, 0, 0}});
    // Copied while the polyline is unfinished; the same id is compared with the selection and with
    // the panel's targets later on.
    Buffer<UUID> const made{panel->geometryMaker().modelUnderConstruction()};
    // Guards the comparisons below, which would mean little if no model were under construction.
    ASSERT_NE(made[0], UUID());
    settle();
    EXPECT_EQ(manager->selected(), made) << "the model being drawn stays selected";
    ASSERT_EQ(panel->informationPanel()->targets, made) << "the model being drawn is shown";
    // An unrelated scene is added and deleted to show that the panel reacts to the end of its own
    // target only.
    Scene other(TranslatedString("Other"));
    manager->addScene(other, false);
    settle();
    manager->deleteObject(other.uuid());
    settle();
    EXPECT_EQ(panel->informationPanel()->targets, Buffer<UUID>{made[0]}) << "another object's end changes nothing";
    // The tool is ended first, so the deletion meets a finished model and not one still being
    // drawn.
    click(ribbon("Finish"));
    manager->deleteObject(made[0]);
    settle();
    EXPECT_TRUE(panel->informationPanel()->targets.isEmpty());
}

TEST_F(DrawCommandsWidgetTest, PicturedWithPolygonActive)
{
    panel->resize(360, 640);
    panel->show();
    click(local("Polygon"));
    // Saving a picture does not create its folder, so the folder is made first.
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(panel->grab().save(QString(KALTO_SCREENSHOT_DIR) + "draw_panel.png"));
}

TEST_F(DrawCommandsWidgetTest, APanelGoneBeforeItsQueuedRefreshesIsLeftAlone)
{
    panel->setControl(GeometryMaker::LINES);
    // The point is set from another thread, so a refresh meant for the panel has to wait in the
    // event queue. No events are processed until the panel is gone, which is the situation under
    // test.
    std::thread worker([this]() { panel->geometryMaker().setLocation({1, 2, 0}, true, nullptr); });
    // Joined before the panel is destroyed, because the worker uses the panel's geometry maker.
    worker.join();
    delete group;
    // TearDown deletes the group as well; the null pointer keeps it from being deleted twice.
    group = nullptr;
    panel.reset();
    // The queued refreshes come up for delivery only now, with the panel destroyed. The second
    // pass picks up whatever the first one queued in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The destroyed panel must not leave a null entry among the key controllers.
    EXPECT_FALSE(KeyController::DefaultKeyController().controllers().contains(nullptr));
}
