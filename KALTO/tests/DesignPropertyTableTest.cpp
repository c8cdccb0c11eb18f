// The design property table (search bar, view, delegate, press and release, context menu, rebuild) and the
// tables built on it: layers, deployments, alignments, the row editor and the deployment view settings.
#include "KALTO/Tables/DesignPropertyTable.h"

#include "Base/Time/Time.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/Library/ModelChooserCombo.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Tables/CalibrationTable.h"
#include "KALTO/Tables/DeploymentTable.h"
#include "KALTO/Tables/DeploymentViewSettingsEditor.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/DesignTableEditorWidget.h"
#include "KALTO/Tables/LayerTable.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/PropertiesRecordingWindows.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/Calibration.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
// Creates the child without telling the manager; callers pass it to announce() when tables should
// learn of it. An empty type leaves the one createChild gave.
Model PropertyTableChild(Model const& parent, char const* name, String const& type = String())
{
    Model child = parent.createChild();
    if (!type.isEmpty())
        child.setType(type);
    child.setProperty(DesignProperty::NAME, String(name));
    return child;
}

/// Closes every message box still open and returns how many there were.
int ClosePropertyTableBoxes()
{
    int count = 0;
    // Runs pending events first, so a box opened through the event loop is there to be found.
    KALTO::Testing::PumpFor(10);
    while (QMessageBox* box = KALTO::Testing::OpenBox())
    {
        box->done(QMessageBox::Ok);
        // Gives the closed box time to go away before OpenBox is asked again. The final count
        // serves tests as the number of messages shown.
        KALTO::Testing::PumpFor(5);
        ++count;
    }
    return count;
}

// Reads from the view's model, which is the proxy, so the column is counted as the user sees it.
QString PropertyTableHeader(DesignPropertyTable const& table, int column)
{
    return table.view()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Supplies a settled scene and a filled table for the tests below. Rows are addressed in two ways:
// through view()->model(), which is sorted and filtered, and through tableModel(), which is the
// unfiltered source.
class DesignPropertyTableTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        scene = addSettledScene("Site");
    }
    void TearDown() override
    {
        // Boxes are closed before the base tears down, so none stays open to be counted by the
        // next test.
        ClosePropertyTableBoxes();
        ModelManagerTest::TearDown();
    }
    void announce(std::initializer_list<Model> models)
    {
        // Adds all models first and requests one update, so tables see the group together.
        for (Model const& model : models)
            manager->addModel(model);
        manager->requestQTUpdate();
    }
    /// A table of name and icon columns over three pumps, shown at a fixed size.
    void fill(DesignPropertyTable& table)
    {
        // The names are chosen for the search tests: "Pump" matches two of the three rows and
        // "Valve" one. The models are kept in a member so tests can list them again.
        pumps = {PropertyTableChild(scene, "Pump A"), PropertyTableChild(scene, "Pump B"),
                 PropertyTableChild(scene, "Valve")};
        // Announced before setList, so the ids given to the table belong to objects the manager
        // holds.
        announce({pumps[0], pumps[1], pumps[2]});
        table.addColumn(DesignProperty::NAME, true);
        table.addColumn(TranslatedString("Icon"), DesignParameter(DesignProperty::ICON, DesignParameter::AllComponents),
                        false);
        table.setList(Buffer<UUID>{pumps[0].uuid(), pumps[1].uuid(), pumps[2].uuid()});
        table.resize(500, 300);
        table.show();
        // Layout has to be done before a test asks for cell rectangles, since mouse events are
        // aimed at their centres.
        QApplication::processEvents();
    }
    // Row and column are positions in the sorted and filtered view. The rectangle is in viewport
    // coordinates, which is why clicks go to view()->viewport() and not to the view.
    QRect cell(DesignPropertyTable& table, int row, int column)
    {
        return table.view()->visualRect(table.view()->model()->index(row, column));
    }
    Scene scene;
    std::vector<Model> pumps;
};
} // namespace

TEST_F(DesignPropertyTableTest, NewTableSearchPlaceholderAndSearchSwitch)
{
    DesignPropertyTable table(manager.get(), nullptr);
    fill(table);
    EXPECT_FALSE(table.editButton()->isChecked());
    EXPECT_FALSE(table.isEditable());
    // Double click stays the trigger while editing is off; setEditable(true) below widens it to
    // all triggers, and the edit button follows.
    EXPECT_EQ(table.view()->editTriggers(), QAbstractItemView::DoubleClicked);
    EXPECT_EQ(table.view()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table.searchWidget()->placeholderText(), "Search: " + PropertyTableHeader(table, 0));

    // The placeholder names the sort column, so sorting by column 1 changes it from the first
    // header to "Icon".
    table.view()->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(table.searchWidget()->placeholderText(), "Search: Icon");

    table.setEditable(true);
    EXPECT_TRUE(table.editButton()->isChecked());
    EXPECT_EQ(table.view()->editTriggers(), QAbstractItemView::AllEditTriggers);
    table.setEditable(false);

    // Sorting goes back to the name before typing, so the search is for names again.
    table.view()->sortByColumn(0, Qt::AscendingOrder);
    QTest::keyClicks(table.searchWidget(), "Pump");
    QTest::keyClick(table.searchWidget(), Qt::Key_Return);
    // "Pump A" and "Pump B" remain, "Valve" is filtered out.
    EXPECT_EQ(table.view()->model()->rowCount(), 2);
    table.showSearch(false);
    EXPECT_TRUE(table.searchBar()->isHidden());
    EXPECT_EQ(table.view()->model()->rowCount(), 3) << "hiding the search clears it";
}

TEST_F(DesignPropertyTableTest, OneAddedRowIsSelectedSeveralAreNot)
{
    DesignPropertyTable table(manager.get(), nullptr);
    fill(table);
    Model const extra = PropertyTableChild(scene, "Extra");
    announce({extra});
    // A single addition selects its row, so the new object is at hand at once.
    table.addListItem(extra.uuid());
    EXPECT_EQ(table.selectedIDs(), Buffer<UUID>{extra.uuid()});

    // Removes the selection of "Extra", which would otherwise make the empty check below fail for
    // the wrong reason.
    table.view()->clearSelection();
    Model const two = PropertyTableChild(scene, "Two");
    Model const three = PropertyTableChild(scene, "Three");
    announce({two, three});
    // Two ids in one call: three rows from fill, "Extra" and these two make six, and none gets
    // selected.
    table.tableModel()->objectAdded(Buffer<UUID>{two.uuid(), three.uuid()});
    EXPECT_EQ(table.view()->model()->rowCount(), 6);
    EXPECT_TRUE(table.selectedIDs().isEmpty());

    // Ids of deleted objects are dropped by filterAndSetList.
    manager->deleteObject(two.uuid());
    manager->requestQTUpdate();
    // Replaces the whole list: of the six rows and the two ids given, just "Three" is left,
    // because "Two" no longer exists.
    table.filterAndSetList(Buffer<UUID>{two.uuid(), three.uuid()});
    EXPECT_EQ(table.view()->model()->rowCount(), 1);
}

TEST_F(DesignPropertyTableTest, PressSelectsAndReleaseShowsPropertiesOrCallsBack)
{
    KALTO::Testing::PropertiesRecordingWindows windows(manager.get());
    // Requests to show properties now land in windows.shown and windows.popups, where the test can
    // read them.
    manager->setWindowManager(&windows);
    Model const layer = manager->createLayer(scene, TranslatedString("Layer A"));
    DesignPropertyTable table(manager.get(), nullptr);
    fill(table);
    table.addListItem(layer.uuid());
    // In Qt a sort column of -1 returns a sort proxy to source order, so the rows stay where they
    // were added.
    table.view()->sortByColumn(-1, Qt::AscendingOrder);
    QApplication::processEvents();

    int const row = 0;
    // View indexes belong to the proxy and must be mapped to the source before tableModel() can
    // give the id; unmapped, a sorted table would yield the wrong object.
    UUID const id = table.tableModel()->getUUID(table.proxy()->mapToSource(table.view()->model()->index(row, 0)));
    QRect const rect = cell(table, row, 0);
    // Press and release are sent apart because they do different things: the press selects, the
    // release opens the properties.
    QTest::mousePress(table.view()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(manager->selected(), Buffer<UUID>{id});
    QTest::mouseRelease(table.view()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(windows.shown.size(), 1u);
    EXPECT_EQ(windows.shown[0], id);
    // The pop-up is anchored at the top right corner of the clicked cell, in global coordinates.
    EXPECT_EQ(windows.popups[0].topLeft(), table.view()->viewport()->mapToGlobal(rect.topRight()));

    // A layer row is not selected.
    manager->setSelected(Buffer<UUID>());
    // -1 means not found; the assertion below stops the test before an invalid row is turned into
    // a click position.
    int layer_row = -1;
    for (int r = 0; r < table.view()->model()->rowCount(); ++r)
        if (table.tableModel()->getUUID(table.proxy()->mapToSource(table.view()->model()->index(r, 0))) == layer.uuid())
            layer_row = r;
    ASSERT_GE(layer_row, 0);
    QTest::mouseClick(table.view()->viewport(), Qt::LeftButton, {}, cell(table, layer_row, 0).center());
    EXPECT_TRUE(manager->selected().isEmpty());

    // With a selected callback the callback gets the release, not the properties.
    Buffer<UUID> picked;
    table.setSelectedCallback([&picked](Model model, PopupInfo) { picked.add(model.uuid()); });
    // The earlier release left an id here, which would spoil the empty check below.
    windows.shown.clear();
    QTest::mouseClick(table.view()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(picked, Buffer<UUID>{id});
    EXPECT_TRUE(windows.shown.isEmpty());
    // The recorder is local to this test while the manager belongs to the fixture, so the pointer
    // is taken back before the recorder goes out of scope.
    manager->setWindowManager(nullptr);
}

TEST_F(DesignPropertyTableTest, ButtonCellIsPressedWhileHeld)
{
    DesignPropertyTable table(manager.get(), nullptr);
    fill(table);
    Buffer<UUID> called;
    // addColumn returns the number of the new column, which is used below to find the button cell.
    // The callback receives the id of the row's object.
    unsigned const go = table.addColumn(TranslatedString("Go"), String(), [&called](UUID id) { called.add(id); });
    // The view has to lay out the new column before its rectangle is read.
    QApplication::processEvents();
    QModelIndex const index = table.view()->model()->index(0, int(go));
    QRect const rect = table.view()->visualRect(index);
    QTest::mousePress(table.view()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(index.data(DesignTableModel::PressedRole).toBool());
    // The callback has run although the button is still held down: it is tied to the press, not to
    // the release.
    EXPECT_EQ(called.size(), 1u);
    // One pixel to the side is still inside the cell, so this is a move within the held button.
    QTest::mouseMove(table.view()->viewport(), rect.center() + QPoint(1, 0));
    QEvent leave(QEvent::Leave);
    // The leave event is handed straight to the delegate. It must end the pressed look even though
    // no release was sent.
    table.view()->itemDelegate()->editorEvent(&leave, table.view()->model(), QStyleOptionViewItem(), index);
    EXPECT_FALSE(index.data(DesignTableModel::PressedRole).toBool());
    // Grabbing makes the view paint, so the delegate's drawing of the button cell is run; the
    // picture itself is not compared.
    QImage const image = table.view()->viewport()->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST_F(DesignPropertyTableTest, ContextMenuOnRowsOnly)
{
    DesignPropertyTable table(manager.get(), nullptr);
    fill(table);
    // Starts at -1 so that a menu that never opened cannot pass the check for a positive count.
    int shown_entries = -1;
    int menus = 0;
    // The emit below does not return until the menu is closed, so the closing has to come from a
    // timer that fires in the menu's own event loop. Each tick looks for an active pop-up, counts
    // it, notes its entries and closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout,
                     [&]()
                     {
                         if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                         {
                             ++menus;
                             shown_entries = int(menu->actions().size());
                             menu->close();
                         }
                     });
    poll.start(5);
    emit table.view()->customContextMenuRequested(cell(table, 0, 0).center());
    EXPECT_EQ(menus, 1);
    EXPECT_GT(shown_entries, 0);
    // Three pixels above the bottom of the viewport lies below the three rows, where there is no
    // index to build a menu for.
    emit table.view()->customContextMenuRequested(QPoint(5, table.view()->viewport()->height() - 3));
    EXPECT_EQ(menus, 1) << "empty space shows nothing";
}

TEST_F(DesignPropertyTableTest, RebuiltTableKeepsOneModelAndProxyAndSearches)
{
    DesignPropertyTable table(manager.get(), nullptr);
    fill(table);
    table.setup(); // a second call builds nothing
    table.setupTable();
    // Counts direct children only: a rebuild that left the old model, proxy or view behind would
    // give two.
    EXPECT_EQ(table.findChildren<DesignTableModel*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(table.findChildren<DesignSortFilterProxyModel*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(table.findChildren<DesignPropertyTableView*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(table.view()->model(), table.proxy());
    EXPECT_EQ(table.view()->model()->rowCount(), 0) << "columns and rows go with the rebuild";
    // The rebuild dropped the columns, so they are added again before the list is set.
    table.addColumn(DesignProperty::NAME, true);
    table.setList(Buffer<UUID>{pumps[0].uuid(), pumps[1].uuid(), pumps[2].uuid()});
    // The search field was not rebuilt by the test, so this shows that it works on the current
    // proxy.
    QTest::keyClicks(table.searchWidget(), "Valve");
    QTest::keyClick(table.searchWidget(), Qt::Key_Return);
    EXPECT_EQ(table.view()->model()->rowCount(), 1);
    EXPECT_TRUE(table.searchWidget()->placeholderText().startsWith("Search: "));
}

// --- Layers ------------------------------------------------------------------------------------------

TEST_F(DesignPropertyTableTest, LayerTableAddsRenamesHidesAndListsOnlyLayers)
{
    manager->setActiveProject(scene.uuid());
    LayerTable table(manager.get(), nullptr);
    table.resize(500, 300);
    table.show();
    // The layer table sets up its own columns; no addColumn call is needed here.
    ASSERT_EQ(table.view()->model()->columnCount(), 3);
    EXPECT_EQ(PropertyTableHeader(table, 0), "Layer Name");
    // The expected title is taken from the column's own specification, so the check does not
    // depend on the wording.
    EXPECT_EQ(PropertyTableHeader(table, 1),
              StringStream<QString>::fromString(table.tableModel()->getColumnSpec(1).headerTitle().translation()));
    EXPECT_EQ(PropertyTableHeader(table, 2), "Display Settings");
    EXPECT_EQ(table.view()->model()->rowCount(), 0);
    Button* add = nullptr;
    // The button is found by its caption, so a changed caption makes the assertion below fail.
    for (Button* button : table.findChildren<Button*>())
        if (button->text().contains("Add Layer"))
            add = button;
    ASSERT_NE(add, nullptr);

    QSignalSpy layer_spy(manager.get(), &QTModelManager::addLayerSignal);
    for (int i = 1; i <= 2; ++i)
    {
        // Each click must give exactly one signal, one row and one layer, so all three counts
        // equal i after every pass.
        QTest::mouseClick(add, Qt::LeftButton);

        manager->requestQTUpdate();
        EXPECT_EQ(layer_spy.size(), i);
        EXPECT_EQ(table.view()->model()->rowCount(), i);
        EXPECT_EQ(manager->getLayersByType(String()).size(), unsigned(i));
    }
    QModelIndex const name = table.view()->model()->index(0, 0);
    // The proxy maps to the source row itself, so no mapToSource is needed here.
    UUID const id = table.proxy()->getUUID(name);
    // Written through the view's model, the way a delegate stores an edit; the value must arrive
    // in the layer's property.
    table.view()->model()->setData(name, QString("Roads"), Qt::EditRole);
    EXPECT_EQ(manager->layer(id).getProperty<String>(DesignProperty::NAME), String("Roads"));
    QModelIndex const visible = table.view()->model()->index(0, 1);
    // The check box means visible while the property means hidden, so unchecking it stores true.
    table.view()->model()->setData(visible, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(manager->layer(id).getProperty<bool>(DesignProperty::HIDDEN));

    // A click on a material cell places the material widget over the cell and hands it the click.
    QRect const material_cell = table.view()->visualRect(table.view()->model()->index(0, 2));
    QTest::mouseClick(table.view()->viewport(), Qt::LeftButton, {}, material_cell.center());
    // The material widget belongs to the delegate, so the delegate is cast to the type that
    // exposes it.
    auto* const delegate = qobject_cast<ModelTableDelegate*>(table.view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_NE(delegate->interactionWidget(), nullptr);
    EXPECT_TRUE(delegate->interactionWidget()->isVisible());
    EXPECT_EQ(delegate->interactionWidget()->geometry(), material_cell);

    // The row count stays at the two layers added above.
    announce({PropertyTableChild(scene, "Pump")});
    EXPECT_EQ(table.view()->model()->rowCount(), 2) << "a model that is no layer is not listed";
    KALTO::Testing::Screenshot(table, "layer_table.png");
}

TEST_F(DesignPropertyTableTest, AddLayerShowsItsRowAtOnceWhateverTheSearchHolds)
{
    manager->setActiveProject(scene.uuid());
    // Typed into the search field, with or without Return, before Add Layer is pressed.
    for (bool const with_return : {true, false})
    {
        LayerTable table(manager.get(), nullptr);
        table.resize(500, 300);
        table.show();
        // Layers of the first pass stay in the manager, so the counts below are taken relative to
        // this number instead of from zero.
        int const before = table.view()->model()->rowCount();
        QTest::keyClicks(table.searchWidget(), "Survey");
        // With Return the filter is already applied when the button is pressed; without it the
        // text merely stands in the field. New rows must show in both cases.
        if (with_return)
            QTest::keyClick(table.searchWidget(), Qt::Key_Return);
        Button* add = nullptr;
        for (Button* button : table.findChildren<Button*>())
            if (button->text().contains("Add Layer"))
                add = button;
        ASSERT_NE(add, nullptr);
        for (int i = 1; i <= 3; ++i)
        {
            QTest::mouseClick(add, Qt::LeftButton);
            manager->requestQTUpdate();
            // The streamed flag tells which of the two passes failed.
            EXPECT_EQ(table.view()->model()->rowCount(), before + i) << with_return;
        }
        // The field must be emptied along with the filter, or its text would claim a search that
        // no longer applies.
        EXPECT_EQ(table.searchWidget()->text(), QString()) << "the search no longer hides rows";
    }
}

// --- Deployments -------------------------------------------------------------------------------------

namespace
{
// Builds a typed child and wraps it. Like PropertyTableChild it does not tell the manager, and the
// result can be passed to announce(), which takes models.
Deployment PropertyTableDeployment(Model const& parent, char const* name, bool planned = false)
{
    Model const model = PropertyTableChild(parent, name, Deployment::TypeName());
    Deployment const deployment(model);
    if (planned)
        deployment.setPlanned(true);
    return deployment;
}

// Searches the source model and not the proxy, so neither sorting nor a search text affects the
// answer.
bool DeploymentTableLists(DesignPropertyTable const& table, UUID const& id)
{
    for (int r = 0; r < table.tableModel()->rowCount(); ++r)
        if (table.tableModel()->getUUID(table.tableModel()->index(r, 0)) == id)
            return true;
    return false;
}

// Matches part of the caption and returns the first hit. Null means no such button, which some
// tests expect.
Button* DeploymentTableButton(QWidget& table, QString const& text)
{
    for (Button* button : table.findChildren<Button*>())
        if (button->text().contains(text))
            return button;
    return nullptr;
}
} // namespace

TEST_F(DesignPropertyTableTest, DeploymentTablesOfTheProjectALayerAndAStation)
{
    // Four cases for three tables: "Free" sits under the scene but in the layer, "D1" under the
    // station, and "Plan" under the station but planned. That gives two rows for the project, one
    // for the layer and one for the station.
    Model const station = PropertyTableChild(scene, "S1", "station");
    Model const layer = manager->createLayer(scene, TranslatedString("Holes"));
    Deployment const free_run = PropertyTableDeployment(scene, "Free");
    free_run.setLayer(layer);
    Deployment const child = PropertyTableDeployment(station, "D1");
    Deployment const plan = PropertyTableDeployment(station, "Plan", true);
    announce({station, free_run, child, plan});

    // The callbacks registered below hold a reference to this local buffer, which is why they are
    // cleared at the end of the test.
    Buffer<UUID> requested;
    manager->requestDeploymentCallbacks().add("Probe A", [&requested](UUID const& id) { requested.add(id); });
    manager->requestDeploymentCallbacks().add("Probe B", [&requested](UUID const& id) { requested.add(id); });

    // The source decides what is listed: the manager stands for the whole project, while a handle
    // limits the table to that layer or that station.
    DeploymentTable all(manager.get(), nullptr);
    DeploymentTable by_layer(manager->getQTObject(layer.uuid()), nullptr);
    DeploymentTable by_station(manager->getQTObject(station.uuid()), nullptr);

    EXPECT_TRUE(DeploymentTableLists(all, free_run.uuid()));
    EXPECT_TRUE(DeploymentTableLists(all, child.uuid()));
    // "Plan" is left out of the project table even though it is a deployment like the others.
    EXPECT_FALSE(DeploymentTableLists(all, plan.uuid()));
    EXPECT_EQ(all.tableModel()->rowCount(), 2);
    EXPECT_EQ(by_layer.tableModel()->rowCount(), 1);
    EXPECT_TRUE(DeploymentTableLists(by_layer, free_run.uuid()));
    EXPECT_EQ(by_station.tableModel()->rowCount(), 1);
    EXPECT_TRUE(DeploymentTableLists(by_station, child.uuid()));

    // Parent path column (titled with the station label) only without a parent or for a layer.
    QString const label = StringStream<QString>::fromString(StationOptions::station_label.value.get().translation());
    EXPECT_EQ(all.tableModel()->columnCount(), 6);
    EXPECT_EQ(by_layer.tableModel()->columnCount(), 6);
    EXPECT_EQ(by_layer.tableModel()->headerData(1, Qt::Horizontal).toString(), label);
    EXPECT_EQ(by_station.tableModel()->columnCount(), 5);
    // A layer table offers neither a chooser nor request buttons; the table of a station has both.
    EXPECT_EQ(by_layer.childChooser(), nullptr);
    EXPECT_EQ(DeploymentTableButton(by_layer, "Probe A"), nullptr);
    ASSERT_NE(by_station.childChooser(), nullptr);

    // Two request actions: two buttons passing the station's id.
    Button* const probe_a = DeploymentTableButton(by_station, "Probe A");
    Button* const probe_b = DeploymentTableButton(by_station, "Probe B");
    ASSERT_NE(probe_a, nullptr);
    ASSERT_NE(probe_b, nullptr);
    QTest::mouseClick(probe_a, Qt::LeftButton);
    QTest::mouseClick(probe_b, Qt::LeftButton);
    // The same id twice, because both buttons pass on the station and not a deployment.
    EXPECT_EQ(requested, (Buffer<UUID>{station.uuid(), station.uuid()}));

    // Planned deployments added later never join.
    Deployment const later_plan = PropertyTableDeployment(station, "Plan 2", true);
    Deployment const later = PropertyTableDeployment(station, "D2");
    // These arrive while the tables are open, so the same filter must hold for additions as for
    // the first filling. "D2" joins the station table but has no layer, so the layer table stays
    // as it is.
    announce({later_plan, later});
    EXPECT_FALSE(DeploymentTableLists(by_station, later_plan.uuid()));
    EXPECT_FALSE(DeploymentTableLists(all, later_plan.uuid()));
    EXPECT_TRUE(DeploymentTableLists(by_station, later.uuid()));
    EXPECT_FALSE(DeploymentTableLists(by_layer, later.uuid()));
    // The manager outlives this test's local buffer, so the callbacks that refer to it must go.
    manager->requestDeploymentCallbacks().clear();
}

TEST_F(DesignPropertyTableTest, AddChildMovesAcrossScenesAndRefusesRepeatsAndCycles)
{
    KALTO::Testing::ShownBoxes boxes;
    Model const station = PropertyTableChild(scene, "S1", "station");
    Deployment const own = PropertyTableDeployment(station, "Own");
    announce({station, own});
    // A second scene, so that the deployment chosen later has to cross from one scene to another.
    Scene const other = addSettledScene("Other");
    Deployment const foreign = PropertyTableDeployment(other, "Foreign");
    announce({foreign});
    ASSERT_EQ(manager->getModelsByType(Deployment::TypeName()).size(), 2u);

    DeploymentTable table(manager->getQTObject(station.uuid()), nullptr);
    // Choosing nothing.
    table.childChooser()->setToNew();
    table.addChild();
    EXPECT_EQ(ClosePropertyTableBoxes(), 1);

    // Already a child: a message, nothing changes.
    table.childChooser()->setCurrentSelection(own.uuid());
    table.addChild();
    EXPECT_EQ(ClosePropertyTableBoxes(), 1);
    EXPECT_EQ(station.getChildrenIDs().size(), 1u);

    // The deployment of another scene moves as a copy.
    table.childChooser()->setCurrentSelection(foreign.uuid());
    table.addChild();
    manager->requestQTUpdate();
    EXPECT_EQ(ClosePropertyTableBoxes(), 0);
    ModelBuffer const deployments = manager->getModelsByType(Deployment::TypeName());
    ASSERT_EQ(deployments.size(), 2u) << "exactly the own one and the copy";
    // The old id is gone, so together with the count of two above this rules out a copy that left
    // its source behind.
    EXPECT_FALSE(manager->model(foreign.uuid()).isValid());
    EXPECT_EQ(station.getChildrenByType(Deployment::TypeName()).size(), 2u);
    EXPECT_EQ(table.tableModel()->rowCount(), 2);

    // A deployment that holds the parent cannot go under it.
    Deployment const outer = PropertyTableDeployment(scene, "Outer");
    Model const inner = PropertyTableChild(outer, "Inner", "station");
    announce({outer, inner});
    DeploymentTable inner_table(manager->getQTObject(inner.uuid()), nullptr);
    inner_table.childChooser()->setCurrentSelection(outer.uuid());
    inner_table.addChild();
    // Pumped by hand here, because ClosePropertyTableBoxes would close the box before its title
    // and text could be read.
    KALTO::Testing::PumpFor(10);
    QMessageBox* box = KALTO::Testing::OpenBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Cannot Add Child");
    EXPECT_EQ(box->text(), "A deployment cannot be added under itself");
    ClosePropertyTableBoxes();
    // The refusal must come before any change: "Outer" keeps its parent and "Inner" stays without
    // children.
    EXPECT_EQ(outer.getParent().uuid(), scene.uuid());
    EXPECT_TRUE(inner.getChildrenIDs().isEmpty());
    KALTO::Testing::Screenshot(table, "deployment_table.png");
}

TEST_F(DesignPropertyTableTest, PropertiesOfACalibrationShowTheDeploymentTable)
{
    Model const calibration = PropertyTableChild(scene, "Align", Calibration::TypeName());
    announce({calibration});
    DesignObjectDialog dialog(manager->getQTObject(calibration.uuid()),
                              ShowPropertiesSettings(calibration.uuid(), PopupInfo()));
    DeploymentTable* table = nullptr;
    // The table is one page among several and is recognised by its type, not by its position.
    for (QWidget* page : dialog.pages())
        if (auto* found = qobject_cast<DeploymentTable*>(page))
            table = found;
    ASSERT_NE(table, nullptr);
    // With an ignored policy Qt layouts disregard the size hint, so the table takes the room it
    // gets and does not dictate the size of the dialog.
    EXPECT_EQ(table->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    EXPECT_EQ(table->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
}

// --- Deployment view settings ------------------------------------------------------------------------

TEST_F(DesignPropertyTableTest, ViewSettingsWriteTheDrawingAndFollowTheLayer)
{
    Model const station = PropertyTableChild(scene, "S1", "station");
    Deployment const deployment = PropertyTableDeployment(station, "D1");
    announce({station, deployment});
    DeploymentViewSettingsEditor editor(manager->getQTObject(deployment.uuid()), nullptr);
    editor.show();
    // The controls are found by object name, so renaming one in the editor makes the assertion
    // below fail.
    auto* const hidden = editor.findChild<QRadioButton*>("hidden_mode");
    auto* const polyline = editor.findChild<QRadioButton*>("polyline_mode");
    auto* const tube = editor.findChild<QRadioButton*>("tube_mode");
    auto* const diameter = editor.findChild<QCustomLineEdit*>("thickness_line_edit");
    auto* const thickness_row = editor.findChild<QWidget*>("thickness_widget");
    auto* const ramp = editor.findChild<QWidget*>("color_by_widget");
    ASSERT_TRUE(hidden && polyline && tube && diameter && thickness_row && ramp);
    // Fetches the geometry anew on each call, so a check after a click sees the current state and
    // not an earlier copy.
    auto const drawn_geometry = [&deployment]() { return deployment.decoration().getGeometry(); };

    // The field holds a diameter and the deployment stores a radius: 0.5 entered becomes 0.25 once
    // tube mode is chosen.
    diameter->setValue(String("0.5"));
    tube->click();
    EXPECT_DOUBLE_EQ(deployment.tubeThickness(), 0.25);
    EXPECT_EQ(drawn_geometry().thicknessMode(), Geometry::tube_thickness);
    EXPECT_TRUE(tube->isChecked());
    // The row appears through the event loop, so the test waits up to two seconds for it.
    EXPECT_TRUE(KALTO::Testing::PumpUntil([&] { return thickness_row->isVisible(); }, 2000));

    // Hiding sets a property of the decoration and leaves the thickness alone, so going back to a
    // tube loses nothing.
    hidden->click();
    EXPECT_TRUE(deployment.decoration().getProperty<bool>(DesignProperty::HIDDEN));
    EXPECT_DOUBLE_EQ(deployment.tubeThickness(), 0.25) << "hiding changes nothing else";
    EXPECT_TRUE(hidden->isChecked());

    // Choosing a drawn mode must also clear the hidden flag set just before.
    polyline->click();
    EXPECT_FALSE(deployment.decoration().getProperty<bool>(DesignProperty::HIDDEN));
    EXPECT_NE(drawn_geometry().thicknessMode(), Geometry::tube_thickness);
    EXPECT_TRUE(polyline->isChecked());

    // A diameter that does not parse keeps a finite radius.
    diameter->setValue(String("abc"), true);
    // The text has no number in it, yet the click still writes a thickness; it must be finite and
    // above zero so that the tube can be drawn.
    tube->click();
    EXPECT_TRUE(std::isfinite(deployment.tubeThickness()));
    EXPECT_GT(deployment.tubeThickness(), 0.0);
    EXPECT_TRUE(tube->isChecked());

    // The deployment layer switching to a colour ramp shows the ramp editor at once.
    EXPECT_FALSE(ramp->isVisible());
    Model const layer = deployment.deploymentLayer();
    Material material = layer.getRootMaterial(PrimitiveProperty::SOLID);
    // The layer may have no root material yet; one is created so that there is something to
    // switch.
    if (!material.isValid())
        material = layer.createChildMaterial(PrimitiveProperty::SOLID, false);
    material.setUVMode(UVType(0), 3u);
    // The material was changed directly, so the signal is sent by hand; the open editor must react
    // to it without being rebuilt.
    emit manager->layerUpdatedSignal(layer.uuid());
    EXPECT_TRUE(KALTO::Testing::PumpUntil([&] { return ramp->isVisible(); }, 2000));
    KALTO::Testing::Screenshot(editor, "deployment_view_settings.png");
}

// --- Row editor and alignments -----------------------------------------------------------------------

TEST_F(DesignPropertyTableTest, RowEditorSlidesInOnePageAndAsksToHide)
{
    KALTO::Testing::PropertiesRecordingWindows windows(manager.get());
    // Stands in for the real windows, so the test can show that a click here opens no properties.
    manager->setWindowManager(&windows);
    auto* const table = new DesignPropertyTable(manager.get(), nullptr);
    fill(*table);
    // Notes the model of each page built, so both the number of pages and the row they belong to
    // can be checked.
    Buffer<UUID> built;
    DesignTableEditorWidget editor(
        table,
        [&built](Model const& model)
        {
            built.add(model.uuid());
            // A new label on every call, so the page of a second click can be told from the first
            // by its pointer.
            return new QLabel("page");
        },
        nullptr);
    editor.resize(700, 300);
    editor.show();
    QSignalSpy hide(&editor, &DesignTableEditorWidget::requestHiddenSignal);

    QRect const rect = table->view()->visualRect(table->view()->model()->index(0, 1));
    QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(windows.shown.isEmpty()) << "the page replaces the properties pop-up";
    // The page slides in, so it counts as shown only after some event processing; the wait is
    // limited to three seconds.
    ASSERT_TRUE(KALTO::Testing::PumpUntil([&] { return editor.shownEditor() != nullptr; }, 3000));
    QWidget* const first = editor.shownEditor();
    ASSERT_NE(first, nullptr);

    // A second click on the same row builds its page again instead of keeping the one shown: two
    // builds with equal ids.
    QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0], built[1]);
    EXPECT_TRUE(
        KALTO::Testing::PumpUntil([&] { return editor.shownEditor() != first && editor.stack()->count() == 1; }, 3000));
    EXPECT_EQ(editor.stack()->widget(0), editor.shownEditor());

    Button* done = nullptr;
    for (Button* button : editor.findChildren<Button*>())
        if (button->text().contains("Done"))
            done = button;
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    // The button only emits a request; hiding the editor is left to whoever listens to the signal.
    EXPECT_EQ(hide.size(), 1);
    KALTO::Testing::Screenshot(editor, "table_row_editor.png");
    // The recorder ends with this test, so the manager must stop pointing to it.
    manager->setWindowManager(nullptr);
}

TEST_F(DesignPropertyTableTest, CalibrationTableJoinsCalibrationsAndBindsTheDeclination)
{
    CalibrationTable table(manager.get(), nullptr);
    EXPECT_EQ(table.tableModel()->rowCount(), 0);
    Model const calibration = PropertyTableChild(scene, "Align", Calibration::TypeName());
    // The table is already open and picks up the calibration from the update, without a call to
    // addListItem.
    announce({calibration});
    EXPECT_EQ(table.tableModel()->rowCount(), 1);
    // A model of another kind goes through the same update and must not add a row.
    announce({PropertyTableChild(scene, "Pump")});
    EXPECT_EQ(table.tableModel()->rowCount(), 1);

    // With an empty callback there is nothing to calculate, so the button is left out, but the
    // declination field is still added.
    table.addMagneticCalibration({});
    EXPECT_EQ(DeploymentTableButton(table, "Calculate"), nullptr);
    auto* const angle = table.findChild<QCustomLineEdit*>("magnetic_declination_edit");
    ASSERT_NE(angle, nullptr);

    // The option is shared beyond this test, so its value is kept here and put back at the end.
    Angle<double> const saved = CoordinateOptions::magnetic_declination.value.get();
    // First direction of the binding: the option is set to 4 degrees and the field must show 4
    // after events have run.
    CoordinateOptions::magnetic_declination.value.set(Angle<double>::FromDegrees(4.0));
    QApplication::processEvents();
    EXPECT_NEAR(angle->getValue<double>(), 4.0, 1e-6) << "a change of the option shows";
    angle->setFocus();
    // Selects the old text so that "7" replaces it; otherwise the digit would be added to what is
    // there.
    angle->selectAll();
    QTest::keyClicks(angle, "7");
    // Second direction: Return commits the field, and the option must then read 7 degrees.
    QTest::keyClick(angle, Qt::Key_Return);
    EXPECT_NEAR(CoordinateOptions::magnetic_declination.value.get().degrees(), 7.0, 1e-6);

    int calls = 0;
    // A second table, this time with a callback, must offer the button and call back once for one
    // click.
    CalibrationTable with_button(manager.get(), nullptr);
    with_button.addMagneticCalibration([&calls]() { ++calls; });
    Button* const calculate = DeploymentTableButton(with_button, "Calculate");
    ASSERT_NE(calculate, nullptr);
    QTest::mouseClick(calculate, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    // Puts the saved angle back, so that later tests do not start from 7 degrees.
    CoordinateOptions::magnetic_declination.value.set(saved);
    KALTO::Testing::Screenshot(with_button, "calibration_table.png");
}
