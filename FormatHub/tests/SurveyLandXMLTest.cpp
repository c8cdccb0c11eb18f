/*
 * Checks the import of LandXML surfaces: how files are recognised, what points, faces, materials
 * and warnings come out, how bad files fail, and whether the imported mesh works for areas and
 * lines of sight. Most tests follow one path: a request with a file and a lookup goes to readFile,
 * which adds a scene and puts its id in the request, and the surfaces are then taken as the
 * children of that scene. Small inputs are written by the tests themselves, where the line breaks
 * count as part of the case; larger ones come from the survey data folder.
 */
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "FormatHub/Survey/LandXMLFactory.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Survey/LineOfSight.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Design/Types/PrimitiveProperty.h"
#include "Outside/Design/Types/VertexProperty.h"
#include "TestFolders.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
std::string LandData(char const* name)
{
    return std::string(FORMATHUB_TEST_DATA) + "/survey/" + name;
}

// Writes the text unchanged into landxml/ under the test root and returns its path. Binary mode
// keeps the line breaks as given, on which the line limits and line numbers in the tests depend. A
// name used again replaces the earlier file.
std::string LandTemp(char const* name, std::string const& content)
{
    std::string const folder = FormatHubTest::Root() + "landxml/";
    File(folder.c_str()).create(false);
    std::ofstream(folder + name, std::ios::binary) << content;
    return folder + name;
}

// Gives vertex i where it stands after the geometry's transform. The stored positions are local,
// so reading the column alone would miss the placement.
Vector<3, double> LandVertex(Geometry const& geometry, std::uint32_t i)
{
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    Vertex<3, double> local;
    for (unsigned c = 0; c < 3; ++c)
    {
        float value = 0.0f;
        // The index is moved by vertexOffset because the geometry's vertices need not begin at row
        // 0 of the column. Values are fetched as float; at 500 a float has steps of about 0.00003,
        // well within the tolerance of 0.001 used by the callers.
        positions.get(geometry.vertexOffset() + i, c, value);
        local[c] = value;
    }
    Vertex<3, double> const placed = geometry.getTransform() * local;
    return Vector<3, double>(placed[0], placed[1], placed[2]);
}
} // namespace

TEST(LandXMLTest, TwoSurfacesReadAsWrittenWithFacesFirstThirdSecond)
{
    LandXMLFactory factory;
    DesignObjectLookup lookup;
    FactoryParameters parameters(File(LandData("two_surfaces.xml").c_str()), LandXMLFactory::Format(), "default");
    parameters.lookup = &lookup;
    ASSERT_TRUE(factory.readFile(parameters));
    ASSERT_EQ(parameters.ids.size(), 1u);
    Model const scene = lookup.model(parameters.ids[0]);
    EXPECT_EQ(scene.getProperty<String>(14u), String("Field Survey"));
    EXPECT_EQ(scene.getProperty<String>(13u), String("Survey Works"));
    ModelBuffer const surfaces = scene.getChildren();
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].getProperty<String>(5u), String("Ground"));
    EXPECT_EQ(surfaces[0].getProperty<String>(6u), String("Existing ground"));
    // A surface without a name in the file keeps an empty name and does not get an invented one.
    EXPECT_TRUE(surfaces[1].getProperty<String>(5u).isEmpty());

    Geometry const ground = surfaces[0].getGeometry();
    // Both points with id 7 are vertices; faces use the first.
    ASSERT_EQ(ground.vertexCount(), 5u);
    Vector<3, double> const first = LandVertex(ground, 0);
    EXPECT_NEAR(first[0], 100.5, 1e-3);
    EXPECT_NEAR(first[1], 200.25, 1e-3);
    EXPECT_NEAR(first[2], 30.0, 1e-3);
    // Vertex 4 is kept although no triangle below uses it, as the indices only go up to 3.
    EXPECT_NEAR(LandVertex(ground, 4)[0], 500.0, 1e-3);
    Buffer<std::uint32_t> const triangles = ground.primitiveIndices(PrimitiveProperty::LINES);
    ASSERT_EQ(triangles.size(), 6u);
    // The second and third corners of a face are swapped, which turns its winding: corners 0, 1, 2
    // are stored as 0, 2, 1.
    std::uint32_t const expected[] = {0, 2, 1, 1, 2, 3};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(triangles[i], expected[i]) << i;
    EXPECT_TRUE(ground.isEnabled());
    EXPECT_EQ(surfaces[1].getGeometry().vertexCount(), 3u);
    // Writing is refused even with a valid scene in the request, so the format can only be
    // imported.
    EXPECT_FALSE(factory.writeFile(parameters));
}

TEST(LandXMLTest, EachSurfaceIsDrawnWithItsOwnSolidMaterialWhereTheFileHasIt)
{
    LandXMLFactory factory;
    DesignObjectLookup lookup;
    FactoryParameters parameters(File(LandData("two_surfaces.xml").c_str()), LandXMLFactory::Format(), "default");
    // A colour unlikely to be met by chance, so the material check below shows that the option of
    // the request really reaches the surfaces.
    parameters.options.default_color = RGBColor(40, 160, 60);
    parameters.lookup = &lookup;
    ASSERT_TRUE(factory.readFile(parameters));
    ModelBuffer const surfaces = lookup.model(parameters.ids[0]).getChildren();
    ASSERT_EQ(surfaces.size(), 2u);
    for (Model const& surface : surfaces)
    {
        // The views draw a model's triangles with the material its solid slot names.
        Material const material = surface.getMaterial(PrimitiveProperty::SOLID);
        ASSERT_TRUE(material.isValid());
        // The material has to belong to the surface itself, so two surfaces do not share one and
        // can be recoloured separately.
        EXPECT_EQ(material.getParent(), surface);
        EXPECT_EQ(material.getUVColor(UVType(0)), RGBColor(40, 160, 60));
        EXPECT_EQ(material.defaultRenderProperty(), PrimitiveProperty::SOLID);
    }
    // The box the views frame holds the points where the file has them.
    Bounds<3, double> const ground = surfaces[0].globalBounds();
    ASSERT_TRUE(ground.isValid());
    EXPECT_NEAR(ground.minimum()[0], 100.5, 1e-3);
    EXPECT_NEAR(ground.maximum()[0], 500.0, 1e-3);
    EXPECT_NEAR(ground.minimum()[1], 200.25, 1e-3);
}

TEST(LandXMLTest, RecognisedByTheFirstNamespaceAmongTheFirstSixLines)
{
    LandXMLFactory factory;
    EXPECT_TRUE(factory.canRead(File(LandData("two_surfaces.xml").c_str())));
    std::string const late = LandTemp("late.xml", "<?xml?>\n\n\n\n\n\n<LandXML xmlns=\"landxml\">\n");
    EXPECT_FALSE(factory.canRead(File(late.c_str())));
    std::string const other = LandTemp("other.xml", "<?xml?>\n<a xmlns=\"other\">\n<b xmlns=\"landxml\">\n");
    EXPECT_FALSE(factory.canRead(File(other.c_str())));
    std::string const sixth = LandTemp("sixth.xml", "1\n2\n3\n4\n5\n<LandXML xmlns=\"http://www.landxml.org\">\n");
    EXPECT_TRUE(factory.canRead(File(sixth.c_str())));
    // The content would do, but the extension does not fit.
    std::string const wrong = LandTemp("surface.txt", "<LandXML xmlns=\"landxml\">\n");
    EXPECT_FALSE(factory.canRead(File(wrong.c_str())));
}

TEST(LandXMLTest, AFaceOfAnUnknownPointEndsTheImportWithItsLine)
{
    std::string const path = LandTemp("unknown.xml", "<Surfaces>\n<Surface name=\"s\">\n<Pnts>\n<P id=\"1\">0 0 0</P>\n"
                                                     "</Pnts>\n<Faces>\n<F>1 1 9</F>\n</Faces>\n</Surface>\n"
                                                     "</Surfaces>\n");
    LandXMLFactory factory;
    DesignObjectLookup lookup;
    FactoryParameters parameters(File(path.c_str()), LandXMLFactory::Format(), "default");
    parameters.lookup = &lookup;
    try
    {
        factory.readFile(parameters);
        FAIL() << "no exception";
    }
    catch (FileException const& error)
    {
        std::string const message = error.message().translation().c_str();
        EXPECT_NE(message.find("Line 7: face refers to unknown point id 9"), std::string::npos) << message;
    }
    // A failed import leaves no id behind, so the caller cannot go on with half a scene.
    EXPECT_TRUE(parameters.ids.isEmpty());
}

TEST(LandXMLTest, InvisibleFacesAreReportedOnceAndFilesWithoutASurfaceFail)
{
    // One input and what it should lead to. An empty triangle list chooses the path where the read
    // must throw, and such a case needs one entry in warnings, as the text expected in the error.
    struct Case
    {
        char const* name;
        std::string text;
        std::vector<std::uint32_t> triangles; // of the first surface; empty: no surface at all
        std::vector<std::string> warnings;    // without a surface: the one reason the read fails with
    };
    std::string const points = "<Pnts>\n<P id=\"1\">0 0 0</P>\n<P id=\"2\">2 0 0</P>\n<P id=\"3\">0 2 1</P>\n"
                               "<P id=\"4\">2 2 1</P>\n</Pnts>\n";
    // Takes out the line breaks, so the whole document becomes a single line and the reader cannot
    // count on one element per line.
    auto flat = [](std::string text)
    {
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text;
    };
    // In the first case only i="1" hides a face; i="0" and an id attribute do not, whatever comes
    // before them. The faces 2 4 3 and 1 2 4 remain, which as indices from 0 with the last two
    // corners swapped are 1, 2, 3 and 0, 3, 1. Two hidden faces in the first surface and one in
    // the second add up to the 3 in the single warning.
    std::vector<Case> const cases = {
        {"holes and outside",
         "<Surfaces>\n<Surface name=\"s\">\n" + points +
             "<Faces>\n<F i=\"1\">1 2 3</F>\n<F n=\"0 1 0\" i=\"0\">2 4 3</F>\n<F id=\"9\">1 2 4</F>\n"
             "<F n=\"1 0 0\" i=\"1\">1 4 3</F>\n</Faces>\n</Surface>\n<Surface name=\"t\">\n" +
             points + "<Faces>\n<F i=\"1\">1 2 3</F>\n</Faces>\n</Surface>\n</Surfaces>\n",
         {1, 2, 3, 0, 3, 1},
         {"3 faces marked invisible were left out of the surface"}},
        {"all on one line",
         flat("<?xml version=\"1.0\"?><LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Surfaces><Surface "
              "name=\"s\"><Definition>" +
              points + "</Definition></Surface></Surfaces></LandXML>"),
         {},
         {"No surface found"}},
        {"no surfaces", "<LandXML>\n</LandXML>\n", {}, {"No surface found"}},
    };
    for (Case const& each : cases)
    {
        SCOPED_TRACE(each.name);
        std::string const path = LandTemp("faces.xml", each.text);
        LandXMLFactory factory;
        DesignObjectLookup lookup;
        FactoryParameters parameters(File(path.c_str()), LandXMLFactory::Format(), "default");
        parameters.lookup = &lookup;
        // Files with points but no faces, or without surfaces, take this path.
        if (each.triangles.empty())
        {
            // Nothing read is nothing added: no empty scene, no id, the reason told by the error alone.
            try
            {
                factory.readFile(parameters);
                ADD_FAILURE() << "a file without a surface was read";
            }
            catch (FileException const& error)
            {
                std::string const message = error.message().translation().c_str();
                EXPECT_NE(message.find(each.warnings.front()), std::string::npos) << message;
            }
            EXPECT_TRUE(parameters.ids.isEmpty());
            EXPECT_TRUE(lookup.getRootObjectIDs(false).isEmpty());
            EXPECT_TRUE(parameters.warnings.isEmpty());
            continue;
        }
        ASSERT_TRUE(factory.readFile(parameters));
        ASSERT_EQ(parameters.ids.size(), 1u);
        ModelBuffer const surfaces = lookup.model(parameters.ids[0]).getChildren();
        // The second surface has only a hidden face, yet it is still added, with its points and no
        // triangles.
        ASSERT_EQ(surfaces.size(), 2u);
        Buffer<std::uint32_t> const triangles = surfaces[0].getGeometry().primitiveIndices(PrimitiveProperty::LINES);
        // Copied into a vector so that the whole list is compared at once and printed on a
        // mismatch.
        EXPECT_EQ(std::vector<std::uint32_t>(triangles.begin(), triangles.end()), each.triangles);
        EXPECT_TRUE(surfaces[1].getGeometry().primitiveIndices(PrimitiveProperty::LINES).isEmpty());
        std::vector<std::string> warnings;
        for (FileFactoryWarning const& warning : parameters.warnings)
            warnings.emplace_back(warning.message.translation().c_str());
        EXPECT_EQ(warnings, each.warnings);
    }
}

TEST(LandXMLTest, AnImportedSurfaceCountsEachFaceOnceAndFillingHolesLeavesItsEdge)
{
    // A TIN of 6 × 6 points 10 m apart and 50 faces; its faces' 3D area is 2505.27 m² (plan 2500 m²).
    LandXMLFactory factory;
    DesignObjectLookup lookup;
    FactoryParameters parameters(File(LandData("terrain_tin.xml").c_str()), LandXMLFactory::Format(), "default");
    // Starts from the factory's own default options for this file, as an ordinary import would, in
    // place of those of a bare request.
    parameters.options = factory.defaultReadOptions(parameters);
    parameters.lookup = &lookup;
    ASSERT_TRUE(factory.readFile(parameters));
    Model const surface = lookup.model(parameters.ids[0]).getChildren()[0];
    Geometry const mesh = surface.getGeometry();
    // 6 x 6 points make 36 vertices, and 5 x 5 cells of two triangles make 50 faces with 150
    // indices. If faces were stored twice, these counts and the area below would double.
    EXPECT_EQ(mesh.vertexCount(), 36u);
    EXPECT_EQ(mesh.primitiveCount(PrimitiveProperty::SOLID), 50u);
    EXPECT_EQ(mesh.triangleIndices().size(), 150u);
    // The same matrix goes into both area calls, so a difference between them can only come from
    // makeClosedSolid. Element 1 of the result is the surface area.
    Matrix<double, 4, 4> const complete = Matrix<double, 4, 4>::Filled(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(surface.calculateVolumeAndSurfaceArea(complete, nullptr)[1], 2505.27, 0.01);

    // The surface has no hole: its outer edge stays open.
    mesh.makeClosedSolid(true);
    EXPECT_EQ(mesh.vertexCount(), 36u);
    EXPECT_EQ(mesh.primitiveCount(PrimitiveProperty::SOLID), 50u);
    EXPECT_NEAR(surface.calculateVolumeAndSurfaceArea(complete, nullptr)[1], 2505.27, 0.01);
}

// A station of an open project looks at a surface imported beside the project and sees it where it is drawn.
TEST(LandXMLTest, AStationOfTheProjectSeesTheImportedSurfaceWhereItIsDrawn)
{
    DesignObjectLookup lookup;
    Scene const project(TranslatedString("project"));
    // The project is moved away from the origin, so mixing up project and world coordinates shows:
    // the shift of 100 along x is twice the 50 m width of the TIN.
    project.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(100.0, -50.0, 2.0)));
    lookup.addScene(project, false);
    // Set before the station is made, because CreateDefault is given nothing but the lookup to
    // find the project with.
    lookup.setActiveProject(project.uuid());
    LandXMLFactory factory;
    FactoryParameters parameters(File(LandData("terrain_tin.xml").c_str()), LandXMLFactory::Format(), "default");
    parameters.options = factory.defaultReadOptions(parameters);
    parameters.lookup = &lookup;
    ASSERT_TRUE(factory.readFile(parameters));

    // 6 m above the middle of the TIN (its first axis 4300000–4300050, second 500000–500050, heights to 103.5).
    StationModel const station = StationModel::CreateDefault(lookup);
    // The location is given in the project's own frame, so the project's shift is taken off:
    // 4300025 - 100 along x and 500025 + 50 along y. The height 107 becomes 109 in the world,
    // above the highest point at 103.5.
    station.setLocation(Vector<3, double>(4300025.0 - 100.0, 500025.0 + 50.0, 107.0), lookup.lockPtr());
    station.update(lookup.lockPtr());
    LineOfSight const sight(station.createChild());
    lookup.addModel(sight);
    LineOfSightArgs args;
    args.lookup = &lookup;
    std::uint32_t const hits = sight.createLineOfSite(args);
    // In whole numbers 8281 / 4 is 2070, so at least 2071 hits are needed. This also keeps the
    // loop below from passing with hardly any points to check.
    EXPECT_GT(hits, 91u * 91u / 4u);
    for (std::uint32_t i = 0; i < args.hits.size(); ++i)
    {
        // An entry of 0 marks no hit, so its point is not checked.
        if (args.hits[i] == 0)
            continue;
        Vertex<3, double> const& point = args.hit_points[i];
        // Hit points are expected in world coordinates, inside the box of the TIN. The first bad
        // point ends the test, which avoids thousands of messages for a single wrong shift.
        ASSERT_GE(point[0], 4300000.0 - 1e-6) << i;
        ASSERT_LE(point[0], 4300050.0 + 1e-6) << i;
        ASSERT_GE(point[1], 500000.0 - 1e-6) << i;
        ASSERT_LE(point[1], 500050.0 + 1e-6) << i;
        ASSERT_GE(point[2], 99.5 - 1e-3) << i;
        ASSERT_LE(point[2], 103.5 + 1e-3) << i;
    }
    // The shown geometry has one vertex for each hit, so misses must not leave points behind.
    EXPECT_EQ(sight.shownGeometry().vertexCount(), hits);
}
