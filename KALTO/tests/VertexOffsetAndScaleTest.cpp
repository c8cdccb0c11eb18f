// The vertex offset panel against the lookup's edit controller, and the scale command's identity, keys and
// page.
#include "Base/Settings/KeyEvent.h"
#include "KALTO/Editors/ScaleCommandWidget.h"
#include "KALTO/Editors/VertexOffsetWidget.h"
#include "KALTO/tests/VertexEditingTestSupport.h"
#include "KALTO/tests/support/ClickAtWorldPoint.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Snaps/SnapController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Editors/DesignPointWidget.h"

#include <QGroupBox>
#include <QKeyEvent>

using namespace KALTO;
using KALTO::Testing::ClickAtWorldPoint;
using KALTO::Testing::ExpectVertexPoint;
using KALTO::Testing::VertexEditingTest;
using KALTO::Testing::VertexPoint;

namespace
{
// Joins the panel to the manager's own edit controller, so that points a test sets on the
// controller appear in the panel and values typed into the panel come back as placed points.
class VertexOffsetPanelTest : public VertexEditingTest
{
  protected:
    void SetUp() override
    {
        VertexEditingTest::SetUp();
        controller = manager->editManager();
        panel.setController(controller.get());
    }

    // Finds a field of the panel by its object name; the name has to exist, as the result is used
    // unchecked.
    VertexPoint shown(char const* name) { return panel.findChild<DesignPointWidget*>(name)->getPoint(); }

    // Declared before the panel and so destroyed after it: the panel never outlives this reference
    // to its controller.
    DynamicPointer<ModelEditController> controller;
    VertexOffsetWidget panel;
};
} // namespace

// Plays the controller's part by hand: setLocation with true places a point, with false it only
// moves the snap. The panel is refreshed by updatePoints() before its fields are read.
TEST_F(VertexOffsetPanelTest, NewLocationFollowsTheSnapUntilASecondPointIsPlaced)
{
    controller->setMode(ModelEditController::VERTEX_OFFSET);
    panel.updatePoints();
    EXPECT_TRUE(std::isnan(shown("old_vertex_location")[0])) << "no point placed yet";
    EXPECT_TRUE(std::isnan(shown("new_vertex_location")[0]));

    controller->setLocation(VertexPoint(1, 2, 3), true, nullptr);
    // Two snaps in a row show that the new location keeps following. From the placed (1, 2, 3) the
    // offsets are (3, 4, 0) and then (-2, -2, 5).
    for (VertexPoint const& snap : {VertexPoint(4, 6, 3), VertexPoint(-1, 0, 8)})
    {
        controller->setLocation(snap, false, nullptr);
        panel.updatePoints();
        ExpectVertexPoint(shown("old_vertex_location"), VertexPoint(1, 2, 3));
        ExpectVertexPoint(shown("new_vertex_location"), snap);
        ExpectVertexPoint(shown("delta_location"), snap - VertexPoint(1, 2, 3));
    }
    // Once the second point is placed at (5, 5, 5), the later snap to (9, 9, 9) must no longer
    // reach the field.
    controller->setLocation(VertexPoint(5, 5, 5), true, nullptr);
    controller->setLocation(VertexPoint(9, 9, 9), false, nullptr);
    panel.updatePoints();
    // The second placed point.
    ExpectVertexPoint(shown("new_vertex_location"), VertexPoint(5, 5, 5));

    // In any other mode the refresh changes nothing.
    controller->setMode(ModelEditController::TRANSLATE);
    // The point (7, 7, 7) is one the panel has never shown, so any refresh in this mode would be
    // seen in the old or new location.
    controller->clearPoints();
    controller->setLocation(VertexPoint(7, 7, 7), true, nullptr);
    panel.updatePoints();
    ExpectVertexPoint(shown("new_vertex_location"), VertexPoint(5, 5, 5));
    ExpectVertexPoint(shown("old_vertex_location"), VertexPoint(1, 2, 3));
}

// Typing into the offset or the new location places the second point through the controller; the
// test reads it back from placedPoints() and not from the fields.
TEST_F(VertexOffsetPanelTest, TypedOffsetPlacesOldPlusOffsetAndInitRunsOnce)
{
    // The counts below would grow if this call built the form a second time.
    panel.init();
    EXPECT_EQ(panel.findChildren<QGroupBox*>().size(), 3) << "one form";
    EXPECT_EQ(panel.findChildren<DesignPointWidget*>().size(), 4);
    EXPECT_TRUE(panel.findChild<DesignPointWidget*>("old_vertex_location")->field(0)->isReadOnly());

    controller->setMode(ModelEditController::VERTEX_OFFSET);
    controller->setLocation(VertexPoint(1, 2, 3), true, nullptr);
    // The snap lies on the placed point, so the offset starts at zero. Typing 4 into its x field
    // then gives (1 + 4, 2, 3) = (5, 2, 3).
    controller->setLocation(VertexPoint(1, 2, 3), false, nullptr);
    panel.resize(300, 380);
    // Before the panel is shown: a field with the keyboard focus keeps its text.
    panel.updatePoints();
    show(panel);
    screenshot(panel, "vertex_offset.png");
    typeInto(panel.findChild<DesignPointWidget*>("delta_location")->field(0), "4");
    Buffer<SnapPoint> const placed = controller->placedPoints();
    ASSERT_EQ(placed.size(), 2u);
    ExpectVertexPoint(placed[1].location, VertexPoint(5, 2, 3));

    // No known projection: the latitude and longitude field stays hidden, also after a change of projection.
    auto* const lat_lon = panel.findChild<DesignPointWidget*>("lat_lon_location");
    EXPECT_TRUE(lat_lon->isHidden());
    UUID const projection = CoordinateOptions::current_projection.value.get();
    // The option is shared by the whole process, so its old value is kept above and put back
    // below. Events are processed in between, to let a queued reaction of the panel run before the
    // field is checked.
    CoordinateOptions::current_projection.value.set(UUID::CreateUUID("no such projection"));
    QApplication::processEvents();
    EXPECT_TRUE(lat_lon->isHidden());
    CoordinateOptions::current_projection.value.set(projection);

    // A typed new location is placed as it stands.
    controller->clearPoints();
    // Only the first point is placed again, so the typed value has to create the second. The z
    // field alone is changed; x and y stay 1 and 2, which gives (1, 2, 10).
    controller->setLocation(VertexPoint(1, 2, 3), true, nullptr);
    panel.updatePoints();
    typeInto(panel.findChild<DesignPointWidget*>("new_vertex_location")->field(2), "10");
    ASSERT_EQ(controller->placedPoints().size(), 2u);
    ExpectVertexPoint(controller->placedPoints()[1].location, VertexPoint(1, 2, 10));
}

// Uses real clicks in a view instead of setLocation, because the finish button depends on the
// controller's mouse actions being finished.
TEST_F(VertexOffsetPanelTest, FinishFollowsTheControllerAndEndsTheCommand)
{
    // A line whose end vertex the controller moves by two clicks in a view.
    Model line = addGeometryModel(GeometryType::LINEWORK, {VertexPoint(0, 0, 0), VertexPoint(4, 0, 0)}, {0, 1});
    // The camera stands 20 above the origin and looks at it, so both clicked points lie in the
    // plane z = 0 through the point looked at.
    DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
    manager->addCamera(camera);
    WindowInstance window(manager.get());
    window.setCamera(camera->uuid());
    window.setSize(Vector<2, std::uint32_t>(400u, 400u));
    camera->setOrientation(VertexPoint(0.0, -16384.0, 0.0));
    camera->setLookat(VertexPoint(0.0, 0.0, 0.0));
    camera->setPosition(VertexPoint(0.0, 0.0, 20.0));
    // With a spacing of 1 the whole-numbered click points fall on the grid.
    camera->setLockedGridSpacing(1.0);
    UUID const id = UUID::CreateUUID();
    // Registers the controller for the mouse events of the views under an id of the test's own;
    // the same id takes it out again at the end, before the window and the callback's local flag
    // go.
    manager->cameraManager().addMouseController(id, controller.get());
    auto click = [&](VertexPoint const& world) { ClickAtWorldPoint(window, *camera, world); };
    bool finished = false;
    // Only an end that was not abandoned sets the flag, so a cancelled command would fail the test
    // as well.
    controller->setFinishCallback([&](bool abandoned, UUID) { finished = !abandoned; });
    controller->setMode(ModelEditController::VERTEX_OFFSET);
    show(panel);
    auto* const finish = panel.findChild<Button*>("finish_button");
    panel.updatePoints();
    // First the button is compared with the controller's state, then with the value expected here,
    // so that both being wrong together is noticed.
    EXPECT_EQ(finish->isEnabled(), controller->hasFinishedMouseActions());
    EXPECT_FALSE(finish->isEnabled());

    // The first click picks the end vertex at (4, 0, 0), the second gives its new place, 3 further
    // in y.
    click(VertexPoint(4, 0, 0));
    click(VertexPoint(4, 3, 0));
    panel.updatePoints();
    // Has to hold before the button is clicked: Qt gives no click to a disabled button.
    ASSERT_TRUE(controller->hasFinishedMouseActions());
    EXPECT_TRUE(finish->isEnabled());
    QTest::mouseClick(finish, Qt::LeftButton);
    EXPECT_TRUE(finished);
    EXPECT_EQ(controller->mode(), ModelEditController::VERTEX_OFFSET) << "the panel keeps the command waiting";
    manager->cameraManager().removeMouseController(id);
    (void)line;
}

// Needs no offset panel and so runs on the plain vertex fixture.
TEST_F(VertexEditingTest, ScaleCommandIdentityKeysAndPage)
{
    // One instance is held by a shared pointer because the controller takes it as an edit function
    // later; the second only shows that the id comes from the name and is the same for each
    // instance.
    auto first = DynamicPointer<ScaleCommandWidget>::Make(manager.get());
    ScaleCommandWidget second(manager.get());
    EXPECT_EQ(first->id(), UUID::CreateUUID("Scale Command"));
    EXPECT_EQ(second.id(), first->id());
    EXPECT_EQ(first->title().translation(), String("Scale"));
    EXPECT_EQ(first->icon(), String("resize"));
    EXPECT_EQ(first->group().translation(), String("Selection"));
    EXPECT_EQ(first->hint().translation(), String("Scale"));
    // The command's hint has also reached the selection controller of the manager.
    EXPECT_EQ(manager->selectionController()->hint().translation(), String("Scale"));
    EXPECT_TRUE(first->expandedHint().translation().hasSubString("To Scale:\n1) Select a line"));
    EXPECT_TRUE(first->acceptsSelection());
    EXPECT_EQ(first->minimumSelectionCount(), 1u);
    EXPECT_FALSE(first->needsPlacedPoints());
    EXPECT_TRUE(first->usesOptionWidget());
    // The widget is its own option page. The cast picks its QWidget base, since it is a model
    // function as well.
    EXPECT_EQ(first->optionWidget(), static_cast<QWidget*>(first.get()));

    struct Case
    {
        QEvent::Type type;
        Qt::Key key;
        bool consumed;
    };
    // Plus counts on release only, so one stroke scales once. Minus, letters and Equal, which
    // shares a key with plus on US keyboards, are left to others.
    Case const cases[] = {
        {QEvent::KeyRelease, Qt::Key_Plus, true},   {QEvent::KeyPress, Qt::Key_Plus, false},
        {QEvent::KeyRelease, Qt::Key_Minus, false}, {QEvent::KeyRelease, Qt::Key_Equal, false},
        {QEvent::KeyRelease, Qt::Key_A, false},
    };
    for (Case const& c : cases)
    {
        // The event carries no text, so the answer rests on the key code and the event type alone.
        QKeyEvent const key(c.type, c.key, Qt::NoModifier, QString());
        EXPECT_EQ(first->processKeyEvent(QTTools::convert(&key), manager.get(), nullptr), c.consumed)
            << c.key << " " << c.type;
    }

    DynamicPointer<ModelEditController> controller = manager->editManager();
    controller->addEditFunction(DynamicPointer<ModelFunction>(first));
    // Held in a local so that find() and end() belong to the same dictionary.
    Dictionary<UUID, DynamicPointer<ModelFunction>> const functions = controller->modelFunctions();
    auto const found = functions.find(UUID::CreateUUID("Scale Command"));
    ASSERT_NE(found, functions.end());
    // Compared as ModelFunction pointers, because that base may lie at another address than the
    // widget itself.
    EXPECT_EQ(found->second.get(), static_cast<ModelFunction*>(first.get()));
}
