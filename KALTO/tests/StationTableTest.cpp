// The station list: its columns, its buttons and what they do.
#include "KALTO/Tables/StationTable.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/SightWallTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/LineOfSight.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// Keeps the properties and import requests.
class StationTableWindows : public WindowManager
{
  public:
    // Nothing here opens a window: requests are stored by value, so the checks can read them after
    // the click that made them.
    explicit StationTableWindows(QTModelManager* manager) : WindowManager(manager) {}
    QWidget* mainWindow() const override { return nullptr; }
    void clearAll() override {}
    void updateModified() override {}
    void showModelProperties(ShowPropertiesSettings const& settings) override { properties.push_back(settings); }
    void userImportFile(PopupInfo, Buffer<FileFormat> const& formats) override { imports.push_back(formats); }
    std::vector<ShowPropertiesSettings> properties;
    std::vector<Buffer<FileFormat>> imports;
};

// Overrides an application option for one scope. The old value is read in the initialiser list,
// before the body sets the new one, and the destructor puts it back, also when a failed ASSERT
// returns early. Without that, the change would carry over into tests that run later in the same
// process.
template <class T> class StationTableOption
{
  public:
    StationTableOption(ApplicationOption<T>& option, T const& value) : m_option(option), m_kept(option.value.get())
    {
        m_option.value.set(value);
    }
    ~StationTableOption() { m_option.value.set(m_kept); }
    // A copy would restore the kept value a second time and could undo a value set in between.
    StationTableOption(StationTableOption const&) = delete;
    StationTableOption& operator=(StationTableOption const&) = delete;

  private:
    ApplicationOption<T>& m_option;
    T m_kept;
};

// Reads the headers from the view's own model, the proxy, so the list matches the columns and
// order the user sees.
QStringList StationTableHeaders(StationTable const& table)
{
    QStringList headers;
    QAbstractItemModel const* model = table.view()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return headers;
}

// Matches the whole caption, case included, and gives nullptr when no button carries it. The tests
// use that nullptr to show that a button is not offered.
Button* StationTableButton(QWidget const& root, QString const& title)
{
    for (Button* button : root.findChildren<Button*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

// Gives its tests an active project holding two default stations, with a window manager that
// records requests in place of a real one.
class StationTableTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        project = Scene{TranslatedString("Site")};
        Project const as_project(project);
        manager->addScene(project, false);
        manager->setActiveProject(project.uuid());
        {
            // One write lock covers both stations and ends with the block, before settle() runs.
            WLock const lock = manager->writeLock();
            for (int i = 0; i < 2; ++i)
            {
                stations.push_back(StationModel::CreateDefault(project));
                manager->addModel(stations.back());
            }
        }
        settle();
        manager->setWindowManager(&windows);
    }
    void TearDown() override
    {
        // Members of this class are destroyed before those of the base fixture, so the manager has
        // to drop its pointer to windows while that object still exists.
        manager->setWindowManager(nullptr);
        ModelManagerTest::TearDown();
    }

    // Gives the row as the view numbers it, or -1 when the station is not listed. The table model
    // knows source indexes, so the proxy index is mapped back before its UUID is read. Tests look
    // rows up this way instead of relying on creation order.
    int rowOf(StationTable const& table, UUID const& id) const
    {
        QAbstractItemModel const* model = table.view()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (table.tableModel()->getUUID(table.proxy()->mapToSource(model->index(r, 0))) == id)
                return r;
        return -1;
    }

    // Sends a real mouse click to the middle of the cell. visualRect() is in viewport coordinates,
    // which is why the viewport receives the click and not the view. The table must be shown and
    // wide enough for the column to be on screen, hence the resize to 900 in the callers.
    void clickCell(StationTable& table, int row, int column)
    {
        QRect const rect = table.view()->visualRect(table.view()->model()->index(row, column));
        QTest::mouseClick(table.view()->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
    }

    // Base members are constructed first, so manager can be read here; SetUp hooks this object up
    // and TearDown unhooks it.
    StationTableWindows windows{manager.get()};
    Scene project;
    std::vector<StationModel> stations;
};
} // namespace

// Builds two tables under different conditions: four columns with the sight option off and no
// callbacks, then eight once a pattern row, two callbacks and the sight option are in place.
TEST_F(StationTableTest, ColumnsFollowTheProjectAndTheOptionsWhenTheTableIsBuilt)
{
    {
        // Declared before the table, so the table is destroyed before the option gets its old
        // value back.
        StationTableOption<bool> const sight(StationOptions::station_line_of_sight, false);
        StationTable table(manager.get());
        // Checks the proxy for broken model rules as long as it lives; in Warning mode a breach is
        // logged and does not fail the test.
        QAbstractItemModelTester const tester(table.view()->model(),
                                              QAbstractItemModelTester::FailureReportingMode::Warning);
        EXPECT_EQ(table.windowTitle(), "Stations");
        ASSERT_EQ(table.view()->model()->columnCount(), 4);
        EXPECT_EQ(table.view()->model()->rowCount(), 2);
        EXPECT_FALSE(StationTableHeaders(table).contains("LOS"));
        EXPECT_FALSE(StationTableHeaders(table).contains("Row"));
    }

    std::vector<UUID> requested;
    // The name given to a callback becomes the title of its button column. The second callback
    // does nothing, as its column alone is of interest.
    manager->requestDeploymentCallbacks().add("Plan Hole", [&requested](UUID const& id) { requested.push_back(id); });
    manager->requestDeploymentCallbacks().add("Plan Survey", [](UUID const&) {});
    {
        // A pattern row in the project is what gives the second table its "Row" column.
        WLock const lock = manager->writeLock();
        Model const row = project.createChild();
        row.setType("drill_pattern_row");
        manager->addModel(row);
    }
    settle();
    StationTableOption<bool> const sight(StationOptions::station_line_of_sight, true);
    StationTable table(manager.get());
    table.resize(900, 300);
    table.show();
    QApplication::processEvents();
    QStringList const headers = StationTableHeaders(table);
    // Four ordinary columns plus "Row", "LOS" and the two callbacks make 8: "Row" is 0, the
    // ordinary ones are 1 to 4, "LOS" is 5 and the callbacks are 6 and 7.
    ASSERT_EQ(headers.size(), 8);
    EXPECT_EQ(headers[0], "Row");
    // Button columns carry their title in their cells.
    QAbstractItemModel const* const model = table.view()->model();
    EXPECT_EQ(model->index(0, 5).data(Qt::DisplayRole).toString(), "LOS");
    EXPECT_EQ(model->index(0, 6).data(Qt::DisplayRole).toString(), "Plan Hole");
    EXPECT_EQ(model->index(0, 7).data(Qt::DisplayRole).toString(), "Plan Survey");
    // The second station is used so that a click reporting the first one's id would be noticed.
    int const row = rowOf(table, stations[1].uuid());
    ASSERT_GE(row, 0);
    clickCell(table, row, 6);
    EXPECT_EQ(requested, std::vector<UUID>{stations[1].uuid()});
    EXPECT_TRUE(KALTO::Testing::Screenshot(table, "station_table.png"));
    // The "Plan Hole" callback refers to the local vector, so the callbacks are cleared before
    // that vector goes out of scope.
    manager->requestDeploymentCallbacks().clear();
}

// The station label is read when a table is built. With the default word there is no pattern
// button; with a word containing "HOLE" the title, the add button's caption and its icon change
// and "Add Pattern" appears.
TEST_F(StationTableTest, TheStationWordChoosesTheButtonsAndTheyAddImportAndMakePatterns)
{
    {
        StationTable table(manager.get());
        Button* const add = StationTableButton(table, "Add Station");
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->iconName(), String("edit_map"));
        EXPECT_EQ(StationTableButton(table, "Add Pattern"), nullptr);
        add->click();
        // The new station reaches the table through queued work, so the row count is read after
        // settling: 2 from SetUp plus 1.
        settle();
        EXPECT_EQ(table.view()->model()->rowCount(), 3) << "the new station passes the table's filter";

        StationTableButton(table, "Import")->click();
        ASSERT_EQ(windows.imports.size(), 1u);
        // The expected list comes from the factory with the station type, and the formats are
        // compared by name and in order.
        Buffer<FileFormat> expected;
        ModelFactory::DefaultFactory().getSupportedFormatsByModelType(expected, true, StationModel::TypeName());
        ASSERT_EQ(windows.imports[0].size(), expected.size());
        for (std::uint32_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(windows.imports[0][i].name.englishTranslation(), expected[i].name.englishTranslation());
    }

    // Mixed case shows that the word is recognised whatever its capitals.
    StationTableOption<TranslatedString> const label(StationOptions::station_label, TranslatedString("Drill HOLE"));
    StationTable table(manager.get());
    EXPECT_EQ(table.windowTitle(), "Drill HOLEs");
    Button* const add = StationTableButton(table, "Add Drill HOLE");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->iconName(), String("add_borehole"));
    Button* const pattern = StationTableButton(table, "Add Pattern");
    ASSERT_NE(pattern, nullptr);
    pattern->click();
    ASSERT_EQ(windows.properties.size(), 1u);
    // The id in the request leads to the pattern that the click has already created, before any
    // dialog confirms it.
    ShowPropertiesSettings const settings = windows.properties[0];
    Model made;
    {
        RLock const lock = manager->readLock();
        made = manager->model(settings.id, false);
    }
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(made.displayName(), String("Pattern"));
    {
        // Built from the very settings the table sent, so the button texts and the deletion on
        // cancel are tested as the table asked for them.
        DesignObjectDialog dialog(manager->getQTObject(settings.id), settings);
        ASSERT_NE(dialog.findChild<Button*>("confirm_button"), nullptr);
        EXPECT_EQ(dialog.findChild<Button*>("confirm_button")->text(), "Create");
        auto* const cancel = dialog.findChild<Button*>("cancel_button");
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancel");
        dialog.show();
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    settle();
    EXPECT_FALSE(manager->hasModelID(settings.id, false)) << "cancelled patterns are deleted";
}

// One station has two lines of sight and the other has none. The click must renew the one added
// last and leave everything else alone.
TEST_F(StationTableTest, TheLineOfSightButtonRecomputesOnlyTheLastOfTwo)
{
    StationTableOption<bool> const sight(StationOptions::station_line_of_sight, true);
    LineOfSight first, last;
    {
        WLock const lock = manager->writeLock();
        // A wall 10 m in front of the stations, for the sight to hit.
        Model const wall = KALTO::Testing::MakeSightWall(project);
        manager->addModel(wall);
        // The order of creation matters: the second child made here is the one the button has to
        // pick.
        first = LineOfSight(stations[0].createChild());
        manager->addModel(first);
        last = LineOfSight(stations[0].createChild());
        manager->addModel(last);
    }
    LineOfSightArgs args;
    args.lookup = manager.get();
    // A value to recognise later: finding 40 again after the click shows that the recomputation
    // used the stored inputs.
    args.max_distance = 40.0;
    last.createLineOfSite(args);
    settle();
    // Taken after settling, so changes still pending from the setup cannot be mistaken for the
    // effect of the click.
    Time const first_time = first.getModifiedTime();
    Time const last_time = last.getModifiedTime();
    // Leaves a gap, so a recomputation gets a time that differs from the one kept above.
    QTest::qWait(5);
    StationTable table(manager.get());
    table.resize(900, 300);
    table.show();
    QApplication::processEvents();
    int const row = rowOf(table, stations[0].uuid());
    ASSERT_GE(row, 0);
    // There is no "Row" column here, so the four ordinary columns are 0 to 3 and the sight button
    // is 4.
    clickCell(table, row, 4);
    EXPECT_TRUE(first.getModifiedTime() == first_time) << "the first is left as it was";
    EXPECT_FALSE(last.getModifiedTime() == last_time);
    EXPECT_DOUBLE_EQ(last.currentArgs().max_distance, 40.0) << "with its own stored inputs";
    RLock const lock = manager->readLock();
    // The other station must not have been given a line of sight by the click.
    EXPECT_EQ(stations[1].getChildrenByType(LineOfSight::TypeName()).size(), 0u);
}
