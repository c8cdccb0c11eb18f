#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "FormatHub/Survey/RockWorksFactory.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Types/VertexProperty.h"
#include "TestFolders.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace KALTO;

namespace
{
std::string RockData(char const* name)
{
    return std::string(FORMATHUB_TEST_DATA) + "/survey/" + name;
}

std::string RockText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RockTemp(char const* name, std::string const& content)
{
    std::string const folder = FormatHubTest::Root() + "rockworks/";
    File(folder.c_str()).create(false);
    std::ofstream(folder + name, std::ios::binary) << content;
    return folder + name;
}
} // namespace

TEST(RockWorksTest, FourNodeGridAndItsReport)
{
    RockworksSolidModInfo const info = RockWorksFactory::ReadSolidModFile(File(RockData("four_nodes.mod").c_str()));
    EXPECT_EQ(info.node_counts[0], 2u);
    EXPECT_EQ(info.node_counts[1], 2u);
    EXPECT_EQ(info.node_counts[2], 1u);
    ASSERT_EQ(info.values.size(), 4u);
    EXPECT_DOUBLE_EQ(info.values[1], -2.0);
    EXPECT_EQ(info.value_scale, 1.0);
    EXPECT_FALSE(info.coordinate_unit);
    EXPECT_EQ(std::string(RockWorksFactory::CreateDescription(info).c_str()),
              RockText(RockData("four_nodes_report.txt")));
}

TEST(RockWorksTest, NodesLieAtTheCentresOfTheirCells)
{
    RockworksSolidModInfo const info = RockWorksFactory::ReadSolidModFile(File(RockData("four_nodes.mod").c_str()));
    Scene scene{TranslatedString("grid")};
    Model model = scene;
    RockWorksFactory::UpdateModel(model, info);
    Geometry const geometry = model.getGeometry();
    ASSERT_EQ(geometry.vertexCount(), 4u);
    Matrix<double, 4, 4> const transform = geometry.getTransform();
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    TableColumn const& intensity = geometry.column(String("intensity"));
    double x = 0, y = 0, z = 0;
    float value = 0;
    positions.get(geometry.vertexOffset() + 1, 0u, x);
    positions.get(geometry.vertexOffset() + 1, 1u, y);
    positions.get(geometry.vertexOffset() + 1, 2u, z);
    intensity.get(geometry.vertexOffset() + 1, 0u, value);
    Vertex<3, double> const placed = transform * Vertex<3, double>(x, y, z);
    EXPECT_DOUBLE_EQ(placed[0], 15.0);
    EXPECT_DOUBLE_EQ(placed[1], 2.5);
    EXPECT_DOUBLE_EQ(placed[2], 100.5);
    EXPECT_FLOAT_EQ(value, -2.0f);
}

TEST(RockWorksTest, DamagedCountsAreRefusedAndShortFilesEndInNaN)
{
    // Counts that are no whole number in [0, 2^31), or a grid larger than the rest of the file can hold.
    char const* const damaged[] = {"0\n1\n1\n-1\n0\n1\n1\n0\n0\n1\n1\n0\n5\n",
                                   "0\n1\n1\nx\n0\n1\n1\n0\n0\n1\n1\n0\n5\n",
                                   "0\n1\n1\n2147483648\n0\n1\n1\n0\n0\n1\n1\n0\n5\n",
                                   "0\n1\n1\n999\n0\n1\n1\n999\n0\n1\n1\n999\n5\n", "0\n1\n1\n0\n0\n1\n1\n0\n"};
    for (char const* text : damaged)
        EXPECT_THROW(RockWorksFactory::ReadSolidModFile(File(RockTemp("bad.mod", text).c_str())), FileException)
            << text;

    std::string const path = RockTemp("short.mod", "0\n1\n1\n1\n0\n1\n1\n0\n0\n1\n1\n0\n  -7|x\r\n");
    RockworksSolidModInfo const info = RockWorksFactory::ReadSolidModFile(File(path.c_str()));
    ASSERT_EQ(info.values.size(), 2u);
    EXPECT_DOUBLE_EQ(info.values[0], -7.0);
    EXPECT_TRUE(std::isnan(info.values[1]));
    // No value above 0: the smallest such value is shown as not a number.
    EXPECT_NE(std::string(RockWorksFactory::CreateDescription(info).c_str())
                  .find("Minimum node value > 0 ................. NaN"),
              std::string::npos);
}

TEST(RockWorksTest, ImportAddsOneColouredSceneAndWritesNothing)
{
    RockWorksFactory factory;
    Buffer<FileFormat> formats;
    factory.getSupportedFormats(formats, false);
    EXPECT_TRUE(formats.isEmpty());

    DesignObjectLookup lookup;
    FactoryParameters parameters(File(RockData("four_nodes.mod").c_str()), RockWorksFactory::Format(), "default");
    parameters.lookup = &lookup;
    ASSERT_TRUE(factory.readFile(parameters));
    ASSERT_EQ(parameters.ids.size(), 1u);
    Model const scene = lookup.model(parameters.ids[0]);
    ASSERT_TRUE(scene.isValid());
    EXPECT_EQ(scene.getGeometry().vertexCount(), 4u);
    EXPECT_FALSE(factory.writeFile(parameters));
}
