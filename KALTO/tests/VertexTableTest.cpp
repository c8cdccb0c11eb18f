// The vertex table: its model under QAbstractItemModelTester, the columns a target suggests, cells shown and
// typed in, the hover marker, the editors the button cells open and how the table follows its target.
#include "KALTO/Editors/VertexTable.h"

#include "Base/Units/UnitDefinitions.h"
#include "KALTO/Editors/PrimitiveLineSegmentEditor.h"
#include "KALTO/Editors/PrimitiveVertexEditor.h"
#include "KALTO/Editors/QTVertexManagerView.h"
#include "KALTO/Editors/SegmentGeometry.h"
#include "KALTO/tests/VertexEditingTestSupport.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Widgets/Inputs/PointWidget.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <cmath>
#include <limits>

using namespace KALTO;
using KALTO::Testing::ExpectVertexPoint;
using KALTO::Testing::VertexEditingTest;
using KALTO::Testing::VertexPoint;

namespace
{
/// Fails the test on every report of QAbstractItemModelTester while it lives.
class VertexTableTesterFailures
{
  public:
    // The message handler belongs to the whole process. The one in place before is kept and put
    // back by the destructor, so guards that overlap have to end in reverse order.
    VertexTableTesterFailures() { m_previous = qInstallMessageHandler(&VertexTableTesterFailures::Handle); }
    ~VertexTableTesterFailures() { qInstallMessageHandler(m_previous); }

  private:
    // Static, because Qt takes a plain function pointer. The tester in warning mode logs its
    // reports with "FAIL!" in them; other messages are dropped while the guard lives.
    static void Handle(QtMsgType type, QMessageLogContext const&, QString const& message)
    {
        if (type == QtWarningMsg && message.contains(QLatin1String("FAIL!")))
            ADD_FAILURE() << message.toStdString();
    }
    QtMessageHandler m_previous = nullptr;
};

// Holds two models whose vertices share one tree: the ten points take rows 0 to 9 and the three
// line vertices rows 10 to 12. A row of the table, a vertex of the geometry and a row of the tree
// are thus three different numbers, and mixing them up shows.
class VertexTableTest : public VertexEditingTest
{
  protected:
    void SetUp() override
    {
        VertexEditingTest::SetUp();
        // Plain x, y, z in meters, so that cells read as the stored coordinates.
        UnitManager::DefaultManager().setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
        // Ten points first, so that the line geometry's rows start at vertex offset 10 of the tree.
        points = addGeometryModel(GeometryType::POINTS, std::vector<VertexPoint>(10, VertexPoint(1.0, 2.0, 3.0)));
        // Rows by primitive: 2, 0, 0, 1 — row 0 stands for vertex 2.
        lines = addGeometryModel(GeometryType::LINEWORK,
                                 {VertexPoint(0.0, 0.0, 0.0), VertexPoint(10.0, 0.0, 0.0), VertexPoint(10.0, 5.0, 1.0)},
                                 {2, 0, 0, 1});
        // The expected tree rows in the tests rest on this offset; a fatal failure here keeps the
        // test body from running.
        ASSERT_EQ(lines.getGeometry().vertexOffset(), 10u);
    }

    // The manager's Qt object for the model, which is what the views and tables take as target.
    DynamicPointer<QTDesignObject> handle(Model const& model) { return manager->getQTObject(model.uuid()); }

    // Reads the display text, the default role of data().
    QString cell(QAbstractItemModel const& model, int row, int column)
    {
        return model.data(model.index(row, column)).toString();
    }

    /// The marker model of the id, after the manager took in what was queued.
    PointMeasureModel marker(UUID const& id)
    {
        settle();
        return PointMeasureModel(manager->model(id, false));
    }

    Model points;
    Model lines;
};
} // namespace

// Each view gets a tester that stays connected while targets and columns change, so wrong row,
// column or reset signals are reported as well as wrong data.
TEST_F(VertexTableTest, ModelPassesTheItemModelTesterForPointsLineworkAndNothing)
{
    // Declared first and so destroyed last: reports made while the views and testers go are still
    // caught.
    VertexTableTesterFailures failures;
    QTVertexManagerView for_points(handle(points));
    QAbstractItemModelTester points_tester(&for_points, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(for_points.rowCount(), 10);
    EXPECT_EQ(for_points.columnCount(), 4);

    // Linework has one row for each entry of the index list, four for {2, 0, 0, 1}, and two button
    // columns beside x, y and z; points have a single one.
    QTVertexManagerView for_lines(handle(lines));
    QAbstractItemModelTester lines_tester(&for_lines, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(for_lines.rowCount(), 4);
    EXPECT_EQ(for_lines.columnCount(), 5);

    QTVertexManagerView empty;
    QAbstractItemModelTester empty_tester(&empty, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.columnCount(), 4) << "global locations without a target";
    EXPECT_FALSE(empty.headerData(0, Qt::Horizontal).isValid());

    // Changing shapes under the testers: other targets, other column sets, no target.
    for_lines.setTarget(handle(points));
    // The column set is changed away from the one the points target had suggested, with the tester
    // still attached.
    for_lines.setParametersToGlobalLinework();
    for_lines.setTarget(DynamicPointer<QTDesignObject>());
    EXPECT_EQ(for_lines.rowCount(), 0);
    // From no target to lines and then to local locations: the rows are now the three vertices,
    // each once, and no longer the four entries of the index list.
    empty.setTarget(handle(lines));
    empty.setParametersToLocalLocations();
    EXPECT_EQ(empty.rowCount(), 3) << "vertex order without linework mode";
}

// Checks the suggested columns and their texts for lines, for points and for a target of no known
// kind.
TEST_F(VertexTableTest, ColumnsFollowTheTargetAndCellsShowTheCoordinateUnit)
{
    QTVertexManagerView for_lines(handle(lines));
    ASSERT_EQ(for_lines.columnCount(), 5);
    EXPECT_EQ(for_lines.headerData(3, Qt::Horizontal).toString(), "Edit");
    EXPECT_EQ(for_lines.headerData(4, Qt::Horizontal).toString(), "Edit");
    EXPECT_FALSE(for_lines.headerData(0, Qt::Horizontal).toString().isEmpty());
    EXPECT_FALSE(for_lines.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(cell(for_lines, 0, 3), "Vertex");
    EXPECT_EQ(cell(for_lines, 0, 4), "Segment");
    // Row 0 stands for vertex 2, (10, 5, 1).
    EXPECT_EQ(cell(for_lines, 0, 0), "10m");
    EXPECT_EQ(cell(for_lines, 0, 1), "5m");
    // Coordinates are aligned to the right, so that their digits line up; button texts are
    // centered.
    EXPECT_EQ(for_lines.data(for_lines.index(0, 0), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(for_lines.data(for_lines.index(0, 4), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    QTVertexManagerView for_points(handle(points));
    ASSERT_EQ(for_points.columnCount(), 4);
    EXPECT_EQ(cell(for_points, 0, 3), "Edit");

    // A stored non-number shows "-".
    setStored(points, 4, VertexPoint(std::numeric_limits<double>::quiet_NaN(), 2.0, 3.0));
    // setStored announces nothing, so the view is told to refresh before its cells are read.
    for_points.updateSlot();
    EXPECT_EQ(cell(for_points, 4, 0), "-");
    EXPECT_EQ(cell(for_points, 4, 1), "2m");

    // A target that is neither a model, a layer nor a geometry: no columns, no rows.
    QTVertexManagerView for_scene_material(manager->getQTObject(UUID::CreateUUID("no such object")));
    EXPECT_EQ(for_scene_material.columnCount(), 0);
    EXPECT_EQ(for_scene_material.rowCount(), 0);
}

// Guards against texts kept from before a change of unit: the table has drawn its cells in meters
// when the unit becomes feet.
TEST_F(VertexTableTest, ShownCellsFollowANewCoordinateUnit)
{
    VertexTable table(handle(points));
    table.resize(400, 300);
    table.show();
    QCoreApplication::processEvents();
    QAbstractItemModel const& model = *table.model();
    ASSERT_EQ(cell(model, 0, 0), "1m");
    ASSERT_EQ(cell(model, 0, 2), "3m");

    UnitManager::DefaultManager().setUnit(UnitCategory::COORDINATE, UnitDefinitions::Feet());
    QCoreApplication::processEvents();
    // A view made after the change serves as the reference, as it cannot hold an old text. One
    // meter is 3.2808 feet and reads 3.28'.
    QTVertexManagerView fresh(handle(points));
    EXPECT_EQ(cell(fresh, 0, 0), "3.28'");
    EXPECT_EQ(cell(model, 0, 0), cell(fresh, 0, 0)) << "a cell shown before the change";
    EXPECT_EQ(cell(model, 0, 2), cell(fresh, 0, 2));
    // Changing back is checked too, so a refresh that works only once would fail.
    UnitManager::DefaultManager().setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(model, 0, 0), "1m");
}

// Goes the whole way of an edit: the key that opens the editor, the typed text, the delegate's
// commit and the stored vertex. Afterwards it makes sure that no other vertex was hit.
TEST_F(VertexTableTest, TypingIntoAPositionCellWritesTheVertexTheRowShows)
{
    VertexTable table(handle(lines));
    table.setEditable(true);
    table.resize(640, 300);
    show(table);
    screenshot(table, "vertex_table.png");
    QAbstractItemModel* const model = table.model();
    QModelIndex const x = model->index(0, 0);
    // F2 opens an editor only on an editable cell, so this is settled before typing.
    ASSERT_TRUE(model->flags(x) & Qt::ItemIsEditable);

    // Types into the x cell of row 0. The opened editor is found as the widget with the focus,
    // which needs the table's window to be active. The assertion leaves only the lambda, so later
    // checks still run.
    auto type = [&](QString const& text)
    {
        table.setCurrentIndex(x);
        table.setFocus();
        QTest::keyClick(table.viewport(), Qt::Key_F2);
        auto* const editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the edit through a queued call.
        QApplication::processEvents();
    };
    // Text that is no number leaves the vertex and the shown cell as they were. Setting it through
    // the model directly returns false, like a button column or another role.
    type("abc");
    ExpectVertexPoint(stored(lines, 2), VertexPoint(10.0, 5.0, 1.0));
    EXPECT_EQ(cell(*model, 0, 0), "10m");
    EXPECT_FALSE(model->setData(x, "abc"));
    EXPECT_FALSE(model->setData(model->index(0, 3), "1")) << "button column";
    EXPECT_FALSE(model->setData(x, "1", Qt::UserRole + 1)) << "other roles";

    // Attached after the refused edits, so the count of one below belongs to the accepted edit
    // alone.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    type("7.25");
    // Row 0 is vertex 2 of the geometry at offset 10, not row 0 of the tree nor vertex 0.
    ExpectVertexPoint(stored(lines, 2), VertexPoint(7.25, 5.0, 1.0));
    // Vertex 0 of the lines is tree row 10 and vertex 0 of the points tree row 0: the places a
    // write would hit if the row were taken for the vertex or the offset left out.
    ExpectVertexPoint(stored(lines, 0), VertexPoint(0.0, 0.0, 0.0));
    ExpectVertexPoint(stored(points, 0), VertexPoint(1.0, 2.0, 3.0));
    EXPECT_EQ(cell(*model, 0, 0), "7.25m");
    EXPECT_EQ(changed.count(), 1);

    // Without editing allowed no cell is editable.
    table.setEditable(false);
    // The cell stays enabled and loses only the right to be edited.
    EXPECT_FALSE(model->flags(x) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(x) & Qt::ItemIsEnabled);
    EXPECT_EQ(model->flags(model->index(0, 3)), Qt::NoItemFlags);
}

// Follows the marker from the mouse to the manager: the hover shows it at the vertex in world
// space, and hiding the table hides it.
TEST_F(VertexTableTest, HoveringAButtonCellShowsTheMarkerAndHidingTheTableHidesIt)
{
    // The identity with 100 in the last column of the first row moves the model by 100 in x, so
    // local and world positions differ and a marker at the local place would be noticed.
    Matrix<double, 4, 4> moved = Matrix<double, 4, 4>::Identity();
    moved(0, 3) = 100.0;
    {
        WLock const lock = manager->writeLock();
        lines.setTransform(moved);
    }
    VertexTable table(handle(lines));
    table.resize(640, 300);
    show(table);
    // The marker's id is known only to the table's own model class, hence the cast.
    auto* const view = static_cast<QTVertexManagerView*>(table.model());
    UUID const id = view->markerID();
    // The id is derived from the target's id, so it is the same each time a table shows this
    // target.
    EXPECT_EQ(id, lines.uuid().appendUUID("Vertex Table"));

    // Row 3, column 4 is a "Segment" cell; its rectangle is known only after the table has been
    // laid out and shown.
    QRect const cell = table.visualRect(table.model()->index(3, 4));
    QTest::mouseMove(table.viewport(), cell.center());
    PointMeasureModel const shown = marker(id);
    ASSERT_TRUE(shown.isValid());
    EXPECT_TRUE(shown.isVisible());
    // Row 3 stands for vertex 1, (10, 0, 0), moved by 100 in x.
    ExpectVertexPoint(shown.measurementPoint(), VertexPoint(110.0, 0.0, 0.0));

    table.hide();
    EXPECT_FALSE(marker(id).isVisible());
    EXPECT_TRUE(marker(id).isValid()) << "hidden, not deleted";
}

// Clicks the button cells and looks for the windows that open. Segments are tried in vertex order,
// where a row can belong to several pairs or to no usable one; the vertex button is tried on a
// table in primitive order.
TEST_F(VertexTableTest, ButtonCellsOpenTheEditorsOfTheRowsVertex)
{
    // Vertex 3 ends a segment only; vertex 4 is in a degenerate, an unset and an out-of-range pair only.
    Model model = addGeometryModel(
        GeometryType::LINEWORK,
        {VertexPoint(0, 0, 0), VertexPoint(1, 0, 0), VertexPoint(2, 0, 0), VertexPoint(3, 0, 0), VertexPoint(4, 0, 0)},
        {0, 1, 1, 2, 2, 3, 4, 4, 0xFFFFFFFFu, 4, 4, 9});
    VertexTable segments(handle(model));
    // Vertex order, with both button columns.
    segments.setParameters({DesignParameter(VertexProperty::POSITION, 0), DesignParameter(VertexProperty::POSITION, 1),
                            DesignParameter(VertexProperty::POSITION, 2)},
                           true, true);
    segments.resize(640, 300);
    show(segments);
    // One row for each of the five vertices; primitive order would give twelve, one for each entry
    // of the list.
    ASSERT_EQ(segments.model()->rowCount(), 5);
    struct Case
    {
        int row;
        bool opens;
        std::uint32_t a;
        std::uint32_t b;
    };
    // The pairs are 0-1, 1-2, 2-3, 4-4, unset-4 and 4-9. Vertex 1 is in two of them and opens 1-2,
    // the one it starts; vertex 3 starts none and opens 2-3, which it ends. Vertex 4 opens
    // nothing, as 9 lies beyond the five vertices and the other two are no segments.
    Case const cases[] = {{0, true, 0, 1}, {1, true, 1, 2}, {3, true, 2, 3}, {4, false, 0, 0}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.row);
        QTest::mouseClick(segments.viewport(), Qt::LeftButton, Qt::NoModifier,
                          segments.visualRect(segments.model()->index(c.row, 4)).center());
        // Counts visible windows only, so an editor closed in the case before is not counted
        // again.
        std::vector<PrimitiveLineSegmentEditor*> const editors = shownWindows<PrimitiveLineSegmentEditor>();
        ASSERT_EQ(editors.size(), c.opens ? 1u : 0u);
        if (!c.opens)
            continue;
        PrimitiveLineSegmentEditor* const editor = editors.front();
        EXPECT_EQ(editor->windowTitle(), "Segment Editor");
        // Vertex n lies at (n, 0, 0), so the x of each point tells which vertex the editor took.
        ExpectVertexPoint(editor->findChild<PointWidget*>("point_a_widget")->getPoint(), VertexPoint(c.a, 0, 0));
        ExpectVertexPoint(editor->findChild<PointWidget*>("point_b_widget")->getPoint(), VertexPoint(c.b, 0, 0));
        // Closed before the next case, which expects a single editor or none at all.
        editor->close();
        QApplication::processEvents();
    }
    segments.hide();

    // "Vertex" on a row of the linework table opens the vertex that row shows.
    VertexTable table(handle(lines));
    table.resize(640, 300);
    show(table);
    // Row 0 stands for vertex 2, so the editor has to show (10, 5, 1) and not the origin, where
    // vertex 0 lies.
    QRect const vertex_cell = table.visualRect(table.model()->index(0, 3));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, vertex_cell.center());
    std::vector<PrimitiveVertexEditor*> const vertex_editors = shownWindows<PrimitiveVertexEditor>();
    ASSERT_EQ(vertex_editors.size(), 1u);
    EXPECT_EQ(vertex_editors.front()->windowTitle(), "Vertex Editor");
    ExpectVertexPoint(vertex_editors.front()->findChild<PointWidget*>()->getPoint(), VertexPoint(10.0, 5.0, 1.0));
    // A right click opens nothing.
    vertex_editors.front()->close();
    QApplication::processEvents();
    QTest::mouseClick(table.viewport(), Qt::RightButton, Qt::NoModifier, vertex_cell.center());
    EXPECT_TRUE(shownWindows<PrimitiveVertexEditor>().empty());
}

// Covers how the view follows its target: the same one set again, a change below it and its
// deletion.
TEST_F(VertexTableTest, TheSameTargetAgainDoesNotRefreshAndDeletingItEmptiesTheRows)
{
    QTVertexManagerView view(handle(lines));
    // Attached after the constructor has set the target, so only the repeated setTarget could be
    // counted.
    QSignalSpy contents(&view, &QTVertexManagerView::contentsChanged);
    view.setTarget(handle(lines));
    EXPECT_EQ(contents.count(), 0);

    // A change below the target reaches the rows at the next update pass.
    setStored(lines, 2, VertexPoint(8.0, 5.0, 1.0));
    {
        WLock const lock = manager->writeLock();
        // The direct write left no trace in the modified times. Marking the geometry is what lets
        // the update pass find the change, though the view's target is the model above it.
        lines.getGeometry().updateModifiedTime(Time::SystemTime());
    }
    settle();
    EXPECT_EQ(cell(view, 0, 0), "8m");

    // The hover is called directly, as this view has no table around it.
    view.onHovered(view.index(0, 0), QRect());
    ASSERT_TRUE(marker(view.markerID()).isVisible());
    // The id is derived from the target, so it is read while there still is one.
    UUID const id = view.markerID();
    // The deletion takes effect in the update pass. After it the view has dropped its target and
    // its rows, and the marker no longer points at a vertex that is gone.
    manager->deleteObject(lines.uuid());
    settle();
    EXPECT_FALSE(view.target());
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_FALSE(marker(id).isVisible());
}

// Sets status bits in rows chosen so that a lookup without the geometry's offset gives different
// flags.
TEST_F(VertexTableTest, FlagsReadTheStatusOfTheRowsVertexAtTheGeometrysOffset)
{
    {
        WLock const lock = manager->writeLock();
        Geometry const geometry = lines.getGeometry();
        TableColumn& status = geometry.createVertexProperty(VertexProperty::STATUS, ColumnTypes::UInt8);
        // Vertex 2 of the line geometry (tree row 12) is locked; tree row 1 (a point of the first model) is
        // hidden.
        status.set(geometry.vertexOffset() + 2, 0, std::int32_t(0x04));
        // Row 3 of the table stands for vertex 1, which is tree row 11. Without the offset its
        // flags would be read from this row 1 and come out as hidden.
        status.set(1, 0, std::int32_t(0x02));
    }
    QTVertexManagerView view(handle(lines));
    view.setEditable(true);
    struct Case
    {
        int row;
        Qt::ItemFlags flags;
    };
    // Rows by primitive: 2, 0, 0, 1.
    Case const cases[] = {{0, Qt::ItemIsSelectable | Qt::ItemIsEditable},
                          {1, Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable},
                          {3, Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable}};
    // The locked vertex 2 in row 0 loses only the enabled flag; it can still be selected. Rows 1
    // and 3 stand for vertices 0 and 1, which have no status bit set and keep all three flags.
    for (Case const& c : cases)
        EXPECT_EQ(view.flags(view.index(c.row, 1)), c.flags) << c.row;
}
