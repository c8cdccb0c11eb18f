/*
 * Checks that drill plans written as QPH text or binary keep their holes when read back, and that
 * damaged input is handled. The fixture owns a lookup with one scene and a drill pattern; Hole
 * fills the pattern, and Request ties a file and a format to that lookup for writing. Reading
 * tests use a separate, empty lookup, so what they find can come from the file alone. A cut file
 * still counts as read and reports its problem only in the warnings of the request.
 */
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "FormatHub/Survey/QPHFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Survey/DrillHole.h"
#include "TestFolders.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace KALTO;

namespace
{
std::string QphData(char const* name)
{
    return std::string(FORMATHUB_TEST_DATA) + "/survey/" + name;
}

std::string QphText(std::string const& path)
{
    // Binary mode keeps each CR LF pair as it stands in the file; a file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string QphTemp(char const* name, std::string const& content)
{
    std::string const folder = FormatHubTest::Root() + "qph/";
    // An output stream does not create folders, so the folder has to exist before the file is
    // opened.
    File(folder.c_str()).create(false);
    // The unnamed stream closes at the end of this statement, so the content is written out before
    // the path is returned.
    std::ofstream(folder + name, std::ios::binary) << content;
    return folder + name;
}

class QPHTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Time conversions of the C library follow TZ once tzset has run; with UTC the dates do
        // not depend on the machine.
        setenv("TZ", "UTC", 1);
        tzset();
        scene = Scene(TranslatedString("Quarry"));
        // Write requests name the scene by its id, so the lookup has to know it.
        lookup.addScene(scene, false);
        pattern = DrillPattern(scene.createChild());
    }
    // Adds one collar with one measured deployment to the pattern. Each offset is the vector of
    // one segment, top first and starting where the one before ends, so (0, 0, -5) and (3, 0, -4)
    // give two segments of length 5.
    Deployment Hole(std::uint32_t number, Buffer<Vector<3, double>> const& offsets)
    {
        DrillHole const collar = pattern.addCollar(number);
        Model const child = collar.createChild();
        child.setType(Deployment::TypeName());
        Deployment const measured(child);
        for (Vector<3, double> const& offset : offsets)
            measured.addSegment(offset, false, true);
        return measured;
    }
    FactoryParameters Request(std::string const& path, FileFormat const& format)
    {
        FactoryParameters parameters(File(path.c_str()), format, "default");
        parameters.lookup = &lookup;
        return parameters;
    }

    DesignObjectLookup lookup;
    Scene scene;
    DrillPattern pattern;
    QPHFactory factory;
};
} // namespace

TEST_F(QPHTest, SingleStraightHoleMatchesTheGoldenText)
{
    Buffer<Vector<3, double>> offsets;
    offsets.add(Vector<3, double>(0, 0, -10));
    Deployment const hole = Hole(5, offsets);
    Buffer<Deployment> deployments;
    deployments.add(hole);
    std::string const path = QphTemp("single.qph", "old");
    FactoryParameters parameters = Request(path, QPHFactory::AsciiFormat());
    // The text carries the project date as day, month and year: 15 March 2026 becomes 150326.
    // Without a valid project the writer puts NaN there, so the expected text is changed to match.
    Model const project = lookup.activeProjectModel();
    if (project.isValid())
        project.setDate(Time(2026, 3, 15, 12, 0, 0, false));
    ASSERT_TRUE(QPHFactory::writeQPHAscii(deployments, parameters));
    std::string expected = QphText(QphData("single_hole.qph"));
    if (!project.isValid())
        expected.replace(expected.find("150326"), 6, "NaN");
    EXPECT_EQ(QphText(path), expected);
}

TEST_F(QPHTest, WrittenPlansReadBackWithTheirHolesLengthsAndDirections)
{
    // Each offset has length 5, as 3 * 3 + 4 * 4 = 25. The hole is therefore 15 long, and its
    // directions are (0, 0, -1), (0.6, 0, -0.8) and (0, 0.6, -0.8).
    Buffer<Vector<3, double>> bent;
    bent.add(Vector<3, double>(0, 0, -5));
    bent.add(Vector<3, double>(3, 0, -4));
    bent.add(Vector<3, double>(0, 3, -4));
    Hole(7, bent);
    Buffer<Vector<3, double>> straight;
    straight.add(Vector<3, double>(0, 0, -5));
    Hole(8, straight);
    std::string const path = QphTemp("plan.qph", "");
    FactoryParameters writing = Request(path, QPHFactory::AsciiFormat());
    writing.ids.add(scene.uuid());
    ASSERT_TRUE(factory.writeFile(writing));
    std::string const text = QphText(path);
    EXPECT_NE(text.find("\r\nIREDES DILLPLAN\r\nFALSE\r\nEOF\r\n"), std::string::npos);

    DesignObjectLookup read;
    // The request names the binary format although the file is text; the read has to succeed all
    // the same.
    FactoryParameters reading(File(path.c_str()), QPHFactory::BinaryFormat(), "default");
    reading.lookup = &read;
    ASSERT_TRUE(factory.readFile(reading));
    ASSERT_EQ(reading.ids.size(), 1u);
    EXPECT_TRUE(reading.warnings.isEmpty());
    Model const plan = read.model(reading.ids[0]);
    ModelBuffer const collars = plan.getDescendentsByType(DrillHole::TypeName());
    ASSERT_EQ(collars.size(), 2u);
    EXPECT_EQ(StationModel(collars[0]).getHoleNumber(), 7u);
    EXPECT_EQ(StationModel(collars[1]).getHoleNumber(), 8u);
    ModelBuffer const deployments = collars[0].getChildrenByType(Deployment::TypeName());
    ASSERT_EQ(deployments.size(), 2u);
    Deployment const planned(deployments[0]);
    Deployment const measured(deployments[1]);
    EXPECT_TRUE(planned.isPlanned());
    EXPECT_NEAR(planned.deploymentLength(), 15.0, 1e-6);
    Buffer<DeploymentRecord> const records = measured.records();
    ASSERT_EQ(records.size(), 3u);
    for (DeploymentRecord const& record : records)
        EXPECT_NEAR(record.segment_length, 5.0, 1e-6);
    EXPECT_NEAR(records[1].direction[0], 0.6, 1e-6);
    EXPECT_NEAR(records[1].direction[2], -0.8, 1e-6);
    EXPECT_NEAR(records[2].direction[1], 0.6, 1e-6);
}

// A count in the file can be far larger than the data behind it. The reader must stop where the
// data ends, keep the holes it has begun and add one warning, without looping or reserving memory
// by the count.
TEST_F(QPHTest, CountsPastTheEndOfTheFileStopWithAWarning)
{
    std::string const header = "Plan # comment\r\n7\r\n1\r\n.\r\n1\r\n";
    struct Case
    {
        std::string text;
        std::uint32_t collars;
    };
    // The first case announces 2000000000 holes and holds data for one; the second has the count
    // 999999999 inside its only hole; the third lacks the line that opens the holes; the fourth
    // ends before the hole count.
    Case const cases[] = {
        {header + "2000000000\r\n1\r\n1\r\n010126\r\nFALSE;0\r\nHoles\r\n1;1\r\n0\r\n1\r\n0;0\r\n1\r\n0;0\r\n0;0;0;0;"
                  "0\r\n0;0;0;0\r\n",
         1},
        {header + "1\r\n1\r\n1\r\n010126\r\nFALSE;0\r\nHoles\r\n1;1\r\n999999999\r\n1\r\n0;0\r\n1\r\n0;0\r\n0;0;0;0;"
                  "0\r\n0;0;0;0\r\n0;90\r\n",
         1},
        {header + "3\r\n1\r\n1\r\n010126\r\nFALSE;0\r\nno holes line\r\n", 0},
        {header, 0},
    };
    for (Case const& c : cases)
    {
        std::string const path = QphTemp("cut.qph", c.text);
        DesignObjectLookup read;
        FactoryParameters reading(File(path.c_str()), QPHFactory::BinaryFormat(), "default");
        reading.lookup = &read;
        ASSERT_TRUE(factory.readFile(reading));
        ASSERT_EQ(reading.warnings.size(), 1u) << c.text;
        EXPECT_NE(std::string(reading.warnings[0].message.translation().c_str()).find("file ends before hole"),
                  std::string::npos);
        Model const plan = read.model(reading.ids[0]);
        EXPECT_EQ(plan.getDescendentsByType(DrillHole::TypeName()).size(), c.collars) << c.text;
    }
    // A name cut at "#" and a whole file: the pattern is named, no warning.
    std::string const path = QphTemp("named.qph", header + "0\r\n1\r\n1\r\n010126\r\nFALSE;0\r\nHOLES\r\nEOF\r\n");
    DesignObjectLookup read;
    FactoryParameters reading(File(path.c_str()), QPHFactory::BinaryFormat(), "default");
    reading.lookup = &read;
    ASSERT_TRUE(factory.readFile(reading));
    EXPECT_TRUE(reading.warnings.isEmpty());
    // The blank before "#" is dropped as well: "Plan # comment" gives "Plan".
    EXPECT_EQ(read.model(reading.ids[0]).getProperty<String>(5u), String("Plan"));
}

TEST_F(QPHTest, AnglesOfTheFile)
{
    // Dip is the angle from straight down: level is 90 and straight up 180. Straight down itself
    // is given as 360, not 0.
    EXPECT_DOUBLE_EQ(QPHFactory::Dip(Vector<3, double>(0, 0, -1)), 360.0);
    EXPECT_DOUBLE_EQ(QPHFactory::Dip(Vector<3, double>(1, 0, 0)), 90.0);
    EXPECT_DOUBLE_EQ(QPHFactory::Dip(Vector<3, double>(0, 0, 1)), 180.0);
    EXPECT_DOUBLE_EQ(QPHFactory::Azimuth(Vector<3, double>(1, 0, 0)), 0.0);
    // Azimuth starts at +x and turns clockwise seen from above, so -y lies at 90.
    EXPECT_NEAR(QPHFactory::Azimuth(Vector<3, double>(0, -1, 0)), 90.0, 1e-9);
}

TEST_F(QPHTest, BinaryPlanOfTwoHolesWithLongNames)
{
    DesignObjectLookup read;
    FactoryParameters reading(File(QphData("two_holes.qph").c_str()), QPHFactory::BinaryFormat(), "default");
    reading.lookup = &read;
    ASSERT_TRUE(factory.readFile(reading));
    EXPECT_TRUE(reading.warnings.isEmpty());
    Model const plan = read.model(reading.ids[0]);
    ModelBuffer const collars = plan.getDescendentsByType(DrillHole::TypeName());
    ASSERT_EQ(collars.size(), 2u);
    // 127 is the largest length that fits in seven bits and 128 the first that does not, so the
    // two names test both sides of that limit.
    EXPECT_EQ(collars[0].getProperty<String>(5u), String(127u, 'a'));
    EXPECT_EQ(collars[1].getProperty<String>(5u), String(128u, 'b'));
    EXPECT_EQ(StationModel(collars[1]).getHoleNumber(), 4u);
    EXPECT_EQ(collars[0].uuid().bytes[15], 15);
    ModelBuffer const deployments = collars[0].getChildrenByType(Deployment::TypeName());
    ASSERT_EQ(deployments.size(), 2u);
    // The planned length of 10 is a value of its own: the measured segments below add up to 5 + 4
    // = 9.
    EXPECT_NEAR(Deployment(deployments[0]).deploymentLength(), 10.0, 1e-9);
    Buffer<DeploymentRecord> const records = Deployment(deployments[1]).records();
    ASSERT_EQ(records.size(), 2u);
    // The file's first survey record is the hole's last: it takes the last-segment length, the others the
    // interval.
    EXPECT_NEAR(records[0].segment_length, 5.0, 1e-9);
    EXPECT_NEAR(records[1].segment_length, 4.0, 1e-9);
}

TEST_F(QPHTest, BinaryRoundTripAndDamagedCounts)
{
    Buffer<Vector<3, double>> bent;
    bent.add(Vector<3, double>(0, 0, -5));
    bent.add(Vector<3, double>(3, 0, -4));
    Hole(7, bent);
    std::string const path = QphTemp("plan.bin.qph", "");
    FactoryParameters writing = Request(path, QPHFactory::BinaryFormat());
    writing.options = factory.defaultWriteOptions(writing);
    writing.ids.add(scene.uuid());
    ASSERT_TRUE(factory.writeFile(writing));
    EXPECT_TRUE(writing.warnings.isEmpty());
    std::string const bytes = QphText(path);

    DesignObjectLookup read;
    FactoryParameters reading(File(path.c_str()), QPHFactory::BinaryFormat(), "default");
    reading.lookup = &read;
    ASSERT_TRUE(factory.readFile(reading));
    EXPECT_TRUE(reading.warnings.isEmpty());
    ModelBuffer const collars = read.model(reading.ids[0]).getDescendentsByType(DrillHole::TypeName());
    ASSERT_EQ(collars.size(), 1u);
    EXPECT_EQ(StationModel(collars[0]).getHoleNumber(), 7u);
    ModelBuffer const deployments = collars[0].getChildrenByType(Deployment::TypeName());
    ASSERT_EQ(deployments.size(), 2u);
    Buffer<DeploymentRecord> const records = Deployment(deployments[1]).records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[1].direction[0], 0.6, 1e-6);

    // Announced holes, records and name lengths beyond the data end at once with a warning.
    std::size_t const holes_at = 3 + 1 + static_cast<unsigned char>(bytes[3]) + 4 + 4;
    // The offset of the hole count is 12 plus the length of the project name, so a name of 6 bytes
    // puts it at 18. The four variants end 20 bytes after that offset, lose the last 20 bytes, get
    // a false name length, and end after 40 bytes with a false hole count.
    std::string damaged[] = {bytes.substr(0, holes_at + 20), bytes.substr(0, bytes.size() - 20), bytes,
                             bytes.substr(0, holes_at + 40)};
    damaged[2][3] = char(0xFF); // a project name length running past the end
    std::int32_t const many = 2000000000;
    // memcpy writes the four bytes in host order at an offset that need not be aligned for an
    // integer.
    std::memcpy(&damaged[3][holes_at], &many, 4);
    for (std::string const& content : damaged)
    {
        std::string const cut = QphTemp("cut.bin.qph", content);
        DesignObjectLookup lookup_cut;
        FactoryParameters cut_reading(File(cut.c_str()), QPHFactory::BinaryFormat(), "default");
        cut_reading.lookup = &lookup_cut;
        ASSERT_TRUE(factory.readFile(cut_reading));
        EXPECT_EQ(cut_reading.warnings.size(), 1u)
            << content.size() << " of " << bytes.size() << " holes at " << holes_at;
    }
}

TEST_F(QPHTest, VersionTwelveCarriesPlannedAndSurveyDates)
{
    DesignObjectLookup read;
    FactoryParameters reading(File(QphData("dated_v12.qph").c_str()), QPHFactory::BinaryFormat(), "default");
    reading.lookup = &read;
    // An exception from the reader is reported with its title and message, and FAIL leaves the
    // test before half-read data is looked at.
    try
    {
        factory.readFile(reading);
    }
    catch (Exception const& error)
    {
        FAIL() << error.title().translation().c_str() << " " << error.message().translation().c_str();
    }
    EXPECT_TRUE(reading.warnings.isEmpty());
    ModelBuffer const collars = read.model(reading.ids[0]).getDescendentsByType(DrillHole::TypeName());
    ASSERT_EQ(collars.size(), 2u);
    Time const start(2026, 3, 15, 10, 0, 0, true);
    // The ten seconds between start and end make a mix-up of the two visible.
    Time const end(2026, 3, 15, 10, 0, 10, true);

    ModelBuffer const first = collars[0].getChildrenByType(Deployment::TypeName());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].getDate().time(), Time(2026, 3, 15, 0, 0, 1, false).time());
    EXPECT_EQ(first[1].getDate().time(), start.time());
    ModelBuffer const segments = Deployment(first[1]).segments();
    ASSERT_EQ(segments.size(), 2u);
    // The file's first survey record is the hole's last segment: it has the start time, the other the end.
    EXPECT_EQ(segments[1].getDate().time(), start.time());
    EXPECT_EQ(segments[0].getDate().time(), end.time());

    ModelBuffer const second = collars[1].getChildrenByType(Deployment::TypeName());
    ASSERT_EQ(second.size(), 2u);
    EXPECT_FALSE(second[0].getDate().isValid()); // a planned year of 2020 sets no date
    ModelBuffer const single = Deployment(second[1]).segments();
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].getDate().time(), start.time()); // one record takes the start time
}
