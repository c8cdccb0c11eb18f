// The station's panes on their own, driven with clicks, keys and answers: the station editor with its relative
// placement, the heading editor and the planned hole editor.
#include "KALTO/Editors/OrientationOperationsWidget.h"
#include "KALTO/Editors/PlannedDeploymentWidget.h"
#include "KALTO/Editors/StationEditor.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Library/ModelChooserCombo.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/Calibration.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "Outside/Design/Survey/OrientationOperations.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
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

namespace
{
constexpr double UnitsPerRadian = 32768.0 / 3.14159265358979323846;

/// Replaces a field's text as a user would and ends the edit with Return.
void TypeInto(QLineEdit* field, QString const& text)
{
    field->window()->show();
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

/// The rows the point widget lays its three fields out in.
int LinesOf(PointWidget const* widget)
{
    for (QGridLayout* grid : widget->findChildren<QGridLayout*>())
    {
        int const index = grid->indexOf(widget->field(2));
        if (index < 0)
            continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        return row + 1;
    }
    int const index = widget->layout() != nullptr ? widget->layout()->indexOf(widget->field(2)) : -1;
    if (auto* grid = qobject_cast<QGridLayout*>(widget->layout()); grid != nullptr && index >= 0)
    {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        return row + 1;
    }
    return -1;
}

/// A user's pick in a model combo.
void Pick(ModelChooserCombo* combo, UUID const& id)
{
    if (id == UUID())
        combo->setToNew();
    else
        combo->setCurrentSelection(id);
    emit combo->edited();
}

template <class T> T* Part(QWidget const& pane, char const* name)
{
    T* const found = pane.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void ExpectPoint(Vector<3, double> const& actual, Vector<3, double> const& expected, double tolerance = 1e-9)
{
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "coordinate " << i;
}

/// Keeps an option's value for the test and puts it back afterwards.
template <class T> class OptionScope
{
  public:
    OptionScope(ApplicationOption<T>& option, T const& value) : m_option(option), m_kept(option.value.get())
    {
        m_option.value.set(value);
    }
    ~OptionScope() { m_option.value.set(m_kept); }
    OptionScope(OptionScope const&) = delete;
    OptionScope& operator=(OptionScope const&) = delete;

  private:
    ApplicationOption<T>& m_option;
    T m_kept;
};

class StationPanesTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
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

    StationModel addStation(Model const& parent, Vector<3, double> const& at)
    {
        WLock const lock = manager->writeLock();
        StationModel const station = StationModel::CreateDefault(parent);
        station.setLocation(at);
        manager->addModel(station);
        return station;
    }

    Vector<3, double> worldOf(Model const& model)
    {
        RLock const lock = manager->readLock();
        Matrix<double, 4, 4> const m = model.getCompleteTransform();
        return Vector<3, double>(m[12], m[13], m[14]);
    }

    DynamicPointer<QTDesignObject> pane(Model const& model) { return manager->getQTObject(model.uuid()); }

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
    auto* const combo = Part<ModelChooserCombo>(*editor, "reference_combo");
    EXPECT_TRUE(combo->isListed(r.uuid()));
    EXPECT_FALSE(combo->isListed(s.uuid())) << "a station is no reference of its own";

    Pick(combo, r.uuid());
    ExpectPoint(worldOf(s), Vector<3, double>(10.0, 20.0, 5.0));
    EXPECT_TRUE(editor->isInRelativeMode());
    double const horizontal = std::sqrt(500.0);
    EXPECT_NEAR(Part<QCustomLineEdit>(*editor, "relative_distance_edit")->getUnitValue(true), std::sqrt(525.0), 1e-6);
    EXPECT_NEAR(Part<QCustomLineEdit>(*editor, "relative_heading_edit")->getUnitValue(true),
                std::atan2(20.0, 10.0) * UnitsPerRadian, 1e-3);
    EXPECT_NEAR(Part<QCustomLineEdit>(*editor, "relative_incline_edit")->getUnitValue(true),
                std::atan2(5.0, horizontal) * UnitsPerRadian, 1e-3);
    {
        RLock const lock = manager->readLock();
        LocationOperations const lo(s);
        EXPECT_EQ(lo.locationType(), LocationOperations::RELATIVE_LOCATION);
        EXPECT_EQ(lo.referenceID(), r.uuid());
    }

    // R placed relative to S would close a circle.
    StationEditor other(pane(r));
    auto* const other_combo = Part<ModelChooserCombo>(other, "reference_combo");
    Pick(other_combo, s.uuid());
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    EXPECT_EQ(OpenBox()->windowTitle(), "Circular Dependency Detected");
    EXPECT_TRUE(OpenBox()->text().contains(QString::fromUtf8(s.displayName().c_str())));
    EXPECT_TRUE(OpenBox()->text().contains(QString::fromUtf8(r.displayName().c_str())));
    EXPECT_TRUE(OpenBox()->text().contains("Dependency not applied"));
    CloseBoxes();
    EXPECT_TRUE(other_combo->isNewSelected()) << "the stored placement is shown again";
    {
        RLock const lock = manager->readLock();
        EXPECT_EQ(LocationOperations(r).locationType(), LocationOperations::ABSOLUTE_LOCATION);
    }

    // "None" makes S absolute where it stands, with the relative fields emptied and off.
    Pick(combo, UUID());
    ExpectPoint(worldOf(s), Vector<3, double>(10.0, 20.0, 5.0));
    for (char const* name : {"relative_distance_edit", "relative_heading_edit", "relative_incline_edit"})
    {
        EXPECT_TRUE(Part<QCustomLineEdit>(*editor, name)->text().isEmpty()) << name;
        EXPECT_FALSE(Part<QCustomLineEdit>(*editor, name)->isEnabled()) << name;
    }
    RLock const lock = manager->readLock();
    EXPECT_EQ(LocationOperations(s).locationType(), LocationOperations::ABSOLUTE_LOCATION);
}

TEST_F(StationPanesTest, AStationRightAboveItsReferenceIsVerticalWithTheReferenceHeading)
{
    {
        WLock const lock = manager->writeLock();
        r.setTransform(Matrix<double, 4, 4>::compose(Vector<3, double>(3.0, 4.0, 0.0),
                                                     Vector<3, Angle<double>>(0.0, 0.0, 4000.0),
                                                     Vector<3, double>(1.0, 1.0, 1.0)));
        s.setLocation(Vector<3, double>(3.0, 4.0, 12.0));
    }
    settle();
    StationEditor editor(pane(s));
    Pick(Part<ModelChooserCombo>(editor, "reference_combo"), r.uuid());
    EXPECT_NEAR(Part<QCustomLineEdit>(editor, "relative_incline_edit")->getUnitValue(true), 16384.0, 1e-6);
    EXPECT_NEAR(Part<QCustomLineEdit>(editor, "relative_heading_edit")->getUnitValue(true), 4000.0, 0.01);
    EXPECT_NEAR(Part<QCustomLineEdit>(editor, "relative_distance_edit")->getUnitValue(true), 12.0, 1e-9);
    ExpectPoint(worldOf(s), Vector<3, double>(3.0, 4.0, 12.0), 1e-9);
}

TEST_F(StationPanesTest, ATypedDistanceAsksWhatToKeepAndEachAnswerDoesItsPart)
{
    ShownBoxes const boxes;
    struct Case
    {
        char const* answer;
        bool relative;
        bool moves; // to the typed place, else it stays
    };
    Case const cases[] = {{"Cancel", false, false}, {"Keep Coordinates", true, false}, {"Keep Relative Info", true, true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.answer);
        {
            WLock const lock = manager->writeLock();
            LocationOperations(s).setLocationType(LocationOperations::ABSOLUTE_LOCATION);
            s.setLocation(Vector<3, double>(10.0, 20.0, 5.0));
        }
        settle();
        StationEditor editor(pane(s));
        auto* const heading = Part<QCustomLineEdit>(editor, "relative_heading_edit");
        auto* const incline = Part<QCustomLineEdit>(editor, "relative_incline_edit");
        TypeInto(heading, "30");
        TypeInto(incline, "10");
        TypeInto(Part<QCustomLineEdit>(editor, "relative_distance_edit"), "7");
        // The typed place, from the fields' values in angle units (R stands at the origin, unturned).
        double const h = heading->getUnitValue(true) / UnitsPerRadian;
        double const i = incline->getUnitValue(true) / UnitsPerRadian;
        Vector<3, double> const typed(7.0 * std::cos(i) * std::cos(h), 7.0 * std::cos(i) * std::sin(h),
                                      7.0 * std::sin(i));
        Pick(Part<ModelChooserCombo>(editor, "reference_combo"), r.uuid());
        ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
        EXPECT_EQ(OpenBox()->windowTitle(), "Keep Coordinates or Relative Info");
        ASSERT_TRUE(AnswerBox(c.answer));
        settle();
        ExpectPoint(worldOf(s), c.moves ? typed : Vector<3, double>(10.0, 20.0, 5.0), 1e-6);
        RLock const lock = manager->readLock();
        EXPECT_EQ(LocationOperations(s).locationType() == LocationOperations::RELATIVE_LOCATION, c.relative);
        EXPECT_EQ(Part<ModelChooserCombo>(editor, "reference_combo")->isNewSelected(), !c.relative);
    }
}

TEST_F(StationPanesTest, AnAnswerAfterThePaneClosedChangesNothing)
{
    ShownBoxes const boxes;
    auto editor = std::make_unique<StationEditor>(pane(s));
    TypeInto(Part<QCustomLineEdit>(*editor, "relative_distance_edit"), "7");
    Pick(Part<ModelChooserCombo>(*editor, "reference_combo"), r.uuid());
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    editor.reset();
    ASSERT_TRUE(AnswerBox("Keep Relative Info"));
    ExpectPoint(worldOf(s), Vector<3, double>(10.0, 20.0, 5.0));
    RLock const lock = manager->readLock();
    EXPECT_EQ(LocationOperations(s).locationType(), LocationOperations::ABSOLUTE_LOCATION);
}

// --- Absolute placement, geo-reference, prisms and tools ------------------------------------------------------

TEST_F(StationPanesTest, TypedCoordinatesMoveTheStationByACommandAndTheSameOnesPostNothing)
{
    // A hole of a pattern has no relative placement: the typed point is its world position.
    Model group;
    {
        WLock const lock = manager->writeLock();
        group = project.createChild();
        group.setTransform(Matrix<double, 4, 4>::compose(Vector<3, double>(100.0, 0.0, 0.0),
                                                         Vector<3, Angle<double>>(0.0, 0.0, 16384.0),
                                                         Vector<3, double>(2.0, 2.0, 2.0)));
        manager->addModel(group);
    }
    StationModel const inner = addStation(group, Vector<3, double>(1.0, 0.0, 0.0));
    settle();
    ExpectPoint(worldOf(inner), Vector<3, double>(100.0, 2.0, 0.0));
    StationEditor editor(pane(inner));
    auto* const position = Part<DesignPointWidget>(editor, "position_widget");
    TypeInto(position->field(0), "100");
    runCommands();
    EXPECT_FALSE(manager->commandManager().canUndo()) << "the same coordinates post nothing";
    TypeInto(position->field(0), "150");
    TypeInto(position->field(2), "-4");
    runCommands();
    EXPECT_TRUE(manager->commandManager().canUndo());
    ExpectPoint(worldOf(inner), Vector<3, double>(150.0, 2.0, -4.0), 1e-9);
}

TEST_F(StationPanesTest, AGeoReferenceMovesTheWholeProjectRigidlyWithoutACommand)
{
    OptionScope<bool> const allowed(StationOptions::allow_station_scene_reference, true);
    Model group;
    {
        WLock const lock = manager->writeLock();
        group = project.createChild();
        group.setTransform(Matrix<double, 4, 4>::compose(Vector<3, double>(5.0, 6.0, 7.0),
                                                         Vector<3, Angle<double>>(0.0, 0.0, 16384.0),
                                                         Vector<3, double>(1.0, 1.0, 1.0)));
        manager->addModel(group);
    }
    StationModel const child = addStation(group, Vector<3, double>(1.0, 2.0, 3.0));
    settle();
    Vector<3, double> const before[] = {worldOf(project), worldOf(group), worldOf(child), worldOf(s), worldOf(r)};
    StationEditor editor(pane(child));
    auto* const geo = Part<Button>(editor, "use_as_georeference");
    ASSERT_TRUE(geo->isVisibleTo(&editor));
    editor.show();
    QTest::mouseClick(geo, Qt::LeftButton);
    ASSERT_TRUE(geo->isChecked());
    Vector<3, double> const d(10.0, -20.0, 0.5);
    Vector<3, double> const target = before[2] + d;
    auto* const position = Part<DesignPointWidget>(editor, "position_widget");
    position->setPoint(target);
    emit position->editingFinished();
    runCommands();
    EXPECT_FALSE(manager->commandManager().canUndo());
    Vector<3, double> const after[] = {worldOf(project), worldOf(group), worldOf(child), worldOf(s), worldOf(r)};
    for (unsigned i = 0; i < 5; ++i)
        ExpectPoint(after[i], before[i] + d, 1e-9);
}

TEST_F(StationPanesTest, PrismStationsShowTheirActivePrismAndAClickChoosesAnother)
{
    {
        WLock const lock = manager->writeLock();
        LocationOperations const lo(s);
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
    for (Case const c : {Case{1, "rear_radio"}, Case{-1, "none_radio"}, Case{0, "front_radio"}})
    {
        SCOPED_TRACE(c.checked);
        {
            WLock const lock = manager->writeLock();
            LocationOperations(s).setActivePrismIndex(c.active);
        }
        StationEditor editor(pane(s));
        EXPECT_TRUE(editor.isPrismStation());
        EXPECT_TRUE(Part<QRadioButton>(editor, c.checked)->isChecked());
        EXPECT_TRUE(Part<QWidget>(editor, "prism_settings")->isVisibleTo(&editor));
        EXPECT_EQ(Part<QGroupBox>(editor, "pos_group")->title(), "Prism Position");
    }
    StationEditor editor(pane(s));
    editor.show();
    Part<QRadioButton>(editor, "rear_radio")->click();
    {
        RLock const lock = manager->readLock();
        EXPECT_EQ(LocationOperations(s).activePrismIndex(), 1);
    }

    StationEditor plain(pane(r));
    EXPECT_FALSE(plain.isPrismStation());
    EXPECT_TRUE(Part<QRadioButton>(plain, "custom_prism_radio")->isChecked());
    EXPECT_FALSE(Part<QWidget>(plain, "prism_settings")->isVisibleTo(&plain));
}

TEST_F(StationPanesTest, TheSecondToolMakesTabsAndHorizontalLinesFollowTheTools)
{
    StationEditor editor(pane(r));
    editor.setHorizontal(true);
    EXPECT_EQ(LinesOf(Part<DesignPointWidget>(editor, "position_widget")), 2);
    editor.setHorizontal(false);
    EXPECT_EQ(LinesOf(Part<DesignPointWidget>(editor, "position_widget")), 3);

    auto* const heading = new OrientationOperationsWidget(2, pane(r), nullptr);
    editor.addStationToolWidget(heading);
    auto* const group = Part<QGroupBox>(editor, "stations_group");
    EXPECT_EQ(group->title(), "Heading");
    EXPECT_EQ(editor.findChild<QCustomTabWidget*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    editor.setHorizontal(true);
    EXPECT_EQ(LinesOf(Part<DesignPointWidget>(editor, "position_widget")), 3);

    editor.addStationToolWidget(new PlannedDeploymentWidget(pane(r), nullptr));
    EXPECT_TRUE(group->title().isEmpty());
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
    EXPECT_TRUE(Screenshot(editor, "station_editor.png"));
}

TEST_F(StationPanesTest, KindsOfTargetGetTheirOwnTexts)
{
    Model layer_model, deployment_model;
    {
        WLock const lock = manager->writeLock();
        deployment_model = s.createChild();
        Deployment(deployment_model).setupAsDefaultPlanned(true);
        Deployment(deployment_model).setPlanned(false);
        manager->addModel(deployment_model);
    }
    settle();
    StationEditor deployment(pane(deployment_model));
    EXPECT_EQ(deployment.windowTitle(), "Deployment Setup");
    EXPECT_EQ(Part<QGroupBox>(deployment, "pos_group")->title(), "Collar Offset");
    EXPECT_FALSE(Part<QWidget>(deployment, "station_name_line_edit")->isVisibleTo(&deployment));
    EXPECT_FALSE(deployment.supportsRelative());

    StationEditor none(nullptr);
    for (double const coordinate : none.currentLocation())
        EXPECT_TRUE(std::isnan(coordinate));
}
