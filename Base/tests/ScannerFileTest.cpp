/*
 * Checks reading by lines with the two scanners: the plain one reads a file as it goes, the
 * buffered one holds the text in memory and can also split a given text. Both are run over the
 * same files to pin down where they agree and where they differ, above all in the last empty line
 * and in counted positions. Further tests compare copied lines with views into the text, jump to
 * byte positions, some beyond 32 bits, and check copies, moves and files that are refused or
 * absent.
 */
#include "Base/Errors/FileException.h"
#include "Base/Files/BufferedScanner.h"
#include "Base/Files/Scanner.h"
#include "FileTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// Reads from the scanner's present position to the end. Lines are taken by pointer and size, so a
// zero byte inside one would not cut it short.
std::vector<std::string> AllLines(Scanner& scanner)
{
    std::vector<std::string> lines;
    while (scanner.nextLine())
        lines.emplace_back(scanner.currentLine().c_str(), scanner.currentLine().size());
    return lines;
}

using Lines = std::vector<std::string>;
} // namespace

TEST(ScannerFile, EmptyLinesIgnoredAlikeByBothScanners)
{
    ScratchFolder folder;
    WriteText(folder / "t.txt", "a\r\n\r\nb\r\n");
    File const file((folder / "t.txt").c_str());

    // One scanner opens the file in binary mode and the other in text mode: a line holding just a
    // carriage return and line feed must count as empty in both.
    BufferedScanner buffered(file, ',', File::READ_BINARY);
    buffered.setIgnoreEmptyLines(true);
    EXPECT_EQ((Lines{"a", "b"}), AllLines(buffered));

    Scanner plain(file, ',', File::READ_TEXT);
    plain.setIgnoreEmptyLines(true);
    EXPECT_EQ((Lines{"a", "b"}), AllLines(plain));

    BufferedScanner fromText(String("a\r\n\r\nb\r\n"), ',');
    fromText.setIgnoreEmptyLines(true);
    EXPECT_EQ((Lines{"a", "b"}), AllLines(fromText));
}

TEST(ScannerFile, FinalLineFeedAndPositions)
{
    ScratchFolder folder;
    WriteText(folder / "t.txt", "one\r\n  two\n\nthree\n");
    File const file((folder / "t.txt").c_str());

    // The plain scanner returns the empty line after the final line feed; the buffered one not.
    Scanner plain(file, ',', File::READ_TEXT);
    // The bytes per line are 5, 6, 1 and 6, which makes 18.
    EXPECT_EQ((Lines{"one", "  two", "", "three", ""}), AllLines(plain));
    EXPECT_EQ(5u, plain.getCurrentLineNumber());
    EXPECT_EQ(19u, plain.getCurrentFilePosition()); // the empty line after the last line feed adds one

    BufferedScanner buffered(file, ',', File::READ_TEXT);
    EXPECT_EQ((Lines{"one", "  two", "", "three"}), AllLines(buffered));
    EXPECT_EQ(18u, buffered.getCurrentFilePosition());
    EXPECT_EQ(18u, buffered.dataSize());
    // The value is a fraction from 0 to 1, not a number up to 100.
    EXPECT_EQ(1.0f, buffered.getFilePercent());

    // Leading blanks dropped by the plain scanner are not counted; the buffered one trims both ends.
    Scanner blanks(file, ',', File::READ_TEXT);
    blanks.setIgnoreWhiteSpace(true);
    ASSERT_TRUE(blanks.nextLine());
    EXPECT_EQ(5u, blanks.getCurrentFilePosition()); // carriage return and line feed
    ASSERT_TRUE(blanks.nextLine());
    EXPECT_EQ(String("two"), blanks.currentLine());
    // The first line ends at 5, and "two" with its line feed adds 4. The two dropped blanks are
    // missing from the sum, so the true offset would be 11.
    EXPECT_EQ(9u, blanks.getCurrentFilePosition());
    EXPECT_NEAR(9.0f / 18.0f, blanks.getFilePercent(), 1e-6f);

    BufferedScanner trimmed(String(" \ta b \t\nc"), ',');
    trimmed.setIgnoreWhiteSpace(true);
    // Only the ends are trimmed; the blank between a and b stays.
    EXPECT_EQ((Lines{"a b", "c"}), AllLines(trimmed));

    BufferedScanner empty(String(""), ',');
    EXPECT_FALSE(empty.nextLine());
}

TEST(ScannerFile, LineViewsReadAsCopiedLinesDo)
{
    ScratchFolder folder;
    // The texts cover mixed line ends, a carriage return as the last byte, a last line without a
    // feed, and nothing but feeds.
    for (char const* text : {"one\r\n  two\n\nthree\n", "a,b\r\n\r\n\r", "last without feed", "\n\n"})
    {
        WriteText(folder / "t.txt", text);
        File const file((folder / "t.txt").c_str());
        // Setting 0 leaves both options off, 1 ignores empty lines and 2 ignores white space.
        for (int settings = 0; settings < 3; ++settings)
        {
            SCOPED_TRACE(std::string(text) + " settings " + std::to_string(settings));
            BufferedScanner copied(file, ',', File::READ_TEXT);
            BufferedScanner viewed(file, ',', File::READ_TEXT);
            Scanner plainCopied(file, ',', File::READ_TEXT);
            Scanner plainViewed(file, ',', File::READ_TEXT);
            // The casts give the list one element type; with mixed pointer types the loop could
            // not deduce it.
            for (Scanner* s :
                 {static_cast<Scanner*>(&copied), static_cast<Scanner*>(&viewed), &plainCopied, &plainViewed})
            {
                s->setIgnoreEmptyLines(settings == 1);
                s->setIgnoreWhiteSpace(settings == 2);
            }
            // Each pair holds two scanners of the same kind on the same file, one read by copies
            // and one by views, so that differences between the two kinds do not matter here.
            for (auto [copy, view] : {std::pair<Scanner*, Scanner*>(&copied, &viewed),
                                      std::pair<Scanner*, Scanner*>(&plainCopied, &plainViewed)})
            {
                char const* line = nullptr;
                std::uint32_t length = 0;
                bool more = true;
                while (more)
                {
                    more = copy->nextLine();
                    // Both ways must report the end at the same call. After that the view is not
                    // looked at any more.
                    ASSERT_EQ(more, view->nextLineView(line, length));
                    if (!more)
                        break;
                    EXPECT_EQ(std::string(copy->currentLine().c_str(), copy->currentLine().size()),
                              std::string(line, length));
                    // A view has no terminator of its own, but the byte behind it can be read and
                    // is a zero or part of the line end.
                    EXPECT_TRUE(line[length] == 0 || line[length] == '\r' || line[length] == '\n');
                    EXPECT_EQ(copy->getCurrentLineNumber(), view->getCurrentLineNumber());
                    EXPECT_EQ(copy->getCurrentFilePosition(), view->getCurrentFilePosition());
                }
            }
            // Plain settings: the buffered view points into the text and leaves the current line empty.
            if (settings == 0)
            {
                BufferedScanner fresh(file, ',', File::READ_TEXT);
                // Taken before the first read, because this pointer follows the reading position.
                char const* const start = reinterpret_cast<char const*>(fresh.getByteArray());
                char const* line = nullptr;
                std::uint32_t length = 0;
                ASSERT_TRUE(fresh.nextLineView(line, length));
                EXPECT_EQ(start, line);
                EXPECT_TRUE(fresh.currentLine().isEmpty());
            }
        }
    }
}

TEST(ScannerFile, FileLineViewsAcrossBlocksAndMixedWithCopies)
{
    ScratchFolder folder;
    // Lines of many lengths, one longer than two blocks, carriage returns, and a last line without a feed.
    std::string text;
    // Lengths run from 0 to 22 and every third line ends with a carriage return too, so the line
    // ends fall at ever different places within a block.
    for (int i = 0; i < 40000; ++i)
        text += std::string(std::size_t(i % 23), char('a' + i % 26)) + (i % 3 == 0 ? "\r\n" : "\n");
    text += std::string(600000, 'x') + "\n" + "end";
    WriteText(folder / "t.txt", text);
    File const file((folder / "t.txt").c_str());

    Scanner copied(file, ',', File::READ_TEXT);
    Scanner viewed(file, ',', File::READ_TEXT);
    char const* line = nullptr;
    std::uint32_t length = 0;
    std::uint64_t lines = 0;
    while (copied.nextLine())
    {
        ASSERT_TRUE(viewed.nextLineView(line, length));
        ASSERT_EQ(std::string(copied.currentLine().c_str(), copied.currentLine().size()), std::string(line, length));
        // Views read ahead in blocks, but the reported position must be that of the line handed
        // out, not that of the block.
        ASSERT_EQ(copied.getCurrentFilePosition(), viewed.getCurrentFilePosition());
        ++lines;
    }
    EXPECT_FALSE(viewed.nextLineView(line, length));
    // These are the 40000 short lines, the long one and "end". No empty line follows, as the text
    // has no final feed.
    EXPECT_EQ(40002u, lines);
    EXPECT_EQ(copied.getCurrentLineNumber(), viewed.getCurrentLineNumber());

    // Copies after views take the lines read ahead; a move forgets them.
    WriteText(folder / "m.txt", "one\n  two\r\nthree\nfour\n");
    File const mixedFile((folder / "m.txt").c_str());
    Scanner mixed(mixedFile, ',', File::READ_TEXT);
    ASSERT_TRUE(mixed.nextLineView(line, length));
    EXPECT_EQ("one", std::string(line, length));
    EXPECT_TRUE(mixed.currentLine().isEmpty());
    // Options may change between reads: the line already read ahead has to be trimmed by the
    // setting valid now.
    mixed.setIgnoreWhiteSpace(true);
    ASSERT_TRUE(mixed.nextLine());
    EXPECT_EQ(String("two"), mixed.currentLine());
    // That is 4 bytes for the first line and 5 for "two" with its carriage return and line feed.
    EXPECT_EQ(9u, mixed.getCurrentFilePosition()); // the dropped blanks are not counted, as without views
    mixed.setIgnoreWhiteSpace(false);
    ASSERT_TRUE(mixed.nextLineView(line, length));
    EXPECT_EQ("three", std::string(line, length));
    // Byte 4 is the start of the second line. The lines read ahead have to be dropped here, or the
    // next read would give "four".
    mixed.setFilePosition(4, false);
    ASSERT_TRUE(mixed.nextLine());
    EXPECT_EQ(String("  two"), mixed.currentLine());
    ASSERT_TRUE(mixed.nextLineView(line, length));
    EXPECT_EQ("three", std::string(line, length));
    ASSERT_TRUE(mixed.nextLineView(line, length));
    EXPECT_EQ("four", std::string(line, length));
    ASSERT_TRUE(mixed.nextLine()); // the empty line after the last feed, as without views
    EXPECT_TRUE(mixed.currentLine().isEmpty());
    EXPECT_FALSE(mixed.nextLineView(line, length));
    EXPECT_FALSE(mixed.nextLine());
}

TEST(ScannerFile, TokensOfFileLines)
{
    ScratchFolder folder;
    WriteText(folder / "t.csv", "x;1.5;7\ny;2;8\n");
    Scanner scanner(File((folder / "t.csv").c_str()), ';', File::READ_TEXT);
    double sum = 0;
    int count = 0;
    while (scanner.nextLine())
    {
        // The plain scanner also returns the empty line after the final feed. Reading tokens from
        // it would add NaN to the sum and the invalid integer to the count.
        if (!scanner.hasNext())
            continue;
        scanner.skip();
        // The tokens are read in column order after the name is skipped: 1.5 and 2 make 3.5, then
        // 7 and 8 make 15.
        sum += scanner.getNext<double>();
        count += scanner.getNext<int>();
        EXPECT_FALSE(scanner.hasNext());
    }
    EXPECT_EQ(3.5, sum);
    EXPECT_EQ(15, count);
}

TEST(ScannerFile, BufferedRepositioning)
{
    // The lines start at bytes 0, 6, 11 and 12, and the text ends at 17. Position 8 is thus two
    // bytes into "beta", and 5, the line feed, still belongs to "alpha". A position past the end
    // is taken as the end, so 9999 gives the same as 17.
    BufferedScanner scanner(String("alpha\nbeta\n\ngamma"), ',');
    struct Case
    {
        std::uint64_t position;
        char const* line;
        std::uint32_t linePosition;
        std::uint64_t lineNumber;
    } const cases[] = {
        {6, "beta", 0, 2},  {0, "alpha", 0, 1}, {12, "gamma", 0, 4}, {11, "", 0, 3},      {8, "beta", 2, 2},
        {5, "alpha", 5, 1}, {6, "beta", 0, 2},  {16, "gamma", 4, 4}, {17, "gamma", 5, 4}, {9999, "gamma", 5, 4},
    };
    // One scanner serves the rows, which jump back and forth, so a result must not depend on the
    // position before.
    for (Case const& c : cases)
    {
        // With true the line that holds the position is read at once, and the line position tells
        // how far into it the byte lies.
        scanner.setFilePosition(c.position, true);
        EXPECT_EQ(String(c.line), scanner.currentLine()) << c.position;
        EXPECT_EQ(c.linePosition, scanner.linePosition()) << c.position;
        EXPECT_EQ(c.lineNumber, scanner.getCurrentLineNumber()) << c.position;
    }
    // With false just the position moves: the current line is empty until the next read.
    scanner.setFilePosition(6, false);
    EXPECT_EQ(String(), scanner.currentLine());
    EXPECT_EQ('b', *scanner.getByteArray());
    scanner.setFilePosition(1u << 31, false);
    EXPECT_EQ(0, *scanner.getByteArray()); // at the end of the text

    // After a jump without reading, the line count that has run ahead ends the reading.
    BufferedScanner done(String("a\nb"), ',');
    while (done.nextLine())
    {
    }
    done.setFilePosition(0, false);
    EXPECT_FALSE(done.nextLine());
}

TEST(ScannerFile, PlainRepositioningBeyondFourGiB)
{
    ScratchFolder folder;
    std::string const path = folder / "big.txt";
    // Cut to 32 bits this offset would be 10, which lies in the unwritten part of the file, so a
    // narrowed position could not find the line.
    std::uint64_t const offset = (std::uint64_t(1) << 32) + 10;
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    char const line[] = "far,42\nlast";
    // Writing at the offset leaves a gap before it that reads as zeros, so no 4 GiB have to be
    // written. The size minus one leaves out the terminating zero of the literal.
    ASSERT_EQ(static_cast<ssize_t>(sizeof(line) - 1), ::pwrite(fd, line, sizeof(line) - 1, static_cast<off_t>(offset)));
    ::close(fd);

    File const file(path.c_str());
    Scanner scanner(file, ',', File::READ_BINARY);
    scanner.setFilePosition(offset, true);
    EXPECT_EQ(String("far,42"), scanner.currentLine());
    // The line has six characters and a line feed. The sum also shows that the position is counted
    // from the start of the file, not from the jump.
    EXPECT_EQ(offset + 7, scanner.getCurrentFilePosition());
    scanner.skip();
    EXPECT_EQ(42, scanner.getNext<int>());
    ASSERT_TRUE(scanner.nextLine());
    EXPECT_EQ(String("last"), scanner.currentLine());
    EXPECT_FALSE(scanner.nextLine());

    // Line offsets of the buffered scanner are 32-bit: such a file is refused, not cut.
    try
    {
        BufferedScanner buffered(file, ',', File::READ_BINARY);
        // Reached only if the constructor returns; the refusal has to come as an exception of the
        // type checked below.
        FAIL() << "a file of 4 GiB was read";
    }
    catch (FileException const& e)
    {
        EXPECT_EQ(FileException::FILE_NOT_SUPPORTED, e.type());
    }
}

TEST(ScannerFile, CopiesAndMoves)
{
    BufferedScanner source(String("a,b\nc"), ',');
    source.setIgnoreEmptyLines(true);
    ASSERT_TRUE(source.nextLine());
    // The copy is taken in the middle of the text, so it has to bring the current line along and
    // then advance without moving the source.
    BufferedScanner copy(source);
    EXPECT_EQ(String("a"), copy.getNext<String>());
    ASSERT_TRUE(copy.nextLine());
    EXPECT_EQ(String("c"), copy.currentLine());
    EXPECT_EQ(String("a,b"), source.currentLine());

    // The moved scanner goes on behind "a,b", where the source stood, and not at the beginning.
    BufferedScanner moved(std::move(source));
    ASSERT_TRUE(moved.nextLine());
    EXPECT_EQ(String("c"), moved.currentLine());
    EXPECT_FALSE(source.nextLine()); // NOLINT: the source is left without text
}

TEST(ScannerFile, LargeFileLinesAndPositionsAcrossReadPieces)
{
    // Over 8 MiB, so the file is read in several pieces into a large block: lines that straddle a piece's
    // end, and a line feed as a piece's last byte, must index as any other.
    std::string text;
    Lines expected;
    for (unsigned i = 0; text.size() < (9u << 20); ++i)
    {
        // One line in 997 is 70000 letters long, the others at most 60. The number added to each
        // makes the lines distinct and never empty, so a lost or doubled line shows up in the
        // comparison.
        std::string line(i % 997 == 0 ? 70000 : i % 61, char('a' + i % 26));
        line += std::to_string(i);
        expected.push_back(line);
        text += line;
        text += i % 5 == 0 ? "\r\n" : "\n";
    }
    text += "tail"; // no final line feed
    expected.push_back("tail");
    ScratchFolder folder;
    WriteText(folder / "big.txt", text);
    File const file((folder / "big.txt").c_str());

    BufferedScanner scanner(file, ',', File::READ_BINARY);
    // The size counts raw bytes, carriage returns included.
    EXPECT_EQ(text.size(), scanner.dataSize());
    EXPECT_EQ(expected, AllLines(scanner));

    // Any byte position reaches the line that holds it, here a line start just past the first piece.
    std::size_t const start = text.find('\n', (1u << 20) - 1) + 1;
    // One byte past the start gives line position 1, which tells a real lookup from a plain jump
    // to the line start. The scanner is at its end here, so this is also a jump back.
    scanner.setFilePosition(start + 1, true);
    // Stops at either character, since the line may end with a carriage return first.
    std::size_t const end = text.find_first_of("\r\n", start);
    EXPECT_EQ(text.substr(start, end - start), std::string(scanner.currentLine().c_str()));
    EXPECT_EQ(1u, scanner.linePosition());

    // A copy shares the text and reads on its own.
    BufferedScanner copy(scanner);
    EXPECT_TRUE(copy.nextLine());
    // A new scanner is needed to read from the start, as the first one and its copy now stand
    // inside the text.
    BufferedScanner again(file, ',', File::READ_BINARY);
    EXPECT_EQ(expected, AllLines(again));
}

TEST(ScannerFile, MissingFileThrows)
{
    ScratchFolder folder;
    File const missing((folder / "none.txt").c_str());
    // The file is opened by the constructor, so the error comes there and not at the first line.
    EXPECT_THROW(Scanner(missing, ',', File::READ_TEXT), FileException);
    EXPECT_THROW(BufferedScanner(missing, ',', File::READ_TEXT), FileException);
}

TEST(ScannerFile, StringScannerHasNoLines)
{
    // A plain scanner on a text takes the whole of it as its current line, line feed included.
    // Splitting a text into lines takes the buffered scanner.
    Scanner scanner(String("a\nb"), ',');
    EXPECT_FALSE(scanner.nextLine());
    EXPECT_EQ(String("a\nb"), scanner.currentLine());
}
