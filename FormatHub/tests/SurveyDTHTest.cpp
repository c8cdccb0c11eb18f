/*
 * Checks the export of holes to DTH, a JSON document, from single angles up to a whole scene, and
 * the reader for its dates. The fixture keeps one scene named "Site" in a lookup; tests add
 * deployments to it and then either call CreateDocument directly or pass the scene's id to
 * writeFile, which finds the holes itself. Written files are read back through JSONNode, so the
 * tests check both the bytes and the values. DTH is an export format only, and a read is expected
 * to give nothing.
 */
#include "Base/Errors/CancelException.h"
#include "Base/Files/File.h"
#include "Base/Settings/JSONNode.h"
#include "FormatHub/Survey/DTHFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Survey/Deployment.h"
#include "TestFolders.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace KALTO;

namespace
{
std::string DthBytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string DthTemp(char const* name)
{
    std::string const folder = FormatHubTest::Root() + "dth/";
    File(folder.c_str()).create(false);
    return folder + name;
}

class DTHTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        // The name matters: the export puts it before the hole's own, which gives "Site:H1".
        scene = Scene(TranslatedString("Site"));
        lookup.addScene(scene, false);
    }
    // Makes a child of the scene and returns a Deployment over that same model, so segments and
    // probe names set on the result are what a later export of the scene sees. The order of the
    // calls fixes the child index, which ends up in the file as the hole's number.
    Deployment AddDeployment(char const* name, Vector<3, double> const& collar)
    {
        Model const model = scene.createChild();
        model.setType(Deployment::TypeName());
        model.setProperty(5u, String(name));
        Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
        // The fourth column of the matrix holds the translation, so the collar becomes the model's
        // position.
        for (unsigned axis = 0; axis < 3; ++axis)
            transform(axis, 3) = collar[axis];
        model.setTransform(transform);
        return Deployment(model);
    }
    FactoryParameters Request(std::string const& path)
    {
        FactoryParameters parameters(File(path.c_str()), DTHFactory::Format(), "default");
        parameters.lookup = &lookup;
        // Only the scene is listed, not its holes, so the export has to look for deployments below
        // it.
        parameters.ids.add(scene.uuid());
        return parameters;
    }

    DesignObjectLookup lookup;
    Scene scene;
    DTHFactory factory;
};
} // namespace

// The cases show the axes in use: x points to azimuth 0 and negative y to 90, so (0, 1, 0) gives
// 270 rather than -90. Inclination is counted from straight down, with 0 down, 90 level and 180
// up. A vertical direction has no azimuth of its own and gives 0.
TEST_F(DTHTest, AnglesOfTheMainDirections)
{
    struct Case
    {
        Vector<3, double> direction;
        double azimuth, inclination;
    };
    Case const cases[] = {{{0, 0, -1}, 0, 0}, {{0, -1, 0}, 90, 90},  {{0, 1, 0}, 270, 90},
                          {{1, 0, 0}, 0, 90}, {{-1, 0, 0}, 180, 90}, {{0, 0, 1}, 0, 180}};
    for (Case const& c : cases)
    {
        EXPECT_NEAR(DTHFactory::Azimuth(c.direction), c.azimuth, 1e-9) << c.direction[0] << c.direction[1];
        EXPECT_NEAR(DTHFactory::Inclination(c.direction), c.inclination, 1e-9) << c.direction[2];
    }
}

TEST_F(DTHTest, DocumentOfOneDeploymentMatchesTheGoldenFile)
{
    Deployment const hole = AddDeployment("H1", Vector<3, double>(5, 3, 100));
    hole.addSegment(Vector<3, double>(0, 0, -10), false, false);
    hole.addSegment(Vector<3, double>(0, -2, 0), false, false);
    hole.addSegment(Vector<3, double>(0, 4, 0), false, true);
    Buffer<Deployment> deployments;
    deployments.add(hole);
    // The time is passed in and not taken from the clock, so the output can be compared byte for
    // byte with a stored file.
    JSONNode const document = DTHFactory::CreateDocument(deployments, Time(2026, 3, 15, 12, 0, 0, false), nullptr);
    std::string const path = DthTemp("one.dth");
    File file(path.c_str());
    document.writePretty(file);
    EXPECT_EQ(DthBytes(path), DthBytes(std::string(FORMATHUB_TEST_DATA) + "/survey/one_hole.dth"));

    // The program's own JSON reader gives back what was written.
    File written(path.c_str());
    JSONNode const back(written);
    EXPECT_EQ(back["Date"].value(), String("2026-03-15"));
    JSONNode const& first = back["Holes"][0];
    EXPECT_EQ(first["Name"].value(), String("Site:H1"));
    EXPECT_DOUBLE_EQ(first["Collar"]["N"].toDouble(), 5.0);
    // East is the negated y of the model, so the collar (5, 3, 100) has N 5, E -3 and H 100.
    EXPECT_DOUBLE_EQ(first["Collar"]["E"].toDouble(), -3.0);
    EXPECT_DOUBLE_EQ(first["Collar"]["H"].toDouble(), 100.0);
    JSONNode const& segments = first["Segments"];
    ASSERT_EQ(segments.children().size(), 3u);
    // The azimuth comes from each segment's own vector: (0, -2, 0) gives 90 and (0, 4, 0) gives
    // 270.
    EXPECT_DOUBLE_EQ(segments[1]["Azimuth"].toDouble(), 90.0);
    EXPECT_DOUBLE_EQ(segments[2]["Azimuth"].toDouble(), 270.0);
    EXPECT_DOUBLE_EQ(segments[0]["Length"].toDouble(), 10.0);
    // No probe name was set on the hole, so the node is left out altogether and not written empty.
    EXPECT_FALSE(back.hasNode("ProbeName"));
    // Without a station the hole is numbered by its place among its parent's children.
    EXPECT_EQ(first["Row"].value(), String("0"));
    EXPECT_EQ(first["NumberInRow"].value(), String("0"));
}

TEST_F(DTHTest, ExportNeedsMeasuredHolesAndNamesTheLastProbe)
{
    std::string const path = DthTemp("export.dth");
    // Two holes that do not count for the export: one has no segments, the other has a segment but
    // is marked as planned. With only these the write returns false and leaves no file behind.
    AddDeployment("Empty", Vector<3, double>(0, 0, 0));
    Deployment const planned = AddDeployment("Planned", Vector<3, double>(0, 0, 0));
    planned.addSegment(Vector<3, double>(0, 0, -1), false, true);
    planned.setPlanned(true);
    FactoryParameters none = Request(path);
    EXPECT_FALSE(factory.writeFile(none));
    EXPECT_FALSE(File(path.c_str()).exists());

    Deployment const a = AddDeployment("A", Vector<3, double>(1, 0, 0));
    a.addSegment(Vector<3, double>(0, 0, -1), false, true);
    a.setProbeName("First");
    Deployment const b = AddDeployment("B", Vector<3, double>(2, 0, 0));
    b.addSegment(Vector<3, double>(0, 0, -1), false, true);
    b.setProbeName("Second");
    b.setProbeType("Gyro");
    FactoryParameters parameters = Request(path);
    ASSERT_TRUE(factory.writeFile(parameters));
    File written(path.c_str());
    JSONNode const back(written);
    EXPECT_EQ(back["Holes"].children().size(), 2u);
    // The document has one probe entry for all holes, and the last exported hole that was added,
    // B, supplies it.
    EXPECT_EQ(back["ProbeName"].value(), String("Second"));
    EXPECT_EQ(back["ProbeType"].value(), String("Gyro"));
    // The skipped holes still take their place among the scene's children: Empty 0, Planned 1, A
    // 2, B 3. So the second exported hole has number 3.
    EXPECT_EQ(back["Holes"][1]["NumberInRow"].value(), String("3"));

    // Reading yields nothing.
    FactoryParameters reading(File(path.c_str()), DTHFactory::Format(), "default");
    reading.lookup = &lookup;
    EXPECT_FALSE(factory.readFile(reading));
    EXPECT_TRUE(reading.ids.isEmpty());
}

TEST_F(DTHTest, DateReaderRules)
{
    // The number in this form counts whole seconds, so 100 comes back as Unix time 100.
    EXPECT_EQ(DTHFactory::ReadDate("/Date(100)/").unixTime(), 100u);
    EXPECT_EQ(DTHFactory::ReadDate("2026/03/15T10:20:30").toString(false, "YYYY-MM-DD HH:mm:ss"),
              String("2026-03-15 10:20:30"));
    // The fraction and the Z are accepted, and the time still shows 10:20:30.
    EXPECT_EQ(DTHFactory::ReadDate("2026/03/15T10:20:30.500Z").toString(false, "YYYY-MM-DD HH:mm:ss"),
              String("2026-03-15 10:20:30"));
    // Seconds beyond the clock's range are no date rather than a wrapped one.
    EXPECT_FALSE(DTHFactory::ReadDate("/Date(99999999999999999999)/").isValid());
    // Unlike the 20-digit number before it, this one fits in 64 bits, being 2^64 / 1000 rounded
    // down, so it has to be turned down by its range and not by a failed number conversion.
    EXPECT_FALSE(DTHFactory::ReadDate("/Date(18446744073709551)/").isValid());
}
