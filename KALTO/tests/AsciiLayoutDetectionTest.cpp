// The layout rules of the delimited-text dialog: detection over the fixtures, the header test, cell
// acceptance, the integer check and the bounds on hostile lines.
#include "KALTO/ImportExport/AsciiLayoutDetection.h"

#include "FormatHub/Delimited/AsciiFactory.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
// Runs the static functions of AsciiLayoutDetection without any window, over fixture files,
// literal strings and files generated in a temporary folder. Detect chains reading, layout
// detection and the header test, and the fixture table checks what comes out. The other tests take
// one function or a related pair at a time: splitting, cell acceptance, integer text and the size
// limits. Most are tables of cases, with a trace naming the row that failed.
File DetectionFixture(char const* name)
{
    return File(String((std::string(KALTO_TEST_DATA) + "/ascii/" + name).c_str()));
}

/// Detection then the header test at the detected start, as the dialog runs them.
AsciiOptions Detect(File const& file)
{
    AsciiOptions fields;
    // Detection leaves delimiter and start line alone when no delimiter wins, so the values set
    // here are what such files end up with.
    fields.delimiter = '\t';
    fields.start_line = 0;
    Buffer<String> const lines = AsciiLayoutDetection::ReadLines(file, 0, 61);
    AsciiLayoutDetection::DetectFileLayout(lines, fields, 60);
    // Read again from the detected start, so that index 0 of this buffer is the line that may be a
    // header.
    Buffer<String> const head = AsciiLayoutDetection::ReadLines(file, fields.start_line, 62);
    if (AsciiLayoutDetection::HasHeaderLine(head, 0, fields.delimiter, 60))
        ++fields.start_line;
    return fields;
}

// A linear search by equality; the order of the offered fields plays no part.
bool Offers(Buffer<DesignParameter> const& fields, DesignParameter const& field)
{
    for (DesignParameter const& each : fields)
        if (each == field)
            return true;
    return false;
}
} // namespace

TEST(AsciiLayoutDetectionTest, FixturesGiveDelimiterStartAndColumns)
{
    struct Case
    {
        char const* file;
        char delimiter;
        std::uint32_t start;
        std::uint32_t columns;
    };
    Case const cases[] = {
        {"points_semicolon.txt", ';', 1, 4}, // header of names
        {"header_space.txt", ' ', 1, 3},     // the run starts at the header, the header test moves on
        {"title_space.txt", ' ', 1, 3},      // a title line before the data: the first data row is kept
        {"comma_plain.txt", ',', 0, 3},      {"tabs_crlf.txt", '\t', 0, 2},
        {"single_values.txt", '\t', 0, 0}, // no winner: delimiter and start stay, no columns
        {"empty.txt", '\t', 0, 0},
    };
    for (Case const& each : cases)
    {
        SCOPED_TRACE(each.file);
        AsciiOptions const fields = Detect(DetectionFixture(each.file));
        EXPECT_EQ(fields.delimiter, each.delimiter);
        EXPECT_EQ(fields.start_line, each.start);
        EXPECT_EQ(fields.parameters.size(), each.columns);
    }
}

TEST(AsciiLayoutDetectionTest, FieldCountFollowsTheScanner)
{
    // The count is the number of delimiters plus one: "a,," has two commas and so three fields,
    // and an empty line still has one.
    EXPECT_EQ(AsciiLayoutDetection::FieldCount(String("a,b,c"), ','), 3u);
    EXPECT_EQ(AsciiLayoutDetection::FieldCount(String("a,,"), ','), 3u); // an empty last value counts
    EXPECT_EQ(AsciiLayoutDetection::FieldCount(String(""), ','), 1u);
    EXPECT_EQ(AsciiLayoutDetection::FieldCount(String("abc"), ','), 1u);
    // The middle field is " \t2" in the text and comes back as "2", so blanks and tabs around a
    // value go when the flag is set.
    Buffer<String> const values = AsciiLayoutDetection::SplitLine(String(" 1, \t2,3"), ',', true);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1], String("2"));
}

TEST(AsciiLayoutDetectionTest, CellAcceptanceByValue)
{
    // One field for each kind of rule: a plain number, a colour component, an integer and free
    // text.
    DesignParameter const x(VertexProperty::POSITION, 0);
    DesignParameter const red(VertexProperty::COLOR, 0);
    DesignParameter const code(String("code"));
    DesignParameter const name(String("LINEWORK_NAME"));
    struct Case
    {
        char const* text;
        bool number, colour, integer;
    };
    // "300" is a number and an integer but out of range for a colour, while "17" fits all three.
    // An empty cell suits the number field, yet neither colour nor integer.
    Case const cases[] = {
        {"0.5", true, true, false},    {"300", true, false, true}, {"17", true, true, true},
        {"word", false, false, false}, {"", true, false, false},
    };
    for (Case const& each : cases)
    {
        SCOPED_TRACE(each.text);
        Buffer<DesignParameter> const fields =
            AsciiLayoutDetection::FieldsAcceptingValue(String(each.text), false, nullptr);
        EXPECT_TRUE(Offers(fields, AsciiFactory::NoneParameter()));
        EXPECT_TRUE(Offers(fields, name));
        EXPECT_EQ(Offers(fields, x), each.number);
        EXPECT_EQ(Offers(fields, red), each.colour);
        EXPECT_EQ(Offers(fields, code), each.integer);
        // No value in this table suits this field, whatever the other fields accept.
        EXPECT_FALSE(Offers(fields, DesignParameter(String("scan_time"))));
    }
    // With the flag set the station fields are offered instead. Their position is a special
    // parameter, distinct from the vertex position, so the vertex X must be missing.
    Buffer<DesignParameter> const station = AsciiLayoutDetection::FieldsAcceptingValue(String("2.5"), true, nullptr);
    EXPECT_TRUE(Offers(station, DesignParameter(DesignParameter::SpecialParameter::POSITION, 2)));
    EXPECT_FALSE(Offers(station, x));
}

TEST(AsciiLayoutDetectionTest, IntegerTextGrammarAndRange)
{
    struct Case
    {
        std::string text;
        bool integer;
    };
    // The limit is the largest signed 64-bit value, 9223372036854775807; one more is refused.
    // Leading zeros do not count towards the size, and a sign needs at least one digit after it.
    Case const cases[] = {
        {"0", true},
        {"-42", true},
        {"+7", true},
        {"0009223372036854775807", true},
        {"9223372036854775807", true},
        {"9223372036854775808", false},
        {"123456789012345678901234567890", false},
        {"", false},
        {"-", false},
        {"1.0", false},
        {"1e3", false},
        {" 1", false},
        {std::string(200000, '1'), false}, // long hostile cells are checked without recursion
        {std::string(200000, '0') + "5", true},
    };
    for (Case const& each : cases)
    {
        // Cut to 40 characters so a failure on one of the 200000-character cells does not flood
        // the output.
        SCOPED_TRACE(each.text.substr(0, 40));
        EXPECT_EQ(AsciiLayoutDetection::IsIntegerText(each.text.c_str()), each.integer);
    }
    // Checked apart from the table, because its std::string cells cannot hold a null pointer.
    EXPECT_FALSE(AsciiLayoutDetection::IsIntegerText(nullptr));
}

TEST(AsciiLayoutDetectionTest, HostileLinesAreHeldAndSplitWithinBounds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string const path = folder.filePath("wide.txt").toStdString();
    {
        // The inner block closes the stream, so everything is on disk before the file is read.
        std::ofstream out(path, std::ios::binary);
        // The first line is 3145728 commas long, followed by a short ordinary line.
        out << std::string(3u << 20, ',') << "\n1,2\n";
    }
    bool clipped = false;
    Buffer<String> const lines = AsciiLayoutDetection::ReadLines(File(String(path.c_str())), 0, 61, &clipped);
    // Two lines and no more: the part of the long line past the limit is dropped, not returned as
    // further lines, and the short line after it arrives whole.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(clipped);
    EXPECT_EQ(lines[0].size(), AsciiLayoutDetection::MaxLineBytes);
    EXPECT_EQ(lines[1], String("1,2"));
    bool cut = false;
    // Split in full, a line of nothing but commas would give one field more than it has commas;
    // the split stops at the column limit and reports that through the last argument.
    EXPECT_EQ(AsciiLayoutDetection::SplitLine(lines[0], ',', true, AsciiLayoutDetection::MaxColumns, &cut).size(),
              AsciiLayoutDetection::MaxColumns);
    EXPECT_TRUE(cut);
    // A NUL byte neither ends nor joins lines.
    std::string const nul_path = folder.filePath("nul.txt").toStdString();
    // The explicit length of 10 keeps the NUL, which would otherwise end the literal after "a".
    // The first line is then a, NUL, b, comma and c: 5 bytes.
    std::ofstream(nul_path, std::ios::binary) << std::string("a\0b,c\n1,2\n", 10);
    Buffer<String> const nul_lines = AsciiLayoutDetection::ReadLines(File(String(nul_path.c_str())), 0, 61);
    ASSERT_EQ(nul_lines.size(), 2u);
    EXPECT_EQ(nul_lines[0].size(), 5u);
    // Lines before the first are passed over, not returned.
    Buffer<String> const tail = AsciiLayoutDetection::ReadLines(File(String(path.c_str())), 1, 5);
    // Up to five lines were asked for, but after passing over the long line just one is left.
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0], String("1,2"));
}
