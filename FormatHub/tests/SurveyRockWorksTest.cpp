/*
 * Checks the RockWorks import and the files written for RockWorks and SlicerDicer.
 * ReadSolidModFile turns a text grid into a RockworksSolidModInfo; from such an info come the text
 * report, the vertices of a model, and the SlicerDicer data and header files. The script tests
 * need no grid: they fill a RockWorksSetup and look at the script written from it. Where a stored
 * file exists, the output has to match it byte for byte.
 */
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
    // Vertex positions are stored in local terms and the geometry's transform puts them in place,
    // so only the product can be compared with the cell centre.
    Matrix<double, 4, 4> const transform = geometry.getTransform();
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    TableColumn const& intensity = geometry.column(String("intensity"));
    double x = 0, y = 0, z = 0;
    float value = 0;
    // Columns are indexed by table row and the vertices of this geometry start at vertexOffset, so
    // + 1 is the second node. Its intensity of -2 is info.values[1]: vertices keep the order of
    // the values.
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

// Each axis has four lines, and the fourth is one less than its node count: 1, 0 and 0 in the
// short file give 2 * 1 * 1 = 2 nodes.
TEST(RockWorksTest, DamagedCountsAreRefusedAndShortFilesEndInNaN)
{
    // Counts that are no whole number in [0, 2^31), or a grid larger than the rest of the file can hold.
    char const* const damaged[] = {"0\n1\n1\n-1\n0\n1\n1\n0\n0\n1\n1\n0\n5\n",
                                   "0\n1\n1\nx\n0\n1\n1\n0\n0\n1\n1\n0\n5\n",
                                   "0\n1\n1\n2147483648\n0\n1\n1\n0\n0\n1\n1\n0\n5\n",
                                   "0\n1\n1\n999\n0\n1\n1\n999\n0\n1\n1\n999\n5\n", "0\n1\n1\n0\n0\n1\n1\n0\n"};
    // -1, x and 2147483648, which is 2^31, are no valid counts. 999 on each axis means 1000 * 1000
    // * 1000 nodes with a single value behind them. The last text asks for one node and ends
    // before its value.
    for (char const* text : damaged)
        EXPECT_THROW(RockWorksFactory::ReadSolidModFile(File(RockTemp("bad.mod", text).c_str())), FileException)
            << text;

    // Leading blanks are skipped and the text after the number does not spoil it, so "  -7|x"
    // gives -7. The second node has no number left and becomes NaN, yet the size stays 2.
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
    // false asks for the formats that can be written.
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
    // The default file of these parameters is the stored grid itself, so the write has to refuse
    // before it opens the file.
    EXPECT_FALSE(factory.writeFile(parameters));
}

namespace
{
RockWorksSetup ScriptSetup(std::string const& script)
{
    // export_file and halt keep their defaults here, as the first golden script has no export
    // block. A change to these values can need new golden files.
    RockWorksSetup setup;
    setup.algorithm = 5;
    setup.script_file = File(script.c_str());
    setup.project_folder = File("/data/project/");
    setup.model_file = File("/data/models/solid.mod");
    setup.input_file = File("/data/points.txt");
    setup.horizontal_density = 50;
    setup.vertical_density = 20;
    return setup;
}
} // namespace

TEST(RockWorksTest, ScriptsWithAndWithoutTheExportBlockMatchTheGoldenFiles)
{
    std::string const path = RockTemp("solid.rwscript", "");
    RockWorksSetup setup = ScriptSetup(path);
    RockWorksFactory::WriteGenerateSolidScript(setup);
    EXPECT_EQ(RockText(path), RockText(RockData("solid_script.rwscript")));

    setup.export_file = File("/data/out/solid.t3d");
    setup.halt = true;
    RockWorksFactory::WriteGenerateSolidScript(setup);
    EXPECT_EQ(RockText(path), RockText(RockData("solid_script_export.rwscript")));
}

// A script holds its commands line by line, so a line break inside a path could start a new
// command. Two outcomes pass: a FileException that leaves the old script as it was, or a script
// without the control characters.
TEST(RockWorksTest, LineBreaksInPathsAddNoCommandsToTheScript)
{
    std::string const path = RockTemp("kept.rwscript", "old script");
    char const* const injected[] = {"/data/a\nEXECUTE: format_disk\n/points.txt", "/data/a\rEXECUTE: x.txt",
                                    "/data/a\tb.txt"};
    for (char const* input : injected)
    {
        RockWorksSetup setup = ScriptSetup(path);
        setup.input_file = File(input);
        setup.export_file = File(input);
        try
        {
            RockWorksFactory::WriteGenerateSolidScript(setup);
        }
        catch (FileException const&)
        {
            EXPECT_EQ(RockText(path), "old script") << input;
            continue;
        }
        // Written only when the path no longer holds a control character: one line per entry.
        std::string const script = RockText(path);
        EXPECT_EQ(script.find('\r'), std::string::npos) << input;
        EXPECT_EQ(script.find('\t'), std::string::npos) << input;
        // The search text begins with a line break, so the words may stay inside a path but not
        // open a line.
        EXPECT_EQ(script.find("\nEXECUTE: format_disk"), std::string::npos) << input;
        EXPECT_EQ(script.find("\nEXECUTE: x"), std::string::npos) << input;
    }
}

TEST(RockWorksTest, SlicerDicerHeaderAndFloatValues)
{
    RockworksSolidModInfo info;
    info.node_counts = Vector<3, std::uint32_t>(2u, 3u, 4u);
    info.value_scale = 10.0; // not applied to the written values
    // 24 is 2 * 3 * 4, one value per node. The halves from 0 to 11.5 are exact as float, so the
    // comparison needs no tolerance.
    for (unsigned i = 0; i < 24; ++i)
        info.values.add(i * 0.5);
    std::string const folder = FormatHubTest::Root() + "rockworks/";
    // This call is here to make the folder; the empty data file is then overwritten.
    RockTemp("slicer_2x3x4.dat", "");
    SlicerOutputOptions options;
    options.data_file = File((folder + "slicer_2x3x4.dat").c_str());
    options.header_file = File((folder + "slicer_2x3x4.hdr").c_str());
    RockWorksFactory::OutputForSlicerDicer(options, info);
    EXPECT_EQ(RockText(folder + "slicer_2x3x4.dat"), RockText(RockData("slicer_2x3x4.dat")));
    EXPECT_EQ(RockText(folder + "slicer_2x3x4.hdr"), RockText(RockData("slicer_2x3x4.hdr")));

    // A data file in another folder is named by its full path; text values end in line breaks.
    std::string const other = FormatHubTest::Root() + "slicer_values.txt";
    options.data_file = File(other.c_str());
    options.ascii = true;
    RockWorksFactory::OutputForSlicerDicer(options, info);
    std::string const header = RockText(folder + "slicer_2x3x4.hdr");
    EXPECT_NE(header.find("\"" + other + "\"\n\"text\""), std::string::npos) << header;
    // The first three values fill 8 characters; with value_scale 10 applied they would read 0, 5
    // and 10.
    EXPECT_EQ(RockText(other).substr(0, 8), "0\n0.5\n1\n");
}
