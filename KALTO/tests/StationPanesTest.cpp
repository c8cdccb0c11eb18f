// The station's panes on their own, driven with clicks, keys and answers: the station editor with its relative
// placement, the heading editor and the planned hole editor.
#include "KALTO/Editors/OrientationOperationsWidget.h"
#include "KALTO/Editors/PlannedDeploymentWidget.h"
#include "KALTO/Editors/StationEditor.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Library/ModelChooserCombo.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "KALTO/tests/support/TypeIntoField.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/Calibration.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "Outside/Design/Survey/OrientationOperations.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "ScenePanels/Editors/DesignPointWidget.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;
using namespace KALTO::Testing;

namespace
{
// A full turn is 65536 angle units, so π radians are 32768 and a right angle is 16384. Multiply
// radians by this to get units, divide units by it to get radians for sin and cos.
constexpr double StationUnitsPerRadian = 32768.0 / 3.14159265358979323846;

/// The rows the point widget lays its three fields out in.
int PointWidgetLines(PointWidget const* widget)
{
    // The third field stands in the last row used, so its zero-based row plus one is the number of
    // lines: row 1 gives 2, row 2 gives 3. The grid may be nested, hence the search through the
    // child layouts.
    for (QGridLayout* grid : widget->findChildren<QGridLayout*>())
    {
        int const index = grid->indexOf(widget->field(2));
        // indexOf gives -1 for a layout that does not hold the field; the next grid is tried then.
        if (index < 0)
            continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        return row + 1;
    }
    // Fallback to the widget's own layout when no grid found above holds the field.
    int const index = widget->layout() != nullptr ? widget->layout()->indexOf(widget->field(2)) : -1;
    if (auto* grid = qobject_cast<QGridLayout*>(widget->layout()); grid != nullptr && index >= 0)
    {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        return row + 1;
    }
    // Matches neither of the line counts the tests expect, so a changed layout fails the check
    // instead of passing by chance.
    return -1;
}

/// A user's pick in a model combo.
void PickStation(ModelChooserCombo* combo, UUID const& id)
{
    // The null id stands for the combo's "None" entry, which is selected through setToNew instead
    // of by id.
    if (id == UUID())
        combo->setToNew();
    else
        combo->setCurrentSelection(id);
    // The signal is sent by hand once the selection is in place, so the pane's handler reads the
    // new choice as it would after a user's pick.
    emit combo->edited();
}

// Looks a child up by type and object name at any depth, so the names in these tests have to match
// the object names the panes give their widgets. EXPECT is used because ASSERT only works in
// functions returning void.
template <class T> T* StationPart(QWidget const& pane, char const* name)
{
    T* const found = pane.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Compares coordinate by coordinate. A tolerance of 0.0 asks for exactly equal values, which the
// rounding test below relies on.
void ExpectStationPoint(Vector<3, double> const& actual, Vector<3, double> const& expected, double tolerance = 1e-9)
{
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "coordinate " << i;
}

/// Keeps an option's value for the test and puts it back afterwards.
template <class T> class StationOptionScope
{
  public:
    // The old value is copied in the initialiser list, before the body overwrites it.
    StationOptionScope(ApplicationOption<T>& option, T const& value) : m_option(option), m_kept(option.value.get())
    {
        m_option.value.set(value);
    }
    // As a destructor this also runs when an ASSERT leaves the test early, so a changed option
    // does not leak into the next test.
    ~StationOptionScope() { m_option.value.set(m_kept); }
    StationOptionScope(StationOptionScope const&) = delete;
    StationOptionScope& operator=(StationOptionScope const&) = delete;

  private:
    // Held by reference, so the option has to outlive the scope; the tests pass application-wide
    // options.
    ApplicationOption<T>& m_option;
    T m_kept;
};

// Each test starts with a project "Site" holding two stations directly below it: S at (10, 20, 5)
// and R at the origin. With R as the reference, the offset of S is therefore its own position,
// which keeps the expected numbers simple.
class StationPanesTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // The distance fields convert through this unit, so one has to be there; a unit that is
        // already set is left alone.
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        project = Scene{TranslatedString("Site")};
        Project const as_project(project);
        manager->addScene(project, false);
        manager->setActiveProject(project.uuid());
        s = addStation(project, Vector<3, double>(10.0, 20.0, 5.0));
        r = addStation(project, Vector<3, double>(0.0, 0.0, 0.0));
        settle();
    }

    // Creates, places and registers a station under one write lock, so a reader never meets it
    // half set up. The position is in the parent's frame, not the world's. The lock ends on
    // return; callers settle afterwards, before they open a pane on the station.
    StationModel addStation(Model const& parent, Vector<3, double> const& at)
    {
        WLock const lock = manager->writeLock();
        StationModel const station = StationModel::CreateDefault(parent);
        station.setLocation(at);
        manager->addModel(station);
        return station;
    }

    // Elements 12 to 14 of the complete transform are its translation, hence the world position.
    // The read lock is taken here, so the tests call this outside their write-locked blocks.
    Vector<3, double> worldOf(Model const& model)
    {
        RLock const lock = manager->readLock();
        Matrix<double, 4, 4> const m = model.getCompleteTransform();
        return Vector<3, double>(m[12], m[13], m[14]);
    }

    DynamicPointer<QTDesignObject> pane(Model const& model) { return manager->getQTObject(model.uuid()); }

    // Edits in the position fields are posted as commands and take effect when the queue runs.
    // Checks of canUndo or of the new position therefore come after this call.
    void runCommands()
    {
        manager->commandManager().runQueued({});
        settle();
    }

    Scene project;
    StationModel s;
    StationModel r;
};
} // namespace

// --- Relative placement ---------------------------------------------------------------------------------------

TEST_F(StationPanesTest, AReferenceWithNoDistanceKeepsTheCoordinatesAndACircleIsRefused)
{
    ShownBoxes const boxes;
    auto editor = std::make_unique<StationEditor>(pane(s));
    ASSERT_TRUE(editor->supportsRelative());
    EXPECT_FALSE(editor->isInRelativeMode());
    EXPECT_EQ(editor->windowTitle(), "Station");
    auto* const combo = StationPart<ModelChooserCombo>(*editor, "reference_combo");
    EXPECT_TRUE(combo->isListed(r.uuid()));
    EXPECT_FALSE(combo->isListed(s.uuid())) << "a station is no reference of its own";

    // The relative fields are still empty, so there is nothing to choose between: no question is
    // asked, S stays put and the fields are filled from its present offset to R.
    PickStation(combo, r.uuid());
    ExpectStationPoint(worldOf(s), Vector<3, double>(10.0, 20.0, 5.0));
    EXPECT_TRUE(editor->isInRelativeMode());
    // The offset is (10, 20, 5): horizontal √(100 + 400) ≈ 22.36 and distance √525 ≈ 22.91. The
    // heading is atan2(20, 10) ≈ 63.4°, about 11548 units, and the incline atan2(5, 22.36) ≈
    // 12.6°, about 2295 units.
    double const horizontal = std::sqrt(500.0);
    EXPECT_NEAR(StationPart<QCustomLineEdit>(*editor, "relative_distance_edit")->getUnitValue(true), std::sqrt(525.0), 1e-6);
    EXPECT_NEAR(StationPart<QCustomLineEdit>(*editor, "relative_heading_edit")->getUnitValue(true),
                std::atan2(20.0, 10.0) * StationUnitsPerRadian, 1e-3);
    EXPECT_NEAR(StationPart<QCustomLineEdit>(*editor, "relative_incline_edit")->getUnitValue(true),
                std::atan2(5.0, horizontal) * StationUnitsPerRadian, 1e-3);
    {
        RLock const lock = manager->readLock();
        LocationOperations const lo(s);
        EXPECT_EQ(lo.locationType(), LocationOperations::RELATIVE_LOCATION);
        EXPECT_EQ(lo.referenceID(), r.uuid());
    }

    // R placed relative to S would close a circle.
    StationEditor other(pane(r));
    auto* const other_combo = StationPart<ModelChooserCombo>(other, "reference_combo");
    PickStation(other_combo, s.uuid());
    // The box is waited for by pumping events, as the pick may return before it is on screen.
    // ASSERT is needed because the next lines use OpenBox() without a null check.
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    EXPECT_EQ(OpenBox()->windowTitle(), "Circular Dependency Detected");
    EXPECT_TRUE(OpenBox()->text().contains(QString::fromUtf8(s.displayName().c_str())));
    EXPECT_TRUE(OpenBox()->text().contains(QString::fromUtf8(r.displayName().c_str())));
    EXPECT_TRUE(OpenBox()->text().contains("Dependency not applied"));
    CloseBoxes();
    EXPECT_TRUE(other_combo->isNewSelected()) << "the stored placement is shown again";
    {
        // Read in a block of its own, so that the lock is gone before "None" is picked below,
        // which changes the placement of S.
        RLock const lock = manager->readLock();
        EXPECT_EQ(LocationOperations(r).locationType(), LocationOperations::ABSOLUTE_LOCATION);
    }

    // "None" makes S absolute where it stands, with the relative fields emptied and off.
    PickStation(combo, UUID());
    ExpectStationPoint(worldOf(s), Vector<3, double>(10.0, 20.0, 5.0));
    // An absolute station has no distance, heading or incline to show, so old numbers left in
    // these fields would be misleading.
    for (char const* name : {"relative_distance_edit", "relative_heading_edit", "relative_incline_edit"})
    {
        EXPECT_TRUE(StationPart<QCustomLineEdit>(*editor, name)->text().isEmpty()) << name;
        EXPECT_FALSE(StationPart<QCustomLineEdit>(*editor, name)->isEnabled()) << name;
    }
    // Declared last, so it is released first, before the two editors are destroyed.
    RLock const lock = manager->readLock();
    EXPECT_EQ(LocationOperations(s).locationType(), LocationOperations::ABSOLUTE_LOCATION);
}

// With S straight above R the horizontal offset is (0, 0) and has no direction of its own. The
// heading shown is then that of R, and the incline is a full right angle.
TEST_F(StationPanesTest, AStationRightAboveItsReferenceIsVerticalWithTheReferenceHeading)
{
    {
        WLock const lock = manager->writeLock();
        // R is turned by 4000 units, about 22°, so that its heading can be told from a plain 0.
        r.setTransform(Matrix<double, 4, 4>::compose(Vector<3, double>(3.0, 4.0, 0.0),
                                                     Vector<3, Angle<double>>(0.0, 0.0, 4000.0),
                                                     Vector<3, double>(1.0, 1.0, 1.0)));
        s.setLocation(Vector<3, double>(3.0, 4.0, 12.0));
    }
    settle();
    StationEditor editor(pane(s));
    PickStation(StationPart<ModelChooserCombo>(editor, "reference_combo"), r.uuid());
    // 16384 units are 90°, straight up; the distance is the difference in height, 12 - 0.
    EXPECT_NEAR(StationPart<QCustomLineEdit>(editor, "relative_incline_edit")->getUnitValue(true), 16384.0, 1e-6);
    EXPECT_NEAR(StationPart<QCustomLineEdit>(editor, "relative_heading_edit")->getUnitValue(true), 4000.0, 0.01);
    EXPECT_NEAR(StationPart<QCustomLineEdit>(editor, "relative_distance_edit")->getUnitValue(true), 12.0, 1e-9);
    ExpectStationPoint(worldOf(s), Vector<3, double>(3.0, 4.0, 12.0), 1e-9);
}

// Typing a distance before a reference is picked leaves two rival placements, the present
// coordinates and the typed offset. The pane then has to ask, unlike in the first test, where the
// fields were empty.
TEST_F(StationPanesTest, ATypedDistanceAsksWhatToKeepAndEachAnswerDoesItsPart)
{
    ShownBoxes const boxes;
    struct Case
    {
        char const* answer;
        bool relative;
        bool moves; // to the typed place, else it stays
    };
    // "Keep Coordinates" makes S relative without moving it, "Keep Relative Info" makes it
    // relative and moves it, and "Cancel" drops the reference altogether.
    Case const cases[] = {{"Cancel", false, false}, {"Keep Coordinates", true, false}, {"Keep Relative Info", true, true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.answer);
        {
            // Each answer may change type and position, so S is put back to absolute at (10, 20,
            // 5) before every case.
            WLock const lock = manager->writeLock();
            LocationOperations(s).setLocationType(LocationOperations::ABSOLUTE_LOCATION);
            s.setLocation(Vector<3, double>(10.0, 20.0, 5.0));
        }
        settle();
        StationEditor editor(pane(s));
        auto* const heading = StationPart<QCustomLineEdit>(editor, "relative_heading_edit");
        auto* const incline = StationPart<QCustomLineEdit>(editor, "relative_incline_edit");
        // The three values go in before the reference is picked, since it is the pick that raises
        // the question.
        Testing::TypeIntoShownField(heading, "30");
        Testing::TypeIntoShownField(incline, "10");
        Testing::TypeIntoShownField(StationPart<QCustomLineEdit>(editor, "relative_distance_edit"), "7");
        // The typed place, from the fields' values in angle units (R stands at the origin, unturned).
        double const h = heading->getUnitValue(true) / StationUnitsPerRadian;
        double const i = incline->getUnitValue(true) / StationUnitsPerRadian;
        // Distance, incline and heading turned into x, y and z. For i = 10° and h = 30° this gives
        // about (5.97, 3.45, 1.22). The angles are read back from the fields, because the shown
        // unit decides what a typed "30" means.
        Vector<3, double> const typed(7.0 * std::cos(i) * std::cos(h), 7.0 * std::cos(i) * std::sin(h),
                                      7.0 * std::sin(i));
        PickStation(StationPart<ModelChooserCombo>(editor, "reference_combo"), r.uuid());
        ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
        EXPECT_EQ(OpenBox()->windowTitle(), "Keep Coordinates or Relative Info");
        ASSERT_TRUE(AnswerBox(c.answer));
        settle();
        // Only "Keep Relative Info" lands on the typed place; after the other two answers S is
        // still at (10, 20, 5).
        ExpectStationPoint(worldOf(s), c.moves ? typed : Vector<3, double>(10.0, 20.0, 5.0), 1e-6);
        RLock const lock = manager->readLock();
        EXPECT_EQ(LocationOperations(s).locationType() == LocationOperations::RELATIVE_LOCATION, c.relative);
        // After "Cancel" the combo must fall back to "None", or it would show a reference the
        // station does not have.
        EXPECT_EQ(StationPart<ModelChooserCombo>(editor, "reference_combo")->isNewSelected(), !c.relative);
    }
}

// The question is open while the pane that asked it is destroyed. The box itself lives on and can
// still be answered, so the answer's handler must not reach into the dead editor or write to the
// station.
TEST_F(StationPanesTest, AnAnswerAfterThePaneClosedChangesNothing)
{
    ShownBoxes const boxes;
    auto editor = std::make_unique<StationEditor>(pane(s));
    Testing::TypeIntoShownField(StationPart<QCustomLineEdit>(*editor, "relative_distance_edit"), "7");
    PickStation(StationPart<ModelChooserCombo>(*editor, "reference_combo"), r.uuid());
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    // Destroys the pane between question and answer; the order of these steps is the point of the
    // test.
    editor.reset();
    ASSERT_TRUE(AnswerBox("Keep Relative Info"));
    ExpectStationPoint(worldOf(s), Vector<3, double>(10.0, 20.0, 5.0));
    RLock const lock = manager->readLock();
    EXPECT_EQ(LocationOperations(s).locationType(), LocationOperations::ABSOLUTE_LOCATION);
}

TEST_F(StationPanesTest, ATypedRelativeDistanceIsTakenInTheShownUnit)
{
    UnitManager& units = UnitManager::DefaultManager();
    // Units are shared by the whole program, so the distance unit is kept here and put back at the
    // end, for the tests that follow.
    ConstPointer<Unit> const kept = units.unit(UnitCategory::DISTANCE);
    units.setToDefaultImperial(true);
    {
        StationEditor editor(pane(s));
        PickStation(StationPart<ModelChooserCombo>(editor, "reference_combo"), r.uuid());
        // The reference is already set, so a typed distance applies at once and no question comes
        // up.
        Testing::TypeIntoShownField(StationPart<QCustomLineEdit>(editor, "relative_distance_edit"), "10");
        RLock const lock = manager->readLock();
        // 10 ft × 0.3048 = 3.048 m: the field takes feet, while the stored distance stays in
        // metres whatever unit is shown.
        EXPECT_NEAR(LocationOperations(s).relativeDistance(), 3.048, 1e-9) << "10 feet, kept in metres";
    }
    units.setToDefaultMetric(true);
    units.setUnit(UnitCategory::DISTANCE, kept);
}

// --- Absolute placement, geo-reference, prisms and tools ------------------------------------------------------

TEST_F(StationPanesTest, TypedCoordinatesMoveTheStationByACommandAndTheSameOnesPostNothing)
{
    // A hole of a pattern has no relative placement: the typed point is its world position.
    Model group;
    {
        WLock const lock = manager->writeLock();
        group = project.createChild();
        // Scaled by 2, turned by 16384 units (90°) and moved by 100 in x. A child at (1, 0, 0)
        // becomes (2, 0, 0), then (0, 2, 0), then (100, 2, 0) in the world.
        group.setTransform(Matrix<double, 4, 4>::compose(Vector<3, double>(100.0, 0.0, 0.0),
                                                         Vector<3, Angle<double>>(0.0, 0.0, 16384.0),
                                                         Vector<3, double>(2.0, 2.0, 2.0)));
        manager->addModel(group);
    }
    StationModel const inner = addStation(group, Vector<3, double>(1.0, 0.0, 0.0));
    settle();
    ExpectStationPoint(worldOf(inner), Vector<3, double>(100.0, 2.0, 0.0));
    StationEditor editor(pane(inner));
    auto* const position = StationPart<DesignPointWidget>(editor, "position_widget");
    // 100 is the x already shown, so this edit changes nothing and must not leave an entry in the
    // undo history.
    Testing::TypeIntoShownField(position->field(0), "100");
    runCommands();
    EXPECT_FALSE(manager->commandManager().canUndo()) << "the same coordinates post nothing";
    // Only x and z are typed. The world y of 2 has to survive, although the parent's turn and
    // scale mix the axes on the way to the local position.
    Testing::TypeIntoShownField(position->field(0), "150");
    Testing::TypeIntoShownField(position->field(2), "-4");
    runCommands();
    EXPECT_TRUE(manager->commandManager().canUndo());
    ExpectStationPoint(worldOf(inner), Vector<3, double>(150.0, 2.0, -4.0), 1e-9);

    // Below a flattened parent no place can be reached: nothing is posted.
    manager->commandManager().clearHistory();
    Model flat;
    {
        WLock const lock = manager->writeLock();
        flat = project.createChild();
        // A z scale of 0 leaves this transform without an inverse, so a typed world point cannot
        // be turned back into a local one. The child at (1, 1, 1) is pressed to (1, 1, 0) and
        // stays there.
        flat.setTransform(Matrix<double, 4, 4>::Identity().scale(Vector<3, double>(1.0, 1.0, 0.0)));
        manager->addModel(flat);
    }
    StationModel const pressed = addStation(flat, Vector<3, double>(1.0, 1.0, 1.0));
    settle();
    StationEditor flat_editor(pane(pressed));
    Testing::TypeIntoShownField(StationPart<DesignPointWidget>(flat_editor, "position_widget")->field(2), "3");
    runCommands();
    EXPECT_FALSE(manager->commandManager().canUndo());
    ExpectStationPoint(worldOf(pressed), Vector<3, double>(1.0, 1.0, 0.0), 1e-9);
}

TEST_F(StationPanesTest, ConfirmingTheShownRoundedPositionChangesNothing)
{
    // The geo-reference button is used further down, so the option that permits it is switched on
    // for this test.
    StationOptionScope<bool> const allowed(StationOptions::allow_station_scene_reference, true);
    // Coordinates the fields cannot show exactly.
    Vector<3, double> const exact(10.00044, 20.00037, 5.00021);
    {
        WLock const lock = manager->writeLock();
        s.setLocation(exact);
        // Stamps the change, so that what follows the modified time takes note of the new
        // location.
        s.updateModifiedTime(Time::SystemTime());
    }
    settle();
    // A tolerance of 0.0 makes sure that the test itself starts from the unrounded values.
    ExpectStationPoint(worldOf(s), exact, 0.0);
    StationEditor editor(pane(s));
    // Focus and key presses need a shown widget.
    editor.show();
    auto* const position = StationPart<DesignPointWidget>(editor, "position_widget");
    // Return is pressed in each field without typing. If the pane wrote back what the fields show,
    // S would shift by the rounding, for instance by up to 0.00044 in x.
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        position->field(axis)->setFocus();
        QTest::keyClick(position->field(axis), Qt::Key_Return);
    }
    runCommands();
    EXPECT_FALSE(manager->commandManager().canUndo()) << "Return on the shown position posts nothing";
    ExpectStationPoint(worldOf(s), exact, 0.0);

    // The geo-reference button applies the fields too: unchanged, nothing in the project moves.
    auto* const geo = StationPart<Button>(editor, "use_as_georeference");
    QTest::mouseClick(geo, Qt::LeftButton);
    ASSERT_TRUE(geo->isChecked());
    // Now Return applies the fields in geo-reference mode, where a rounding difference would shift
    // the whole project, R included; hence the check of R as well as S.
    QTest::keyClick(position->field(0), Qt::Key_Return);
    runCommands();
    ExpectStationPoint(worldOf(s), exact, 0.0);
    ExpectStationPoint(worldOf(r), Vector<3, double>(0.0, 0.0, 0.0), 0.0);
    // The mode is switched off again, so that the coordinate typed below moves S alone and goes
    // through a command.
    QTest::mouseClick(geo, Qt::LeftButton);
    ASSERT_FALSE(geo->isChecked());
    runCommands();
    EXPECT_FALSE(manager->commandManager().canUndo());

    // A typed coordinate moves the station along that axis only; the others keep their exact values.
    Testing::TypeIntoShownField(position->field(0), "15");
    runCommands();
    EXPECT_TRUE(manager->commandManager().canUndo());
    // y and z have to be the exact 20.00037 and 5.00021, not the rounded values their fields show.
    ExpectStationPoint(worldOf(s), Vector<3, double>(15.0, exact[1], exact[2]), 1e-9);
}

TEST_F(StationPanesTest, AGeoReferenceMovesTheWholeProjectRigidlyWithoutACommand)
{
    StationOptionScope<bool> const allowed(StationOptions::allow_station_scene_reference, true);
    Model group;
    {
        WLock const lock = manager->writeLock();
        group = project.createChild();
        // The group is turned by 90°, so a shift applied in local instead of world axes would show
        // up. The child at (1, 2, 3) turns to (-2, 1, 3) and stands at (3, 7, 10) in the world.
        group.setTransform(Matrix<double, 4, 4>::compose(Vector<3, double>(5.0, 6.0, 7.0),
                                                         Vector<3, Angle<double>>(0.0, 0.0, 16384.0),
                                                         Vector<3, double>(1.0, 1.0, 1.0)));
        manager->addModel(group);
    }
    StationModel const child = addStation(group, Vector<3, double>(1.0, 2.0, 3.0));
    settle();
    // World positions of the project, its group and three stations; index 2 is the child the pane
    // edits, and the order has to match the array read afterwards.
    Vector<3, double> const before[] = {worldOf(project), worldOf(group), worldOf(child), worldOf(s), worldOf(r)};
    StationEditor editor(pane(child));
    auto* const geo = StationPart<Button>(editor, "use_as_georeference");
    // isVisibleTo tells whether the button would be seen once the editor is shown, so it can be
    // checked before show().
    ASSERT_TRUE(geo->isVisibleTo(&editor));
    editor.show();
    QTest::mouseClick(geo, Qt::LeftButton);
    ASSERT_TRUE(geo->isChecked());
    Vector<3, double> const d(10.0, -20.0, 0.5);
    Vector<3, double> const target = before[2] + d;
    auto* const position = StationPart<DesignPointWidget>(editor, "position_widget");
    // Setting the point from code passes the exact target, without the rounding of typed text;
    // editingFinished is then sent by hand to make the pane apply it. The child goes from (3, 7,
    // 10) to (13, -13, 10.5).
    position->setPoint(target);
    emit position->editingFinished();
    runCommands();
    // The move bypasses the command queue, so it leaves nothing to undo.
    EXPECT_FALSE(manager->commandManager().canUndo());
    Vector<3, double> const after[] = {worldOf(project), worldOf(group), worldOf(child), worldOf(s), worldOf(r)};
    // All five positions move by the same world offset d, so distances and directions between them
    // are kept.
    for (unsigned i = 0; i < 5; ++i)
        ExpectStationPoint(after[i], before[i] + d, 1e-9);
}

TEST_F(StationPanesTest, PrismStationsShowTheirActivePrismAndAClickChoosesAnother)
{
    {
        WLock const lock = manager->writeLock();
        LocationOperations const lo(s);
        // Giving S prism locations makes it a prism station: index 0 belongs to the front radio
        // button and sits 1 above, index 1 to the rear one and sits 1 below. An active index of -1
        // means none.
        lo.setPrismLocation(0, Vector<3, double>(0.0, 0.0, 1.0), false);
        lo.setPrismLocation(1, Vector<3, double>(0.0, 0.0, -1.0), false);
        lo.setActivePrismIndex(1);
    }
    settle();
    struct Case
    {
        std::int32_t active;
        char const* checked;
    };
    // The front prism comes last, so that the click on the rear button below is a real change from
    // 0 to 1.
    for (Case const c : {Case{1, "rear_radio"}, Case{-1, "none_radio"}, Case{0, "front_radio"}})
    {
        SCOPED_TRACE(c.checked);
        {
            WLock const lock = manager->writeLock();
            LocationOperations(s).setActivePrismIndex(c.active);
        }
        // A new editor for each case, built after the index is stored, so the checked button comes
        // from the model and not from an earlier state of the pane.
        StationEditor editor(pane(s));
        EXPECT_TRUE(editor.isPrismStation());
        EXPECT_TRUE(StationPart<QRadioButton>(editor, c.checked)->isChecked());
        EXPECT_TRUE(StationPart<QWidget>(editor, "prism_settings")->isVisibleTo(&editor));
        EXPECT_EQ(StationPart<QGroupBox>(editor, "pos_group")->title(), "Prism Position");
    }
    StationEditor editor(pane(s));
    editor.show();
    Time const before = s.getModifiedTime();
    // Lets the clock move on, so that a new stamp differs from the one just read.
    QTest::qWait(2);
    StationPart<QRadioButton>(editor, "rear_radio")->click();
    {
        RLock const lock = manager->readLock();
        EXPECT_EQ(LocationOperations(s).activePrismIndex(), 1);
        EXPECT_FALSE(s.getModifiedTime() == before) << "stamped, so that views and panes hear of it";
    }

    // A station without prism locations falls back to the custom prism button, and the prism
    // settings are hidden.
    StationEditor plain(pane(r));
    EXPECT_FALSE(plain.isPrismStation());
    EXPECT_TRUE(StationPart<QRadioButton>(plain, "custom_prism_radio")->isChecked());
    EXPECT_FALSE(StationPart<QWidget>(plain, "prism_settings")->isVisibleTo(&plain));
}

TEST_F(StationPanesTest, TheSecondToolMakesTabsAndHorizontalLinesFollowTheTools)
{
    StationEditor editor(pane(r));
    // Without a tool beside them the coordinates go side by side in horizontal mode, which takes
    // two lines; otherwise each field has its own line, three in all.
    editor.setHorizontal(true);
    EXPECT_EQ(PointWidgetLines(StationPart<DesignPointWidget>(editor, "position_widget")), 2);
    editor.setHorizontal(false);
    EXPECT_EQ(PointWidgetLines(StationPart<DesignPointWidget>(editor, "position_widget")), 3);

    // Made without a parent and handed to the editor, which takes it into its own widget tree.
    auto* const heading = new OrientationOperationsWidget(2, pane(r), nullptr);
    editor.addStationToolWidget(heading);
    auto* const group = StationPart<QGroupBox>(editor, "stations_group");
    // A single tool needs no tab, so the group box carries the tool's title instead.
    EXPECT_EQ(group->title(), "Heading");
    EXPECT_EQ(editor.findChild<QCustomTabWidget*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    // With a tool present the same call has to leave the point at three lines, where it gave two
    // above.
    editor.setHorizontal(true);
    EXPECT_EQ(PointWidgetLines(StationPart<DesignPointWidget>(editor, "position_widget")), 3);

    // From the second tool on, the tabs carry the names and the group's title is emptied.
    editor.addStationToolWidget(new PlannedDeploymentWidget(pane(r), nullptr));
    EXPECT_TRUE(group->title().isEmpty());
    // The heading editor has a tab widget of its own, which the search also finds. The one wanted
    // is the one that holds the heading editor as a page.
    QCustomTabWidget* tabs = nullptr;
    for (QCustomTabWidget* candidate : group->findChildren<QCustomTabWidget*>())
        if (candidate->indexOf(heading) >= 0)
            tabs = candidate;
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Heading");
    EXPECT_EQ(tabs->tabText(1), "Planned Deployment");
    EXPECT_TRUE(editor.fullscreenTouch());
    editor.resize(900, 520);
    editor.show();
    PumpFor(30);
    // The helper also returns true when no screenshot folder was configured at build time, so this
    // fails only when a picture could not be saved.
    EXPECT_TRUE(KALTO::Testing::Screenshot(editor, "station_editor.png"));
}

TEST_F(StationPanesTest, KindsOfTargetGetTheirOwnTexts)
{
    Model layer_model, deployment_model;
    {
        WLock const lock = manager->writeLock();
        deployment_model = s.createChild();
        // Set up as a planned deployment first, then marked as not planned, which gives a filled
        // deployment that is no plan.
        Deployment(deployment_model).setupAsDefaultPlanned(true);
        Deployment(deployment_model).setPlanned(false);
        manager->addModel(deployment_model);
    }
    settle();
    StationEditor deployment(pane(deployment_model));
    EXPECT_EQ(deployment.windowTitle(), "Deployment Setup");
    // A deployment is placed relative to its station, so its position reads as a collar offset and
    // relative placement is not offered.
    EXPECT_EQ(StationPart<QGroupBox>(deployment, "pos_group")->title(), "Collar Offset");
    EXPECT_FALSE(StationPart<QWidget>(deployment, "station_name_line_edit")->isVisibleTo(&deployment));
    EXPECT_FALSE(deployment.supportsRelative());

    // A pane may be built without a target; its location is then NaN in each coordinate, which
    // cannot be mistaken for the origin.
    StationEditor none(nullptr);
    for (double const coordinate : none.currentLocation())
        EXPECT_TRUE(std::isnan(coordinate));
}

// --- Heading editor ---------------------------------------------------------------------------------------------

namespace
{
// Adds a model of the given type name below the parent. Type and name are set before addModel, so
// the model is complete when it is registered. The caller has to settle before it builds a pane on
// it.
Model AddTypedModel(QTModelManager& manager, Model const& parent, char const* type, char const* name)
{
    WLock const lock = manager.writeLock();
    Model const model = parent.createChild();
    model.setProperty(ModelProperty::TYPE_NAME, type);
    model.setProperty(DesignProperty::NAME, name);
    manager.addModel(model);
    return model;
}

} // namespace

// The component number picks the axis: 0 roll, 1 pitch, 2 heading. Only the heading has tabs and a
// dial drawn from compass pictures; the other two show plain notches instead.
TEST_F(StationPanesTest, EachComponentHasItsTitlesTabsAndDial)
{
    struct Case
    {
        unsigned char component;
        char const* title;
        char const* label;
        bool tabs;
        std::uint32_t dial_entries;
    };
    Case const cases[] = {{0, "Roll", "Roll", false, 0}, {1, "Pitch", "Pitch", false, 0},
                          {2, "Heading", "Grid Heading", true, 2}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.title);
        OrientationOperationsWidget editor(c.component, pane(r));
        EXPECT_EQ(editor.windowTitle(), c.title);
        EXPECT_EQ(StationPart<QCustomLabel>(editor, "heading_offset_label")->text(), c.label);
        EXPECT_EQ(StationPart<QCustomTabWidget>(editor, "calculated_type_tab")->isVisibleTo(&editor), c.tabs);
        auto* const dial = StationPart<QCustomDial>(editor, "direction_dial");
        EXPECT_EQ(dial->notchesVisible(), c.component != 2);
        // ASSERT, since the heading's two entries are indexed just below.
        ASSERT_EQ(dial->icons().size(), c.dial_entries);
        if (c.component == 2)
        {
            EXPECT_EQ(dial->icons()[0].name, String("Images/compass_arrow_markings.png"));
            EXPECT_DOUBLE_EQ(dial->icons()[0].scale, 1.35);
            EXPECT_EQ(dial->icons()[1].name, String("Images/compass_arrow_direction.png"));
        }
    }
}

TEST_F(StationPanesTest, TheHeadingDialDrawsTheCompassInTheLightAndTheDarkTheme)
{
    OrientationOperationsWidget editor(2, pane(r));
    editor.resize(700, 420);
    editor.show();
    auto* const dial = StationPart<QCustomDial>(editor, "direction_dial");
    // The pictures are fetched with the blocking call, so a missing one is reported by name here
    // and not merely as too few red pixels later.
    for (DialIcon const& icon : dial->icons())
        EXPECT_FALSE(QTIconManager::GetIconResourceBlocking(icon.name).isNull()) << icon.name.c_str();
    // This style is shared by the whole program. The theme set in the loop therefore lasts beyond
    // the test unless it is put back, which the last line does.
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    struct Case
    {
        KALTOLightingTheme theme;
        char const* shot;
    };
    for (Case const c : {Case{e_light_theme, "heading_dial_light.png"}, Case{e_dark_theme, "heading_dial_dark.png"}})
    {
        SCOPED_TRACE(c.shot);
        style->setLightingTheme(c.theme);
        // The program's window takes the theme's colours from the style.
        editor.setPalette(style->standardPalette());
        PumpFor(30);
        QImage const face = dial->grab().toImage();
        // The north mark is red in both; the other marks take the theme's ink.
        int red = 0;
        // Counts pixels with strong red and weak green and blue. Greys fail in either theme: (240,
        // 240, 240) has too much green and (10, 10, 10) too little red, so only the north mark is
        // counted.
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                if (QColor const colour = face.pixelColor(x, y);
                    colour.red() > 180 && colour.green() < 110 && colour.blue() < 120)
                    ++red;
        EXPECT_GT(red, 10) << "the compass markings are drawn";
        EXPECT_TRUE(KALTO::Testing::Screenshot(editor, c.shot));
    }
    style->setLightingTheme(e_light_theme);
}

// Covers both directions: a magnetic angle stored in the model adds or removes a tab, and a
// heading typed into the pane turns the model.
TEST_F(StationPanesTest, TheMagneticTabFollowsTheMagneticAngleAndATypedHeadingTurnsTheStation)
{
    OrientationOperationsWidget editor(2, pane(r));
    auto* const tabs = StationPart<QCustomTabWidget>(editor, "calculated_type_tab");
    EXPECT_EQ(tabs->count(), 1) << "no magnetic angle";
    {
        WLock const lock = manager->writeLock();
        OrientationOperations(2, r).setMagneticAngle(1000.0);
    }
    // The model was changed behind the pane's back, so the pane is told to read it again.
    editor.updateValues();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Magnetic");
    EXPECT_NE(StationPart<QCustomLabel>(editor, "magnetic_angle_value")->text(), "-");
    {
        WLock const lock = manager->writeLock();
        // NaN stands for no magnetic angle; a 0 would not do, since it is a valid angle.
        OrientationOperations(2, r).setMagneticAngle(NAN);
    }
    editor.updateValues();
    EXPECT_EQ(tabs->count(), 1);

    // Reset to a known value, so that any later stamp can be told by a plain comparison.
    manager->change_time.set(Time(0));
    auto* const field = StationPart<QCustomLineEdit>(editor, "heading_line_edit");
    Testing::TypeIntoShownField(field, "30");
    // The value is read back in angle units, so the check does not depend on how the shown unit
    // turns "30" into an angle.
    double const typed = field->getUnitValue(true);
    ASSERT_FALSE(std::isnan(typed));
    {
        RLock const lock = manager->readLock();
        double const turned = r.getCompleteTransform().toAngles()[2].value();
        // Angles repeat every 65536 units, so the difference is wrapped before it is compared:
        // -60000 and 5536 differ by one full turn and count as equal.
        EXPECT_NEAR(std::remainder(turned - typed, 65536.0), 0.0, 1e-6);
        EXPECT_EQ(OrientationOperations(2, r).aziType(), 1u);
    }
    // Turning R must not move it.
    ExpectStationPoint(worldOf(r), Vector<3, double>(0.0, 0.0, 0.0), 1e-9);
    EXPECT_NE(manager->change_time.get(), Time(0)) << "the change is stamped";
    editor.resize(700, 420);
    editor.show();
    PumpFor(30);
    EXPECT_TRUE(KALTO::Testing::Screenshot(editor, "orientation_operations.png"));
}

TEST_F(StationPanesTest, PrismStationsAndCopiedCalibrationsShowTheirReferences)
{
    {
        WLock const lock = manager->writeLock();
        // One prism location is enough to turn the back location group into "Orientation Prism"; R
        // has none and keeps the usual titles.
        LocationOperations(s).setPrismLocation(0, Vector<3, double>(0.0, 0.0, 1.0), false);
    }
    OrientationOperationsWidget prism(2, pane(s));
    EXPECT_EQ(StationPart<QGroupBox>(prism, "back_location_group")->title(), "Orientation Prism");
    OrientationOperationsWidget plain(2, pane(r));
    EXPECT_EQ(StationPart<QGroupBox>(plain, "back_location_group")->title(), "Back Location");
    EXPECT_EQ(StationPart<QGroupBox>(plain, "front_location_group")->title(), "Front Location");
    EXPECT_FALSE(StationPart<QWidget>(plain, "copy_heading_widget")->isVisibleTo(&plain)) << "stations copy no heading";

    Model const source = AddTypedModel(*manager, project, "calibration", "Source");
    Model const copy = AddTypedModel(*manager, project, "calibration", "Copy");
    {
        WLock const lock = manager->writeLock();
        OrientationOperations const ops(2, copy);
        // The copy takes its heading from the source model. The pane shows that link in the mirror
        // combo alone, and the front and back reference combos stay at the null id.
        ops.setMirrorFromAzimuth(source.uuid());
        ops.setAziType(4);
    }
    settle();
    OrientationOperationsWidget editor(2, pane(copy));
    EXPECT_TRUE(StationPart<QWidget>(editor, "copy_heading_widget")->isVisibleTo(&editor));
    EXPECT_EQ(StationPart<ModelChooserCombo>(editor, "mirror_heading_combo")->selectedID(), source.uuid());
    // A model is not offered as the source of its own heading.
    EXPECT_FALSE(StationPart<ModelChooserCombo>(editor, "mirror_heading_combo")->isListed(copy.uuid()));
    EXPECT_EQ(StationPart<ModelChooserCombo>(editor, "front_reference_combo")->selectedID(), UUID());
    EXPECT_EQ(StationPart<ModelChooserCombo>(editor, "back_reference_combo")->selectedID(), UUID());
}

TEST_F(StationPanesTest, TheMagneticReferenceIsRedForThePaletteAndCalculateNeedsACallback)
{
    // Built on the manager alone, without a target. There is no model to read a magnetic angle
    // from or to write one to.
    OrientationOperationsWidget editor(2, manager.get());
    EXPECT_TRUE(StationPart<Button>(editor, "calculate_grid_magnetic_offset")->isHidden());
    EXPECT_EQ(StationPart<QCustomTabWidget>(editor, "calculated_type_tab")->count(), 1) << "no Magnetic tab without target";
    // Two palettes that differ only in the text colour: near white as in a dark theme, near black
    // as in a light one. The red has to suit each.
    QPalette dark = editor.palette();
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    QPalette light = editor.palette();
    light.setColor(QPalette::Text, QColor(10, 10, 10));
    editor.setPalette(dark);
    editor.setIsMagneticReference(true, manager.get());
    auto* const label = StationPart<QCustomLabel>(editor, "heading_offset_label");
    // A lambda, so that the colour is read anew at each check; a stored value would miss the
    // change of palette.
    auto const shown = [&]() { return label->palette().color(label->foregroundRole()); };
    // Full red next to light text; next to dark text it becomes the darker (128, 0, 0).
    EXPECT_EQ(shown(), QColor(255, 0, 0, 255));
    EXPECT_TRUE(StationPart<QGroupBox>(editor, "front_location_group")->isFlat());
    EXPECT_EQ(StationPart<QGroupBox>(editor, "back_location_group")->palette().color(QPalette::Text), QColor(255, 0, 0));
    editor.setPalette(light);
    EXPECT_EQ(shown(), QColor(128, 0, 0, 255)) << "a palette change recomputes the colour";

    // Without a target the angle is computed on a scratch scene and signalled.
    std::vector<double> signalled;
    QObject::connect(&editor, &OrientationOperationsWidget::updateMagneticReferenceSignal,
                     [&signalled](Angle<double> angle) { signalled.push_back(angle.value()); });
    // 2000 units, about 11°. The connection is made before this call, as the signal comes out
    // during it and exactly one is expected.
    editor.setAngle(Angle<double>(2000.0));
    ASSERT_EQ(signalled.size(), 1u);
    EXPECT_NEAR(signalled[0], 2000.0, 0.01);

    int calls = 0;
    // The callback is static and shared by all these widgets. The editor above was built before it
    // was set and hid its button; the one below is built afterwards and shows it.
    OrientationOperationsWidget::SetGridMagnetCallback([&calls](Button*) { ++calls; });
    {
        OrientationOperationsWidget with_callback(2, manager.get());
        auto* const calculate = StationPart<Button>(with_callback, "calculate_grid_magnetic_offset");
        EXPECT_FALSE(calculate->isHidden());
        calculate->click();
    }
    // The stored lambda refers to the local counter, so it has to be cleared before the test ends.
    OrientationOperationsWidget::SetGridMagnetCallback({});
    EXPECT_EQ(calls, 1);
}

// --- Planned hole -----------------------------------------------------------------------------------------------

namespace
{
// Gives the vector from the collar to the end of a station's plan in world directions. Both points
// pass through the plan's complete transform, so the translation cancels out while the station's
// turn stays in. Without a plan the result is NaN, which fails any comparison instead of looking
// like a zero offset.
Vector<3, double> PlannedOffset(QTModelManager& manager, Model const& station)
{
    RLock const lock = manager.readLock();
    Deployment const plan = Deployment::GetAssociatedPlan(station);
    if (!plan.isValid())
        return Vector<3, double>(NAN, NAN, NAN);
    Matrix<double, 4, 4> const m = plan.getCompleteTransform();
    Vertex<3, double> const collar = m * Vertex<3, double>(Vector<3, double>(0.0, 0.0, 0.0));
    Vertex<3, double> const end = m * Vertex<3, double>(plan.endPoint());
    return end - collar;
}

// Gives the station a plan of one straight segment. For an unturned and unscaled station,
// PlannedOffset then returns the same offset. The plan is registered last, under the lock; callers
// settle afterwards.
void GiveStationPlan(QTModelManager& manager, Model const& station, Vector<3, double> const& offset)
{
    WLock const lock = manager.writeLock();
    Deployment const plan(station.createChild());
    plan.setupAsDefaultPlanned(false);
    plan.addSegment(offset, false, true);
    manager.addModel(plan);
}
} // namespace

TEST_F(StationPanesTest, ThePlanComesAndGoesWithItsModeAndFollowsTypedAngles)
{
    {
        // A turned station: the typed angles are world directions all the same.
        WLock const lock = manager->writeLock();
        // 5000 units, about 27°: enough that a heading wrongly taken in the station's own frame
        // would miss the expected world direction.
        s.setTransform(Matrix<double, 4, 4>::compose(Vector<3, double>(10.0, 20.0, 5.0),
                                                     Vector<3, Angle<double>>(0.0, 0.0, 5000.0),
                                                     Vector<3, double>(1.0, 1.0, 1.0)));
    }
    settle();
    PlannedDeploymentWidget editor(pane(s));
    EXPECT_EQ(editor.windowTitle(), "Planned Deployment");
    EXPECT_TRUE(StationPart<QRadioButton>(editor, "no_azimuth_offset")->isChecked());
    EXPECT_FALSE(StationPart<QWidget>(editor, "heading_stacked_widget")->isEnabled());
    EXPECT_FALSE(StationPart<QWidget>(editor, "depth_line_edit")->isEnabled());
    EXPECT_FALSE(editor.deployment().isValid());

    // Choosing the mode is what creates the plan; before that there is none and the fields are
    // off.
    StationPart<QRadioButton>(editor, "target_angles_radio")->click();
    ASSERT_TRUE(editor.deployment().isValid());
    EXPECT_TRUE(StationPart<QWidget>(editor, "depth_line_edit")->isEnabled());
    // A new plan goes 10 straight down, which the fields show as an inclination of -16384 units
    // (-90°) and a depth of 10.
    ExpectStationPoint(PlannedOffset(*manager, s), Vector<3, double>(0.0, 0.0, -10.0), 1e-9);
    auto* const inclination = StationPart<QCustomLineEdit>(editor, "inclination_line_edit");
    auto* const heading = StationPart<QCustomLineEdit>(editor, "heading_line_edit");
    EXPECT_NEAR(inclination->getUnitValue(true), -16384.0, 1e-6);
    EXPECT_NEAR(StationPart<QCustomLineEdit>(editor, "depth_line_edit")->getUnitValue(true), 10.0, 1e-9);

    // A vertical plan leaves the heading field as it is.
    Testing::TypeIntoShownField(heading, "40");
    double const typed_heading = heading->getUnitValue(true);
    // A vertical plan has no heading to read back, so a refresh must not wipe what the user has
    // typed; it is used as soon as the inclination leaves the vertical.
    editor.updateValues();
    EXPECT_NEAR(heading->getUnitValue(true), typed_heading, 1e-9);

    // 30° down, in angle units (how the unit shows them is the unit's own business).
    inclination->setUnitValue(-5461.0);
    // The value was set from code, so the end of editing is signalled by hand to have it applied.
    emit inclination->editingFinishedSignal();
    double const inc = inclination->getUnitValue(true) / StationUnitsPerRadian;
    double const head = heading->getUnitValue(true) / StationUnitsPerRadian;
    // The unit vector of the two angles. An inclination of -5461 units, about -30°, gives a z of
    // about -0.5, so a depth of 10 ends about 5 below the collar.
    Vector<3, double> const direction(std::cos(inc) * std::cos(head), std::cos(inc) * std::sin(head), std::sin(inc));
    ExpectStationPoint(PlannedOffset(*manager, s), direction * 10.0, 1e-3);

    Testing::TypeIntoShownField(StationPart<QCustomLineEdit>(editor, "depth_line_edit"), "25");
    // A new depth stretches the plan along the same direction: the end is now about 12.5 below the
    // collar.
    ExpectStationPoint(PlannedOffset(*manager, s), direction * 25.0, 2e-3);

    // "Default" shows the plan's offset is the default end within 0.001.
    Vector<3, double> const offset = PlannedOffset(*manager, s);
    // 0.0005 off in x and y lies inside the 0.001 tolerance, so the button counts the plan as the
    // default. The scope also puts the user's default back at the end, after the direct change and
    // the click below.
    StationOptionScope<Vertex<3, double>> const kept(DeploymentOptions::default_end_of_deployment,
                                              Vertex<3, double>(offset + Vector<3, double>(0.0005, -0.0005, 0.0)));
    editor.updateValues();
    auto* const make_default = StationPart<Button>(editor, "make_this_default");
    EXPECT_TRUE(make_default->isChecked());
    // 0.002 off in x alone is outside the tolerance, so the button must come up unchecked.
    DeploymentOptions::default_end_of_deployment.value.set(Vertex<3, double>(offset + Vector<3, double>(0.002, 0, 0)));
    editor.updateValues();
    EXPECT_FALSE(make_default->isChecked());
    // The click copies the plan's offset into the option, so the small difference set above is
    // gone.
    make_default->click();
    ExpectStationPoint(DeploymentOptions::default_end_of_deployment.value.get(), offset, 1e-9);

    editor.resize(600, 300);
    editor.show();
    PumpFor(400); // the page's animation ends
    EXPECT_TRUE(KALTO::Testing::Screenshot(editor, "planned_deployment.png"));

    StationPart<QRadioButton>(editor, "no_azimuth_offset")->click();
    settle();
    EXPECT_FALSE(editor.deployment().isValid()) << "None deletes the plan";
}

TEST_F(StationPanesTest, AnEndPointSetsTheTargetAndTheCollarItselfChangesNothing)
{
    GiveStationPlan(*manager, s, Vector<3, double>(0.0, 0.0, -10.0));
    settle();
    PlannedDeploymentWidget editor(pane(s));
    EXPECT_TRUE(StationPart<QRadioButton>(editor, "target_angles_radio")->isChecked()) << "a plan shows its angles";
    StationPart<QRadioButton>(editor, "bottom_target_radio")->click();
    auto* const end = StationPart<PointWidget>(editor, "end_point");
    // The end point is a world position. S stands at (10, 20, 5), so the offset is (13 - 10, 24 -
    // 20, -7 - 5) = (3, 4, -12).
    end->setPoint(Vector<3, double>(13.0, 24.0, -7.0));
    emit end->editingFinished();
    ExpectStationPoint(PlannedOffset(*manager, s), Vector<3, double>(3.0, 4.0, -12.0), 1e-9);
    // The end is now the collar itself, which would be a plan without length or direction; it is
    // ignored and the earlier target stays.
    end->setPoint(Vector<3, double>(10.0, 20.0, 5.0));
    emit end->editingFinished();
    ExpectStationPoint(PlannedOffset(*manager, s), Vector<3, double>(3.0, 4.0, -12.0), 1e-9);
}

TEST_F(StationPanesTest, SetForAllCreatesSilentlyAndAsksBeforeOverridingExistingPlans)
{
    ShownBoxes const boxes;
    GiveStationPlan(*manager, s, Vector<3, double>(1.0, 0.0, -5.0));
    settle();
    {
        PlannedDeploymentWidget editor(pane(s));
        // R has no plan yet, so it gets a copy of the one of S without a question.
        StationPart<Button>(editor, "apply_to_all_holes")->click();
        PumpFor(30);
        EXPECT_EQ(OpenBox(), nullptr) << "no other station had a plan";
        ExpectStationPoint(PlannedOffset(*manager, r), Vector<3, double>(1.0, 0.0, -5.0), 1e-9);
    }
    // T and U bring plans of their own, while the bare station has none; together with R, which
    // now has one, this mixes both kinds in one run.
    StationModel const t = addStation(project, Vector<3, double>(50.0, 0.0, 0.0));
    StationModel const u = addStation(project, Vector<3, double>(60.0, 0.0, 0.0));
    StationModel const bare = addStation(project, Vector<3, double>(70.0, 0.0, 0.0));
    GiveStationPlan(*manager, t, Vector<3, double>(0.0, 0.0, -2.0));
    GiveStationPlan(*manager, u, Vector<3, double>(0.0, 0.0, -2.0));
    settle();
    {
        WLock const lock = manager->writeLock();
        // Sets the segment of S to a length of 8 in the same direction, so its plan differs from
        // the one R received: (1, 0, -5) becomes about (1.57, 0, -7.84).
        Deployment(Deployment::GetAssociatedPlan(s)).adjustLength(0, 8.0);
    }
    Vector<3, double> const offset = PlannedOffset(*manager, s);
    struct Case
    {
        char const* answer;
        bool overrides;
        char const* count; // the second time the bare station has its plan from the first
    };
    // The order matters. In the first round R, T and U have plans, which makes 3; that round gives
    // the bare station one too, so the second counts 4.
    for (Case const c : {Case{"Keep Existing", false, "3"}, Case{"Override", true, "4"}})
    {
        SCOPED_TRACE(c.answer);
        PlannedDeploymentWidget editor(pane(s));
        StationPart<Button>(editor, "apply_to_all_holes")->click();
        ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
        EXPECT_EQ(OpenBox()->windowTitle(), "Override Existing Planned Holes");
        EXPECT_TRUE(OpenBox()->text().startsWith(QString(c.count) + " existing plans have been detected. Do you"))
            << OpenBox()->text().toStdString();
        // Checked while the question is still open: stations without a plan do not wait for the
        // answer.
        ExpectStationPoint(PlannedOffset(*manager, bare), offset, 1e-9);
        ASSERT_TRUE(AnswerBox(c.answer));
        for (Model const& other : {static_cast<Model>(r), static_cast<Model>(t), static_cast<Model>(u)})
            if (c.overrides)
                ExpectStationPoint(PlannedOffset(*manager, other), offset, 1e-9);
        // "Keep Existing" leaves R with its first copy and T with its own plan.
        if (!c.overrides)
        {
            ExpectStationPoint(PlannedOffset(*manager, r), Vector<3, double>(1.0, 0.0, -5.0), 1e-9);
            ExpectStationPoint(PlannedOffset(*manager, t), Vector<3, double>(0.0, 0.0, -2.0), 1e-9);
        }
    }

    // A plan deleted, or the pane closed, before the answer: nothing is written, nothing breaks.
    {
        WLock const lock = manager->writeLock();
        // Shortened from 8 to 3, so the plan of S differs once more from the copies and an
        // override can be seen.
        Deployment(Deployment::GetAssociatedPlan(s)).adjustLength(0, 3.0);
    }
    auto editor = std::make_unique<PlannedDeploymentWidget>(pane(s));
    StationPart<Button>(*editor, "apply_to_all_holes")->click();
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    // The plan of T disappears while the question is open, although it was among those to be
    // overridden. The answer must skip it and still carry on with the others.
    manager->deleteObject(Deployment::GetAssociatedPlan(t).uuid());
    settle();
    ASSERT_TRUE(AnswerBox("Override"));
    // Overriding changes existing plans only; it must not bring the deleted one back.
    EXPECT_FALSE(Deployment::GetAssociatedPlan(t).isValid());
    // The same direction with length 3 instead of 8, hence the factor 3/8.
    ExpectStationPoint(PlannedOffset(*manager, u), offset * (3.0 / 8.0), 1e-9);
    StationPart<Button>(*editor, "apply_to_all_holes")->click();
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    // Destroys the pane while its question is open; the box can still be answered, and U must keep
    // the plan it has.
    editor.reset();
    ASSERT_TRUE(AnswerBox("Override"));
    ExpectStationPoint(PlannedOffset(*manager, u), offset * (3.0 / 8.0), 1e-9);
}
