/*
 * Checks the delimited-text export of AsciiFactory against literal text, a golden file and its own
 * import. Each test fills a PointSite with named models, publishes the scene into the site's
 * lookup and passes a request holding that lookup, model ids and columns to writeFile or
 * writeToString. Publishing comes before exporting because the request carries only ids and a
 * lookup pointer, not the models. Two tests then read the written file into a second, empty
 * lookup, so the points they compare can only have come from the text.
 */
#include "AsciiTestSupport.h"
#include "Base/Errors/CancelException.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Delimited/AsciiStationFactory.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Survey/StationModel.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace KALTO
{
namespace
{
using namespace AsciiTest;

/// A scene holding one point model per name, each with its points (in world terms, no transform).
struct PointSite
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    Buffer<UUID> ids;

    // Adds a child model with one point geometry and records its id. The ids keep the order of the
    // add() calls, which lets a test tell the exporter's ordering apart from the order of the
    // request.
    Model add(char const* name, std::vector<std::array<double, 3>> const& points)
    {
        Model const model = scene.createChild();
        model.setProperty(DesignProperty::NAME, String(name));
        Geometry const geometry = model.createChildGeometry();
        geometry.setupVertexTable(static_cast<std::uint32_t>(points.size()), 7, 0, 0, 0, 0, 0, 0);
        geometry.setGeometryType(GeometryType::POINTS);
        // Index i counts inside this geometry, while the column is addressed from vertexOffset();
        // WorldPoints reads the rows back by the same sum.
        for (std::uint32_t i = 0; i < points.size(); ++i)
            for (std::uint32_t c = 0; c < 3; ++c)
                (void)geometry.column(VertexProperty::POSITION).set(geometry.vertexOffset() + i, c, points[i][c]);
        ids.add(model.uuid());
        return model;
    }
    void publish() { lookup.addScene(scene, false); }
};

// Builds the columns x, constant text, y. The middle column takes its cell from its display name,
// so with text "X" and a comma the point (10, 0, 0) becomes "10,X,0"; z has no column and is not
// written.
Buffer<DesignParameter> XNoneY(char const* text)
{
    DesignParameter none = AsciiFactory::NoneParameter();
    none.setCustomDisplayName(TranslatedString(String(text)));
    Buffer<DesignParameter> columns;
    columns.add(DesignParameter(VertexProperty::POSITION, 0));
    columns.add(none);
    columns.add(DesignParameter(VertexProperty::POSITION, 1));
    return columns;
}
} // namespace

TEST(AsciiWriterTest, TheGoldenRowWithAColumnText)
{
    PointSite site;
    site.add("P1", {{1.5, 2.0, 3.0}});
    site.publish();
    std::string const path = OutPath("column_text.txt");
    FactoryParameters params = Request(path, AsciiFactory::PointFormat(), &site.lookup, XNoneY("X"));
    params.ids = site.ids;
    EXPECT_TRUE(AsciiFactory().writeFile(params));
    // Both files are read in binary mode, so line endings and number formatting must match the
    // golden file byte for byte.
    EXPECT_EQ(Read(path), Read(Golden("column_text.txt")));
}

TEST(AsciiWriterTest, HeadersRowsAndLimits)
{
    PointSite site;
    // The names tell natural order from plain text order: descending as text gives P2, P10, P1,
    // which is also the order added here, while descending natural order gives P10, P2, P1.
    site.add("P2", {{2, 0, 0}});
    site.add("P10", {{10, 0, 0}});
    site.add("P1", {{1, 0, 0}});
    site.publish();
    FactoryParameters params = Request(OutPath("unused.txt"), AsciiFactory::PointFormat(), &site.lookup, XNoneY("X"));
    params.ids = site.ids;
    // Request() sets no delimiter, so the comma that the literals below rely on is chosen here.
    params.options.delimiter = ',';
    String text;
    // The last argument caps the rows. This large value lets all three through, while the 2 in the
    // next call stops after two of them.
    ASSERT_TRUE(AsciiFactory().writeToString(text, params, 4294967294u));
    // Models reach the accumulators in descending natural order.
    EXPECT_EQ(std::string(text.c_str()), "10,X,0\n2,X,0\n1,X,0\n");

    text.clear();
    ASSERT_TRUE(AsciiFactory().writeToString(text, params, 2));
    EXPECT_EQ(std::count(text.c_str(), text.c_str() + text.size(), '\n'), 2);

    params.options.write_header = true;
    // The name contains the delimiter on purpose. With remove_delimiter_data off it goes out
    // unchanged and unquoted; with it on, "a,b" becomes "a_b". The third argument of WriteHeaders
    // decides whether the line ends in a newline, and the y column, having no custom name, shows
    // "Position Y".
    params.options.parameters[0].setCustomDisplayName(TranslatedString(String("a,b")));
    String header;
    AsciiFactory::WriteHeaders(params.options, header, true);
    EXPECT_EQ(std::string(header.c_str()), "a,b,X,Position Y\n");
    params.options.remove_delimiter_data = true;
    header.clear();
    AsciiFactory::WriteHeaders(params.options, header, false);
    EXPECT_EQ(std::string(header.c_str()), "a_b,X,Position Y");

    // With no ids the two calls answer differently: writeToString reports false and leaves the
    // text empty, whereas writeFile reports true.
    FactoryParameters nothing = Request(OutPath("none.txt"), AsciiFactory::PointFormat(), &site.lookup, XNoneY("X"));
    String empty;
    EXPECT_FALSE(AsciiFactory().writeToString(empty, nothing, 10));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(AsciiFactory().writeFile(nothing));
    EXPECT_EQ(Read(OutPath("none.txt")), "");
}

TEST(AsciiWriterTest, ACancelledExportLeavesTheOldFile)
{
    Log log; // outlives the request that points at it
    PointSite site;
    site.add("P1", {{1, 2, 3}});
    site.publish();
    std::string const path = OutPath("kept.txt");
    // Write() already prefixes "delimited/", so this is the same file that OutPath("kept.txt")
    // names.
    Write("out/kept.txt", "old content\n");
    FactoryParameters params = Request(path, AsciiFactory::PointFormat(), &site.lookup, XNoneY("X"));
    params.ids = site.ids;
    // The cancel is already pending when writeFile starts, so the export has to throw before it
    // touches the existing file.
    CancelEverything(params, log);
    EXPECT_THROW(AsciiFactory().writeFile(params), CancelException);
    EXPECT_EQ(Read(path), "old content\n");
}

TEST(AsciiWriterTest, PointsWrittenAndReadBackKeepPositionsAndNames)
{
    PointSite site;
    // A model-level column gives one row per model, so each named model holds one point.
    site.add("A", {{4.0, 5.125, 6.0}});
    site.add("B", {{-7.5, 8.0, 9.75}});
    site.add("C", {{1.25, 2.5, -3.0}});
    site.publish();
    Buffer<DesignParameter> columns;
    // Only holds the first place; the entry is overwritten below, before a request uses the
    // columns.
    columns.add(DesignParameter(String("NAME")));
    for (std::uint32_t c = 0; c < 3; ++c)
        columns.add(DesignParameter(VertexProperty::POSITION, c));
    // The name column reads the model's name when written and groups the lines when read.
    columns[0] = DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents);
    std::string const path = OutPath("round_trip.txt");
    FactoryParameters out = Request(path, AsciiFactory::PointFormat(), &site.lookup, columns);
    out.ids = site.ids;
    ASSERT_TRUE(AsciiFactory().writeFile(out));

    DesignObjectLookup target;
    FactoryParameters in = Request(path, AsciiFactory::PointFormat(), &target, columns);
    ASSERT_TRUE(AsciiFactory().readFile(in));
    // The request was given no ids, so the import itself has put the new scene's id there.
    Scene const scene(target.model(in.ids[0]));
    std::map<std::string, std::vector<std::array<double, 3>>> read;
    // Keyed by name, so the comparison doesn't depend on the order in which the models were
    // written or recreated.
    for (Model const& child : scene.getChildren())
        if (child.getGeometry().isValid())
            read[child.getProperty<String>(DesignProperty::NAME).c_str()] = WorldPoints(child.getGeometry());
    std::map<std::string, std::array<double, 3>> const expected = {
        {"A", {4.0, 5.125, 6.0}}, {"B", {-7.5, 8.0, 9.75}}, {"C", {1.25, 2.5, -3.0}}};
    ASSERT_EQ(read.size(), expected.size());
    for (auto const& [name, point] : expected)
    {
        // Indexing the map with an absent name would insert an empty list, which this size check
        // then reports before element 0 is touched.
        ASSERT_EQ(read[name].size(), 1u) << name;
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(read[name][0][c], point[c], 1e-6) << name;
    }
}
// A three-vertex polyline placed on a survey grid (a 4 300 000 m northing) and a point: the Points ASCII export
// offers both, writes every vertex where the world has it, and reading the text back gives the same points.
TEST(AsciiWriterTest, EveryVertexOfPointsAndLinesIsWrittenAtItsWorldPlace)
{
    PointSite site;
    site.add("P", {{-10.0, 7.0, 0.0}});
    Model const line = site.add("L", {{0.125, 0.25, 0.5}, {10.0, 20.0, 1.0}, {-3.5, 40.75, 2.0}});
    line.getGeometry().setGeometryType(GeometryType::LINEWORK);
    // Model and geometry transforms add up: the stored vertex (0.125, 0.25, 0.5) lands at x =
    // 512000 + 345 + 0.125 = 512345.125, y = 4300000 + 12 + 0.25 = 4300012.25 and z = 100.5.
    // Leaving out either transform would miss the expected rows.
    line.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(512000.0, 4300000.0, 100.0)));
    line.getGeometry().setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(345.0, 12.0, 0.0)));
    site.publish();

    Buffer<UUID> const roots{site.scene.uuid()};
    FactoryParameters params =
        Request(OutPath("world.txt"), AsciiFactory::PointFormat(), &site.lookup,
                Columns({DesignParameter(VertexProperty::POSITION, 0), DesignParameter(VertexProperty::POSITION, 1),
                         DesignParameter(VertexProperty::POSITION, 2)}));
    params.options.delimiter = ',';
    // Equal minimum and maximum fix the width of the fraction, so -10 is written as "-10.000" and
    // can be compared as text.
    params.options.min_decimals = params.options.max_decimals = 3;
    params.ids = AsciiFactory().filterModelsToExport(roots, &site.lookup, AsciiFactory::PointFormat());
    ASSERT_FALSE(params.ids.isEmpty());
    String text;
    ASSERT_TRUE(AsciiFactory().writeToString(text, params, 4294967294u));
    std::vector<std::vector<std::string>> rows = ParseCsv(text.c_str());
    // Row order is not under test. Sorting as text puts the minus sign before the digits, which is
    // the order of the expected rows.
    std::sort(rows.begin(), rows.end());
    std::vector<std::vector<std::string>> const expected = {{"-10.000", "7.000", "0.000"},
                                                            {"512341.500", "4300052.750", "102.000"},
                                                            {"512345.125", "4300012.250", "100.500"},
                                                            {"512355.000", "4300032.000", "101.000"}};
    EXPECT_EQ(rows, expected) << text.c_str();

    ASSERT_TRUE(AsciiFactory().writeFile(params));
    DesignObjectLookup target;
    FactoryParameters in =
        Request(OutPath("world.txt"), AsciiFactory::PointFormat(), &target, params.options.parameters);
    in.options.delimiter = ',';
    ASSERT_TRUE(AsciiFactory().readFile(in));
    std::vector<std::array<double, 3>> read;
    for (Geometry const& geometry : target.model(in.ids[0]).getGeometryDescendents(true, 4294967294u))
        for (std::array<double, 3> const& point : WorldPoints(geometry))
            read.push_back(point);
    std::sort(read.begin(), read.end());
    std::vector<std::array<double, 3>> const points = {{-10.0, 7.0, 0.0},
                                                       {512341.5, 4300052.75, 102.0},
                                                       {512345.125, 4300012.25, 100.5},
                                                       {512355.0, 4300032.0, 101.0}};
    ASSERT_EQ(read.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(read[i][c], points[i][c], 1e-6) << i << "," << c;
}
} // namespace KALTO
