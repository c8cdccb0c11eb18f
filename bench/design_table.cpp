// The design table over a lookup of many models (offscreen): cell reads for a 1000 x 800 view scrolled from
// top to bottom through the sort proxy, against a table model answering precomputed texts; proxy sorts of
// 10^4 and 10^5 rows by a text and by a number column, against std::sort on keys computed once per row; and
// the deployment segment table's rebuild for 5 000 readings against a 5 000-vertex plan, against filling a
// plain QTableWidget with the same texts.
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DeploymentSegmentTable.h"
#include "KALTO/Tables/DesignSortFilterProxyModel.h"
#include "KALTO/Tables/DesignTableModel.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"
#include "Outside/Design/Survey/Deployment.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// Creates the application on the first call and returns the same one afterwards. Both fixtures
// call it before they make a manager, and the views and tables come later still, because Qt
// widgets need an existing QApplication.
QApplication& BenchApplication()
{
    // QApplication keeps references to argc and argv, so these are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "bench_design_table";
    static char* argv[] = {name, nullptr};
    // Must be set before the QApplication is constructed, which is when Qt chooses its platform
    // plugin. The 1 replaces a value already in the environment, so no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    // Runs on each call but acts only while no distance unit is set, so units that are already in
    // place are kept.
    if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
        UnitManager::DefaultManager().setToDefaultMetric(false);
    return *application;
}

/// A manager holding one scene with n named models (two groups as parents), each with a description, a
/// depth, a flag and a material, and a table with the six columns over them.
struct TableFixture
{
    // Builds from the bottom up: application, manager, models, then the table over their ids and
    // the proxy over the table. Columns are added before the list is set, and the proxy comes
    // last, when the table is complete.
    explicit TableFixture(int n)
    {
        BenchApplication();
        manager = std::make_unique<QTModelManager>();
        Scene scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        Model groups[2] = {scene.createChild(), scene.createChild()};
        groups[0].setProperty(DesignProperty::NAME, String("North"));
        groups[1].setProperty(DesignProperty::NAME, String("South"));
        Buffer<UUID> ids;
        for (int i = 0; i < n; ++i)
        {
            Model model = groups[i % 2].createChild();
            // 7919 shares no factor with 10,000 or 100,000, so the remainders visit each number
            // below n once: the names are distinct and out of order. With n = 10,000, rows 0, 1
            // and 2 get 0, 7919 and 5838. A different n should keep this property.
            std::string const number = std::to_string((i * 7919) % n);
            model.setProperty(DesignProperty::NAME, String(("item " + number).c_str()));
            model.setProperty(DesignProperty::DESCRIPTION, String(("description of " + number).c_str()));
            model.setMetaData("depth", String(std::to_string((i * 104729) % 1000).c_str()));
            model.setProperty(DesignProperty::RUNNING, i % 3 == 0);
            // One row in four has a material, so the material column holds both filled and empty
            // cells. Multiples of four are even, so these rows are all under the group North.
            if (i % 4 == 0)
                model.createChildMaterial(PrimitiveProperty::SOLID, false);
            ids.add(model.uuid());
        }
        // The scene was added while empty. It is handed over again with the models below it, and
        // the update is requested before the table is connected to the manager.
        manager->addModel(scene);
        manager->requestQTUpdate();
        table = std::make_unique<DesignTableModel>();
        table->setModelManager(manager.get());
        // addColumn returns the column's number. The two that the sort benchmarks use are kept, so
        // that they follow if columns are inserted before them.
        name_column = table->addColumn(DesignProperty::NAME, false);
        table->addColumn(DesignProperty::DESCRIPTION, false);
        depth_column = table->addColumn(DesignParameter(String("depth")), false);
        table->addColumn(DesignProperty::RUNNING, false);
        table->addParentPathColumn(TranslatedString("Parent"));
        table->addMaterialDataColumn(TranslatedString("Material"));
        table->setList(ids);
        proxy = std::make_unique<DesignSortFilterProxyModel>(table.get(), nullptr);
    }
    // Declared in order of dependence: the table holds a plain pointer to the manager, and the
    // proxy one to the table. Members are destroyed in reverse, so neither pointer outlives its
    // target.
    std::unique_ptr<QTModelManager> manager;
    std::unique_ptr<DesignTableModel> table;
    std::unique_ptr<DesignSortFilterProxyModel> proxy;
    unsigned name_column = 0;
    unsigned depth_column = 0;
};

// One fixture for each n, built at the first request. The benchmarks for the same n share it, so
// whatever one of them changes, such as the proxy's sorting, must be put back for the next.
TableFixture& Fixture(int n)
{
    // Never destroyed, like the application: the managers' settings listeners must not outlive the
    // statics they listen to at exit.
    static auto& fixtures = *new std::map<int, std::unique_ptr<TableFixture>>;
    // The map inserts an empty pointer for a new n, which the test below then fills.
    std::unique_ptr<TableFixture>& fixture = fixtures[n];
    if (!fixture)
        fixture = std::make_unique<TableFixture>(n);
    return *fixture;
}

/// The baseline: the same cells as precomputed texts.
class PrecomputedModel : public QAbstractTableModel
{
  public:
    // Reads each cell once through the source's data() and stores the texts row by row. The source
    // is not kept, so later changes to it do not show. A cell without a value becomes an empty
    // text.
    explicit PrecomputedModel(QAbstractItemModel const& source)
    {
        m_rows = source.rowCount();
        m_columns = source.columnCount();
        m_texts.reserve(std::size_t(m_rows * m_columns));
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_columns; ++c)
                m_texts.push_back(source.data(source.index(r, c)).toString());
    }
    int rowCount(QModelIndex const& parent) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(QModelIndex const& parent) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(QModelIndex const& index, int role) const override
    {
        // Only texts are answered. For colours, fonts or alignment the view gets an empty variant
        // and uses its defaults, so this model's share of the painting time is close to nothing.
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // Row by row, as the constructor stored them: with six columns, row 2, column 3 is text 2
        // · 6 + 3 = 15.
        return m_texts[std::size_t(index.row() * m_columns + index.column())];
    }

  private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<QString> m_texts;
};

/// Paints the view page by page from the top to the bottom.
void ScrollThrough(QTableView& view)
{
    QScrollBar* const bar = view.verticalScrollBar();
    // At least 1, because a page step of 0 would keep value at 0 and the loop would not end.
    int const page = std::max(1, bar->pageStep());
    for (int value = 0; value <= bar->maximum(); value += page)
    {
        bar->setValue(value);
        // repaint() paints at once. update() would only queue the painting, and Qt could merge
        // several pages into one.
        view.viewport()->repaint();
    }
}

void BM_ViewportThroughProxy(benchmark::State& state)
{
    TableFixture& fixture = Fixture(10'000);
    QTableView view;
    view.setModel(fixture.proxy.get());
    view.resize(1000, 800);
    view.show();
    // Handles the pending show and layout events before the timing starts, so the scroll bar has
    // its range and the first iteration does not pay for them.
    QApplication::processEvents();
    for (auto _ : state)
        ScrollThrough(view);
    state.counters["pages"] = view.verticalScrollBar()->maximum() / std::max(1, view.verticalScrollBar()->pageStep());
    state.counters["rows"] = fixture.table->rowCount();
}
BENCHMARK(BM_ViewportThroughProxy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewportPrecomputed(benchmark::State& state)
{
    TableFixture& fixture = Fixture(10'000);
    // Copied from the table, not the proxy, and before the timed loop: reading the 60,000 cells is
    // not part of the measured time.
    PrecomputedModel model(*fixture.table);
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 800);
    view.show();
    QApplication::processEvents();
    for (auto _ : state)
        ScrollThrough(view);
}
BENCHMARK(BM_ViewportPrecomputed)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The baseline: keys read once per row with the same accumulator, then std::stable_sort in the same order.
std::vector<int> KeyOrder(TableFixture& fixture, bool text)
{
    // Takes the parameter from the column itself, so the keys are read by the same definition as
    // the table's column.
    ModelTableColumnSpec const spec = fixture.table->getColumnSpec(text ? fixture.name_column : fixture.depth_column);
    int const rows = fixture.table->rowCount();
    std::vector<std::pair<String, double>> keys;
    keys.reserve(std::size_t(rows));
    for (int r = 0; r < rows; ++r)
    {
        Model const model = fixture.table->getModel(fixture.table->index(r, 0));
        // Asks for text and number together, so that both lists have an entry to read whichever
        // sort is wanted. The first entry of each is taken without a size test, so accumulate()
        // must yield one for the model.
        DesignParameterAccumulator accumulator(
            spec.parameter, BitFlag(DesignParameterAccumulator::text_flag | DesignParameterAccumulator::numbers_flag));
        accumulator.setOption(ModelIterator::descend_option, false);
        accumulator.setToDefaults(model);
        accumulator.accumulate(model, std::numeric_limits<double>::quiet_NaN());
        keys.emplace_back(accumulator.values()[0], accumulator.numbers()[0]);
    }
    // Starts as 0, 1, 2 and so on and is sorted by the keys, which themselves stay in place.
    // Afterwards order[r] is the source row shown at r: the keys 7, 3, 3 give 1, 2, 0.
    std::vector<int> order(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        order[std::size_t(r)] = r;
    // Both branches are stable, so rows with equal keys keep their source order. That matters for
    // the depths, where rows 0 and 1000 both have 0: without it the comparison in BM_ProxySort
    // would have no single right answer.
    if (text)
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) {
                             return String::AlphaNumericCompare(keys[std::size_t(a)].first, keys[std::size_t(b)].first);
                         });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return keys[std::size_t(a)].second < keys[std::size_t(b)].second; });
    return order;
}

// Times the proxy's sort alone. With the clock paused, the result is compared row by row with
// KeyOrder, and the proxy is then returned to its unsorted state.
void BM_ProxySort(benchmark::State& state)
{
    TableFixture& fixture = Fixture(int(state.range(0)));
    unsigned const column = state.range(1) == 0 ? fixture.name_column : fixture.depth_column;
    int mismatches = 0;
    for (auto _ : state)
    {
        fixture.proxy->sort(int(column), Qt::AscendingOrder);
        state.PauseTiming();
        std::vector<int> const order = KeyOrder(fixture, state.range(1) == 0);
        // Each comparison adds 1 where the proxy shows a different source row than expected. A
        // correct sort leaves the counter at 0, which requires the proxy to keep ties in source
        // order too.
        for (int r = 0; r < fixture.proxy->rowCount(); ++r)
            mismatches += fixture.proxy->mapToSource(fixture.proxy->index(r, 0)).row() != order[std::size_t(r)];
        // Column -1 is Qt's way to take the sorting off. Without it, a later sort of this shared
        // fixture would start from rows already in order.
        fixture.proxy->sort(-1, Qt::AscendingOrder);
        state.ResumeTiming();
    }
    state.counters["order_mismatches"] = mismatches;
    state.SetLabel(state.range(1) == 0 ? "text" : "number");
}
// The first argument is the number of rows, the second the column: 0 for the name text, 1 for the
// depth number. BM_KeySort uses the same pairs, so the results can be compared line by line.
BENCHMARK(BM_ProxySort)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_KeySort(benchmark::State& state)
{
    TableFixture& fixture = Fixture(int(state.range(0)));
    bool const text = state.range(1) == 0;
    for (auto _ : state)
    {
        // Reading the keys is timed together with sorting them, since a sort through the proxy
        // also has to get its values from the models.
        std::vector<int> const order = KeyOrder(fixture, text);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetLabel(text ? "text" : "number");
}
BENCHMARK(BM_KeySort)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

/// A deployment of 5 000 readings beside a plan of 5 000 vertices, both held by a manager.
struct DeploymentFixture
{
    // Makes two deployments under one scene. No call here ties them together: one is only marked
    // as planned, and BM_SegmentTableRebuild later asks the other for its plan through
    // getPlanned().
    DeploymentFixture()
    {
        BenchApplication();
        manager = std::make_unique<QTModelManager>();
        Scene scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        Model made = scene.createChild();
        // The type is set on the plain model before it is wrapped as a Deployment, here and for
        // the plan.
        made.setType(Deployment::TypeName());
        deployment = Deployment(made);
        Model planned = scene.createChild();
        planned.setType(Deployment::TypeName());
        Deployment const plan(planned);
        plan.setPlanned(true);
        // Converts degrees to angle units, with 32768 for a half turn: 90 degrees become 16384.
        constexpr double units = 32768.0 / 180.0;
        for (int i = 0; i < 5'000; ++i)
        {
            // The second angle cycles through 60 to 76 degrees while the plan stays at 65, and the
            // third is the same in both. The readings therefore differ from the plan by -5 to +11
            // degrees, which gives the deviation column something to compute.
            Vector<3, Angle<double>> const direction(Angle<double>(0.0), Angle<double>((60.0 + (i % 17)) * units),
                                                     Angle<double>((i % 360) * units));
            deployment.addSegment(1.0 + 0.01 * (i % 7), direction, false, i + 1 == 5'000);
            Vector<3, Angle<double>> const planned_direction(Angle<double>(0.0), Angle<double>(65.0 * units),
                                                             Angle<double>((i % 360) * units));
            plan.addSegment(1.0, planned_direction, false, i + 1 == 5'000);
        }
        manager->addModel(scene);
        manager->requestQTUpdate();
        // Fetched last, after the manager has been given the finished deployments and asked to
        // update.
        handle = manager->getQTObject(deployment.uuid());
    }
    std::unique_ptr<QTModelManager> manager;
    Deployment deployment;
    DynamicPointer<QTDesignObject> handle;
};

void BM_SegmentTableRebuild(benchmark::State& state)
{
    // Not destroyed at exit, for the reason given in Fixture. BM_PlainTableFill has a static of
    // its own, so the two benchmarks do not share a deployment.
    static DeploymentFixture& fixture = *new DeploymentFixture;
    DeploymentSegmentTable table(nullptr);
    // Fills the table once before the timing, so the measured iterations are rebuilds of a table
    // that already has its rows.
    table.setDeployment(fixture.handle);
    for (auto _ : state)
    {
        // The value stays the same throughout; the call is made for the rebuild it sets off.
        table.setIsReport(false);
        // The event loop runs between rebuilds in the program too.
        QApplication::processEvents();
    }
    state.counters["rows"] = table.rowCount();
    // The cells must read as the plain segment walk of headingInfo gives them.
    Deployment const planned = fixture.deployment.getPlanned();
    // The plan and the transform are fetched once for the whole check, which runs after the timed
    // loop and so adds nothing to the result.
    Matrix<double, 4, 4> const transform = fixture.deployment.getCompleteTransform();
    int mismatches = 0;
    for (int r = 0; r < table.rowCount(); ++r)
    {
        String const walk = table.headingInfo(DeploymentSegmentTable::DEVIATION, std::uint32_t(r), fixture.deployment,
                                              planned, transform);
        if (table.item(r, DeploymentSegmentTable::DEVIATION)->text() != QString::fromUtf8(walk.c_str()))
            ++mismatches;
    }
    state.counters["deviation_mismatches"] = mismatches;
}
BENCHMARK(BM_SegmentTableRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainTableFill(benchmark::State& state)
{
    static DeploymentFixture& fixture = *new DeploymentFixture;
    DeploymentSegmentTable source(nullptr);
    source.setDeployment(fixture.handle);
    int const rows = source.rowCount();
    // Collects the finished table's texts before the timing, so the loop below measures only the
    // creation and insertion of items. A cell without an item is kept as an empty text, which
    // holds its place in the row-by-row order.
    std::vector<QString> texts;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < DeploymentSegmentTable::ColumnCount; ++c)
            texts.push_back(source.item(r, c) == nullptr ? QString() : source.item(r, c)->text());
    QTableWidget plain;
    plain.setColumnCount(DeploymentSegmentTable::ColumnCount);
    for (auto _ : state)
    {
        // Going to 0 rows deletes the items of the previous iteration, so each fill starts from an
        // empty table. From the second iteration on, that deletion is part of the measured time.
        plain.setRowCount(0);
        plain.setRowCount(rows);
        // The table takes ownership of each new item, so nothing is deleted here. The text index
        // follows the order in which the texts were collected above.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < DeploymentSegmentTable::ColumnCount; ++c)
                plain.setItem(r, c,
                              new QTableWidgetItem(texts[std::size_t(r * DeploymentSegmentTable::ColumnCount + c)]));
    }
}
BENCHMARK(BM_PlainTableFill)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
