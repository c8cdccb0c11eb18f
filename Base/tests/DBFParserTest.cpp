/*
 * Tests the dBASE table reader on small tables assembled byte by byte in memory. Table joins
 * header, field descriptors and records, Record builds one record, and each test writes the result
 * to a scratch folder, dumps it through DBFParser and compares the text. The tests also damage or
 * vary the input: a missing end marker, a record cut short, a record count that is too high and
 * names that fill their slot.
 */
#include "Base/Files/DBFParser.h"

#include "Base/Files/File.h"
#include "FileTestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// A name may have at most 11 characters, because byte 11 of the descriptor holds the type and
// would overwrite a twelfth.
struct Field
{
    std::string name;
    unsigned char length;
};

/// The bytes of a dBASE table: header with the record count, descriptors, terminator, records.
std::string Table(std::vector<Field> const& fields, std::vector<std::string> const& records, std::uint32_t count,
                  bool endMarker)
{
    // The bytes not set below stay zero, among them the header and record lengths at 8 to 11. The
    // parser therefore has to find the layout from the descriptors and their terminator.
    std::string bytes(32, '\0');
    bytes[0] = 3;
    // The count is stored with its lowest byte first: 1000000 is 0x0F4240 and becomes 40 42 0F 00.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>(count >> (8 * i));
    for (Field const& f : fields)
    {
        std::string descriptor(32, '\0');
        descriptor.replace(0, f.name.size(), f.name);
        descriptor[11] = 'C';
        descriptor[16] = static_cast<char>(f.length);
        bytes += descriptor;
    }
    bytes += '\x0D';
    for (std::string const& r : records)
        bytes += r;
    if (endMarker)
        bytes += '\x1A';
    return bytes;
}

/// A record: the deletion flag, then the field values as stored.
std::string Record(char flag, std::vector<std::string> const& values)
{
    // Values are not padded here. The caller must give each one at the full width of its field, as
    // in "Bob  " for a length of 5, or all later fields shift.
    std::string record(1, flag);
    for (std::string const& v : values)
        record += v;
    return record;
}

// One record takes 11 bytes: the flag and fields of 2, 5 and 3.
std::vector<Field> const ThreeFields = {{"ID", 2}, {"NAME", 5}, {"CITY", 3}};
std::vector<std::string> const ThreeRecords = {Record(' ', {" 1", "Alice", "Osl"}), Record('*', {" 2", "Bob  ", "Rom"}),
                                               Record(' ', {" 3", "Carl ", "Ulm"})};
} // namespace

TEST(DBFParser, DumpsRecordsThatAreNotDeleted)
{
    ScratchFolder folder;
    WriteText(folder / "t.dbf", Table(ThreeFields, ThreeRecords, 3, true));
    DBFParser parser(File((folder / "t.dbf").c_str()));
    // The count comes from the header, so the deleted record is included although the dump leaves
    // it out.
    EXPECT_EQ(3u, parser.recordCount());
    parser.DumpAll((folder / "all.txt").c_str());
    // Values are written with their padding and nothing between them, and each record ends with a
    // newline.
    EXPECT_EQ(" 1AliceOsl\n 3Carl Ulm\n", ReadText(folder / "all.txt"));

    DBFParser fields(File((folder / "t.dbf").c_str()));
    char const* names[] = {"ID", "CITY"};
    testing::internal::CaptureStdout();
    fields.DumpFields((folder / "fields.txt").c_str(), names, 2);
    // The byte count covers what was written: two lines of 2 + 3 characters and a newline make 12.
    EXPECT_EQ("Created 2, records 12 bytes.\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(" 1Osl\n 3Ulm\n", ReadText(folder / "fields.txt"));
}

TEST(DBFParser, FieldsMustComeInTableOrder)
{
    ScratchFolder folder;
    WriteText(folder / "t.dbf", Table(ThreeFields, ThreeRecords, 3, false));
    DBFParser parser(File((folder / "t.dbf").c_str()));
    // The fields are looked up moving forward through the table. After CITY, the last field, ID
    // lies behind the search and counts as not found.
    char const* names[] = {"CITY", "ID"};
    try
    {
        parser.DumpFields((folder / "out.txt").c_str(), names, 2);
        FAIL() << "no error for fields out of order";
    }
    catch (std::logic_error const& e)
    {
        EXPECT_STREQ("Field not found: ID", e.what());
    }
    char const* missing[] = {"ZIP"};
    EXPECT_THROW(parser.DumpFields((folder / "out.txt").c_str(), missing, 1), std::logic_error);
}

TEST(DBFParser, EndMarkerShortTablesAndLongNames)
{
    ScratchFolder folder;
    // Without the end marker the dump stops at the end of the file; with it, at the marker.
    WriteText(folder / "a.dbf", Table(ThreeFields, {ThreeRecords[0]}, 1, false));
    DBFParser(File((folder / "a.dbf").c_str())).DumpAll((folder / "a.txt").c_str());
    EXPECT_EQ(" 1AliceOsl\n", ReadText(folder / "a.txt"));
    // The record after the marker is complete and valid, so only the marker can keep it out of the
    // output.
    WriteText(folder / "b.dbf", Table(ThreeFields, {ThreeRecords[0]}, 1, true) + Record(' ', {" 9", "Extra", "Xyz"}));
    DBFParser(File((folder / "b.dbf").c_str())).DumpAll((folder / "b.txt").c_str());
    EXPECT_EQ(" 1AliceOsl\n", ReadText(folder / "b.txt"));

    // A record cut short ends the output; a header that claims more records than there are too.
    WriteText(folder / "c.dbf", Table(ThreeFields, {ThreeRecords[0], Record(' ', {" 2", "Bo"})}, 1000000, false));
    // The second record has 5 of its 11 bytes, so it must not appear even in part, and the claimed
    // million records must not lead to reading on.
    DBFParser(File((folder / "c.dbf").c_str())).DumpAll((folder / "c.txt").c_str());
    EXPECT_EQ(" 1AliceOsl\n", ReadText(folder / "c.txt"));
    char const* names[] = {"NAME"};
    testing::internal::CaptureStdout();
    DBFParser(File((folder / "c.dbf").c_str())).DumpFields((folder / "c2.txt").c_str(), names, 1);
    // The summary counts the one record written, not the number in the header: five characters and
    // a newline are 6 bytes.
    EXPECT_EQ("Created 1, records 6 bytes.\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("Alice\n", ReadText(folder / "c2.txt"));

    // More fields than records, and a name of exactly eleven characters without padding.
    std::vector<Field> wide;
    // Twelve fields of one byte take the letters a to l, so F11 holds l, and the eleven-character
    // field after them holds ZZ.
    for (int i = 0; i < 12; ++i)
        wide.push_back({"F" + std::to_string(i), 1});
    wide.push_back({"ELEVENCHARS", 2});
    WriteText(folder / "d.dbf", Table(wide, {" abcdefghijklZZ"}, 1, true));
    DBFParser wideParser(File((folder / "d.dbf").c_str()));
    // The second name is longer than the stored one and still matches, since only the eleven bytes
    // of the slot are compared.
    char const* longName[] = {"F11", "ELEVENCHARSANDMORE"};
    // Captured only to keep the summary line out of the test output; its text is not checked here.
    testing::internal::CaptureStdout();
    wideParser.DumpFields((folder / "d.txt").c_str(), longName, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("lZZ\n", ReadText(folder / "d.txt"));
}

TEST(DBFParser, OpenFailuresAndMoves)
{
    ScratchFolder folder;
    try
    {
        DBFParser parser(File((folder / "missing.dbf").c_str()));
        FAIL() << "a missing table opened";
    }
    catch (std::logic_error const& e)
    {
        EXPECT_STREQ("Cannot open file", e.what());
    }
    WriteText(folder / "t.dbf", Table(ThreeFields, ThreeRecords, 3, true));
    DBFParser first(File((folder / "t.dbf").c_str()));
    // The open table moves along with the object, and from here on only second is used.
    DBFParser second(std::move(first));
    EXPECT_EQ(3u, second.recordCount());
    // An output file that cannot be created raises an error but leaves the parser usable, as the
    // next dump shows.
    EXPECT_THROW(second.DumpAll((folder / "no-such-folder/out.txt").c_str()), std::logic_error);
    second.DumpAll((folder / "out.txt").c_str());
    EXPECT_EQ(" 1AliceOsl\n 3Carl Ulm\n", ReadText(folder / "out.txt"));
}
