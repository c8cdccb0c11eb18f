// The design table: its column definitions (walks, cells, edits, sorting), the model following the scene
// through the model manager's ticks and the units, and the sort and search proxy with its search box.
#include "KALTO/Tables/DesignTableModel.h"

#include "Base/Units/UnitManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/DesignSortFilterProxyModel.h"
#include "KALTO/Windows/WindowManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/PropertiesRecordingWindows.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// Collects what QAbstractItemModelTester reports while it lives.
class ModelTesterFailures
{
  public:
    // At most one collector can be active at a time, because the handler finds it through a single
    // static pointer. Declare it before the testers so that it is already listening when they
    // attach.
    ModelTesterFailures()
    {
        // The pointer is set before the handler is installed, so a message that arrives straight
        // away already finds its collector.
        Current() = this;
        m_previous = qInstallMessageHandler(&ModelTesterFailures::Handle);
    }
    ~ModelTesterFailures()
    {
        // The old handler goes back first. Once the pointer is cleared, Handle drops whatever
        // reaches it.
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
    }
    // Texts of the failed checks in the order they arrived. The tests expect this list to be empty
    // at their end and print it joined by line breaks if it is not.
    QStringList failures;

  private:
    // Qt takes a plain function pointer as message handler, with no room for an object, so the
    // live collector is kept in a function-local static.
    static ModelTesterFailures*& Current()
    {
        static ModelTesterFailures* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType type, QMessageLogContext const& context, QString const& message)
    {
        // In Warning mode the tester reports a broken model rule as a warning whose text contains
        // "FAIL!". Those are kept here and not passed on; other messages go to the handler that
        // was installed before.
        if (type == QtWarningMsg && message.contains(QLatin1String("FAIL!")) && Current() != nullptr)
            Current()->failures.append(message);
        else if (Current() != nullptr && Current()->m_previous != nullptr)
            Current()->m_previous(type, context, message);
    }
    QtMessageHandler m_previous = nullptr;
};

// Creates the child and names it, but does not add it to the manager; callers do that through
// announce(), addModel() or a list of ids. With a null type the child keeps the type createChild()
// gave it.
Model TableNamedChild(Model const& parent, char const* name, char const* type = nullptr)
{
    Model child = parent.createChild();
    if (type != nullptr)
        child.setType(type);
    child.setProperty(DesignProperty::NAME, String(name));
    return child;
}

// Takes the abstract model type, so the same helper reads the source table and the sorted proxy.
QString TableCellText(QAbstractItemModel const& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

using TableStep = ModelTableColumnSpec::RelativePathObject;

// The relation number selects where the step goes. As the walks below show, 0 is the parent, 1 the
// last child, and 10 and up the child at index relation - 10, so 12 means index 2. An empty type
// accepts children of every type. Without a creator the step can only find objects, not make them.
TableStep TablePathStep(std::uint32_t relation, char const* type, std::function<void(Model const&)> creator = {})
{
    TableStep step;
    step.relation = relation;
    step.type = type;
    step.creator = std::move(creator);
    return step;
}

class DesignTableTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        scene = addSettledScene("Site");
    }
    /// Adds the models to the manager and runs one tick.
    void announce(std::initializer_list<Model> models)
    {
        // An empty list is allowed: announce({}) adds nothing and just runs the tick.
        for (Model const& model : models)
            manager->addModel(model);
        manager->requestQTUpdate();
    }
    // Made afresh for each test; the parent of the top models the tests create.
    Scene scene;
};
} // namespace

// Walks one path step with a creator through the three situations that matter (too few children,
// none with creation forbidden, none with creation allowed), then runs a table of paths that have
// no creator.
TEST_F(DesignTableTest, ColumnWalksCreateOnlyWhenAllowedAndOnlyWithoutChildren)
{
    // This model has one "probe" child, so index 2 is out of reach although children of the type
    // exist.
    Model one_child = TableNamedChild(scene, "one");
    TableNamedChild(one_child, "t0", "probe");
    Model empty = TableNamedChild(scene, "empty");
    int created = 0;
    auto creator = [&created](Model const& parent)
    {
        // Counts the calls, not the children. Each call makes three children, just enough for
        // index 2 to exist afterwards.
        ++created;
        for (int i = 0; i < 3; ++i)
            TableNamedChild(parent, "made", "probe");
    };
    // Relation 12 with type "probe" asks for the child at index 2 among the children of that type.
    ModelTableColumnSpec const spec(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents),
                                    Buffer<TableStep>{TablePathStep(12, "probe", creator)});

    // Fewer children than the index: no object and no creation.
    EXPECT_FALSE(spec.getTarget(one_child, true).isValid());
    // Creation was allowed here, yet the creator must not run: the one existing child would
    // otherwise get three more beside it.
    EXPECT_EQ(created, 0);
    // No child of the type: reading never creates, writing creates once and takes the child at index 2.
    EXPECT_FALSE(spec.getTarget(empty, false).isValid());
    EXPECT_EQ(created, 0);
    DesignObject const made = spec.getTarget(empty, true);
    EXPECT_EQ(created, 1);
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(Model(made), empty.getChildrenByType("probe")[2]);
    // The second write finds the child made by the first, so it returns the same record and the
    // counter stays at 1.
    EXPECT_EQ(spec.getTarget(empty, true).record(), made.record());
    EXPECT_EQ(created, 1);

    struct Case
    {
        // Printed when the case fails, to tell the rows of the table apart.
        char const* what;
        Buffer<TableStep> path;
        // A default Model() stands for a walk that reaches nothing.
        DesignObject expected;
    };
    Model const grandchild = one_child.getChild(0);
    // All walks start at one_child, whose parent is the scene and whose single child is of type
    // "probe". A filter on "valve" therefore leaves no last child, and three parent steps run past
    // the top. Child 0 followed by parent leads back to the start.
    Case const cases[] = {
        {"empty path", {}, one_child},
        {"parent", {TablePathStep(0, "")}, scene},
        {"parent of parent past the top", {TablePathStep(0, ""), TablePathStep(0, ""), TablePathStep(0, "")}, Model()},
        {"last child", {TablePathStep(1, "")}, grandchild},
        {"last child of another type", {TablePathStep(1, "valve")}, Model()},
        {"relation 5 reaches nothing", {TablePathStep(5, "")}, Model()},
        {"child 0 then parent", {TablePathStep(10, ""), TablePathStep(0, "")}, one_child},
    };
    for (Case const& c : cases)
    {
        ModelTableColumnSpec const walk(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents), c.path);
        // Records are compared, so a walk that fails matches the invalid Model() expected for it.
        EXPECT_EQ(walk.getTarget(one_child, false).record(), c.expected.record()) << c.what;
    }
}

// Takes single column specs without a table around them, so each answer comes from the column
// itself: text, alignment, header, the two kinds of editing and the cell-text columns.
TEST_F(DesignTableTest, ColumnCellsEditsAndHeaders)
{
    Model model = TableNamedChild(scene, "Pump");
    model.setMetaData("depth", String("9"));
    announce({model});

    // A default-built column must answer with empty values, since a caller may ask it for data or
    // a header before it is given a parameter.
    ModelTableColumnSpec unset;
    EXPECT_FALSE(unset.isValid());
    EXPECT_TRUE(unset.data(model, Qt::DisplayRole).toString().isEmpty());
    EXPECT_TRUE(unset.headerTitle().translation().isEmpty());

    ModelTableColumnSpec name(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    EXPECT_TRUE(name.isValid());
    EXPECT_EQ(name.data(model, Qt::DisplayRole).toString(), QString("Pump"));
    EXPECT_EQ(name.stringDisplayData(model), String("Pump"));
    // 0x81 is Qt::AlignLeft (0x01) together with Qt::AlignVCenter (0x80).
    EXPECT_EQ(name.data(model, Qt::TextAlignmentRole).toInt(), 0x81);
    EXPECT_FALSE(name.data(model, Qt::EditRole).isValid()) << "not editable yet";
    EXPECT_EQ(name.headerTitle().translation(), String("Name"));
    // An explicit title takes precedence over the one derived from the parameter.
    name.title = TranslatedString("Label");
    EXPECT_EQ(name.headerTitle().translation(), String("Label"));

    ModelTableColumnSpec depth(DesignParameter(String("depth")));
    // 0x82 is Qt::AlignRight (0x02) together with Qt::AlignVCenter (0x80), so this column is
    // right-aligned while the name column is left-aligned.
    EXPECT_EQ(depth.data(model, Qt::TextAlignmentRole).toInt(), 0x82);

    // Text edits go through the parameter setter; the answer is false all the same.
    name.editable = true;
    EXPECT_TRUE(name.isTextEditable());
    EXPECT_FALSE(name.isCheckEditable());
    // The return value says nothing about success here, so the new name is read back from the
    // model on the next line.
    EXPECT_FALSE(name.setData(model, QString("Valve"), Qt::EditRole));
    EXPECT_EQ(model.displayName(), String("Valve"));

    // A check box toggles whatever value the edit carries; "visible_3d" takes the value given.
    ModelTableColumnSpec running(DesignParameter(DesignProperty::RUNNING, DesignParameter::AllComponents));
    // The same editable flag serves both kinds of column. The parameter decides whether it means a
    // text editor or a check box, and a column is never both in these cases.
    running.editable = true;
    EXPECT_TRUE(running.isCheckEditable());
    EXPECT_FALSE(running.isTextEditable());
    // A check column has no display text; its state is read through the check role, where 0 is
    // Qt::Unchecked and 2 is Qt::Checked.
    EXPECT_FALSE(running.data(model, Qt::DisplayRole).isValid());
    EXPECT_EQ(running.data(model, Qt::CheckStateRole).toInt(), 0);
    // The edit carries false while the state is already unchecked, and the result is still
    // checked. The next edit carries true and unchecks it, which shows that the carried value is
    // ignored.
    EXPECT_FALSE(running.setData(model, QVariant(false), Qt::CheckStateRole));
    EXPECT_EQ(running.data(model, Qt::CheckStateRole).toInt(), 2);
    EXPECT_FALSE(running.setData(model, QVariant(true), Qt::CheckStateRole));
    EXPECT_EQ(running.data(model, Qt::CheckStateRole).toInt(), 0);

    ModelTableColumnSpec visible(DesignParameter(String("visible_3d")));
    visible.editable = true;
    visible.setData(model, QVariant(true), Qt::CheckStateRole);
    EXPECT_TRUE(model.isVisible());
    visible.setData(model, QVariant(false), Qt::CheckStateRole);
    EXPECT_FALSE(model.isVisible());
    // A second false must leave the model hidden. If this column toggled as the running one does,
    // the model would become visible again.
    visible.setData(model, QVariant(false), Qt::CheckStateRole);
    EXPECT_FALSE(model.isVisible());

    // A cell-text column shows its text in every row, also for an object that is gone.
    int called = 0;
    // Built from a text, an empty icon name and a callback, with no parameter behind it. That is
    // why it needs no object to show its text, has an empty header and refuses edits.
    ModelTableColumnSpec button(TranslatedString("Open"), String(), [&called](UUID) { ++called; });
    EXPECT_EQ(button.data(DesignObject(), Qt::DisplayRole).toString(), QString("Open"));
    EXPECT_EQ(button.data(model, Qt::DisplayRole).toString(), QString("Open"));
    EXPECT_TRUE(button.headerTitle().translation().isEmpty());
    EXPECT_FALSE(button.setData(model, QString("x"), Qt::EditRole));
    // A column built from a kind alone brings its own default title.
    EXPECT_EQ(ModelTableColumnSpec(ModelTableColumnSpec::MATERIAL).headerTitle().translation(),
              String("Display Settings"));
}

TEST_F(DesignTableTest, ColumnsSortNaturallyAndUnreachableTargetsFirst)
{
    // Names and depths are crossed on purpose: "a10" has depth 9 and "a2" has depth 10. A plain
    // text comparison would put "10" before "9" and "a10" before "a2", so it would fail both the
    // depth and the name checks.
    Model nine = TableNamedChild(scene, "a10");
    nine.setMetaData("depth", String("9"));
    Model ten = TableNamedChild(scene, "a2");
    ten.setMetaData("depth", String("10"));
    // Ties with the model above in name and depth, to test equality between two different objects.
    Model same = TableNamedChild(scene, "a2");
    same.setMetaData("depth", String("10"));

    ModelTableColumnSpec const depth(DesignParameter(String("depth")));
    EXPECT_TRUE(depth.isSortLessThan(nine, ten)) << "9 before 10 as numbers";
    EXPECT_FALSE(depth.isSortLessThan(ten, nine));
    EXPECT_TRUE(depth.isSortEqual(ten, same));
    EXPECT_FALSE(depth.isSortEqual(nine, ten));

    ModelTableColumnSpec const name(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    EXPECT_TRUE(name.isSortLessThan(ten, nine)) << "a2 before a10";
    EXPECT_FALSE(name.isSortLessThan(nine, ten));

    // The grandparent of a top model cannot be reached: such rows sort first and equal no other.
    Model const deep = TableNamedChild(nine, "deep");
    ModelTableColumnSpec const grandparent_name(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents),
                                                Buffer<TableStep>{TablePathStep(0, ""), TablePathStep(0, "")});
    EXPECT_TRUE(grandparent_name.isSortLessThan(nine, deep));
    EXPECT_FALSE(grandparent_name.isSortLessThan(deep, nine));
    EXPECT_FALSE(grandparent_name.isSortEqual(nine, deep));
    // A column with just a callback has nothing to compare: all rows count as equal and none as
    // less, so sorting by it leaves the order alone.
    EXPECT_TRUE(ModelTableColumnSpec([](UUID) {}).isSortEqual(nine, ten));
    EXPECT_FALSE(ModelTableColumnSpec([](UUID) {}).isSortLessThan(nine, ten));
}

// Drives one table through batches of additions, updates and deletions. A tester on the table and
// another on the proxy check after each signal that row counts and indexes still agree with what
// was announced.
TEST_F(DesignTableTest, ModelFollowsAdditionsUpdatesAndDeletions)
{
    ModelTesterFailures failures;
    DesignTableModel table;
    // Warning mode is required: the collector recognises failures by their warning type and would
    // not see them in the other modes.
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Warning);
    DesignSortFilterProxyModel proxy(&table, nullptr);
    QAbstractItemModelTester proxy_tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
    table.setModelManager(manager.get());
    EXPECT_EQ(table.addColumn(DesignProperty::NAME, true), 0u);
    EXPECT_EQ(table.addColumn(TranslatedString("Go"), "edit_pencil", [](UUID) {}), 1u);

    // A model and its child in one batch: the child is listed once.
    Model parent = TableNamedChild(scene, "parent");
    Model child = TableNamedChild(parent, "child");
    manager->addModel(parent);
    // The signal is emitted by hand so that both ids arrive in one batch without a tick. Two ids
    // give two rows, the parent in row 0 and the child in row 1.
    emit manager->onAddModel(Buffer<UUID>{parent.uuid(), child.uuid()});
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.getUUID(QModelIndex(), 0), parent.uuid());
    EXPECT_EQ(table.getUUID(QModelIndex(), 1), child.uuid());
    EXPECT_EQ(TableCellText(table, 1, 0), QString("child"));
    // A row past the end gives the null id rather than failing.
    EXPECT_EQ(table.getUUID(QModelIndex(), 2), UUID());
    EXPECT_EQ(table.getUUID(table.index(0, 0)), parent.uuid());
    EXPECT_EQ(table.getUUID(table.index(0, 0), 0), UUID()) << "rows of the top level only";

    // Objects not offered in tables are left out.
    Model hidden = TableNamedChild(scene, "hidden");
    hidden.setProperty(DesignProperty::LISTED_IN_CHOOSERS, true);
    hidden.setProperty(DesignProperty::LISTED_IN_CHOOSERS, false);
    announce({hidden});
    // The model was announced like any other, so it is the listing property that keeps the count
    // at 2, not a missing notice.
    EXPECT_FALSE(table.isObjectAllowed(hidden.uuid()));
    EXPECT_EQ(table.rowCount(), 2);

    // Rows 2, 3 and 7 updated: one change for 2-3 and one for 7, over every column.
    Buffer<Model> more;
    // Six more models on top of the two rows make eight, with indexes 0 to 7.
    for (int i = 0; i < 6; ++i)
        more.add(TableNamedChild(scene, "m"));
    for (Model const& m : more)
        manager->addModel(m);
    manager->requestQTUpdate();
    ASSERT_EQ(table.rowCount(), 8);
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    // The ids come in the order 7, 2, 3. The table has to sort the rows before it can join
    // neighbours, which gives the range 2 to 3 first and 7 after it.
    emit manager->onObjectUpdatedSignal(Buffer<UUID>{table.getUUID(QModelIndex(), 7), table.getUUID(QModelIndex(), 2),
                                                     table.getUUID(QModelIndex(), 3)});
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex(), table.index(2, 0));
    // The lower right corner lies in column 1, the last of the two columns, so the whole width of
    // the rows is refreshed.
    EXPECT_EQ(changed[0][1].toModelIndex(), table.index(3, 1));
    EXPECT_EQ(changed[1][0].toModelIndex(), table.index(7, 0));
    EXPECT_EQ(changed[1][1].toModelIndex(), table.index(7, 1));

    // An update that drops one row and refreshes a later one names the rows as they are after the removal.
    changed.clear();
    UUID const dropped = table.getUUID(QModelIndex(), 4);
    UUID const kept = table.getUUID(QModelIndex(), 7);
    Model(manager->object(dropped)).setProperty(DesignProperty::LISTED_IN_CHOOSERS, false);
    // The kept id comes before the dropped one on purpose. Its row is 7 when the signal arrives
    // and 6 once row 4 is removed; a change announced for row 7 would name a row that no longer
    // exists.
    emit manager->onObjectUpdatedSignal(Buffer<UUID>{kept, dropped});
    ASSERT_EQ(table.rowCount(), 7);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 6);
    EXPECT_EQ(table.getUUID(QModelIndex(), 6), kept);

    // Deletion ticks remove every row whose object went, whatever ids they name.
    manager->deleteObject(child.uuid());
    // The row disappears with the tick that follows the deletion: seven rows become six and
    // another object moves up into row 1.
    manager->requestQTUpdate();
    EXPECT_EQ(table.rowCount(), 6);
    EXPECT_FALSE(table.getUUID(QModelIndex(), 1) == child.uuid());
    EXPECT_TRUE(failures.failures.isEmpty()) << failures.failures.join('\n').toStdString();
}

// Covers the state a table keeps per cell next to its list of ids: pressed flags are set, read
// back and must be gone after the list is replaced.
TEST_F(DesignTableTest, SetListResetsAndPressedFlagsStopAtColumnEight)
{
    ModelTesterFailures failures;
    DesignTableModel table;
    DesignSortFilterProxyModel proxy(&table, nullptr);
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester proxy_tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
    table.setModelManager(manager.get());
    // Ten columns, 0 to 9, so that there is one beyond column 8, the last that has a pressed flag.
    for (int c = 0; c < 10; ++c)
        table.addColumn(TranslatedString("B"), String(), [](UUID) {});
    Buffer<UUID> ids;
    for (int i = 0; i < 5; ++i)
        ids.add(TableNamedChild(scene, "r").uuid());
    announce({});
    table.setList(ids);
    proxy.sort(-1);
    ASSERT_EQ(proxy.rowCount(), 5);

    // The flag belongs to a single cell. The checks below read the next column of the same row and
    // the same column of another row to show that neither is touched.
    EXPECT_TRUE(table.setData(table.index(4, 2), true, DesignTableModel::PressedRole));
    EXPECT_TRUE(table.data(table.index(4, 2), DesignTableModel::PressedRole).toBool());
    EXPECT_FALSE(table.data(table.index(4, 3), DesignTableModel::PressedRole).toBool());
    EXPECT_FALSE(table.data(table.index(0, 2), DesignTableModel::PressedRole).toBool());
    // Column 9 has no flag: nothing is stored and it always reads false.
    EXPECT_FALSE(table.setData(table.index(1, 9), true, DesignTableModel::PressedRole));
    EXPECT_FALSE(table.data(table.index(1, 9), DesignTableModel::PressedRole).toBool());
    // Column 8 is read as well, to show that the refused press on column 9 did not land in its
    // neighbour.
    EXPECT_FALSE(table.data(table.index(1, 8), DesignTableModel::PressedRole).toBool());

    // A shorter list: views and the proxy see a reset, and no pressed state stays behind.
    QSignalSpy reset(&table, &QAbstractItemModel::modelReset);
    table.setList(Buffer<UUID>{ids[0], ids[1]});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(proxy.rowCount(), 2);
    // The full list makes row 4 exist again. Its cell was pressed before, so a flag that had only
    // been hidden by the shorter list would show up here.
    table.setList(ids);
    EXPECT_FALSE(table.data(table.index(4, 2), DesignTableModel::PressedRole).toBool());

    // Refreshing an empty table names no row.
    table.setList({});
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    QSignalSpy headers(&table, &QAbstractItemModel::headerDataChanged);
    // An empty table has no valid index to name in dataChanged, so that signal must not be sent.
    // The headers exist without rows and are still refreshed.
    table.refreshAll();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(headers.count(), 1);
    EXPECT_TRUE(failures.failures.isEmpty()) << failures.failures.join('\n').toStdString();
}

TEST_F(DesignTableTest, CoordinateUnitChangeRefreshesOnlyItsColumns)
{
    // The default unit manager is shared by the whole process, so the test has to put the
    // coordinate unit back before it ends.
    UnitManager& units = UnitManager::DefaultManager();
    ConstPointer<Unit> const saved = units.unit(UnitCategory::COORDINATE);
    // Without a coordinate unit there would be nothing to switch back to from feet, so the metric
    // defaults are set first.
    if (saved.get() == nullptr)
        units.setToDefaultMetric(false);
    ConstPointer<Unit> const before = units.unit(UnitCategory::COORDINATE);
    ConstPointer<Unit> const feet = units.unit(String("ENH:feet"));
    ASSERT_NE(feet.get(), nullptr);

    DesignTableModel table;
    table.setModelManager(manager.get());
    table.addColumn(DesignProperty::NAME, false);
    table.addColumn(DesignParameter(DesignParameter::SpecialParameter::POSITION, 0), false);
    announce({TableNamedChild(scene, "a"), TableNamedChild(scene, "b")});
    ASSERT_EQ(table.rowCount(), 2);
    // The spies are attached after the rows are in place, so they count nothing but the two unit
    // changes.
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    QSignalSpy headers(&table, &QAbstractItemModel::headerDataChanged);
    units.setUnit(UnitCategory::COORDINATE, feet);
    units.setUnit(UnitCategory::COORDINATE, before);
    ASSERT_EQ(changed.count(), 2);
    ASSERT_EQ(headers.count(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // Column 1 shows the position and is refreshed over both rows, 0 to 1. The name in column
        // 0 does not depend on the unit and stays out of the range.
        EXPECT_EQ(changed[i][0].toModelIndex(), table.index(0, 1));
        EXPECT_EQ(changed[i][1].toModelIndex(), table.index(1, 1));
        // The arguments of headerDataChanged are orientation, first and last section, so entries 1
        // and 2 both name column 1.
        EXPECT_EQ(headers[i][1].toInt(), 1);
        EXPECT_EQ(headers[i][2].toInt(), 1);
    }
    if (saved.get() == nullptr)
        units.setUnit(UnitCategory::COORDINATE, saved);
}

TEST_F(DesignTableTest, PressedCellsSelectShowPropertiesOrCallBack)
{
    KALTO::Testing::PropertiesRecordingWindows windows(manager.get());
    // The recorder stands in for the real window manager and keeps the ids whose properties were
    // asked for.
    manager->setWindowManager(&windows);
    DesignTableModel table;
    table.setModelManager(manager.get());
    table.addColumn(DesignProperty::NAME, true);
    table.addParentDataColumn(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents), false,
                              TranslatedString("Parent"));
    Buffer<UUID> called;
    table.addColumn(TranslatedString("Go"), String(), [&called](UUID id) { called.add(id); });
    Model model = TableNamedChild(scene, "Pump");
    announce({model});
    ASSERT_EQ(table.rowCount(), 1);

    // The cell in column 1 shows the parent's name, so pressing it opens the properties of the
    // parent, here the scene, and not those of the row's own model.
    table.onSelected(table.index(0, 1), QRect(1, 2, 3, 4));
    ASSERT_EQ(windows.shown.size(), 1u);
    EXPECT_EQ(windows.shown[0], scene.uuid());
    table.onSelected(table.index(0, 2), QRect());
    EXPECT_EQ(called, Buffer<UUID>{model.uuid()});
    // A cell can be edited when both the table and its column allow it. Column 0 was built
    // editable and now is; column 1 was built with false and stays read-only.
    table.setIsEditable(true);
    EXPECT_TRUE(table.flags(table.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(table.flags(table.index(0, 1)).testFlag(Qt::ItemIsEditable)) << "built not editable";
    table.onSelected(table.index(0, 0), QRect());
    EXPECT_EQ(manager->selected(), Buffer<UUID>{model.uuid()});
    // The recorder is a local object and the manager belongs to the fixture, which outlives it.
    // Detaching it here keeps the manager from holding a dangling pointer.
    manager->setWindowManager(nullptr);
}

// Runs 40 ticks of random additions, renames, deletions and list changes, and checks after each
// that no id reported as deleted is still listed. The sorted proxy is attached so that its row
// mapping is exercised as well.
TEST_F(DesignTableTest, RandomTicksNeverListDeletedObjects)
{
    ModelTesterFailures failures;
    DesignTableModel table;
    DesignSortFilterProxyModel proxy(&table, nullptr);
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester proxy_tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
    table.setModelManager(manager.get());
    table.addColumn(DesignProperty::NAME, false);
    proxy.sortBy(DesignProperty::NAME, Qt::AscendingOrder);

    // A fixed seed repeats the same sequence on every run, so the tick number printed on failure
    // is enough to find the case again.
    std::mt19937 random(70);
    Buffer<Model> alive;
    std::set<QString> deleted;
    Buffer<UUID> reported;
    QObject::connect(manager.get(), &QTModelManager::onDeleteObjects, &table,
                     [&reported](Buffer<UUID> ids) { reported.addAll(ids); });
    for (int tick = 0; tick < 40; ++tick)
    {
        // Holds the ids of the current tick only, so the check below looks at what this tick
        // deleted.
        reported.clear();
        int const steps = int(random() % 4) + 1;
        for (int s = 0; s < steps; ++s)
        {
            // 0 and 1 add, 2 renames, 3 deletes. With additions twice as likely as deletions the
            // set tends to grow; when nothing is alive the step always adds.
            unsigned const what = random() % 4;
            if (what <= 1 || alive.isEmpty())
            {
                // About half of the new models go under a live model instead of the scene, so that
                // later deletions take whole subtrees with them.
                Model const parent =
                    alive.isEmpty() || random() % 2 == 0 ? Model(scene) : alive[random() % alive.size()];
                Model const made = TableNamedChild(parent, "n");
                made.setProperty(DesignProperty::NAME, String(std::to_string(random() % 100).c_str()));
                manager->addModel(made);
                alive.add(made);
            }
            else if (what == 2)
            {
                Model const target = alive[random() % alive.size()];
                target.setProperty(DesignProperty::NAME, String(std::to_string(random() % 100).c_str()));
                // The rename is reported through the object's Qt counterpart, so that the coming
                // tick has an update to deal with.
                manager->getQTObject(target.uuid())->update();
            }
            else
            {
                Model const doomed = alive[random() % alive.size()];
                manager->deleteObject(doomed.uuid());
                // Descendants go with the deleted model, so they must leave this list too, or a
                // later step would rename or extend an object that is gone.
                for (Model const& gone : doomed.getDescendents(true, true))
                    alive.removeElement(gone);
            }
        }
        // True for ticks 3, 10, 17, 24, 31 and 38. The list is replaced before the tick runs, so
        // the pending additions and deletions meet a table whose rows have just changed.
        if (tick % 7 == 3)
        {
            Buffer<UUID> list;
            for (Model const& m : alive)
                if (random() % 2 == 0 && manager->modelOrLayer(m.uuid()).isValid())
                    list.add(m.uuid());
            table.setList(list);
        }
        manager->requestQTUpdate();
        for (UUID const& id : reported)
        {
            for (int r = 0; r < table.rowCount(); ++r)
                ASSERT_FALSE(table.getUUID(QModelIndex(), r) == id) << "tick " << tick;
        }
    }
    EXPECT_TRUE(failures.failures.isEmpty()) << failures.failures.join('\n').toStdString();
}

// Follows the search column as sorting moves it and typing holds it, then checks where rows of
// deleted objects end up in either sort direction.
TEST_F(DesignTableTest, ProxySearchesThePinnedColumnAndSortsGoneRowsLast)
{
    ModelTesterFailures failures;
    DesignTableModel table;
    DesignSortFilterProxyModel proxy(&table, nullptr);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
    table.setModelManager(manager.get());
    unsigned const name = table.addColumn(DesignProperty::NAME, false);
    ModelTableColumnSpec label_spec(DesignParameter(String("label_name")));
    label_spec.title = TranslatedString("Label");
    unsigned const label = table.addColumn(label_spec);
    unsigned const depth = table.addColumn(DesignParameter(String("depth")), false);
    unsigned const button = table.addColumn(TranslatedString("Go"), String(), [](UUID) {});
    Model a = TableNamedChild(scene, "b-first");
    // Only this model has "ab" in its label and only the second has it as depth, while neither
    // name contains it. The row that is found therefore tells which column was searched.
    a.setMetaData("label_name", String("label ab1"));
    a.setMetaData("depth", String("3"));
    Model b = TableNamedChild(scene, "a-second");
    b.setMetaData("label_name", String("other"));
    b.setMetaData("depth", String("ab"));
    announce({a, b});
    ASSERT_EQ(proxy.rowCount(), 2);

    QSignalSpy changed(&proxy, &DesignSortFilterProxyModel::searchByParameterChangedSignal);
    EXPECT_EQ(proxy.searchByTitle().translation(), String("Name")) << "nothing sorted: the name";
    proxy.sort(int(label), Qt::AscendingOrder);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(proxy.searchByTitle().translation(), String("Label"));

    // Typing pins the label column; the case is ignored.
    proxy.setSearchString("AB");
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.getUUID(proxy.index(0, 0)), a.uuid());
    // The table is now sorted by depth, yet the search stays on the label while there is text in
    // it.
    proxy.sort(int(depth), Qt::AscendingOrder);
    EXPECT_EQ(proxy.searchByTitle().translation(), String("Label"));
    EXPECT_EQ(proxy.rowCount(), 1);
    // Clearing unpins: the next search uses the depth column.
    proxy.setSearchString("");
    EXPECT_EQ(proxy.searchByTitle().translation(), String("Depth"));
    proxy.setSearchString("ab");
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.getUUID(proxy.index(0, 0)), b.uuid());
    proxy.setSearchString("");

    // Sorted by name; a button column keeps that order.
    proxy.sort(int(name), Qt::AscendingOrder);
    EXPECT_EQ(proxy.getUUID(proxy.index(0, 0)), b.uuid());
    // A button column has no value to sort or search by. The rows keep their order even though
    // descending was asked for, and the search stays with the name.
    proxy.sort(int(button), Qt::DescendingOrder);
    EXPECT_EQ(proxy.getUUID(proxy.index(0, 0)), b.uuid());
    EXPECT_EQ(proxy.searchByTitle().translation(), String("Name"));

    // A row whose object is gone comes after the others; one the registry never held is not shown.
    Model gone = TableNamedChild(scene, "0-gone");
    announce({gone});
    manager->deleteObject(gone.uuid());
    manager->requestQTUpdate();
    // Four ids but three shown rows: the freshly created id was never registered and is filtered
    // out, while the deleted one keeps its row.
    Buffer<UUID> list{gone.uuid(), a.uuid(), UUID::CreateUUID(), b.uuid()};
    table.setList(list);
    proxy.sortBy(DesignProperty::NAME, Qt::AscendingOrder);
    ASSERT_EQ(proxy.rowCount(), 3);
    EXPECT_EQ(proxy.getUUID(proxy.index(0, 0)), b.uuid());
    EXPECT_EQ(proxy.getUUID(proxy.index(2, 0)), list[0]);
    // Setting the callback sorts again at once, with no further call to sort. The expected rows
    // are the gone one, then "b-first", then "a-second".
    proxy.setSortCallback([](Model const& x, Model const& y) { return x.displayName() < y.displayName(); });
    // Descending: the gone row, last in ascending order, now leads.
    EXPECT_EQ(proxy.getUUID(proxy.index(0, 0)), gone.uuid());
    EXPECT_EQ(proxy.getUUID(proxy.index(1, 0)), a.uuid()) << "descending by the callback";
    EXPECT_TRUE(failures.failures.isEmpty()) << failures.failures.join('\n').toStdString();
}

// Compares the order the proxy shows with a stable sort built here from the columns' own
// isSortEqual and isSortLessThan, for several column combinations and both directions.
TEST_F(DesignTableTest, ProxySortsAsTheColumnComparisonsDo)
{
    DesignTableModel table;
    DesignSortFilterProxyModel proxy(&table, nullptr);
    table.setModelManager(manager.get());
    unsigned const name = table.addColumn(DesignProperty::NAME, false);
    unsigned const depth = table.addColumn(DesignParameter(String("depth")), false);
    unsigned const label = table.addColumn(DesignParameter(String("label_name")), false);
    unsigned const material = table.addMaterialDataColumn(TranslatedString("Material"));
    unsigned const parent = table.addParentPathColumn(TranslatedString("Parent"));
    // Ties, numbers against texts that are none, rows without the value, materials on some rows only, a
    // nested row (whose parent path differs), a deleted row and an id the registry never held.
    struct Row
    {
        // A null depth or label means the value is never set on the model, which is a different
        // case from the empty text that some rows carry.
        char const* name;
        char const* depth;
        char const* label;
    };
    Row const rows[] = {
        {"b7", "3", "x"},  {"a10", "ab", "y"},   {"a2", nullptr, "x"}, {"a2", "10", nullptr}, {"c1", "3", "z"},
        {"B7", "-1", "x"}, {"a2", "3", ""},      {"z", "NaN", "y"},    {"d", "10", "x"},      {"e", nullptr, nullptr},
        {"a2", "3", "x"},  {"f9", "2.5", "x10"}, {"f10", "2.5", "x9"}, {"", "", "x"}};
    Buffer<UUID> ids;
    std::vector<Model> made;
    Model holder = TableNamedChild(scene, "holder");
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        // Indexes 4 and 9 go under the holder, so "c1" and "e" have a different parent path from
        // the rest.
        Model model = TableNamedChild(i % 5 == 4 ? holder : Model(scene), rows[i].name);
        if (rows[i].depth != nullptr)
            model.setMetaData("depth", String(rows[i].depth));
        if (rows[i].label != nullptr)
            model.setMetaData("label_name", String(rows[i].label));
        // Rows 0, 3, 6, 9 and 12 get a material, so the material column has both ties and
        // differences.
        if (i % 3 == 0)
            model.createChildMaterial(PrimitiveProperty::SOLID, false);
        ids.add(model.uuid());
        made.push_back(model);
    }
    Model gone = TableNamedChild(scene, "gone");
    ids.add(gone.uuid());
    ids.add(UUID::CreateUUID());
    ids.add(holder.uuid());
    for (Model const& model : made)
        manager->addModel(model);
    // The model has to be added before it is deleted, so that the registry has known it. That sets
    // this row apart from the random id, which it never held.
    announce({holder, gone});
    manager->deleteObject(gone.uuid());
    manager->requestQTUpdate();
    table.setList(ids);

    // What the proxy's own comparison of two source rows gives without any keys read ahead.
    auto less = [&](Buffer<ModelTableColumnSpec> const& specs, int l, int r)
    {
        // The lock is held for the whole comparison, so both models are read in the same state.
        auto const lock = manager->readLock();
        Model const a = manager->modelOrLayer(table.getUUID(QModelIndex(), l));
        Model const b = manager->modelOrLayer(table.getUUID(QModelIndex(), r));
        // The left side is tested first so that two invalid rows compare as not less either way.
        // std::stable_sort needs such a strict ordering; answering true in both directions would
        // break it.
        if (!a.isValid())
            return false;
        if (!b.isValid())
            return true;
        for (ModelTableColumnSpec const& spec : specs)
        {
            // The first column in which the rows differ decides, and later columns serve as
            // tie-breakers. For {depth, name}, two rows of depth 3 are ordered by name.
            if (!spec.isSortEqual(a, b))
                return spec.isSortLessThan(a, b);
        }
        return false;
    };
    // Proxy rows are mapped back to source rows, so orders can be compared as plain numbers even
    // where several rows show the same name.
    auto shown = [&proxy]
    {
        std::vector<int> order;
        for (int r = 0; r < proxy.rowCount(); ++r)
            order.push_back(proxy.mapToSource(proxy.index(r, 0)).row());
        return order;
    };
    std::vector<std::vector<unsigned>> const sorts = {{depth, name},          {name}, {label, depth}, {material, name},
                                                      {parent, depth, label}, {depth}};
    for (std::vector<unsigned> const& columns : sorts)
    {
        Buffer<ModelTableColumnSpec> specs;
        for (unsigned column : columns)
            specs.add(table.getColumnSpec(column));
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
        {
            // The rows in the order the proxy starts its sort from.
            proxy.sort(-1, order);
            std::vector<int> expected = shown();
            // 14 table rows, the gone model, the unknown id and the holder make 17 ids. The
            // unknown one is not shown, which leaves 16.
            ASSERT_EQ(expected.size(), ids.size() - 1);
            // Descending swaps the arguments instead of reversing the ascending result. Rows that
            // tie thus keep their starting order in both directions, and the gone row moves to the
            // front.
            if (order == Qt::AscendingOrder)
                std::stable_sort(expected.begin(), expected.end(), [&](int l, int r) { return less(specs, l, r); });
            else
                std::stable_sort(expected.begin(), expected.end(), [&](int l, int r) { return less(specs, r, l); });
            proxy.sortBy(specs, order);
            EXPECT_EQ(shown(), expected) << "columns " << columns.front() << " of " << columns.size()
                                         << (order == Qt::AscendingOrder ? ", ascending" : ", descending");
        }
    }
}

TEST_F(DesignTableTest, SearchBoxFindsObjectsContainingOrBeginningWithItsText)
{
    DesignObjectSearchWidget box(nullptr);
    EXPECT_EQ(box.placeholderText(), QString("Search"));
    EXPECT_TRUE(box.customValidator()->free_text);
    // "Main Pump" contains the search text but does not begin with it, while "Pump valve" does
    // both, so the two queries must give different results.
    Model pump = TableNamedChild(scene, "Main Pump");
    Model valve = TableNamedChild(scene, "Pump valve");
    announce({pump, valve});
    box.setManager(manager.get());
    box.setSearchIDs(DesignProperty::NAME, Buffer<UUID>{pump.uuid(), valve.uuid()});
    EXPECT_EQ(box.getObjectsContainingSearch().size(), 2u) << "an empty text finds all";
    box.setText("Pump");
    EXPECT_EQ(box.getObjectsContainingSearch(), (Buffer<UUID>{pump.uuid(), valve.uuid()}));
    EXPECT_EQ(box.getObjectsBeginningWithSearch(), Buffer<UUID>{valve.uuid()});
    // Called without arguments it drops the ids. The text is still "Pump", so the empty result
    // comes from having no objects to search.
    box.setSearchIDs();
    EXPECT_TRUE(box.getObjectsContainingSearch().isEmpty());
}

TEST_F(DesignTableTest, TableViewWithSearchBoxScreenshot)
{
    DesignTableModel table;
    DesignSortFilterProxyModel proxy(&table, nullptr);
    table.setModelManager(manager.get());
    table.addColumn(DesignProperty::NAME, false);
    table.addColumn(DesignParameter(String("depth")), false);
    table.addParentPathColumn(TranslatedString("Parent"));
    table.addColumn(TranslatedString("Open"), "edit_pencil", [](UUID) {});
    for (char const* n : {"Pump 10", "Pump 9", "Valve", "Tank"})
    {
        Model m = TableNamedChild(scene, n);
        // The depth is the length of the name, 7 for "Pump 10" down to 4 for "Tank", which gives
        // the column some differing numbers to show.
        m.setMetaData("depth", String(std::to_string(std::strlen(n)).c_str()));
        manager->addModel(m);
    }
    manager->requestQTUpdate();
    proxy.sortBy(DesignProperty::NAME, Qt::AscendingOrder);
    // The window is the Qt parent of the layout, box and view and deletes them. Being declared
    // after the table and the proxy, it is destroyed first, so the view never outlives its model.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new DesignObjectSearchWidget(&window);
    auto* view = new QTableView(&window);
    view->setModel(&proxy);
    layout->addWidget(box);
    layout->addWidget(view);
    window.resize(480, 240);
    window.show();
    // The picture is taken at the end of the test, so the window has to be on screen by then; a
    // window that never shows up ends the test here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), QString("Name"));
    // Natural order puts 9 before 10. Compared as plain text, "Pump 10" would be in the first row.
    EXPECT_EQ(TableCellText(proxy, 0, 0), QString("Pump 9"));
    EXPECT_TRUE(KALTO::Testing::Screenshot(window, "design_table.png"));
}
