/*
 * Checks CRD reading and writing at two levels: ReadCRD and WriteCRD, which move points between a
 * file and a CRDInfo, and the factory's readFile and writeFile, which move them between a file and
 * models in a lookup. Reference bytes come from the survey data folder, and files made here go to
 * crd/ under the test root. The expected sizes follow one rule, 104 bytes ahead of the records and
 * 66 bytes a record, so five points take 434 bytes.
 */
#include "Base/Files/File.h"
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "RecordingPipe.h"
#include "TestFolders.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace KALTO;
using FormatHubTest::RecordingPipe;

namespace
{
std::string CrdData(char const* name)
{
    // The folder macro has to be a string literal, because it is joined with the literal after it
    // at compile time.
    std::string path = FORMATHUB_TEST_DATA "/survey/";
    path += name;
    return path;
}

std::string CrdTemp(char const* name)
{
    std::string const folder = FormatHubTest::Root() + "crd/";
    File(folder.c_str()).create(false);
    return folder + name;
}

std::string CrdBytes(std::string const& path)
{
    // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CrdWriteBytes(std::string const& path, std::string const& bytes)
{
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // caller opens it next. Earlier content of the same path is replaced, which lets a test reuse
    // one name.
    std::ofstream(path, std::ios::binary) << bytes;
}

class CRDTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The tests compare dates as text, so the zone is pinned to UTC instead of the machine's
        // own; tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        // The unit has to be in the info before a read or write, because it says how file
        // coordinates and model coordinates map to each other. Tests that read into a second info
        // copy it from here first.
        info.coordinate_unit = UnitDefinitions::EastingNorthingElevation(UnitDefinitions::Meters());
    }
    FactoryParameters Request(std::string const& path, char const* extension = ".crd")
    {
        FileFormat format = CRDFactory::Format();
        // Only the extension is replaced and the rest of the format stays, so a refusal of ".txt"
        // can be put down to the extension alone.
        format.extension = extension;
        FactoryParameters parameters(File(path.c_str()), format, "default");
        parameters.options.units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
        // The request points to the fixture's lookup, so models added by an import can be fetched
        // from it afterwards.
        parameters.lookup = &lookup;
        return parameters;
    }

    CRDFactory::CRDInfo info;
    ProgressInfo progress;
    DesignObjectLookup lookup;
    CRDFactory factory;
};
} // namespace

TEST_F(CRDTest, ReadsTheFiveRecordFileAndWritesItBackByteForByte)
{
    ASSERT_TRUE(CRDFactory::ReadCRD(info, File(CrdData("five_points.crd").c_str()), progress));
    ASSERT_EQ(info.points.size(), 5u);
    EXPECT_EQ(info.date.toString(false, "YYYY-MM-DD"), String("2026-03-15"));
    // Easting −2, northing 1, elevation 3 is the model point (1, 2, 3).
    EXPECT_DOUBLE_EQ(info.points[0].position[0], 1.0);
    EXPECT_DOUBLE_EQ(info.points[0].position[1], 2.0);
    EXPECT_DOUBLE_EQ(info.points[0].position[2], 3.0);
    EXPECT_EQ(info.points[1].description, String("PT1"));
    // Exactly 32 characters, the full width of the description field, so nothing may be lost or
    // added at its end.
    EXPECT_EQ(info.points[2].description, String(32u, 'A'));
    EXPECT_EQ(info.points[3].number, 12345u);
    // This is 2^32 - 1, the largest 32-bit unsigned number, so point numbers must be kept over the
    // whole unsigned range.
    EXPECT_EQ(info.points[4].number, 4294967295u);

    std::string const out = CrdTemp("five_copy.crd");
    ASSERT_TRUE(CRDFactory::WriteCRD(info, File(out.c_str()), progress));
    EXPECT_EQ(CrdBytes(out), CrdBytes(CrdData("five_points.crd")));
}

TEST_F(CRDTest, CutRecordsAndShortFiles)
{
    std::string const golden = CrdBytes(CrdData("five_points.crd"));
    std::string const cut = CrdTemp("cut.crd");
    // Taking 10 bytes off leaves 56 of the last 66-byte record. The four whole records are kept
    // and the rest is dropped with one warning.
    CrdWriteBytes(cut, golden.substr(0, golden.size() - 10));
    Buffer<FileFactoryWarning> warnings;
    CRDFactory::ReadCRD(info, File(cut.c_str()), progress, &warnings);
    EXPECT_EQ(info.points.size(), 4u);
    EXPECT_EQ(warnings.size(), 1u);

    // An empty file, one cut inside the 104 bytes before the records, and one that ends just where
    // the records would begin: none of them holds a point.
    for (std::size_t size : {std::size_t(0), std::size_t(12), std::size_t(104)})
    {
        // A new info for each size, so the counts and the date come from this read alone.
        CRDFactory::CRDInfo shorter;
        CrdWriteBytes(cut, golden.substr(0, size));
        CRDFactory::ReadCRD(shorter, File(cut.c_str()), progress);
        EXPECT_EQ(shorter.points.size(), 0u) << size;
        // A cut date cannot be parsed and is replaced by the file's creation time.
        EXPECT_EQ(shorter.date.isValid(), size > 8) << size;
    }
}

TEST_F(CRDTest, LongTextsAreCutToTheirFields)
{
    CRDPoint point;
    point.position = Vertex<3, double>(1, 2, 3);
    // The text is 8 characters longer than its field. The record must still take 66 bytes and the
    // number must still read back as 7, so the surplus does not run into other fields.
    point.description = String(40u, 'x');
    point.number = 7;
    info.points.add(point);
    std::string const path = CrdTemp("long.crd");
    CRDFactory::WriteCRD(info, File(path.c_str()), progress);
    EXPECT_EQ(CrdBytes(path).size(), 104u + 66u);
    CRDFactory::CRDInfo back;
    back.coordinate_unit = info.coordinate_unit;
    CRDFactory::ReadCRD(back, File(path.c_str()), progress);
    ASSERT_EQ(back.points.size(), 1u);
    EXPECT_EQ(back.points[0].description, String(32u, 'x'));
    EXPECT_EQ(back.points[0].number, 7u);
}

TEST_F(CRDTest, ImportGivesAMeasurementGroupAndOtherExtensionsNothing)
{
    // The file is the good one, so only the extension can cause the refusal. It is told by the
    // return value, and no id may be added.
    FactoryParameters wrong = Request(CrdData("five_points.crd"), ".txt");
    EXPECT_FALSE(factory.readFile(wrong));
    EXPECT_TRUE(wrong.ids.isEmpty());

    FactoryParameters parameters = Request(CrdData("five_points.crd"));
    ASSERT_TRUE(factory.readFile(parameters));
    ASSERT_EQ(parameters.ids.size(), 1u);
    Model const scene = lookup.model(parameters.ids[0]);
    EXPECT_EQ(scene.type(), String("measurement_group"));
    ModelBuffer const children = scene.getChildrenByType(PointMeasureModel::TypeName());
    ASSERT_EQ(children.size(), 5u);
    // Children keep the order of the records, so index 4 is the fifth point of the file.
    PointMeasureModel const last(children[4]);
    EXPECT_EQ(last.label(), String("Bad number"));
    EXPECT_EQ(last.getProperty<String>(6u), String("LLD: -1"));
    EXPECT_EQ(std::uint8_t(last.pointTypes()), 0x25);
    Vector<3, double> const first = PointMeasureModel(children[0]).measurementPoint();
    EXPECT_NEAR(first[0], 1.0, 1e-9);
    EXPECT_NEAR(first[1], 2.0, 1e-9);
}

TEST_F(CRDTest, ExportNumbersThePointsOfEveryPointModelAtTheirWorldPositions)
{
    Scene scene{TranslatedString("points")};
    lookup.addScene(scene, false);
    Model const three = scene.createChild();
    Model const two = scene.createChild();
    Model const line = scene.createChild();
    Matrix<double, 4, 4> moved = Matrix<double, 4, 4>::Identity();
    moved(0, 3) = 100.0;
    // The shift is set before the vertices are written, so the second model's own coordinates
    // differ from the world ones: world x 11 is -89 in its own frame. The export is expected to
    // give 11.
    two.setTransform(moved);
    for (std::uint32_t i = 0; i < 3; ++i)
        MeasureGeometry::WriteWorldVertex(three, i, 3, Vector<3, double>(i, 1, 2), GeometryType::POINTS);
    for (std::uint32_t i = 0; i < 2; ++i)
        MeasureGeometry::WriteWorldVertex(two, i, 2, Vector<3, double>(10 + i, -5, 7), GeometryType::POINTS);
    // Two line vertices that must not be exported: the file size below allows for 3 + 2 = 5
    // points, not 7.
    MeasureGeometry::WriteWorldVertex(line, 0, 2, Vector<3, double>(1, 1, 1), GeometryType::LINEWORK);
    MeasureGeometry::WriteWorldVertex(line, 1, 2, Vector<3, double>(2, 2, 2), GeometryType::LINEWORK);

    std::string const path = CrdTemp("export.crd");
    FactoryParameters parameters = Request(path);
    parameters.ids.add(scene.uuid());
    ASSERT_TRUE(factory.writeFile(parameters));
    EXPECT_EQ(CrdBytes(path).size(), 104u + 5u * 66u);

    // The pipe is declared before the ProgressInfo that is given its address, so it is destroyed
    // after it.
    RecordingPipe pipe;
    ProgressInfo logged(&pipe);
    CRDFactory::CRDInfo back;
    back.coordinate_unit = info.coordinate_unit;
    CRDFactory::ReadCRD(back, File(path.c_str()), logged);
    EXPECT_TRUE(back.date.isValid());
    // Reading back the exported file may log messages, but one of level 150 or more fails the
    // test.
    for (auto const& [message, level] : pipe.messages())
        EXPECT_LT(level, 150) << message;
    ASSERT_EQ(back.points.size(), 5u);
    // Numbers start at 0 and run on across models: 0 to 2 are the first model's points, 3 and 4
    // the second's. So index 2 has x = 2 and index 4 has x = 10 + 1 = 11.
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(back.points[i].number, i);
        EXPECT_TRUE(back.points[i].description.isEmpty());
    }
    EXPECT_NEAR(back.points[2].position[0], 2.0, 1e-9);
    EXPECT_NEAR(back.points[4].position[0], 11.0, 1e-9);
    EXPECT_NEAR(back.points[4].position[1], -5.0, 1e-9);
    EXPECT_NEAR(back.points[4].position[2], 7.0, 1e-9);

    FactoryParameters wrong = Request(CrdTemp("export.txt"), ".txt");
    wrong.ids.add(scene.uuid());
    EXPECT_FALSE(factory.writeFile(wrong));
}

TEST_F(CRDTest, ACopyWithoutContentOfATwoLevelModelExportsThePointsItShows)
{
    // The model keeps its points in a child; the copy's child, made without content in the same tree, links
    // to them and stands elsewhere.
    Scene scene{TranslatedString("tiles")};
    lookup.addScene(scene, false);
    Model const tile = scene.createChild();
    Model const holder = tile.createChild();
    MeasureGeometry::WriteWorldVertex(holder, 0, 2, Vector<3, double>(1, 2, 3), GeometryType::POINTS);
    MeasureGeometry::WriteWorldVertex(holder, 1, 2, Vector<3, double>(4, 5, 6), GeometryType::POINTS);
    Model const copy = scene.createChild();
    copy.copyFrom(tile, true, false, true);
    // Only the copy is moved, so the x values in the file tell whether the points were placed by
    // the copy or by the tile they are linked from.
    copy.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(100.0, 0.0, 0.0)));
    // These three checks secure the setup: the copied child has no geometry of its own and shows
    // the holder's. Without that, the export below would not go through the link.
    ASSERT_EQ(copy.getChildren().size(), 1u);
    ASSERT_FALSE(copy.getChildren()[0].getGeometry().isValid());
    ASSERT_EQ(copy.getChildren()[0].shownGeometry(), holder.getGeometry());

    std::string const path = CrdTemp("tiled.crd");
    FactoryParameters parameters = Request(path);
    parameters.ids.add(copy.uuid());
    ASSERT_TRUE(factory.writeFile(parameters));
    CRDFactory::CRDInfo back;
    back.coordinate_unit = info.coordinate_unit;
    CRDFactory::ReadCRD(back, File(path.c_str()), progress);
    ASSERT_EQ(back.points.size(), 2u);
    // The holder's points moved by the copy's 100 along x: 1 + 100 = 101 and 4 + 100 = 104, with y
    // and z unchanged.
    Vector<3, double> const expected[2] = {{101.0, 2.0, 3.0}, {104.0, 5.0, 6.0}};
    for (std::uint32_t i = 0; i < 2; ++i)
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(back.points[i].position[c], expected[i][c], 1e-9) << i << "," << c;
}
