/*
 * Checks the CSV text that the deployment and measurement factories write, and how those writers
 * are chosen when several factories are registered together. A test builds a small scene, adds it
 * to a lookup, names the objects to export by UUID in a FactoryParameters and runs writeFile. It
 * then compares the file with a golden one or reads its cells through ParseCsv. Units, projection
 * and the default ModelFactory are shared by the process, so a guard object puts the units back
 * and the registry is emptied when its test ends.
 */
#include "AsciiTestSupport.h"
#include "Base/Errors/CancelException.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Delimited/AsciiDeploymentFactory.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Delimited/AsciiMeasurementFactory.h"
#include "FormatHub/Delimited/AsciiStationFactory.h"
#include "FormatHub/Delimited/DelimitedOutput.h"
#include "FormatHub/Factories/ExchangeFormats.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Models/AngleMeasureModel.h"
#include "Outside/Design/Models/DistanceMeasureModel.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/StationModel.h"

#include <gtest/gtest.h>

namespace KALTO
{
namespace
{
using namespace AsciiTest;

/// A station "H1" holding one measured deployment of three records going east, then north, then down.
struct DeploymentSite
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    Deployment deployment;

    // Builds scene, station and deployment as a tree, so an export that names only the scene has
    // to go down two levels to reach the deployment. The name is a parameter so that a test can
    // put a comma in it.
    explicit DeploymentSite(char const* deployment_name)
    {
        StationModel const station = StationModel::CreateDefault(scene);
        station.setProperty(DesignProperty::NAME, String("H1"));
        station.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>{100.0, 200.0, 50.0}));
        // The member is default-constructed and only here comes to stand for a child of the
        // station; the type, name and segments set below need that child.
        deployment = Deployment(station.createChild());
        deployment.setType(Deployment::TypeName());
        deployment.setProperty(DesignProperty::NAME, String(deployment_name));
        // The segments are steps, not positions: added up from the station at (100, 200, 50) they
        // lead to (102, 200, 50), (102, 202, 50) and (102, 202, 49).
        deployment.addSegment(Vector<3, double>{2.0, 0.0, 0.0}, false, false);
        deployment.addSegment(Vector<3, double>{0.0, 2.0, 0.0}, false, false);
        deployment.addSegment(Vector<3, double>{0.0, 0.0, -1.0}, false, true);
        lookup.addScene(scene, false);
    }
};

/// Makes metres and degrees the current units, without a projection, for the life of the object; the
/// program's units are restored after it, so other tests of the process see them unchanged.
class UseMetresAndDegrees
{
  public:
    UseMetresAndDegrees()
    {
        // The old units are read before setUnit replaces them and are stored in the order of
        // Categories, which the destructor counts on.
        UnitManager& units = UnitManager::DefaultManager();
        for (UnitCategory const category : Categories)
            m_saved.add(units.unit(category));
        units.setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
        units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
        units.setUnit(UnitCategory::ORIENTATION, UnitDefinitions::Degrees());
        CoordinateOptions::current_projection.value.set(UUID());
    }
    ~UseMetresAndDegrees()
    {
        // m_saved[i] belongs to Categories[i], and 3 is the length of that array; a category added
        // there needs this bound raised too, or its unit would stay changed after the test.
        for (unsigned i = 0; i < 3; ++i)
            UnitManager::DefaultManager().setUnit(Categories[i], m_saved[i]);
    }

  private:
    static constexpr UnitCategory Categories[] = {UnitCategory::COORDINATE, UnitCategory::DISTANCE,
                                                  UnitCategory::ORIENTATION};
    Buffer<ConstPointer<Unit>> m_saved;
};

/// A distance measurement from (0, 0, 0) to (0, -1, 0) and an angle measurement, in a group "Group, one".
struct MeasurementSite
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    Buffer<UUID> ids;

    // Only the group's UUID goes into ids, so an export has to find both measurements as children
    // of the group.
    MeasurementSite()
    {
        Model const group = scene.createChild();
        group.setProperty(DesignProperty::NAME, String("Group, one"));
        DistanceMeasureModel const distance(group.createChild());
        distance.setLine(Vector<3, double>{0.0, 0.0, 0.0}, Vector<3, double>{0.0, -1.0, 0.0});
        AngleMeasureModel const angle(group.createChild());
        // Seen from (0, 0, 0), the other two points lie along x and y, which makes a right angle.
        angle.setPoints(Vector<3, double>{1.0, 0.0, 0.0}, Vector<3, double>{0.0, 0.0, 0.0},
                        Vector<3, double>{0.0, 1.0, 0.0});
        ids.add(group.uuid());
        lookup.addScene(scene, false);
    }
};
} // namespace

TEST(AsciiCsvTest, CellsAreQuotedOnlyWhenTheyMustBe)
{
    struct Case
    {
        char const* cell;
        char const* written;
    };
    // A comma, a double quote, a line feed or a carriage return puts the cell in quotes, and a
    // quote inside is doubled: say "hi" is written as "say ""hi""". An empty cell and outer spaces
    // are written as they are.
    for (Case const& test :
         {Case{"plain", "plain"}, Case{"a,b", "\"a,b\""}, Case{"say \"hi\"", "\"say \"\"hi\"\"\""},
          Case{"two\nlines", "\"two\nlines\""}, Case{"cr\r", "\"cr\r\""}, Case{"", ""}, Case{" spaced ", " spaced "}})
    {
        String row;
        AppendCsvCell(row, String(test.cell));
        EXPECT_EQ(std::string(row.c_str()), test.written);
        std::string line(row.c_str());
        // AppendCsvCell ends no line, so the line feed is added before parsing. The empty cell
        // becomes a lone line feed, which has to parse as one row with one empty cell rather than
        // as no row.
        line += '\n';
        EXPECT_EQ(ParseCsv(line), (std::vector<std::vector<std::string>>{{test.cell}}));
    }
}

TEST(AsciiCsvTest, TheGoldenDeploymentTable)
{
    DeploymentSite site("D1");
    std::string const path = OutPath("deployment.csv");
    FactoryParameters params = Request(path, AsciiDeploymentFactory::DeploymentCSVFormat(), &site.lookup);
    params.ids.add(site.scene.uuid());
    ASSERT_TRUE(AsciiDeploymentFactory().writeFile(params));
    // The whole text is compared, so a change of header, column order or number format fails here
    // until the golden file is changed with it.
    EXPECT_EQ(Read(path), Read(Golden("deployment.csv")));
}

TEST(AsciiCsvTest, DeploymentTablesKeepTheirColumnsAndOnlyMeasuredDeployments)
{
    // Left unquoted, the comma in this name would split its cell and give the row 16 columns
    // instead of 15.
    DeploymentSite site("Run 1, upper");
    std::string const path = OutPath("deployment_comma.csv");
    FactoryParameters params = Request(path, AsciiDeploymentFactory::DeploymentCSVFormat(), &site.lookup);
    params.ids.add(site.scene.uuid());
    ASSERT_TRUE(AsciiDeploymentFactory().writeFile(params));
    auto const rows = ParseCsv(Read(path));
    // The header is row 0, and the three segments give four data rows.
    ASSERT_EQ(rows.size(), 5u);
    for (auto const& row : rows)
        EXPECT_EQ(row.size(), 15u);
    EXPECT_EQ(rows[1][4], "Run 1, upper");
    EXPECT_EQ(rows[3][5], "2");

    // A plan alone is no measured deployment: nothing is written.
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("plans"));
    StationModel const station = StationModel::CreateDefault(scene);
    Deployment const plan(station.createChild());
    plan.setupAsDefaultPlanned(true);
    lookup.addScene(scene, false);
    std::string const none = OutPath("no_deployment.csv");
    FactoryParameters planned = Request(none, AsciiDeploymentFactory::DeploymentCSVFormat(), &lookup);
    planned.ids.add(scene.uuid());
    // Having nothing to export is answered with false, not with an exception, and must not leave
    // an empty file behind.
    EXPECT_FALSE(AsciiDeploymentFactory().writeFile(planned));
    EXPECT_FALSE(File(none.c_str()).exists());
    // This site does hold a measured deployment, so only the point format in the request can cause
    // the refusal.
    FactoryParameters other = Request(none, AsciiFactory::PointFormat(), &site.lookup);
    other.ids.add(site.scene.uuid());
    EXPECT_FALSE(AsciiDeploymentFactory().writeFile(other));
}

TEST(AsciiCsvTest, TheGoldenMeasurementTable)
{
    // The cells are compared as text, so the units have to be set before the write and must not
    // depend on earlier tests.
    UseMetresAndDegrees const units;
    MeasurementSite site;
    std::string const path = OutPath("measurements.csv");
    FactoryParameters params = Request(path, AsciiMeasurementFactory::MeasurmentCSVFormat(), &site.lookup);
    params.ids = site.ids;
    ASSERT_TRUE(AsciiMeasurementFactory().writeFile(params));
    EXPECT_EQ(Read(path), Read(Golden("measurements.csv")));
    // The group name with a comma stays in its cell.
    auto const rows = ParseCsv(Read(path));
    ASSERT_EQ(rows.size(), 5u);
    for (auto const& row : rows)
        EXPECT_EQ(row.size(), 9u);
    EXPECT_EQ(rows[1][0], "Group, one");
}

TEST(AsciiCsvTest, MeasurementRowsAndFormats)
{
    UseMetresAndDegrees const units;
    AsciiMeasurementFactory factory;
    Buffer<FileFormat> formats;
    // The flag asks for formats to read when true. The table can be written but not read, so the
    // first call adds nothing and the second adds one to the same, still empty buffer.
    factory.getSupportedFormats(formats, true);
    EXPECT_TRUE(formats.isEmpty());
    factory.getSupportedFormats(formats, false);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].icon, String("ruler"));

    // A free point gives one row with empty direction cells.
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("points"));
    PointMeasureModel const point(scene.createChild());
    point.setPoint(Vector<3, double>{1.0, 2.0, 3.0});
    // A plain child is no measurement. When only this one is named, no format is offered, although
    // the scene also holds a point that could be exported.
    Model const other = scene.createChild();
    lookup.addScene(scene, false);
    Buffer<UUID> only_other;
    only_other.add(other.uuid());
    Buffer<FileFormat> offered;
    factory.getSupportedFormats(offered, &lookup, only_other);
    EXPECT_TRUE(offered.isEmpty());

    std::string const path = OutPath("point.csv");
    FactoryParameters params = Request(path, AsciiMeasurementFactory::MeasurmentCSVFormat(), &lookup);
    params.ids.add(scene.uuid());
    ASSERT_TRUE(factory.writeFile(params));
    auto const rows = ParseCsv(Read(path));
    // The header and the point's row; the plain child under the same scene adds none.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][6], "");
    EXPECT_EQ(rows[1][8], "");
    // The request names the file just written, and reading it is still refused, in keeping with
    // the empty list of read formats above.
    EXPECT_FALSE(factory.readFile(params));
}

TEST(AsciiCsvTest, ACancelledTableLeavesTheOldFile)
{
    UseMetresAndDegrees const units;
    // The logs outlive the requests that point at them.
    Log log;
    Log second;
    MeasurementSite site;
    std::string const path = OutPath("kept.csv");
    // Write and OutPath have to name the same file here, or the old text checked below would not
    // be what the export could overwrite.
    Write("out/kept.csv", "old,table\n");
    FactoryParameters params = Request(path, AsciiMeasurementFactory::MeasurmentCSVFormat(), &site.lookup);
    params.ids = site.ids;
    CancelEverything(params, log);
    // Cancelling comes out as an exception, so a caller can tell it from the false that means
    // there was nothing to write.
    EXPECT_THROW(AsciiMeasurementFactory().writeFile(params), CancelException);
    EXPECT_EQ(Read(path), "old,table\n");

    // The second factory is tried on the same path, so this half counts on the first one having
    // left the old text in place.
    DeploymentSite deployments("D1");
    FactoryParameters deployment = Request(path, AsciiDeploymentFactory::DeploymentCSVFormat(), &deployments.lookup);
    deployment.ids.add(deployments.scene.uuid());
    CancelEverything(deployment, second);
    EXPECT_THROW(AsciiDeploymentFactory().writeFile(deployment), CancelException);
    EXPECT_EQ(Read(path), "old,table\n");
}

TEST(AsciiCsvTest, RegisteredExchangeFormatsShareCsvByFormatId)
{
    UseMetresAndDegrees const units;
    ModelFactory& registry = ModelFactory::DefaultFactory();
    // Factories registered by earlier tests are dropped first, because the test counts what is
    // active.
    registry.clearFactories();
    registry.addFactory(&KTOFactory::DefaultFactory());
    ExchangeFormats::EnableAll();
    // The second call must add nothing, or the count below would exceed 1 + 6 + 3 = 10.
    ExchangeFormats::EnableAll();
    // The project format, the six survey formats and the three column-template ones, each once.
    EXPECT_EQ(registry.activeFactories().size(), 10u);

    File const csv("table.csv");
    Buffer<FileFormat> formats;
    registry.getSupportedFormats(formats, csv);
    ASSERT_FALSE(formats.isEmpty());
    EXPECT_TRUE(registry.canRead(csv));
    EXPECT_EQ(registry.getIcon(csv), String("Imports/txt"));
    // The project factory was added first, yet the station factory stands at index 0.
    EXPECT_EQ(registry.activeFactories()[0]->name(), String("ASCII Station Factory"));

    // A Points ASCII read of a ".txt" file reaches the fallback's point reader.
    DesignObjectLookup lookup;
    FactoryParameters points = Request(Write("reg.txt", "1\t2\t3\n"), AsciiFactory::PointFormat(), &lookup);
    // One column is enough for a read: the 1 becomes x, and the two values after it have no
    // column.
    points.options.parameters.add(DesignParameter(VertexProperty::POSITION, 0));
    EXPECT_TRUE(registry.readFile(points));
    ASSERT_EQ(points.ids.size(), 1u);
    EXPECT_FALSE(lookup.model(points.ids[0]).isOfType(StationModel::TypeName()));
    // The project format is still readable.
    FactoryParameters project(File("a.kto"), KTOFactory::KTOFormat(), "default");
    EXPECT_TRUE(registry.canRead(project));

    // Exports reach their own factories although the station factory owns ".csv".
    DeploymentSite site("D1");
    std::string const deployment_path = OutPath("registry_deployment.csv");
    FactoryParameters deployment =
        Request(deployment_path, AsciiDeploymentFactory::DeploymentCSVFormat(), &site.lookup);
    deployment.ids.add(site.scene.uuid());
    // The format in the request has to pick the factory; going by the file ending alone would hand
    // the request to the station factory.
    EXPECT_TRUE(registry.writeFile(deployment));
    EXPECT_EQ(ParseCsv(Read(deployment_path)).size(), 5u);
    MeasurementSite measurements;
    std::string const measurement_path = OutPath("registry_measurements.csv");
    FactoryParameters measurement =
        Request(measurement_path, AsciiMeasurementFactory::MeasurmentCSVFormat(), &measurements.lookup);
    measurement.ids = measurements.ids;
    EXPECT_TRUE(registry.writeFile(measurement));
    EXPECT_EQ(ParseCsv(Read(measurement_path))[0][0], "Measurement Group");

    // Registry and fallback outlive this test, so both are cleared for the tests that run after it
    // in the same process.
    registry.clearFactories();
    ModelFactory::SetFallbackFactory(nullptr);
}
} // namespace KALTO
