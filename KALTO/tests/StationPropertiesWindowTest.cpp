// The station's properties in the main window: opened from the row of the "Project" dock, with the heading,
// planned hole, deployments and line-of-sight panes around the station editor; calibrations and point
// measurements get their own first pane.
#include "Base/Application/ApplicationResource.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Editors/OrientationOperationsWidget.h"
#include "KALTO/Editors/StationEditor.h"
#include "KALTO/Library/ModelChooserCombo.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/PropertiesWindowTestSupport.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Design/Survey/DrillPattern.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Editors/DesignPointWidget.h"

#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <memory>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Switches a boolean option on for the lifetime of the object and puts the earlier value back in
// the destructor, so a test that leaves early through a failed ASSERT still restores it for the
// tests that follow.
class StationWindowOption
{
  public:
    // The old value is read in the initializer list, before the body sets true; an option that was
    // already on therefore stays on after destruction.
    explicit StationWindowOption(ApplicationOption<bool>& option) : m_option(option), m_kept(option.value.get())
    {
        m_option.value.set(true);
    }
    ~StationWindowOption() { m_option.value.set(m_kept); }
    // A copy would restore the option a second time, possibly while the first holder still needs
    // it on.
    StationWindowOption(StationWindowOption const&) = delete;
    StationWindowOption& operator=(StationWindowOption const&) = delete;

  private:
    // Held by reference, so the option has to outlive this object.
    ApplicationOption<bool>& m_option;
    bool m_kept;
};

// Fixture with one project holding two stations, a calibration, a point measurement and a row with
// a hole beneath it. The models are added before the window starts, so their rows can be opened
// from the project dock.
class StationPropertiesWindowTest : public PropertiesWindowTest
{
  protected:
    void SetUp() override
    {
        PropertiesWindowTest::SetUp();
        project = addProject("Site");
        {
            // The inner block limits the write lock to building the models; it is released before
            // startWindow() runs.
            WLock const lock = manager->writeLock();
            s = StationModel::CreateDefault(project);
            // Three different coordinates, so a mixed-up axis shows in the checks. The station r
            // keeps its default location.
            s.setLocation(Vector<3, double>(10.0, 20.0, 5.0));
            manager->addModel(s);
            r = StationModel::CreateDefault(project);
            manager->addModel(r);
            calibration = project.createChild();
            calibration.setProperty(ModelProperty::TYPE_NAME, "calibration");
            calibration.setProperty(DesignProperty::NAME, "Calibration");
            manager->addModel(calibration);
            measurement = project.createChild();
            measurement.setProperty(ModelProperty::TYPE_NAME, PointMeasureModel::TypeName());
            manager->addModel(measurement);
            // The hole's parent is this row and not the project, which is what sets it apart from
            // s and r in the tests.
            Model const row = project.createChild();
            row.setProperty(ModelProperty::TYPE_NAME, DrillPattern::RowTypeName());
            manager->addModel(row);
            hole = StationModel::CreateDefault(row);
            manager->addModel(hole);
        }
        startWindow();
    }

    // Reads elements 12 to 14 of the complete transform, which hold the translation: for s after
    // set-up they give 10, 20 and 5. The result is returned by value, so it stays usable once the
    // read lock is gone.
    Vector<3, double> worldOf(Model const& model)
    {
        RLock const lock = manager->readLock();
        Matrix<double, 4, 4> const m = model.getCompleteTransform();
        return Vector<3, double>(m[12], m[13], m[14]);
    }

    // Edits made in the window are expected to show through these members, so the tests read
    // results from them directly.
    Scene project;
    StationModel s, r, hole;
    Model calibration, measurement;
};
} // namespace

TEST_F(StationPropertiesWindowTest, AStationOpensWithItsPanesAndIsPlacedByKeysAndByReference)
{
    // The options are on before the dialog opens, and the holders live until the end of the test.
    StationWindowOption const orientation(StationOptions::allow_station_orientation);
    StationWindowOption const plan(StationOptions::enable_planned_hole_control);
    StationWindowOption const sight(StationOptions::station_line_of_sight);
    DesignObjectDialog* const dialog = openFromProjectDock(s);
    ASSERT_NE(dialog, nullptr);
    // Compares the whole list, so an extra, absent or reordered pane fails too.
    EXPECT_EQ(Titles(*dialog), (std::vector<std::string>{"Station", "Heading", "Planned Deployment", "Deployments",
                                                         "Line of Sight", "Properties"}));
    auto* const editor = qobject_cast<StationEditor*>(dialog->pages()[0]);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->supportsRelative());

    auto* const position = editor->findChild<DesignPointWidget*>("position_widget");
    ASSERT_NE(position, nullptr);
    // The window's coordinate unit keeps the base axes: the first field is the first base coordinate.
    TypeIntoWindowField(position->field(0), "12");
    // Runs before the transform is read, so the typed value has reached the model: (10, 20, 5)
    // becomes (12, 20, 5), with the second coordinate untouched.
    updatePass();
    EXPECT_NEAR(worldOf(s)[0], 12.0, 1e-9);
    EXPECT_NEAR(worldOf(s)[1], 20.0, 1e-9);

    auto* const combo = editor->findChild<ModelChooserCombo*>("reference_combo");
    ASSERT_NE(combo, nullptr);
    combo->setCurrentSelection(r.uuid());
    // The signal is emitted by hand after the selection is set, standing in for a user's choice.
    emit combo->edited();
    updatePass();
    // Choosing a reference must not move the station: it stays at 12 and 5 in world terms, while
    // the relative fields below must hold real numbers.
    EXPECT_NEAR(worldOf(s)[0], 12.0, 1e-9);
    EXPECT_NEAR(worldOf(s)[2], 5.0, 1e-9);
    for (char const* name : {"relative_heading_edit", "relative_incline_edit", "relative_distance_edit"})
        EXPECT_FALSE(std::isnan(editor->findChild<QCustomLineEdit*>(name)->getUnitValue(true))) << name;
    qt->mainWindow()->resize(1200, 800);
    PumpFor(30);
    EXPECT_TRUE(KALTO::Testing::Screenshot(*qt->mainWindow(), "station_properties.png"));

    // In R's pane, S as the reference would close a circle.
    DesignObjectDialog* const other = openFromProjectDock(r);
    ASSERT_NE(other, nullptr);
    auto* const other_combo = other->pages()[0]->findChild<ModelChooserCombo*>("reference_combo");
    ASSERT_NE(other_combo, nullptr);
    other_combo->setCurrentSelection(s.uuid());
    emit other_combo->edited();
    // The box appears while events are pumped, and the ASSERT keeps the lines below from
    // dereferencing a null box.
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    EXPECT_EQ(OpenBox()->windowTitle(), "Circular Dependency Detected");
    EXPECT_TRUE(OpenBox()->text().contains(QString::fromUtf8(s.displayName().c_str())));
    EXPECT_TRUE(OpenBox()->text().contains(QString::fromUtf8(r.displayName().c_str())));
    CloseBoxes();
}

TEST_F(StationPropertiesWindowTest, AHoleHoldsItsToolsAsTabsAndOtherKindsOpenOnTheirOwnPane)
{
    StationWindowOption const orientation(StationOptions::allow_station_orientation);
    StationWindowOption const plan(StationOptions::enable_planned_hole_control);
    DesignObjectDialog* const hole_dialog = openFromProjectDock(hole);
    ASSERT_NE(hole_dialog, nullptr);
    auto* const hole_editor = qobject_cast<StationEditor*>(hole_dialog->pages()[0]);
    ASSERT_NE(hole_editor, nullptr);
    EXPECT_FALSE(hole_editor->supportsRelative());
    // The hole's tools sit inside the editor, so "Deployments" directly follows the first pane,
    // where the station had "Heading" and "Planned Deployment" in between.
    ASSERT_EQ(hole_editor->stationToolWidgets().size(), 2u);
    EXPECT_TRUE(hole_editor->findChild<QGroupBox*>("stations_group")->title().isEmpty());
    EXPECT_EQ(Titles(*hole_dialog)[1], "Deployments");

    DesignObjectDialog* const calibration_dialog = openFromProjectDock(calibration);
    ASSERT_NE(calibration_dialog, nullptr);
    std::vector<std::string> const titles = Titles(*calibration_dialog);
    // Guards the two indexed reads that follow.
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Heading");
    EXPECT_EQ(titles[1], "Deployments");
    EXPECT_NE(qobject_cast<OrientationOperationsWidget*>(calibration_dialog->pages()[0]), nullptr);

    DesignObjectDialog* const measurement_dialog = openFromProjectDock(measurement);
    ASSERT_NE(measurement_dialog, nullptr);
    EXPECT_EQ(Titles(*measurement_dialog)[0], "Point Measurement");
    auto* const label = measurement_dialog->pages()[0]->findChild<QCustomLineEdit*>("station_name_line_edit");
    ASSERT_NE(label, nullptr);
    TypeIntoWindowField(label, "Crest");
    updatePass();
    // Taken after the edit has been processed and held until the test ends, covering the label
    // read.
    RLock const lock = manager->readLock();
    EXPECT_EQ(PointMeasureModel(measurement).label(), String("Crest"));
}
