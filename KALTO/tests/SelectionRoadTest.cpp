// Selecting as a user does through the main window: a project with a mesh "Box" and a point cloud "Scan", a
// click and a Ctrl+click in the scene tree dock, the selection dock that follows, Ctrl+Shift+S and the Delete
// key, and undo; and which object properties take the selection dock instead of the properties dialog.
#include "Base/Application/ApplicationResource.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/SceneTree/SelectionWidget.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/CommandPanelTestSupport.h"
#include "KALTO/tests/SelectionTestSupport.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/RoadTestOptions.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Keeps the export requests and the posted commands; commands still reach the queue.
class SelectionRoadManager : public QTModelManager
{
  public:
    // Keeps the ids and stops there: the base class is not called, so a test can press the export
    // keys without starting an export.
    void exportModels(ExportRequest request) override { exports.push_back(request.ids); }
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        // A command that is not a ManagedDesignCommand is kept as 0, so kinds still gets one entry
        // for it and its length tells how many commands were posted.
        auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get());
        kinds.push_back(managed != nullptr ? managed->kind() : 0u);
        // The base call puts the command in the queue that runUntil runs. Without it the deletes,
        // moves and groupings below would be recorded but would not change the scene.
        QTModelManager::postCommand(command);
    }
    std::vector<Buffer<UUID>> exports;
    std::vector<std::uint32_t> kinds;
};

// The tests drive real widgets and read the outcome in three places: the manager's models, the
// commands and exports kept by recorder, and the rows of tree. openProject comes before the other
// helpers; tree stays null until the tree dock is shown. Posted commands take effect while
// runUntil polls.
class SelectionRoadTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        windows.reset();
        manager = std::make_unique<SelectionRoadManager>();
        // A second, non-owning pointer to the object that manager holds, since exports and kinds
        // exist only in the derived class. It is good as long as manager is not replaced.
        recorder = static_cast<SelectionRoadManager*>(manager.get());
        settle();
        // DefaultManager is shared within the program, so metric units are set only where no
        // distance unit exists yet; units already chosen stay.
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        m_options.emplace();
        qt = std::make_unique<QTWindowManager>(manager.get(), Buffer<String>());
        qt->finishInitialSetup();
        PumpFor(50);
    }

    void TearDown() override
    {
        CloseBoxes();
        // The reverse of SetUp: qt was built on the raw pointer manager.get(), so it goes before
        // the base class tears down, and m_options, made before qt, goes after it.
        DestroyWindowManager(qt);
        m_options.reset();
        WindowManagerTest::TearDown();
    }

    // One poll runs the queued commands, requests an update of the Qt side and then tests the
    // condition, so the condition sees the models as the commands left them. The result is false
    // when the time runs out. A condition that stays false makes the call a plain wait with the
    // queue running, as the drag tests use it.
    bool runUntil(std::function<bool()> const& condition, int milliseconds = 5000)
    {
        return PumpUntil(
            [&]()
            {
                manager->commandManager().runQueued({});
                manager->requestQTUpdate();
                return condition();
            },
            milliseconds);
    }

    /// The open project with the mesh "Box" and the point cloud "Scan", in a shown main window.
    void openProject()
    {
        qt->onNewProjectSelected(false, PopupInfo());
        ASSERT_TRUE(runUntil([&]() { return manager->activeProject() != UUID(); }));
        window = qt->window(0);
        ASSERT_NE(window, nullptr);
        window->resize(1280, 800);
        window->show();
        Scene const project = manager->scene(manager->activeProject());
        box = AddSelectionBox(*manager, project, false);
        scan = AddSelectionScan(*manager, project, false);
        settle();
        // Whatever the set-up left in the history is dropped, so that the first undo() of a test
        // takes back that test's own step.
        manager->commandManager().clearHistory();
        // As after an import: the views and the docks that follow the scene are set up.
        qt->addUserData(Buffer<UUID>{box.uuid(), scan.uuid()});
        PumpFor(1200);
    }

    /// The scene tree dock shown with every row open, once the rows of the models are there.
    void showTree(std::vector<Model> const& models)
    {
        DockWidget<SceneTreeWidget>* const tree_dock = qt->sceneTree();
        ASSERT_NE(tree_dock, nullptr);
        tree_dock->showDock(true);
        ASSERT_TRUE(runUntil([&]() { return tree_dock->isDockVisible(); }));
        tree = tree_dock->widget()->tree();
        // The rows have to exist before expandAll, which opens the items present when it is
        // called. A row counts as there even while its parent is closed, since treeRow asks the
        // model and not the view.
        ASSERT_TRUE(runUntil(
            [&]() {
                return std::all_of(models.begin(), models.end(), [&](Model const& m) { return treeRow(m).isValid(); });
            }));
        tree->expandAll();
        PumpFor(50);
    }

    QModelIndex treeRow(Model const& model) const
    {
        // Goes from the model's id to the source index and through the filter to the index the
        // tree uses. An invalid index means that the tree does not list the model, which is how
        // the tests see that a row is gone. Ask again after the rows change: a QModelIndex is not
        // meant to be kept.
        ProxyModelViewFilter* const proxy = tree->proxy();
        return proxy->mapFromSource(proxy->view()->getIndex(model.uuid()));
    }

    void clickInTree(Model const& model, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        tree->scrollTo(treeRow(model));
        // The scrolling comes first because visualRect is in viewport coordinates and moves with
        // it. The event goes to the viewport, the child widget of an item view that takes the
        // mouse.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualRect(treeRow(model)).center());
        PumpFor(20);
    }

    std::unique_ptr<QTWindowManager> qt;
    SelectionRoadManager* recorder = nullptr;
    MainWindow* window = nullptr;
    SceneTree* tree = nullptr;
    Model box;
    Model scan;

  private:
    std::optional<RoadTestOptions> m_options;
};
} // namespace

TEST_F(SelectionRoadTest, TreeClicksKeysDeleteAndUndo)
{
    openProject();
    DockWidget<SceneTreeWidget>* const tree_dock = qt->sceneTree();
    ASSERT_NE(tree_dock, nullptr);
    tree_dock->showDock(true);
    ASSERT_TRUE(runUntil([&]() { return tree_dock->isDockVisible(); }));
    tree = tree_dock->widget()->tree();
    ASSERT_TRUE(runUntil([&]() { return treeRow(box).isValid() && treeRow(scan).isValid(); }));

    // The project's row opened, as a user does to reach its objects.
    tree->expandAll();
    PumpFor(50);
    clickInTree(box);
    DockWidget<SelectionWidget>* const dock = qt->selectionWidget();
    ASSERT_NE(dock, nullptr);
    // Not polled: the 20 ms that clickInTree pumps have to be enough for the click to reach the
    // manager and the panel. The dock may appear later and is waited for below.
    EXPECT_EQ(manager->selected(), Buffer<UUID>{box.uuid()});
    EXPECT_EQ(dock->widget()->targetIDs(), Buffer<UUID>{box.uuid()});
    ASSERT_TRUE(runUntil([&]() { return dock->isDockVisible(); }));
    SelectionWidget* const panel = dock->widget();
    EXPECT_EQ(panel->windowTitle(), QString("Box"));
    for (char const* title : {"Invert", "Wireframe", "Gridlines", "Smooth"})
        EXPECT_TRUE(ButtonTitled(panel, title)->isVisibleTo(panel)) << title;
    // Taken by its place, since the title changes with the selection: 0 is the visibility button,
    // 1 Export, 2 Delete, 3 Explode or Group. For the box alone it is shown but disabled; with two
    // objects it becomes an enabled Group.
    Button* const explode = panel->ribbonGroup()->buttons()[3];
    EXPECT_TRUE(explode->isVisibleTo(panel));
    EXPECT_FALSE(explode->isEnabled());
    EXPECT_EQ(explode->title().translation(), String("Explode"));

    clickInTree(scan, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&]() { return panel->targetIDs().size() == 2; }));
    EXPECT_EQ(explode->title().translation(), String("Group"));
    EXPECT_EQ(explode->iconName(), String("group_objects"));
    EXPECT_TRUE(explode->isEnabled());

    tree->setFocus();
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // keyClick sends a press and a release, so one entry also shows that the release does not
    // export again.
    ASSERT_EQ(recorder->exports.size(), 1u);
    Buffer<UUID> exported = recorder->exports[0];
    EXPECT_EQ(exported.size(), 2u);
    EXPECT_TRUE(exported.contains(box.uuid()) && exported.contains(scan.uuid()));

    recorder->kinds.clear();
    QTest::keyClick(window, Qt::Key_Delete);
    // One entry for two selected models: they go in a single command. The braces make a vector
    // holding the DELETE value, not a vector of that length.
    EXPECT_EQ(recorder->kinds, std::vector<std::uint32_t>{std::uint32_t(ManagedDesignCommand::DELETE)});
    ASSERT_TRUE(
        runUntil([&]() { return !manager->model(box.uuid()).isValid() && !manager->model(scan.uuid()).isValid(); }));
    EXPECT_TRUE(runUntil([&]() { return !treeRow(box).isValid() && !treeRow(scan).isValid(); }));
    EXPECT_TRUE(runUntil([&]() { return panel->targetIDs().isEmpty(); }));
    // Waited for apart from the targets: the panel signals a cleared selection 300 ms after its
    // targets are gone, so the dock may still be in view when they are empty.
    EXPECT_TRUE(runUntil([&]() { return !dock->isDockVisible(); }, 2000));

    EXPECT_EQ(manager->commandManager().undo().size(), 1u);
    EXPECT_TRUE(
        runUntil([&]() { return manager->model(box.uuid()).isValid() && manager->model(scan.uuid()).isValid(); }));
    EXPECT_TRUE(runUntil([&]() { return treeRow(box).isValid(); })) << "box";
    EXPECT_TRUE(runUntil([&]() { return treeRow(scan).isValid(); })) << "scan";
}

TEST_F(SelectionRoadTest, PropertiesWithoutPopupFlagsShowInTheSelectionDock)
{
    openProject();
    DockWidget<SelectionWidget>* const dock = qt->selectionWidget();
    ASSERT_NE(dock, nullptr);
    // Default settings take the properties dialog.
    manager->ShowProperties(ShowPropertiesSettings(scan.uuid(), PopupInfo()));
    // There is no event to wait for when nothing should happen, so the dock gets 50 ms in which it
    // could wrongly appear.
    PumpFor(50);
    EXPECT_FALSE(dock->isDockVisible());
    EXPECT_TRUE(dock->widget()->targetIDs().isEmpty());

    // Settings whose pop-up is neither closable nor auto-hides its title: the selection dock takes the object.
    ShowPropertiesSettings bare(box.uuid(), PopupInfo());
    bare.popup.setFlag(PopupInfo::e_closable, false);
    bare.popup.setFlag(PopupInfo::e_auto_hide_title, false);
    manager->ShowProperties(bare);
    ASSERT_TRUE(runUntil([&]() { return dock->isDockVisible(); }));
    EXPECT_EQ(dock->widget()->targetIDs(), Buffer<UUID>{box.uuid()});
    EXPECT_EQ(dock->widget()->windowTitle(), QString("Box"));
}

TEST_F(SelectionRoadTest, ShiftClickSelectsTheRowsBetweenAndGroupTakesThemAllAsOneStep)
{
    openProject();
    Scene const project = manager->scene(manager->activeProject());
    // A third object standing on its own beside the project, as an import may leave it.
    Model const third = AddSelectionBox(*manager, project, false, "Third");
    {
        WLock const lock = manager->writeLock();
        // Done on the record and not through a command. Third is left without a parent, the state
        // that the undo further down has to bring back.
        project.record()->removeChild(third.record().get());
        manager->updateModelTopLevel(third);
    }
    settle();
    manager->commandManager().clearHistory();
    // A failed ASSERT inside a helper leaves only the helper. This wrapper ends the test as well,
    // before clickInTree would use a null tree.
    ASSERT_NO_FATAL_FAILURE(showTree({box, scan, third}));

    // From the first row to the last with Shift: the row between is taken too.
    std::vector<Model> rows{box, scan, third};
    std::sort(rows.begin(), rows.end(),
              [&](Model const& a, Model const& b) { return treeRow(a).row() < treeRow(b).row(); });
    clickInTree(rows.front());
    clickInTree(rows.back(), Qt::ShiftModifier);
    DockWidget<SelectionWidget>* const dock = qt->selectionWidget();
    ASSERT_NE(dock, nullptr);
    Buffer<UUID> const selected = manager->selected();
    // The count together with the three lookups shows that no further row, such as the project's,
    // came into the range.
    EXPECT_EQ(selected.size(), 3u);
    for (Model const& model : rows)
        EXPECT_TRUE(selected.contains(model.uuid())) << model.displayName().c_str();
    ASSERT_TRUE(runUntil([&]() { return dock->widget()->targetIDs().size() == 3; }));

    SelectionWidget* const panel = dock->widget();
    Button* const group = panel->ribbonGroup()->buttons()[3];
    ASSERT_EQ(group->title().translation(), String("Group"));
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, group->rect().center());
    ASSERT_TRUE(runUntil([&]() { return !(box.getParent() == Model(project)); }));
    // The group's id is not known in advance, so the group is found as the box's new parent. The
    // handle is kept through undo and redo: the redo has to bring back this same group, not a new
    // one.
    Model const made = box.getParent();
    EXPECT_TRUE(runUntil([&]() { return scan.getParent() == made && third.getParent() == made; }));
    EXPECT_EQ(made.getParent(), Model(project));
    EXPECT_EQ(made.childCount(), 3u);

    // One step: Undo puts the three back, Redo groups them again.
    EXPECT_EQ(manager->commandManager().undo().size(), 1u);
    EXPECT_TRUE(runUntil(
        [&]() {
            return box.getParent() == Model(project) && scan.getParent() == Model(project) &&
                   !third.getParent().isValid();
        }));
    // The tree lists each of them after the undo, and after the redo the group holding them.
    auto listed = [&](std::vector<Model> const& shown)
    { return std::all_of(shown.begin(), shown.end(), [&](Model const& m) { return treeRow(m).isValid(); }); };
    EXPECT_TRUE(runUntil([&]() { return listed({box, scan, third}); }));
    EXPECT_EQ(manager->commandManager().redo().size(), 1u);
    EXPECT_TRUE(
        runUntil([&]() { return box.getParent() == made && scan.getParent() == made && third.getParent() == made; }));
    EXPECT_TRUE(runUntil([&]() { return listed({made, box, scan, third}); }));
}

namespace
{
/// A tree drag as a hand makes it: press on the row, move there in steps with the button held, then release
/// (or press Escape first).
void DragInTree(SceneTree* tree, QPoint const& from, QPoint const& to, bool escape_first = false)
{
    QWidget* const viewport = tree->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // Events are handled between the six moves, so the tree sees a drag and not a press and a
    // release at two places. The product comes before the division, so step 6 lands exactly on the
    // end point: over 60 pixels the pointer stops at 10, 20, 30, 40, 50 and 60.
    for (int step = 1; step <= 6; ++step)
    {
        QTest::mouseMove(viewport, from + (to - from) * step / 6);
        PumpFor(10);
    }
    // Escape comes while the button is still down. The release below follows all the same, so a
    // release after a cancelled drag is covered too.
    if (escape_first)
        QTest::keyClick(tree, Qt::Key_Escape);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    PumpFor(20);
}
} // namespace

class TreeDragTest : public SelectionRoadTest
{
  protected:
    /// The open project with a group "Parts" beside the box and the scan, all rows shown.
    void openWithGroup()
    {
        openProject();
        Scene const project = manager->scene(manager->activeProject());
        {
            WLock const lock = manager->writeLock();
            group = project.createChild();
            group.setProperty(DesignObjectBase::name_cell, String("Parts"));
            Matrix<double, 4, 4> shift = Matrix<double, 4, 4>::Identity();
            // Moves the group by 3 along x. A box that keeps its place in the world while it goes
            // under this group needs a local shift of -3, so the drag test notices a move that
            // merely changes the parent.
            shift(0, 3) = 3.0;
            group.setTransform(shift);
            manager->addModel(group);
        }
        settle();
        manager->commandManager().clearHistory();
        ASSERT_NO_FATAL_FAILURE(showTree({box, scan, group}));
    }

    // Unlike clickInTree this does not scroll, so the row must be in view when a drag starts or
    // ends on it.
    QPoint rowCentre(Model const& model) const { return tree->visualRect(treeRow(model)).center(); }

    Model group;
};

TEST_F(TreeDragTest, DraggingARowOntoAGroupMovesItThereAsOneUndoableStep)
{
    openWithGroup();
    Scene const project = manager->scene(manager->activeProject());
    Matrix<double, 4, 4> const world = box.getCompleteTransform();
    DragInTree(tree, rowCentre(box), rowCentre(group));
    ASSERT_TRUE(runUntil([&]() { return box.getParent() == group; }));
    EXPECT_EQ(box.getCompleteTransform(), world);
    EXPECT_EQ(scan.getParent(), Model(project));
    // The tree shows the box under the group, and the release selected nothing new.
    ASSERT_TRUE(runUntil([&]() { return treeRow(box).isValid() && treeRow(box).parent() == treeRow(group); }));
    EXPECT_FALSE(manager->selected().contains(group.uuid()));

    EXPECT_EQ(manager->commandManager().undo().size(), 1u);
    EXPECT_TRUE(runUntil([&]() { return box.getParent() == Model(project); }));
    EXPECT_EQ(box.getCompleteTransform(), world);
    EXPECT_EQ(manager->commandManager().redo().size(), 1u);
    EXPECT_TRUE(runUntil([&]() { return box.getParent() == group; }));

    // A selected row carries the whole selection.
    clickInTree(scan);
    clickInTree(group, Qt::ControlModifier);
    // The group is now among the dragged rows, so the drop needs a target outside the selection.
    Model const other = AddSelectionBox(*manager, project, false, "Other");
    settle();
    ASSERT_TRUE(runUntil([&]() { return treeRow(other).isValid(); }));
    tree->expandAll();
    PumpFor(50);
    DragInTree(tree, rowCentre(scan), rowCentre(other));
    EXPECT_TRUE(runUntil([&]() { return scan.getParent() == other && group.getParent() == other; }));
}

TEST_F(TreeDragTest, DragsThatEndNowhereMoveNothing)
{
    openWithGroup();
    Scene const project = manager->scene(manager->activeProject());
    struct Case
    {
        char const* what;
        std::function<QPoint()> to;
        bool escape;
    };
    // Three pixels above the lower edge of the viewport. The point has to lie under the last row;
    // with enough rows to fill the viewport it would hit one.
    QPoint const below(tree->viewport()->width() / 2, tree->viewport()->height() - 3);
    // The first case ends on the group, where a drop would count, so Escape alone has to stop it.
    // The last one runs from near the left end of the box's row to its lower right corner: a long
    // movement that ends on the row it began on.
    Case const cases[] = {{"Escape before the release", [&] { return rowCentre(group); }, true},
                          {"released below the rows", [&] { return below; }, false},
                          {"released on its own row",
                           [&] { return tree->visualRect(treeRow(box)).bottomRight() - QPoint(2, 2); }, false}};
    for (Case const& c : cases)
    {
        QPoint const start = tree->visualRect(treeRow(box)).topLeft() + QPoint(30, 2);
        recorder->kinds.clear();
        DragInTree(tree, start, c.to(), c.escape);
        // The condition never holds, so this runs the queue for 100 ms. A move posted by mistake
        // would take effect before the checks.
        runUntil([] { return false; }, 100);
        EXPECT_EQ(box.getParent(), Model(project)) << c.what;
        // Catches a move that was posted but changed nothing, which the parent alone would not
        // show.
        EXPECT_EQ(
            std::count(recorder->kinds.begin(), recorder->kinds.end(), std::uint32_t(ManagedDesignCommand::MOVE_INTO)),
            0)
            << c.what;
    }
}

TEST_F(TreeDragTest, OpeningAndClosingARowIsNoStepOfUndo)
{
    openWithGroup();
    Scene const project = manager->scene(manager->activeProject());
    DragInTree(tree, rowCentre(box), rowCentre(group));
    ASSERT_TRUE(runUntil([&]() { return box.getParent() == group && treeRow(box).isValid(); }));

    // The group's row closed and opened again with the keys, as a user does; the tree keeps each state.
    auto const stored_open = [&]() { return group.getProperty<bool>(ModelProperty(4)); };
    // Makes the group's row the current one, because Left and Right act on the current row of a
    // tree view: Left closes an open row, Right opens a closed one.
    clickInTree(group);
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_TRUE(runUntil([&]() { return !stored_open() && !tree->isExpanded(treeRow(group)); }));
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(runUntil([&]() { return stored_open() && tree->isExpanded(treeRow(group)); }));

    // Undo takes back the drag, the user's last command; Redo, still there after another row is opened, repeats it.
    EXPECT_EQ(manager->commandManager().undo().size(), 1u);
    EXPECT_TRUE(runUntil([&]() { return box.getParent() == Model(project); }));
    EXPECT_TRUE(stored_open());
    QModelIndex const project_row = treeRow(Model(project));
    tree->scrollTo(project_row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(project_row).center());
    QTest::keyClick(tree, Qt::Key_Left);
    QTest::keyClick(tree, Qt::Key_Right);
    runUntil([] { return false; }, 200);
    // A new step in the history would drop what can be redone. That Redo is still possible shows
    // that closing and opening the project's row left none.
    EXPECT_TRUE(manager->commandManager().canRedo());
    EXPECT_EQ(manager->commandManager().redo().size(), 1u);
    EXPECT_TRUE(runUntil([&]() { return box.getParent() == group; }));
}
