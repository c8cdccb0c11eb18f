/*
 * Checks how AsciiFactory turns delimited text into point geometry under a scene, and what it
 * reports when it cannot. A test writes a small file, describes its columns with a Buffer of
 * DesignParameter, sets the delimiter and line range in the request's options and reads it.
 * readFile puts a new scene in the lookup and its UUID in params.ids, while ReadPoints fills a
 * model the caller supplies and returns the plan it used. Points are compared in world
 * coordinates, because the geometry's transform carries an offset taken from the first readable
 * point.
 */
#include "FormatHub/Delimited/AsciiFactory.h"

#include "AsciiTestSupport.h"
#include "Base/Errors/CancelException.h"
#include "Base/Errors/FileException.h"
#include "Base/Logging/Log.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace KALTO
{
namespace
{
using namespace AsciiTest;

// Component 0, 1 or 2 stands for x, y or z; one case below also passes 3, to show that it adds
// nothing to a point.
DesignParameter P(std::uint32_t component)
{
    return DesignParameter(VertexProperty::POSITION, component);
}

// Makes a column from its name alone, as the tests do for names, linework, polar values and
// colour. "none" is such a name too and differs from NoneParameter, which uses up a value of the
// line.
DesignParameter Named(char const* name)
{
    return DesignParameter(String(name));
}

/// Reads the text through the template into a lookup and answers the scene made.
Scene ReadPointsText(std::string const& name, std::string const& text, Buffer<DesignParameter> const& columns,
                     DesignObjectLookup& lookup, void (*adjust)(FactoryParameters&) = nullptr)
{
    FactoryParameters params = Request(Write(name, text), AsciiFactory::PointFormat(), &lookup, columns);
    // The callback runs once the request is built and before the read, so what it sets, such as a
    // delimiter, is in force for the read.
    if (adjust != nullptr)
        adjust(params);
    AsciiFactory factory;
    EXPECT_TRUE(factory.readFile(params));
    EXPECT_EQ(params.ids.size(), 1u);
    // The ASSERT macros of gtest need a function that returns void, so this helper uses EXPECT and
    // answers an empty Scene when no id came back, instead of asking for an id that is not there.
    return params.ids.isEmpty() ? Scene() : Scene(lookup.model(params.ids[0]));
}

String NameOf(Model const& model)
{
    return model.getProperty<String>(DesignProperty::NAME);
}
} // namespace

TEST(AsciiFactoryTest, FormatsAndOfferedColumns)
{
    AsciiFactory factory;
    for (bool const is_read : {true, false})
    {
        // Reading and writing offer the same two formats in the same order, stations first.
        Buffer<FileFormat> formats;
        factory.getSupportedFormats(formats, is_read);
        ASSERT_EQ(formats.size(), 2u);
        EXPECT_EQ(formats[0].id, UUID::CreateUUID("Station ASCII"));
        EXPECT_EQ(formats[0].extension, String(".csv"));
        EXPECT_EQ(formats[1].id, UUID::CreateUUID("ASCII"));
        EXPECT_TRUE(formats[1].uses_template && formats[1].read_supported && formats[1].write_supported);
    }
    Buffer<FileFormat> by_type;
    factory.getSupportedFormatsByModelType(by_type, true, StationModel::TypeName());
    ASSERT_EQ(by_type.size(), 2u);
    EXPECT_EQ(by_type[0].extension, String(".csv"));
    EXPECT_EQ(by_type[1].extension, String(".*"));
    by_type.clear();
    factory.getSupportedFormatsByModelType(by_type, true, "scan");
    EXPECT_EQ(by_type.size(), 1u);
    // The buffer is not cleared between these two calls, so a count still at 1 shows that "Scan"
    // added nothing: the type name has to match in case.
    factory.getSupportedFormatsByModelType(by_type, true, "Scan");
    EXPECT_EQ(by_type.size(), 1u);

    FactoryParameters const points(File("a.txt"), AsciiFactory::PointFormat(), "default");
    FactoryParameters const stations(File("a.txt"), AsciiFactory::StationFormat(true), "default");
    EXPECT_TRUE(factory.canRead(points));
    EXPECT_EQ(factory.getIcon(File("a.xyz")), String("Imports/txt"));

    // The offered columns depend on the current projection, so it is cleared first. Without one,
    // points have 10 columns and stations 13.
    CoordinateOptions::current_projection.value.set(UUID());
    FactoryFeatures const reading = factory.factoryFeatures(points, true);
    ASSERT_EQ(reading.parameters.size(), 10u);
    EXPECT_TRUE(reading.parameters[9].isIgnored());
    EXPECT_EQ(reading.parameters[9].displayName().translation(), String("Ignored"));
    EXPECT_TRUE(reading.point_size && reading.default_color && reading.line_thickness && reading.orientation);
    // Point size, default colour and line thickness are settings for reading; a write must not
    // offer them.
    FactoryFeatures const writing = factory.factoryFeatures(points, false);
    EXPECT_FALSE(writing.point_size || writing.default_color || writing.line_thickness);
    EXPECT_EQ(factory.factoryFeatures(stations, true).parameters.size(), 13u);

    // With a projection set, two columns follow the ignored one, Longitude at index 10 being the
    // first. Points go from 10 to 12 columns and stations from 13 to 15.
    CoordinateOptions::current_projection.value.set(UUID::CreateUUID("projection"));
    FactoryFeatures const projected = factory.factoryFeatures(points, true);
    ASSERT_EQ(projected.parameters.size(), 12u);
    EXPECT_EQ(projected.parameters[10].displayName().translation(), String("Longitude"));
    EXPECT_TRUE(projected.parameters[10].unit());
    EXPECT_EQ(factory.factoryFeatures(stations, true).parameters.size(), 15u);
    // Cleared again because the setting outlives this test and would change the column counts seen
    // by later tests of the process.
    CoordinateOptions::current_projection.value.set(UUID());

    EXPECT_EQ(factory.defaultWriteOptions(points).parameters.size(), 3u);
    Buffer<DesignParameter> const station_columns = factory.defaultWriteOptions(stations).parameters;
    ASSERT_EQ(station_columns.size(), 4u);
    EXPECT_EQ(station_columns[0], DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    EXPECT_TRUE(factory.defaultReadOptions(points).center_model);
}

TEST(AsciiFactoryTest, TheGoldenPointFileGivesOneGeometryUnderTheScene)
{
    DesignObjectLookup lookup;
    std::string const text = Read(Golden("points_xyz.txt"));
    // Pins the golden text, so that the points expected below can be checked against it here.
    ASSERT_EQ(text, "1\t2\t3\n4\t6\t8\n");
    Scene const scene = ReadPointsText("xyz.txt", text, Columns({P(0), P(1), P(2)}), lookup);
    auto const geometries = scene.getGeometryDescendents(true, 4294967294u);
    ASSERT_EQ(geometries.size(), 1u);
    EXPECT_EQ(Model(geometries[0].getParent()).uuid(), scene.uuid());
    // Element 12 is the x translation. It equals the first point's x, so vertices are kept
    // relative to that point: the 4 of the second line lies 3 from the origin, and WorldPoints has
    // to give 4 again.
    EXPECT_EQ(geometries[0].getTransform()[12], 1.0);
    auto const points = WorldPoints(geometries[0]);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(points[1], (std::array<double, 3>{4, 6, 8}));
}

TEST(AsciiFactoryTest, NamesAndLineworkNamesFormGroups)
{
    DesignObjectLookup lookup;
    std::string const text = Read(Golden("points_named.txt"));
    Scene const scene =
        ReadPointsText("named.txt", text, Columns({Named("NAME"), Named("LINEWORK_NAME"), P(0), P(1), P(2)}), lookup);
    ModelBuffer const children = scene.getChildren();
    // Children without geometry are passed over and the rest keep their order, so the list also
    // checks that groups come in the order in which their names first appear.
    std::vector<std::pair<std::string, std::uint32_t>> groups;
    for (Model const& child : children)
        if (child.getGeometry().isValid())
            groups.emplace_back(NameOf(child).c_str(), child.getGeometry().vertexCount());
    // A, B, A, then a line of linework L1 without a name and one named P on L1.
    ASSERT_EQ(groups.size(), 4u);
    // Both lines named A share one geometry, although B's line stands between them.
    EXPECT_EQ(groups[0], std::make_pair(std::string("A"), 2u));
    EXPECT_EQ(groups[1], std::make_pair(std::string("B"), 1u));
    // With no name on the line, the linework name is used for the group; when both are given, the
    // name wins, as for P.
    EXPECT_EQ(groups[2], std::make_pair(std::string("L1"), 1u));
    EXPECT_EQ(groups[3], std::make_pair(std::string("P"), 1u));
    // A linework name makes the group LINEWORK; without one its geometry holds plain POINTS.
    EXPECT_EQ(children[2].getGeometry().getGeometryType(), GeometryType::LINEWORK);
    EXPECT_EQ(children[0].getGeometry().getGeometryType(), GeometryType::POINTS);
    // Values of the second line are not glued to those of the first.
    auto const points = WorldPoints(children[0].getGeometry());
    EXPECT_EQ(points[1], (std::array<double, 3>{7, 8, 9}));
}

TEST(AsciiFactoryTest, TemplatesReadTheirColumns)
{
    struct Case
    {
        char const* name;
        std::string text;
        Buffer<DesignParameter> columns;
        // Lines are counted from 0 and end_line itself is not read: start 2 and end 5 read the
        // lines with index 2, 3 and 4, whose x values are 3, 4 and 5.
        std::uint32_t start_line;
        // An end equal to the start sets no limit: start 1 and end 1 skip the first line and read
        // the rest.
        std::uint32_t end_line;
        char delimiter;
        std::vector<std::array<double, 3>> expected;
    };
    // Values are matched to columns from left to right. NoneParameter uses up a value, so 9,1,2,3
    // gives (1, 2, 3), while the column named none uses up nothing, so 1,2,3 still starts at x. A
    // value missing at the end becomes NaN, not 0. Blank lines make no vertex but keep their
    // index, so 2,2,2 has index 3 and lies just inside end 4.
    std::vector<Case> const cases = {
        {"range",
         "1 0 0\n2 0 0\n3 0 0\n4 0 0\n5 0 0\n6 0 0\n",
         Columns({P(0), P(1), P(2)}),
         2,
         5,
         ' ',
         {{3, 0, 0}, {4, 0, 0}, {5, 0, 0}}},
        {"end equal to start reads to the end",
         "1,0,0\n2,0,0\n3,0,0\n",
         Columns({P(0), P(1), P(2)}),
         1,
         1,
         ',',
         {{2, 0, 0}, {3, 0, 0}}},
        {"blank lines add no vertex but count",
         "1,1,1\n\n  \n2,2,2\n\n",
         Columns({P(0), P(1), P(2)}),
         0,
         4,
         ',',
         {{1, 1, 1}, {2, 2, 2}}},
        {"white space before values", "   1,  2,\t3\n", Columns({P(0), P(1), P(2)}), 0, 4294967294u, ',', {{1, 2, 3}}},
        {"an ignored column consumes one value",
         "9,1,2,3\n",
         Columns({AsciiFactory::NoneParameter(), P(0), P(1), P(2)}),
         0,
         4294967294u,
         ',',
         {{1, 2, 3}}},
        {"a none column consumes nothing",
         "1,2,3\n",
         Columns({Named("none"), P(0), P(1), P(2)}),
         0,
         4294967294u,
         ',',
         {{1, 2, 3}}},
        {"a missing value is NaN", "1,2\n", Columns({P(0), P(1), P(2)}), 0, 4294967294u, ',', {{1, 2, NAN}}},
        {"a component past z contributes nothing",
         "1,2,3,4\n",
         Columns({P(0), P(1), P(2), P(3)}),
         0,
         4294967294u,
         ',',
         {{1, 2, 3}}},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.name);
        DesignObjectLookup lookup;
        FactoryParameters params =
            Request(Write("table.txt", test.text), AsciiFactory::PointFormat(), &lookup, test.columns);
        params.options.start_line = test.start_line;
        params.options.end_line = test.end_line;
        params.options.delimiter = test.delimiter;
        // The scene is assigned within the argument list of ReadPoints, which puts the geometry
        // under it, so the same variable can be searched after the call.
        Scene scene;
        ASCIIPointOptions const plan =
            AsciiFactory::ReadPoints(params, scene = Scene(TranslatedString("t")), params.options.parameters);
        EXPECT_TRUE(plan.has_position);
        auto const geometries = scene.getGeometryDescendents(true, 4294967294u);
        ASSERT_EQ(geometries.size(), 1u);
        auto const points = WorldPoints(geometries[0]);
        ASSERT_EQ(points.size(), test.expected.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            for (unsigned c = 0; c < 3; ++c)
            {
                // NaN is unequal to everything, itself included, and EXPECT_NEAR would fail on it,
                // so an expected NaN is tested with isnan.
                if (std::isnan(test.expected[i][c]))
                    EXPECT_TRUE(std::isnan(points[i][c]));
                else
                    EXPECT_NEAR(points[i][c], test.expected[i][c], 1e-6) << i << "," << c;
            }
    }
}

TEST(AsciiFactoryTest, AColumnUnitStaysCurrentForLaterLines)
{
    DesignObjectLookup lookup;
    // The x values are in feet: 10 ft is 3.048 m and 20 ft is 6.096 m. The second line shows that
    // the unit is not used for the first line alone. y and z are 0, where a unit makes no
    // difference.
    DesignParameter feet_x = P(0);
    feet_x.setUnit(UnitDefinitions::Feet());
    FactoryParameters params = Request(Write("feet.txt", "10,0,0\n20,0,0\n"), AsciiFactory::PointFormat(), &lookup,
                                       Columns({feet_x, P(1), P(2)}));
    params.options.delimiter = ',';
    Scene scene(TranslatedString("feet"));
    // A second handle on the same object, which is why the geometry can be read from scene after
    // the call.
    Model target = scene;
    (void)AsciiFactory::ReadPoints(params, target, params.options.parameters);
    auto const points = WorldPoints(scene.getGeometry());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0][0], 3.048, 1e-6);
    EXPECT_NEAR(points[1][0], 6.096, 1e-6);
}

TEST(AsciiFactoryTest, PolarColumnsTurnIntoPositionsOnlyWithoutAPositionColumn)
{
    DesignObjectLookup lookup;
    Buffer<DesignParameter> polar = Columns({Named("ROLL"), Named("PITCH"), Named("DISTANCE")});
    FactoryParameters params = Request(Write("polar.txt", "0,0,2\n"), AsciiFactory::PointFormat(), &lookup, polar);
    params.options.delimiter = ',';
    Scene scene(TranslatedString("polar"));
    Model target = scene;
    ASCIIPointOptions const plan = AsciiFactory::ReadPoints(params, target, params.options.parameters);
    EXPECT_TRUE(plan.has_polar);
    EXPECT_FALSE(plan.has_position);
    auto const points = WorldPoints(scene.getGeometry());
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0][0], 2.0, 1e-9);

    polar.add(P(0));
    FactoryParameters with_position =
        Request(Write("polar2.txt", "0,0,2,5\n"), AsciiFactory::PointFormat(), &lookup, polar);
    with_position.options.delimiter = ',';
    Scene second(TranslatedString("polar2"));
    Model second_target = second;
    EXPECT_TRUE(AsciiFactory::ReadPoints(with_position, second_target, with_position.options.parameters).has_position);
    EXPECT_NEAR(WorldPoints(second.getGeometry())[0][0], 5.0, 1e-9);
}

TEST(AsciiFactoryTest, ColourColumnsSetTheMaterialAndStoreNothing)
{
    DesignObjectLookup lookup;
    FactoryParameters params = Request(Write("color.txt", "1,2,3,255\n"), AsciiFactory::PointFormat(), &lookup,
                                       Columns({P(0), P(1), P(2), Named("COLOR")}));
    params.options.delimiter = ',';
    ASSERT_TRUE(AsciiFactory().readFile(params));
    Scene const scene(lookup.model(params.ids[0]));
    // The colour column shows up as a single material found under the scene, and its effect is
    // checked on that material, not on the vertices.
    auto const materials = scene.getMaterialDescendents(false);
    ASSERT_EQ(materials.size(), 1u);
    Material const material = materials[0];
    EXPECT_EQ(material.getUVMode(UVType(0)), Material::UVMode(2));
}

TEST(AsciiFactoryTest, ErrorsAndCancels)
{
    DesignObjectLookup lookup;
    std::string const path = Write("errors.txt", "1,2,3\n");
    // A request without columns fails in two ways: readFile answers false, while ReadPoints,
    // called directly, throws a FileException.
    FactoryParameters empty = Request(path, AsciiFactory::PointFormat(), &lookup);
    EXPECT_FALSE(AsciiFactory().readFile(empty));
    Scene scene(TranslatedString("e"));
    Model target = scene;
    Buffer<DesignParameter> none;
    EXPECT_THROW(AsciiFactory::ReadPoints(empty, target, none), FileException);

    // A file that does not exist throws instead of giving false, so a caller of readFile has to
    // handle both.
    FactoryParameters missing =
        Request(FormatHubTest::Root() + "delimited/missing.txt", AsciiFactory::PointFormat(), &lookup, Columns({P(0)}));
    EXPECT_THROW(AsciiFactory().readFile(missing), FileException);

    // Declared before the request that CancelEverything ties to it, so that the log is destroyed
    // after the request.
    Log pipe;
    FactoryParameters canceled = Request(path, AsciiFactory::PointFormat(), &lookup, Columns({P(0), P(1), P(2)}));
    CancelEverything(canceled, pipe);
    EXPECT_THROW(AsciiFactory().readFile(canceled), CancelException);
    EXPECT_TRUE(canceled.ids.isEmpty());
}

TEST(AsciiFactoryTest, SurveyFilesKeepFullPrecisionAndNameTheLinesThatAreNotPoints)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        char const* name;
        char delimiter;
        std::string text;
        // Unreadable values stay in the geometry as NaN, so these cases have as many points as
        // lines.
        std::vector<std::array<double, 3>> points;
        std::string warning; // empty: none
    };
    // Coordinates this large need double precision: the float nearest to 4320978.61 is 4320978.5,
    // which the tolerance of 1e-6 below would reject.
    std::array<double, 3> const first{289814.15, 4320978.61, 170.76};
    std::array<double, 3> const second{289815.40, 4320980.59, 171.02};
    // The delimiter decides what a comma means: under semicolons 289814,15 is a decimal number,
    // while under tabs 289815,40 cannot be read and becomes NaN. The literal with the byte-order
    // mark is split because a hex escape takes in all hex digits that follow, so the digits of
    // 289814 would otherwise become part of the last escape.
    std::vector<Case> const cases = {
        {"header line not skipped",
         ',',
         "Easting,Northing,Elevation\n289814.15,4320978.61,170.76\n289815.40,4320980.59,171.02\n",
         {{nan, nan, nan}, first, second},
         ": 1\n1 lines could not be read as points"},
        {"byte-order mark",
         ',',
         "\xEF\xBB\xBF"
         "289814.15,4320978.61,170.76\r\n289815.40,4320980.59,171.02\r\n",
         {first, second},
         ""},
        {"quoted numbers",
         ',',
         "\"289814.15\",\"4320978.61\",\"170.76\"\n \"289815.40\",4320980.59,\"171.02\"\n",
         {first, second},
         ""},
        {"decimal commas under semicolons",
         ';',
         "289814,15;4320978,61;170,76\n289815,40;4320980,59;171,02\n",
         {first, second},
         ""},
        {"text after a number",
         ',',
         "289814.15,4320978.61,170.76\n289815.40,4320980.59m,171.02\n289816,4320981,172,\n-,-,-\n",
         {first, {289815.40, nan, 171.02}, {289816, 4320981, 172}, {nan, nan, nan}},
         ": 2\n2 lines could not be read as points"},
        {"a decimal comma without semicolons",
         '\t',
         "289814.15\t4320978.61\t170.76\n289815,40\t4320980.59\t171.02\n",
         {first, {nan, 4320980.59, 171.02}},
         ": 2\n1 lines could not be read as points"},
    };
    // One case's failed assertion ends only that case.
    auto check = [&first](Case const& each)
    {
        DesignObjectLookup lookup;
        FactoryParameters params = Request(Write("precision.txt", each.text), AsciiFactory::PointFormat(), &lookup,
                                           Columns({P(0), P(1), P(2)}));
        params.options.delimiter = each.delimiter;
        ASSERT_TRUE(AsciiFactory().readFile(params));
        Scene const scene(lookup.model(params.ids[0]));
        auto const geometries = scene.getGeometryDescendents(true, 4294967294u);
        ASSERT_EQ(geometries.size(), 1u);
        // The origin is the first point read, whatever came before it.
        Matrix<double, 4, 4> const origin = geometries[0].getTransform();
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(origin[12 + c], first[c]);
        auto const points = WorldPoints(geometries[0]);
        ASSERT_EQ(points.size(), each.points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            for (unsigned c = 0; c < 3; ++c)
            {
                if (std::isnan(each.points[i][c]))
                    EXPECT_TRUE(std::isnan(points[i][c])) << i << " " << c;
                else
                    EXPECT_NEAR(points[i][c], each.points[i][c], 1e-6) << i << " " << c;
            }
        // No expected text means no warning at all; this needs its own check, because a search for
        // an empty text succeeds in any message.
        if (each.warning.empty())
        {
            EXPECT_TRUE(params.warnings.isEmpty());
            return;
        }
        // One warning sums up the file, however many of its lines failed.
        ASSERT_EQ(params.warnings.size(), 1u);
        std::string const message = params.warnings[0].message.translation().c_str();
        EXPECT_NE(message.find("precision.txt" + each.warning), std::string::npos) << message;
    };
    for (Case const& each : cases)
    {
        SCOPED_TRACE(each.name);
        check(each);
    }
}

TEST(AsciiFactoryTest, QuotedNamesLoseTheirQuotesAndKeepTheirDelimiters)
{
    DesignObjectLookup lookup;
    // The adjust argument is a plain function pointer, so a lambda passed for it must not capture
    // anything.
    Scene const scene =
        ReadPointsText("quoted_names.txt", "\"Pit, north\",1,2,3\n\"Bench \"\"A\"\"\",4,5,6\n\"\",7,8,9\n",
                       Columns({Named("NAME"), P(0), P(1), P(2)}), lookup,
                       [](FactoryParameters& params) { params.options.delimiter = ','; });
    std::vector<std::string> names;
    for (Model const& child : scene.getChildren())
        if (child.getGeometry().isValid())
            names.emplace_back(NameOf(child).c_str());
    // The comma inside the quotes stays part of the name, and the doubled quotes of the second
    // line become single ones, giving Bench "A".
    EXPECT_EQ(names, (std::vector<std::string>{"Pit, north", "Bench \"A\""}));
    // The empty quoted name puts its point straight under the scene.
    ASSERT_TRUE(scene.getGeometry().isValid());
    EXPECT_EQ(WorldPoints(scene.getGeometry())[0], (std::array<double, 3>{7, 8, 9}));
    EXPECT_EQ(WorldPoints(scene.getChildren()[0].getGeometry())[0], (std::array<double, 3>{1, 2, 3}));
}
// A column of names taken for x: no line is a point. The read fails with the column and the first line, and
// nothing reaches the lookup.
TEST(AsciiFactoryTest, AFileOfWhichNoLineIsAPointIsRefusedWithTheColumn)
{
    DesignObjectLookup lookup;
    std::string const path = Write("no_points.csv", "1.5,2.5,3.5,P1\n4.5,5.5,6.5,P2\n");
    FactoryParameters params =
        Request(path, AsciiFactory::PointFormat(), &lookup, Columns({AsciiFactory::NoneParameter(), P(1), P(2), P(0)}));
    params.options.delimiter = ',';
    try
    {
        (void)AsciiFactory().readFile(params);
        // Reached only when readFile returns. The try block is used because the message of the
        // exception is checked below.
        ADD_FAILURE() << "the read took a file without points";
    }
    catch (FileException const& error)
    {
        std::string const message = error.message().translation().c_str();
        EXPECT_NE(message.find(P(0).displayName().translation().c_str()), std::string::npos) << message;
        // The message counts lines from 1, unlike start_line, which counts from 0.
        EXPECT_NE(message.find("line 1"), std::string::npos) << message;
    }
    EXPECT_TRUE(params.ids.isEmpty());
    EXPECT_TRUE(lookup.getRootObjectIDs(false).isEmpty());
}
} // namespace KALTO
