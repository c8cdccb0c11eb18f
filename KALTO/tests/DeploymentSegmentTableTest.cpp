// The readings of a deployment in a table and the pop-up editor of one reading, driven by clicks and keys.
#include "KALTO/Tables/DeploymentSegmentTable.h"

#include "Base/Units/Unit.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Tables/DeploymentSegmentWidget.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
// Angle units per degree, about 182.04: a half turn is 32768 units, so 90 degrees come to 16384.
constexpr double SegmentDegrees = 32768.0 / 180.0;

/// Straight down: depression 90 degrees.
Vector<3, Angle<double>> SegmentDown()
{
    return Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(90.0 * SegmentDegrees), Angle<double>(0.0));
}

// Builds a model of the deployment type under the parent and adds equal segments, all straight
// down. Three segments of 2.0 thus end at depths 2, 4 and 6.
Deployment NewSegmentDeployment(Model const& parent, int segments, double length)
{
    Model model = parent.createChild();
    model.setType(Deployment::TypeName());
    Deployment const deployment(model);
    // The last argument is true for the final segment only: false, false, true for three segments.
    for (int i = 0; i < segments; ++i)
        deployment.addSegment(length, SegmentDown(), true, i + 1 == segments);
    return deployment;
}

/// Closes every box still open, so a failed test leaves none to the next.
void CloseSegmentBoxes()
{
    while (QMessageBox* box = KALTO::Testing::OpenBox())
    {
        // Events are pumped after closing, so that the box is gone before the loop looks for an
        // open one again.
        box->done(QMessageBox::Cancel);
        KALTO::Testing::PumpFor(10);
    }
}

// Expected texts go through the same unit manager as the table, so the tests compare readings
// without fixing the unit or its number format.
String SegmentDistanceCell(double value)
{
    return UnitManager::DefaultManager().unit(UnitCategory::DISTANCE)->convertToString(value, false, 2, 2, 0, true, 0);
}

QString SegmentCell(QTableWidget const& table, int row, int column)
{
    // A cell without an item reads as an empty text, which keeps it distinct from the "-" of a
    // reading that has no value.
    QTableWidgetItem const* item = table.item(row, column);
    return item == nullptr ? QString() : item->text();
}

// Gives each test a deployment 6 long and a plan 5 long, both straight down under one scene, so
// the deployment runs 1 past the plan. The tests change the model directly and use the handle to
// pass the change on to the table.
class DeploymentSegmentTableTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        // The time zone belongs to the whole process. It is kept here and put back in TearDown,
        // where an empty saved value means that the variable is removed.
        m_tz = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed variable; TearDown needs the same call after
        // restoring it.
        tzset();
        ModelManagerTest::SetUp();
        // The expected texts need a distance unit, so the metric defaults are set only when none
        // is there yet.
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        scene = addSettledScene("Site");
        deployment = NewSegmentDeployment(scene, 3, 2.0);
        plan = NewSegmentDeployment(scene, 1, 5.0);
        plan.setPlanned(true);
        manager->addModel(deployment);
        manager->addModel(plan);
        settle();
        // Asked for after the models were announced and settled, since the manager has to know the
        // deployment before it can give a handle for it.
        handle = manager->getQTObject(deployment.uuid());
    }
    void TearDown() override
    {
        // Open boxes are closed and the handle is dropped while the base fixture is still up; only
        // then is it torn down.
        CloseSegmentBoxes();
        handle = nullptr;
        ModelManagerTest::TearDown();
        if (m_tz.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_tz.c_str(), 1);
        tzset();
    }
    /// Stamps the deployment and runs a tick, so its handle reports the update.
    void tick()
    {
        // Direct changes to the deployment do not count as shown until this has run, so tests call
        // it between a change and the check of the table.
        handle->update();
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
    }
    Scene scene;
    Deployment deployment;
    Deployment plan;
    DynamicPointer<QTDesignObject> handle;

  private:
    std::string m_tz;
};

/// Clicks the edit button of the row and returns the editor it opened.
DeploymentSegmentWidget* OpenSegmentEditor(DeploymentSegmentTable& table, int row)
{
    // A missing cell widget, or one that is not a button, gives null, so the caller's assertion
    // fails instead of the click crashing.
    auto* const button = qobject_cast<Button*>(table.cellWidget(row, DeploymentSegmentTable::EDIT));
    if (button == nullptr)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    return table.openEditor();
}

/// Types the text into the field and presses Enter.
void TypeIntoSegmentField(QCustomLineEdit* field, QString const& text)
{
    field->setFocus();
    // The old text is selected and removed first, so the new text replaces it. With an empty text
    // the field is left blank and Enter is still pressed, which is how a test submits an emptied
    // field.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}
} // namespace

TEST_F(DeploymentSegmentTableTest, RowsDeviationsAndVisibility)
{
    DeploymentSegmentTable table(nullptr);
    // The columns and their headings exist before any deployment is set; only the rows depend on
    // one.
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 11);
    EXPECT_EQ(table.horizontalHeaderItem(1)->text(), QString("AZ"));
    EXPECT_EQ(table.horizontalHeaderItem(6)->toolTip(), QString("Time of Reading"));
    // The columns run from 0 to 10, so 11 is the first value outside them and has to give an empty
    // title.
    EXPECT_TRUE(DeploymentSegmentTable::HeadingTitle(DeploymentSegmentTable::DeploymentSectionInfo(11)).isEmpty());
    table.setDeployment(handle);
    table.resize(900, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    // Three readings straight down; the plan is 5 long straight down.
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(SegmentCell(table, 0, DeploymentSegmentTable::LENGTH), QString(SegmentDistanceCell(2.0).c_str()));
    // The second reading ends at depth 4, still on the plan's line from 0 to 5, so its deviation
    // is 0.
    EXPECT_EQ(SegmentCell(table, 1, DeploymentSegmentTable::DEVIATION), QString(SegmentDistanceCell(0.0).c_str()));
    // The third reading is 1 past the plan's last vertex.
    EXPECT_EQ(SegmentCell(table, 2, DeploymentSegmentTable::DEVIATION), QString(SegmentDistanceCell(1.0).c_str()));
    // The deviation of 1 is taken relative to the 6 reached along the deployment: 1 / 6 is 16.67
    // percent.
    EXPECT_TRUE(SegmentCell(table, 2, DeploymentSegmentTable::PERCENT_DEVIATION).startsWith("16.67"));
    // Only the form of the time is checked, because its value depends on when the test runs.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$")
                    .match(SegmentCell(table, 0, DeploymentSegmentTable::TIME))
                    .hasMatch());
    EXPECT_FALSE(table.isColumnHidden(DeploymentSegmentTable::DEVIATION));
    EXPECT_TRUE(table.isColumnHidden(DeploymentSegmentTable::QUALITY)) << "no grades";
    EXPECT_FALSE(table.isColumnHidden(DeploymentSegmentTable::EDIT));

    // The segment walk and the table agree.
    Buffer<Vector<3, double>> const line{Vector<3, double>(0, 0, 0), Vector<3, double>(10, 0, 0)};
    // The nearest point lies inside the segment, at (5, 0, 0), which leaves 3 squared. The next
    // two points fall beyond an end and are measured to that end: 2 squared is 4 from the start,
    // and 2 squared plus 1 squared is 5 from (10, 0, 0).
    EXPECT_DOUBLE_EQ(DeploymentSegmentTable::SquaredDistanceToPolyline(Vector<3, double>(5, 3, 0), line), 9.0);
    EXPECT_DOUBLE_EQ(DeploymentSegmentTable::SquaredDistanceToPolyline(Vector<3, double>(-2, 0, 0), line), 4.0);
    EXPECT_DOUBLE_EQ(DeploymentSegmentTable::SquaredDistanceToPolyline(Vector<3, double>(12, 0, 1), line), 5.0);
    // A line without points has no distance, and NaN says so where 0 would read as a perfect
    // match.
    EXPECT_TRUE(std::isnan(DeploymentSegmentTable::SquaredDistanceToPolyline(Vector<3, double>(0, 0, 0), {})));

    // Grades show the quality column at once; hiding it needs no rebuild.
    QTableWidgetItem* const before = table.item(0, DeploymentSegmentTable::LENGTH);
    deployment.setQuality(0, DeploymentQualityFactor::GOOD);
    tick();
    EXPECT_FALSE(table.isColumnHidden(DeploymentSegmentTable::QUALITY));
    EXPECT_NE(table.item(0, DeploymentSegmentTable::QUALITY), nullptr);
    table.setShowQuality(false);
    EXPECT_TRUE(table.isColumnHidden(DeploymentSegmentTable::QUALITY));
    // Taken after the last change, so that the comparison below tests only the repeated
    // setDeployment. An unchanged item pointer means that the rows were not made anew.
    QTableWidgetItem* const rebuilt = table.item(0, DeploymentSegmentTable::LENGTH);
    table.setDeployment(manager->getQTObject(deployment.uuid()));
    EXPECT_EQ(table.item(0, DeploymentSegmentTable::LENGTH), rebuilt) << "the same object is not rebuilt";
    (void)before;

    // Without a plan the deviations read "-" and are hidden.
    plan.setPlanned(false);
    // The plan is a different model from the one the table shows; the tick stamps the deployment,
    // so the table works out its deviations again.
    tick();
    EXPECT_EQ(SegmentCell(table, 0, DeploymentSegmentTable::DEVIATION), QString("-"));
    EXPECT_EQ(SegmentCell(table, 0, DeploymentSegmentTable::PERCENT_DEVIATION), QString("-"));
    EXPECT_TRUE(table.isColumnHidden(DeploymentSegmentTable::DEVIATION));
    EXPECT_TRUE(table.isColumnHidden(DeploymentSegmentTable::PERCENT_DEVIATION));
    EXPECT_TRUE(KALTO::Testing::Screenshot(table, "deployment_segments.png"));

    // Touch mode hides the first two coordinates outside report mode.
    WidgetMode const mode = WidgetOptions::widget_mode.value.get();
    WidgetOptions::widget_mode.value.set(WidgetMode(1));
    table.setIsReport(false);
    EXPECT_TRUE(table.isColumnHidden(DeploymentSegmentTable::COORDINATE_0));
    EXPECT_TRUE(table.isColumnHidden(DeploymentSegmentTable::COORDINATE_1));
    EXPECT_FALSE(table.isColumnHidden(DeploymentSegmentTable::COORDINATE_2));
    WidgetOptions::widget_mode.value.set(mode);

    // Report mode: time, two coordinates and edit go; the minimum height covers the header and rows.
    plan.setPlanned(true);
    table.setIsReport(true);
    for (int c : {6, 7, 8, 10})
        EXPECT_TRUE(table.isColumnHidden(c)) << c;
    for (int c : {1, 2, 3, 4, 5, 9})
        EXPECT_FALSE(table.isColumnHidden(c)) << c;
    // The real row heights are added up, so the check holds for any font or style. The later check
    // that the sum is above 0 keeps the comparison from passing on empty rows.
    int rows = 0;
    for (int r = 0; r < table.rowCount(); ++r)
        rows += table.rowHeight(r);
    EXPECT_GE(table.minimumHeight(), table.horizontalHeader()->height() + rows);
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(KALTO::Testing::Screenshot(table, "deployment_segments_report.png"));
}

TEST_F(DeploymentSegmentTableTest, RowsFollowTheReadingsAndZeroLengthShowsNoPercent)
{
    // A table made with the deployment follows it too.
    DeploymentSegmentTable table(handle, nullptr);
    ASSERT_EQ(table.rowCount(), 3);
    deployment.addSegment(2.0, SegmentDown(), false, true);
    tick();
    EXPECT_EQ(table.rowCount(), 4);
    // The readings behind a removed one move up, so index 0 twice removes the first two: 4 rows
    // become 2.
    deployment.removeSegment(0, true);
    deployment.removeSegment(0, true);
    tick();
    EXPECT_EQ(table.rowCount(), 2);
    // The edit column holds a button instead of a text, so its cell text is empty.
    EXPECT_EQ(table.headingInfo(DeploymentSegmentTable::EDIT, 0, deployment, plan, Matrix<double, 4, 4>::Identity()),
              String());
    Buffer<DeploymentRecord> const records = deployment.records();
    ASSERT_EQ(records.size(), 2u);
    // With the first segment at length 0 the distance reached is 0 too. A percentage would divide
    // by it, so the cell shows "-".
    deployment.adjustLength(0, 0.0);
    ASSERT_EQ(deployment.records()[0].length, 0.0);
    EXPECT_EQ(table.headingInfo(DeploymentSegmentTable::PERCENT_DEVIATION, 0, deployment, plan,
                                Matrix<double, 4, 4>::Identity()),
              String("-"));
}

TEST_F(DeploymentSegmentTableTest, DeviationsOfAWindingPlanAreThoseOfTheSegmentWalk)
{
    Model made = scene.createChild();
    made.setType(Deployment::TypeName());
    Deployment const winding(made);
    // The remainders vary depth, length and heading without chance, so each run gets the same
    // path. For i = 10 the segment is 1.0 long, with a depression of 51 degrees and a heading of
    // 370 % 360 = 10 degrees.
    for (int i = 0; i < 40; ++i)
    {
        Vector<3, Angle<double>> const direction(Angle<double>(0.0), Angle<double>((50.0 + i % 9) * SegmentDegrees),
                                                 Angle<double>((i * 37 % 360) * SegmentDegrees));
        winding.addSegment(1.0 + 0.1 * (i % 5), direction, false, i == 39);
    }
    // These 30 segments follow the 3 from the fixture, which gives the 33 rows expected below. The
    // different remainders keep this path from running along the plan.
    for (int i = 0; i < 30; ++i)
    {
        Vector<3, Angle<double>> const direction(Angle<double>(0.0), Angle<double>((45.0 + i % 7) * SegmentDegrees),
                                                 Angle<double>((i * 41 % 360) * SegmentDegrees));
        deployment.addSegment(0.9, direction, false, i == 29);
    }
    // The fixture's plan is withdrawn before the winding one is set, so that getPlanned has a
    // single candidate.
    plan.setPlanned(false);
    winding.setPlanned(true);
    manager->addModel(winding);
    tick();
    DeploymentSegmentTable table(handle, nullptr);
    ASSERT_EQ(table.rowCount(), 33);
    ASSERT_EQ(deployment.getPlanned(), winding);
    Matrix<double, 4, 4> const transform = deployment.getCompleteTransform();
    for (int r = 0; r < table.rowCount(); ++r)
    {
        // The deviation is worked out on its own for each row and compared with the cell as text,
        // so the two must agree to the precision shown.
        String const walk =
            table.headingInfo(DeploymentSegmentTable::DEVIATION, std::uint32_t(r), deployment, winding, transform);
        EXPECT_EQ(SegmentCell(table, r, DeploymentSegmentTable::DEVIATION), QString::fromUtf8(walk.c_str())) << r;
    }
}

TEST_F(DeploymentSegmentTableTest, EditorEditsStraightensAndDeletesReadings)
{
    KALTO::Testing::ShownBoxes boxes;
    DeploymentSegmentTable table(nullptr);
    table.setDeployment(handle);
    table.resize(900, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    DeploymentSegmentWidget* editor = OpenSegmentEditor(table, 0);
    ASSERT_NE(editor, nullptr);
    // The title counts readings from 1 while the index counts from 0.
    EXPECT_EQ(editor->windowTitle(), QString("Edit Segment 1"));
    EXPECT_EQ(editor->readingIndex(), 0u);
    auto* const orientation = editor->findChild<PointWidget*>("orientation_editor");
    auto* const length = editor->findChild<QCustomLineEdit*>("length_edit");
    ASSERT_NE(orientation, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_TRUE(KALTO::Testing::Screenshot(*editor, "segment_editor.png"));

    // A length typed in the distance unit.
    TypeIntoSegmentField(length, "3");
    EXPECT_NEAR(deployment.records()[0].segment_length, 3.0, 1e-9);

    // A negative inclination is stored as its absolute value (typed in the orientation unit).
    TypeIntoSegmentField(orientation->field(1), "-30");
    double const typed = UnitManager::DefaultManager().unit(UnitCategory::ORIENTATION)->convertFromString("-30", 1);
    ASSERT_LT(typed, 0.0);
    // The deployment keeps a depression, the inclination's negative.
    EXPECT_NEAR(Deployment::SegmentDirection(deployment.segment(0))[1].units(), typed, 1e-6);

    // An emptied field changes nothing and the reading shows again.
    Buffer<DeploymentRecord> const kept = deployment.records();
    TypeIntoSegmentField(orientation->field(0), "");
    EXPECT_EQ(deployment.records()[0].direction, kept[0].direction);
    EXPECT_FALSE(orientation->field(0)->text().isEmpty());

    // Straighten asks first and keeps the editor open.
    QPointer<DeploymentSegmentWidget> watched(editor);
    // The click returns while the question is still open, so the test waits for the box and then
    // answers it.
    QTest::mouseClick(editor->findChild<Button*>("straighten_segment_button"), Qt::LeftButton);
    ASSERT_TRUE(KALTO::Testing::PumpUntil([] { return KALTO::Testing::OpenBox() != nullptr; }, 3000));
    EXPECT_EQ(KALTO::Testing::OpenBox()->text(), QString("Do you want to straighten reading 1?"));
    ASSERT_TRUE(KALTO::Testing::AnswerBox("Yes"));
    // The inclination typed earlier had turned this reading away from the vertical; a third
    // component of -1 shows that it points straight down again.
    EXPECT_NEAR(deployment.records()[0].direction[2], -1.0, 1e-9) << "the first one goes straight down";
    ASSERT_FALSE(watched.isNull());
    EXPECT_TRUE(watched->isVisible());

    // No leaves the reading; Yes deletes it and the editor goes.
    QTest::mouseClick(editor->findChild<Button*>("delete_segment_button"), Qt::LeftButton);
    ASSERT_TRUE(KALTO::Testing::PumpUntil([] { return KALTO::Testing::OpenBox() != nullptr; }, 3000));
    EXPECT_EQ(KALTO::Testing::OpenBox()->text(), QString("Do you want to delete reading 1?"));
    ASSERT_TRUE(KALTO::Testing::AnswerBox("No"));
    EXPECT_EQ(deployment.recordCount(), 3u);
    QTest::mouseClick(editor->findChild<Button*>("delete_segment_button"), Qt::LeftButton);
    ASSERT_TRUE(KALTO::Testing::AnswerBox("Yes"));
    EXPECT_EQ(deployment.recordCount(), 2u);
    // The editor is deleted through Qt's deferred deletion, which plain event pumping may leave
    // pending, so each poll runs those deletions before it looks at the pointer.
    EXPECT_TRUE(KALTO::Testing::PumpUntil(
        [&watched]
        {
            KALTO::Testing::RunDeferredDeletes();
            return watched.isNull();
        },
        3000))
        << "hidden and deleted";

    // A reading deleted elsewhere hides its editor at the next refresh.
    editor = OpenSegmentEditor(table, 1);
    ASSERT_NE(editor, nullptr);
    watched = editor;
    EXPECT_EQ(editor->windowTitle(), QString("Edit Segment 2"));
    // Removed in the deployment itself, not through the editor. The editor learns of it only by
    // the tick that follows, and the table is left with 1 row.
    deployment.removeSegment(1, true);
    tick();
    EXPECT_TRUE(KALTO::Testing::PumpUntil(
        [&watched]
        {
            KALTO::Testing::RunDeferredDeletes();
            return watched.isNull();
        },
        3000));
    EXPECT_EQ(table.rowCount(), 1);
}
