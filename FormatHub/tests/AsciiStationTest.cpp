/*
 * Checks which formats and columns AsciiStationFactory offers, and how a line of a station file
 * finds its station. StationTemplate and StationRequest build the request, and Stations lists what
 * the lookup holds after the read. A line that matches an existing station moves it; otherwise a
 * station is made, and params.ids receives only the topmost new objects, so a repeated read leaves
 * it empty. Lines without pattern and row are matched by name anywhere in the lookup, grouped ones
 * within their row. The station label is a shared option, set back by the test that changes it.
 */
#include "AsciiTestSupport.h"
#include "Base/Errors/FileException.h"
#include "FormatHub/Delimited/AsciiMeasurementFactory.h"
#include "FormatHub/Delimited/AsciiStationFactory.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/DrillPattern.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace KALTO
{
namespace
{
using namespace AsciiTest;
using Special = DesignParameter::SpecialParameter;

// Gives the columns in the order the test files use: pattern, row, name, x, y, z when grouped,
// otherwise name, x, y, z. Tests change the result further by dropping the first column or adding
// some at the end.
Buffer<DesignParameter> StationTemplate(bool grouped, bool with_z = true)
{
    Buffer<DesignParameter> columns;
    if (grouped)
    {
        columns.add(DesignParameter(String("Pattern")));
        // A station's parent is its row, so this column carries the row name, such as R1.
        columns.add(DesignParameter(Special::PARENT_NAME, DesignParameter::AllComponents));
    }
    columns.add(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    for (std::uint32_t c = 0; c < (with_z ? 3u : 2u); ++c)
        columns.add(DesignParameter(Special::POSITION, c));
    return columns;
}

FactoryParameters StationRequest(std::string const& path, DesignObjectLookup& lookup,
                                 Buffer<DesignParameter> const& columns)
{
    FactoryParameters params = Request(path, AsciiFactory::StationFormat(true), &lookup, columns);
    // The same delimiter serves reading and writing, which the round trip of written stations
    // depends on.
    params.options.delimiter = ',';
    return params;
}

/// Every live station of the lookup by its name, with its world position.
std::map<std::string, std::array<double, 3>> Stations(DesignObjectLookup& lookup)
{
    // The name is the key, so stations that share one collapse into the last one found; tests that
    // need the true number count getModelsByType instead.
    std::map<std::string, std::array<double, 3>> found;
    for (Model const& model : lookup.getModelsByType(StationModel::TypeName()))
    {
        if (model.isDeleted())
            continue;
        // The complete transform takes in the parents, so a station below a placed project is
        // given in world coordinates. Elements 12 to 14 are the translation.
        Matrix<double, 4, 4> const transform = model.getCompleteTransform();
        String const name = model.getProperty<String>(DesignProperty::NAME);
        found[name.c_str()] = {transform[12], transform[13], transform[14]};
    }
    return found;
}
} // namespace

TEST(AsciiStationTest, FormatsColumnsAndClaims)
{
    AsciiStationFactory factory;
    EXPECT_EQ(factory.name(), String("ASCII Station Factory"));
    for (bool const is_read : {true, false})
    {
        Buffer<FileFormat> formats;
        factory.getSupportedFormats(formats, is_read);
        ASSERT_EQ(formats.size(), 1u);
        EXPECT_EQ(formats[0].extension, String(".csv"));
    }
    Buffer<FileFormat> by_type;
    factory.getSupportedFormatsByModelType(by_type, true, StationModel::TypeName());
    ASSERT_EQ(by_type.size(), 2u);
    EXPECT_EQ(by_type[1].extension, String(".*"));
    // The buffer still holds the two formats from the call before, so the unchanged count shows
    // that "Station" adds none; the type name has to be the one TypeName() gives.
    factory.getSupportedFormatsByModelType(by_type, true, "Station");
    EXPECT_EQ(by_type.size(), 2u);

    FactoryParameters const stations(File("a.csv"), AsciiFactory::StationFormat(true), "default");
    // Both requests name a.csv, so it is the format, not the file ending, that makes canRead
    // accept one and refuse the other.
    FactoryParameters const points(File("a.csv"), AsciiFactory::PointFormat(), "default");
    EXPECT_TRUE(factory.canRead(stations));
    EXPECT_FALSE(factory.canRead(points));
    // This factory answers for stations whatever format the request carries: even a point request
    // gets the station columns and no point size.
    EXPECT_EQ(factory.factoryFeatures(points, true).parameters.size(), 12u);
    EXPECT_FALSE(factory.factoryFeatures(points, true).point_size);
    EXPECT_EQ(factory.defaultWriteOptions(points).parameters.size(), 4u);

    // The label belongs to the whole program, so the old value is kept here and set back once the
    // names are checked.
    TranslatedString const label = StationOptions::station_label.value.get();
    StationOptions::station_label.value.set(TranslatedString(String("Hole")));
    EXPECT_EQ(AsciiFactory::StationFormat(true).name.translation(), String("Hole ASCII"));
    EXPECT_EQ(factory.factoryFeatures(points, true).parameters[1].displayName().translation(), String("Row Name"));
    // A second label shows that the format name follows the current label and is not remembered
    // from the first call.
    StationOptions::station_label.value.set(TranslatedString(String("Pit")));
    EXPECT_EQ(AsciiFactory::StationFormat(true).name.translation(), String("Pit ASCII"));
    StationOptions::station_label.value.set(label);

    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("site"));
    DrillPattern const pattern(scene.createChild());
    Model const measured = scene.createChild();
    lookup.addScene(scene, false);
    Buffer<UUID> ids;
    ids.add(pattern.uuid());
    // A pattern without stations leaves nothing to export. Once a row with one station is added
    // below, the same ids give one model, and a format of another factory gives none again.
    EXPECT_TRUE(factory.filterModelsToExport(ids, &lookup, AsciiFactory::StationFormat(false)).isEmpty());
    (void)StationModel::CreateDefault(pattern.addRow("R1"));
    EXPECT_EQ(factory.filterModelsToExport(ids, &lookup, AsciiFactory::StationFormat(false)).size(), 1u);
    EXPECT_TRUE(factory.filterModelsToExport(ids, &lookup, AsciiMeasurementFactory::MeasurmentCSVFormat()).isEmpty());
}

TEST(AsciiStationTest, AGroupedFileReadTwiceMovesTheSameStations)
{
    DesignObjectLookup lookup;
    std::string const path = Golden("stations_grouped.csv");
    AsciiStationFactory factory;
    FactoryParameters first = StationRequest(path, lookup, StationTemplate(true));
    ASSERT_TRUE(factory.readFile(first));
    // Three stations are made, but ids lists just the pattern above them; rows and stations are
    // reached through it.
    ASSERT_EQ(first.ids.size(), 1u);
    DrillPattern const pattern(lookup.model(first.ids[0]));
    EXPECT_EQ(pattern.getProperty<String>(DesignProperty::NAME), String("PA"));
    EXPECT_EQ(pattern.rows().size(), 2u);
    auto const read = Stations(lookup);
    // The stations are grouped by row, so two of them share the name H1.
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(lookup.getModelsByType(StationModel::TypeName()).size(), 3u);
    EXPECT_EQ(read.at("H2"), (std::array<double, 3>{11, 21, 31}));

    // Moved away, then read again: the same stations go back, none is added.
    for (Model const& station : lookup.getModelsByType(StationModel::TypeName()))
        station.setTransform(Matrix<double, 4, 4>::Identity());
    FactoryParameters second = StationRequest(path, lookup, StationTemplate(true));
    ASSERT_TRUE(factory.readFile(second));
    // This read only moved stations that were already there, so it has no new object to list.
    EXPECT_TRUE(second.ids.isEmpty());
    EXPECT_EQ(lookup.getModelsByType(StationModel::TypeName()).size(), 3u);
    EXPECT_EQ(Stations(lookup).at("H2"), (std::array<double, 3>{11, 21, 31}));
}

TEST(AsciiStationTest, UngroupedLinesMatchStationsAnywhereByName)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("site"));
    DrillPattern const pattern(scene.createChild());
    // S1 lies in a row of a pattern, and the file names neither; the name alone must still find
    // it.
    StationModel const existing = StationModel::CreateDefault(pattern.addRow("R1"));
    existing.setProperty(DesignProperty::NAME, String("S1"));
    lookup.addScene(scene, false);

    // The second line has no name but does hold coordinates, so it makes a station; the empty line
    // at the end makes none.
    std::string const path = Write("ungrouped.csv", "S1,5,6\n,7,8\nS2,1,2,3\n\n");
    FactoryParameters params = StationRequest(path, lookup, StationTemplate(false));
    ASSERT_TRUE(AsciiStationFactory().readFile(params));
    // S1 moved (a missing z reads as 0), a nameless station and S2 made at the top.
    EXPECT_EQ(params.ids.size(), 2u);
    auto const read = Stations(lookup);
    // The reader of points gives NaN for a missing value, the reader of stations 0.
    EXPECT_EQ(read.at("S1"), (std::array<double, 3>{5, 6, 0}));
    EXPECT_EQ(read.at("S2"), (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(lookup.getModelsByType(StationModel::TypeName()).size(), 3u);
}

TEST(AsciiStationTest, TemplatesOfStationFiles)
{
    struct Case
    {
        char const* name;
        std::string text;
        std::uint32_t start_line;
        std::uint32_t end_line;
        // Stations answers a std::map, so the names come out sorted; these lists must be in that
        // order, whatever the order in the file.
        std::vector<std::string> expected;
    };
    // As for points, start_line counts from 0 and end_line is not read: 1 and 3 give B and C. With
    // 1 and 1 the end sets no limit, so B is read. A line of bare commas makes no station, not
    // even a nameless one.
    std::vector<Case> const cases = {
        {"whole file", "A,1,1,1\nB,2,2,2\nC,3,3,3\n", 0, 4294967294u, {"A", "B", "C"}},
        {"start 1, end 3", "A,1,1,1\nB,2,2,2\nC,3,3,3\nD,4,4,4\n", 1, 3, {"B", "C"}},
        {"end not past start", "A,1,1,1\nB,2,2,2\n", 1, 1, {"B"}},
        {"lines without data", "A,1,1,1\n,,,\n\n", 0, 4294967294u, {"A"}},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.name);
        DesignObjectLookup lookup;
        FactoryParameters params = StationRequest(Write("table.csv", test.text), lookup, StationTemplate(false));
        params.options.start_line = test.start_line;
        params.options.end_line = test.end_line;
        ASSERT_TRUE(AsciiStationFactory().readFile(params));
        std::vector<std::string> names;
        for (auto const& entry : Stations(lookup))
            names.push_back(entry.first);
        EXPECT_EQ(names, test.expected);
    }
}

TEST(AsciiStationTest, RowsWithoutAPatternGoUnderOneNamedAfterTheFile)
{
    DesignObjectLookup lookup;
    Buffer<DesignParameter> columns = StationTemplate(true);
    // Takes off the pattern column, which leaves row, name, x, y and z.
    columns.removeAt(0);
    FactoryParameters params = StationRequest(Write("blast12.csv", "R1,H1,1,2,3\nR2,H1,4,5,6\n"), lookup, columns);
    ASSERT_TRUE(AsciiStationFactory().readFile(params));
    ASSERT_EQ(params.ids.size(), 1u);
    DrillPattern const pattern(lookup.model(params.ids[0]));
    EXPECT_EQ(pattern.getProperty<String>(DesignProperty::NAME), String("blast12"));
    // Both holes are called H1. Being in rows R1 and R2 they stay two stations; the second line
    // must not move the first one.
    EXPECT_EQ(pattern.holes().size(), 2u);
}

TEST(AsciiStationTest, PlannedDeploymentsFromLengthOrBottomPoint)
{
    DesignObjectLookup lookup;
    Buffer<DesignParameter> columns = StationTemplate(false);
    // The line now holds name, x, y, z, length and the three values of the bottom point. Line L
    // stops after its length and gets a plan 12 long. Line B gives length 99 and the bottom (3, 4,
    // 0) with its top at the origin, so the plan is sqrt(9 + 16) = 5 long.
    columns.add(DesignParameter(Special::LENGTH, DesignParameter::AllComponents));
    for (std::uint32_t c = 0; c < 3; ++c)
        columns.add(DesignParameter(Special::DEPLOYMENT_BOTTOM, c));
    FactoryParameters params = StationRequest(Write("plans.csv", "L,0,0,0,12\nB,0,0,0,99,3,4,0\n"), lookup, columns);
    ASSERT_TRUE(AsciiStationFactory().readFile(params));
    std::map<std::string, double> lengths;
    for (Model const& model : lookup.getModelsByType(StationModel::TypeName()))
        lengths[model.getProperty<String>(DesignProperty::NAME).c_str()] =
            Deployment::GetAssociatedPlan(model).deploymentLength();
    EXPECT_NEAR(lengths.at("L"), 12.0, 1e-9);
    // A complete bottom point wins over the length column.
    EXPECT_NEAR(lengths.at("B"), 5.0, 1e-9);
}

TEST(AsciiStationTest, ErrorsOfStationReads)
{
    DesignObjectLookup lookup;
    // Without columns readFile answers false, while ReadStations, called directly, throws; the
    // reader of points behaves the same way.
    FactoryParameters params = StationRequest(Write("e.csv", "A,1,2,3\n"), lookup, Buffer<DesignParameter>());
    EXPECT_FALSE(AsciiStationFactory().readFile(params));
    EXPECT_THROW(AsciiFactory::ReadStations(params, params.options.parameters), FileException);
    // The fallback hands a station request to the station reader.
    params.options.parameters = StationTemplate(false);
    EXPECT_TRUE(AsciiFactory().readFile(params));
    EXPECT_EQ(Stations(lookup).count("A"), 1u);
}

TEST(AsciiStationTest, StationsWrittenAndReadBackKeepPositionsAndNames)
{
    DesignObjectLookup source;
    Scene const scene(TranslatedString("site"));
    // S1 is also the start of S10, so names have to be matched whole; otherwise the two could fall
    // into one station and the count of 3 would fail.
    std::map<std::string, std::array<double, 3>> const expected = {
        {"S1", {1.5, 2.25, -3.0}}, {"S2", {100.125, -0.5, 7.0}}, {"S10", {0.0, 0.0, 0.0}}};
    Buffer<UUID> ids;
    for (auto const& [name, point] : expected)
    {
        StationModel const station = StationModel::CreateDefault(scene);
        station.setProperty(DesignProperty::NAME, String(name.c_str()));
        station.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>{point[0], point[1], point[2]}));
        ids.add(station.uuid());
    }
    source.addScene(scene, false);

    std::string const path = OutPath("stations.csv");
    FactoryParameters out = StationRequest(path, source, StationTemplate(false));
    out.ids = ids;
    ASSERT_TRUE(AsciiStationFactory().writeFile(out));
    // A second, empty lookup is needed: read back into source, the file would only move stations
    // found by name, and one left out of the file would go unnoticed.
    DesignObjectLookup target;
    // Columns are matched by their place in the line, so reading needs the template that was used
    // for writing.
    FactoryParameters in = StationRequest(path, target, StationTemplate(false));
    ASSERT_TRUE(AsciiStationFactory().readFile(in));
    auto const read = Stations(target);
    ASSERT_EQ(read.size(), expected.size());
    for (auto const& [name, point] : expected)
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(read.at(name)[c], point[c], 1e-6) << name;
}

// Read while a project is open, new stations go under the project, where the file has them in the world
// although the project is placed elsewhere; a second read moves them instead of making more.
TEST(AsciiStationTest, NewStationsOfAnOpenProjectLandUnderIt)
{
    DesignObjectLookup lookup;
    // The project has a placement of its own, so a new station needs a local transform that makes
    // up for it before its world position can equal the file's.
    Scene const project = OpenPlacedProject(lookup);
    std::string const path = Write("project_stations.csv", "S1,512345.125,4300012.375,50.5\nS2,1.5,2.5,3.5\n");
    FactoryParameters params = StationRequest(path, lookup, StationTemplate(false));
    ASSERT_TRUE(AsciiStationFactory().readFile(params));
    ASSERT_EQ(params.ids.size(), 2u);
    for (UUID const& id : params.ids)
        EXPECT_EQ(lookup.model(id).getParent(), project);
    // The project is still the single root, so no station was added beside it.
    EXPECT_EQ(lookup.getRootObjectIDs(false).size(), 1u);
    auto read = Stations(lookup);
    ASSERT_EQ(read.size(), 2u);
    // The tolerance of 1e-6 calls for double precision on the way through the project's placement:
    // as a float, 4300012.375 would become 4300012.5.
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(read.at("S1")[c], (std::array<double, 3>{512345.125, 4300012.375, 50.5})[c], 1e-6);
        EXPECT_NEAR(read.at("S2")[c], (std::array<double, 3>{1.5, 2.5, 3.5})[c], 1e-6);
    }
    // The second read has to find both stations below the project by name; if it did not, the
    // count would be 4.
    FactoryParameters again = StationRequest(path, lookup, StationTemplate(false));
    ASSERT_TRUE(AsciiStationFactory().readFile(again));
    EXPECT_EQ(lookup.getModelsByType(StationModel::TypeName()).size(), 2u);
}
} // namespace KALTO
