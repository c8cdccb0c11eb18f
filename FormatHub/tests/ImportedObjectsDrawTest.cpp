/*
 * Reads small survey and text files into a DesignObjectLookup and checks that the resulting models
 * can be drawn: they have valid geometry, a material found through DesignTest::DrawnMaterial, and
 * the expected place in the world. Each case starts with a lookup of its own, builds the
 * FactoryParameters around it, lets a reader fill parameters.ids, and then follows those ids back
 * into the lookup. The cases are tables of lambdas because the request needs the lookup that the
 * loop creates. World positions are worked out from the stored vertex through the geometry's and
 * the model's transforms, so a project placed away from the origin is covered as well.
 */
#include "AsciiTestSupport.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "FormatHub/Survey/RockWorksFactory.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Design/tests/DrawnMaterial.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

namespace
{
// Three of these, with components 0, 1 and 2, describe the coordinate columns of a text file in
// their order.
DesignParameter DrawnPosition(std::uint32_t component)
{
    return DesignParameter(VertexProperty::POSITION, component);
}

// One row of the reader table. Request and factory are functions so that nothing is built before
// the loop has made the lookup for the row.
struct ReaderCase
{
    char const* name;
    std::function<FactoryParameters(DesignObjectLookup&)> request;
    std::function<std::unique_ptr<FormatHub>()> factory;
    // How many models with shown geometry must have a valid material, the scene itself included
    // when it holds geometry.
    std::uint32_t drawn_models;
};

// Builds a request for a file in the survey test data, with metres set as the distance unit. The
// parameters hold the address of the lookup, so the lookup must outlive them.
FactoryParameters SurveyRequest(char const* file, FileFormat const& format, DesignObjectLookup& lookup)
{
    FactoryParameters parameters(File((std::string(FORMATHUB_TEST_DATA) + "/survey/" + file).c_str()), format,
                                 "default");
    parameters.options.units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
    parameters.lookup = &lookup;
    return parameters;
}

// Copies the golden text into a file called name through AsciiTest::Write and requests that copy.
// The two ascii cases use different names and so don't share a file.
FactoryParameters AsciiRequest(char const* name, char const* golden, Buffer<DesignParameter> const& columns,
                               DesignObjectLookup& lookup)
{
    return AsciiTest::Request(AsciiTest::Write(name, AsciiTest::Read(AsciiTest::Golden(golden))),
                              AsciiFactory::PointFormat(), &lookup, columns);
}
} // namespace

// Every model a reader gives geometry is drawn, with the one material the reader made for the scene.
TEST(ImportedObjectsDrawTest, EveryReadGeometryHasTheSceneMaterialInASlotTheViewsDraw)
{
    // The counts show how the readers group their points: the crd file with five points must give
    // five drawn models, while the plain ascii points must come out as a single one.
    ReaderCase const cases[] = {
        {"crd",
         [](DesignObjectLookup& lookup) { return SurveyRequest("five_points.crd", CRDFactory::Format(), lookup); },
         [] { return std::unique_ptr<FormatHub>(new CRDFactory); }, 5},
        {"rockworks",
         [](DesignObjectLookup& lookup) { return SurveyRequest("four_nodes.mod", RockWorksFactory::Format(), lookup); },
         [] { return std::unique_ptr<FormatHub>(new RockWorksFactory); }, 1},
        {"ascii points",
         [](DesignObjectLookup& lookup)
         {
             return AsciiRequest("drawn.txt", "points_xyz.txt",
                                 AsciiTest::Columns({DrawnPosition(0), DrawnPosition(1), DrawnPosition(2)}), lookup);
         },
         [] { return std::unique_ptr<FormatHub>(new AsciiFactory); }, 1},
        {"ascii named linework",
         [](DesignObjectLookup& lookup)
         {
             return AsciiRequest(
                 "drawn_named.txt", "points_named.txt",
                 AsciiTest::Columns({DesignParameter(String("NAME")), DesignParameter(String("LINEWORK_NAME")),
                                     DrawnPosition(0), DrawnPosition(1), DrawnPosition(2)}),
                 lookup);
         },
         [] { return std::unique_ptr<FormatHub>(new AsciiFactory); }, 4},
    };
    for (ReaderCase const& reader : cases)
    {
        SCOPED_TRACE(reader.name);
        DesignObjectLookup lookup;
        FactoryParameters parameters = reader.request(lookup);
        // The colour has to be in the options before readFile, which receives them with the
        // parameters.
        parameters.options.default_color = RGBColor(200, 40, 30);
        // The factory is a temporary that is gone after this statement, so the checks below rely
        // on what the lookup holds and not on the reader.
        ASSERT_TRUE(reader.factory()->readFile(parameters));
        // A reader reports one id for the whole file, and that id must lead to the scene.
        ASSERT_EQ(parameters.ids.size(), 1u);
        Scene const scene(lookup.model(parameters.ids[0]));
        ASSERT_EQ(scene.getSceneMaterials().size(), 1u);
        Material const made = scene.getSceneMaterials()[0];
        ModelBuffer models = scene.getSceneModels(false, false);
        // The scene is added to its own list so that geometry held directly by the scene is
        // counted too.
        models.add(scene);
        std::uint32_t drawn = 0;
        for (Model const& model : models)
        {
            // Models that show no geometry, such as plain groups, need no material and are left
            // out of the count.
            if (!model.shownGeometry().isValid())
                continue;
            Material const material = DesignTest::DrawnMaterial(lookup, model);
            EXPECT_EQ(material, made);
            // A geometry without a valid material adds 0, so the total falls short of drawn_models
            // even if the comparison above were to hold for two invalid materials.
            drawn += material.isValid() ? 1u : 0u;
        }
        EXPECT_EQ(drawn, reader.drawn_models);
        // The material must hang under the scene itself and not under one of the models that use
        // it.
        EXPECT_EQ(made.getParent(), scene);
        EXPECT_EQ(made.defaultRenderProperty(), PrimitiveProperty::SOLID);
    }
}

// Read while a project is open, the points go under the project as one group named after the file: drawn, and
// where the file has them in the world although the project is placed elsewhere.
TEST(ImportedObjectsDrawTest, PointsReadIntoAnOpenProjectLandUnderItWhereTheFileHasThem)
{
    DesignObjectLookup lookup;
    Scene const project = AsciiTest::OpenPlacedProject(lookup);
    // One point has large survey coordinates and one lies near the origin, so an offset applied to
    // only one of them, or precision lost on the large values, shows up in the comparison below.
    std::string const path = AsciiTest::Write("under_project.csv", "512345.125,4300012.375,50.5\n1.5,2.5,3.5\n");
    FactoryParameters parameters =
        AsciiTest::Request(path, AsciiFactory::PointFormat(), &lookup,
                           AsciiTest::Columns({DrawnPosition(0), DrawnPosition(1), DrawnPosition(2)}));
    // The file is separated by commas, and the delimiter is set on the options before the read.
    parameters.options.delimiter = ',';
    ASSERT_TRUE(AsciiFactory().readFile(parameters));
    ASSERT_EQ(parameters.ids.size(), 1u);
    Model const group = lookup.model(parameters.ids[0]);
    ASSERT_TRUE(group.isValid());
    EXPECT_EQ(group.getParent(), project);
    EXPECT_EQ(group.displayName(), String("under_project"));
    // The open project is still the single root, so the group did not also become a root of its
    // own.
    EXPECT_EQ(lookup.getRootObjectIDs(false).size(), 1u);
    Geometry const geometry = group.shownGeometry();
    ASSERT_TRUE(geometry.isValid());
    EXPECT_TRUE(DesignTest::DrawnMaterial(lookup, group).isValid());
    // The geometry's own transform is applied first and then the chain of models above it.
    // Comparing the stored coordinates directly would ignore where the project is placed.
    Matrix<double, 4, 4> const world = group.getCompleteTransform() * geometry.getTransform();
    std::array<std::array<double, 3>, 2> const expected = {{{512345.125, 4300012.375, 50.5}, {1.5, 2.5, 3.5}}};
    // The loop below reads two vertices, so a different count must stop the test first.
    ASSERT_EQ(geometry.vertexCount(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        double local[3] = {};
        for (std::uint32_t c = 0; c < 3; ++c)
            (void)geometry.column(VertexProperty::POSITION).get(geometry.vertexOffset() + i, c, local[c]);
        // The whole point goes through the matrix at once, since a rotation or an offset in it can
        // mix or shift the three components.
        Vertex<3, double> const point = world * Vertex<3, double>(local[0], local[1], local[2]);
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(point[c], expected[i][c], 1e-6) << i << "," << c;
    }
}

// Stations read from a file are drawn as a station added in the program is: the marker on the surveyed point,
// the axes and the azimuth, each through a material the views draw it with; the marker where the file has the
// point, round when the station is circular.
TEST(ImportedObjectsDrawTest, StationsAreDrawnAtTheirPointsWhetherReadOrAdded)
{
    // One way of getting a station into an open project. The make function returns the stations it
    // produced, and point is the place of the marker in the world, not in the project.
    struct StationCase
    {
        char const* name;
        bool circular;
        std::function<Buffer<StationModel>(DesignObjectLookup&)> make;
        std::array<double, 3> point;
    };
    StationCase const cases[] = {
        {"station ascii",
         false,
         [](DesignObjectLookup& lookup)
         {
             std::string const path = AsciiTest::Write("drawn_stations.csv", "S1,512345.125,4300012.375,50.5\n");
             Buffer<DesignParameter> columns =
                 AsciiTest::Columns({DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents),
                                     DesignParameter(DesignParameter::SpecialParameter::POSITION, 0),
                                     DesignParameter(DesignParameter::SpecialParameter::POSITION, 1),
                                     DesignParameter(DesignParameter::SpecialParameter::POSITION, 2)});
             FactoryParameters parameters =
                 AsciiTest::Request(path, AsciiFactory::StationFormat(true), &lookup, columns);
             parameters.options.delimiter = ',';
             // A failed read returns this buffer empty, and the size check in the loop then
             // reports it.
             Buffer<StationModel> read;
             if (AsciiFactory().readFile(parameters))
                 for (UUID const& id : parameters.ids)
                     read.add(StationModel(lookup.model(id)));
             return read;
         },
         {512345.125, 4300012.375, 50.5}},
        {"added",
         true,
         [](DesignObjectLookup& lookup)
         {
             StationModel const added = StationModel::CreateDefault(lookup);
             added.setCircular(true);
             // The location is not the world point. The expected 107, -42, 11 is 7, 8, 9 shifted
             // by 100, -50 and 2, since the station stands in a project that is placed away from
             // the origin.
             added.setLocation(Vector<3, double>(7.0, 8.0, 9.0), lookup.lockPtr());
             added.update(lookup.lockPtr());
             return Buffer<StationModel>{added};
         },
         {107.0, -42.0, 11.0}},
    };
    for (StationCase const& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case needs a fresh lookup, because OpenPlacedProject puts a project into it and the
        // export check at the end looks at the whole active project.
        DesignObjectLookup lookup;
        (void)AsciiTest::OpenPlacedProject(lookup);
        Buffer<StationModel> const stations = test.make(lookup);
        ASSERT_EQ(stations.size(), 1u);
        StationModel const& station = stations[0];
        ASSERT_TRUE(station.isOfType(StationModel::TypeName()));
        Model const marker = station.decorationModel();
        // The marker must be the first child of the station, not just reachable through
        // decorationModel.
        EXPECT_EQ(station.getChild(0), marker);
        // The three parts are checked alike: the lookup must know them by id, and a material must
        // be found to draw them with.
        for (Model const& part : {marker, station.axis(), station.azimuthModel()})
        {
            EXPECT_TRUE(lookup.hasModelID(part.uuid(), false)) << part.displayName().c_str();
            EXPECT_TRUE(DesignTest::DrawnMaterial(lookup, part).isValid()) << part.displayName().c_str();
        }
        Geometry const dot = marker.shownGeometry();
        ASSERT_TRUE(dot.isValid());
        ASSERT_EQ(dot.vertexCount(), 1u);
        double local[3] = {};
        for (std::uint32_t c = 0; c < 3; ++c)
            (void)dot.column(VertexProperty::POSITION).get(dot.vertexOffset(), c, local[c]);
        // The marker's one vertex is carried into the world the same way for both cases, which
        // makes the read and the added station comparable.
        Vertex<3, double> const world =
            marker.getCompleteTransform() * dot.getTransform() * Vertex<3, double>(local[0], local[1], local[2]);
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(world[c], test.point[c], 1e-6) << c;
        String round;
        EXPECT_TRUE(DesignTest::DrawnMaterial(lookup, marker).propertyText(Material::ROUND_POINTS, round));
        // The property is text, "T" for round points and "F" for square ones, so it is compared as
        // a String.
        EXPECT_EQ(round, String(test.circular ? "T" : "F"));
        // What draws a station is no point or line of the project's own.
        Buffer<UUID> const project{lookup.activeProject()};
        EXPECT_TRUE(AsciiFactory().filterModelsToExport(project, &lookup, AsciiFactory::PointFormat()).isEmpty());
    }
}
