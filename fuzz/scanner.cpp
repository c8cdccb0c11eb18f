// Drives Scanner and BufferedScanner, over a text and over a file, with a random delimiter, quote
// character and flags through a random sequence of reads, skips and repositionings. Checks that every
// pointer a scanner hands out lies inside its data and that positions stay inside the current line.
#include "Base/Files/Scanner.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/BufferedScanner.h"
#include "Base/Math/Angle.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace KALTO;

namespace
{
// A cursor over the operation bytes. Copies are independent, so each scanner given the same Input
// replays the same sequence from its first byte.
struct Input
{
    std::uint8_t const* data;
    std::size_t size;
    std::size_t at = 0;
    // Past the end this gives 0 and stays put, so a step may take more operands than are left
    // without a check of its own.
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

// Calls abort rather than assert, so a failed check also stops a build with NDEBUG.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The range test has to come first: it allows the position one past the last character, where the
// terminating zero sits.
void CheckInside(Scanner const& scanner)
{
    // The current line may be read up to its terminating zero from getCurrent().
    char const* current = scanner.getCurrent();
    String const& line = scanner.currentLine();
    Check(current >= line.c_str() && current <= line.c_str() + line.size());
    Check(*(line.c_str() + line.size()) == 0);
}

// Takes ops by value, so the caller's cursor stays at the start for the next scanner. text is the
// first byte of a buffered scanner's data; unbuffered runs pass null, and buffered guards every
// use of it.
void Run(Scanner& scanner, Input ops, std::uint64_t dataSize, bool buffered, unsigned char const* text)
{
    // A step takes at least two bytes, an operation and its argument, and some operations take
    // more from the same stream, which shifts what later steps read.
    for (int step = 0; step < 64 && ops.at < ops.size; ++step)
    {
        std::uint8_t const op = ops.next();
        std::uint8_t const arg = ops.next();
        switch (op % 25)
        {
        case 0:
            scanner.nextLine();
            break;
        case 1:
            scanner.getNext<bool>();
            break;
        case 2:
            scanner.getNext<char>();
            break;
        case 3:
            scanner.getNext<unsigned char>();
            scanner.getNext<unsigned short>();
            break;
        case 4:
            scanner.getNext<unsigned int>();
            scanner.getNext<signed char>();
            break;
        case 5:
            scanner.getNext<short>();
            scanner.getNext<int>();
            scanner.getNext<long long>();
            break;
        case 6:
            scanner.getNextHex<unsigned int>();
            break;
        case 7:
            scanner.getNext<float>();
            break;
        case 8:
            scanner.getNext<double>();
            break;
        case 9:
            scanner.getNext<Angle<int>>();
            scanner.getNext<Angle<double>>();
            break;
        case 10:
            // Time is the one read whose Exception is tolerated here. One thrown by another
            // operation leaves Run uncaught and ends the process.
            try
            {
                scanner.getNext<Time>();
            }
            catch (Exception const&)
            {
            }
            break;
        case 11:
            scanner.getNext<String>();
            break;
        case 12:
        {
            String target;
            scanner.getNext(target);
            break;
        }
        case 13:
            scanner.getNext<RGBColor>();
            break;
        case 14:
            scanner.skip();
            scanner.skipWhiteSpace();
            break;
        case 15:
            scanner.skipTo(static_cast<char>(arg), arg & 1);
            break;
        case 16:
        {
            Buffer<char> set;
            // Adds 0 to 3 characters, so the empty set is tried as well.
            for (int i = 0; i < arg % 4; ++i)
                set.add(static_cast<char>(ops.next()));
            scanner.skipTo(set, arg & 1);
            break;
        }
        case 17:
        {
            char needle[4] = {static_cast<char>(ops.next()), static_cast<char>(ops.next()), 0, 0};
            // Puts the terminator at index 0, 1 or 2, for a needle of at most two characters: arg
            // 4 gives 4 % 3 = 1, so at most one. The empty needle is tried too.
            needle[arg % 3] = 0;
            scanner.skipTo(needle, arg & 1);
            break;
        }
        // The product spreads one byte over data longer than 255 bytes, and the remainder runs
        // from 0 to dataSize + 2. With dataSize 10 and arg 2, 15838 % 13 = 4. Empty data uses arg
        // itself.
        case 18:
            // Offsets inside, at and beyond the end of the data.
            scanner.setFilePosition(dataSize ? (static_cast<std::uint64_t>(arg) * 7919u) % (dataSize + 3) : arg,
                                    arg & 1);
            break;
        case 19:
            scanner.moveForward(arg % 8);
            break;
        case 20:
            // Sets up to 255 without regard to the line's length; CheckInside after the switch
            // still demands a current pointer within the line.
            scanner.linePosition() = arg;
            break;
        case 21:
            scanner.setDelimiter(static_cast<char>(arg));
            break;
        case 22:
            scanner.setQuoteCharacter(static_cast<char>(arg));
            scanner.setHasDelimiter(arg & 1);
            break;
        case 23:
        {
            // A view ends at a readable terminator, inside the text of a buffered scanner; a field within it
            // ends inside it.
            char const* line = nullptr;
            std::uint32_t length = 0;
            if (scanner.nextLineView(line, length))
            {
                Check(line[length] == 0 || line[length] == '\r' || line[length] == '\n');
                if (buffered && scanner.currentLine().isEmpty() && length > 0)
                    Check(reinterpret_cast<unsigned char const*>(line) >= text &&
                          reinterpret_cast<unsigned char const*>(line) + length <= text + dataSize);
                // The start runs from 0 to length inclusive, and the + 1 also avoids a division by
                // zero for an empty view. With length 5 and arg 11, 11 % 6 = 5, the very end.
                Check(Scanner::FieldEnd(line, length, arg % (length + 1), static_cast<char>(ops.next()),
                                        static_cast<char>(ops.next())) <= length);
            }
            break;
        }
        // Reached when op % 25 is 24.
        default:
            scanner.getDebugPosition().translation();
            scanner.getFilePercent();
            scanner.isComment(static_cast<char>(arg));
            break;
        }
        CheckInside(scanner);
        if (buffered)
        {
            unsigned char const* byte = scanner.getByteArray();
            Check(byte >= text && byte <= text + dataSize);
        }
    }
    // Reading every remaining line ends, by views and by copies.
    char const* line = nullptr;
    std::uint32_t length = 0;
    for (std::uint64_t guard = 0; (ops.size & 1) != 0 && scanner.nextLineView(line, length); ++guard)
        Check(guard <= dataSize + 1);
    // Text of n bytes holds at most n + 1 lines, so a scanner that keeps returning lines without
    // advancing trips the guard. With dataSize 3, the sixth line aborts.
    for (std::uint64_t guard = 0; scanner.nextLine(); ++guard)
        Check(guard <= dataSize + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The first four bytes are the settings; this also keeps size - 4 below from wrapping around.
    if (size < 4)
        return 0;
    char const delimiter = static_cast<char>(data[0]);
    char const quote = static_cast<char>(data[1]);
    std::uint8_t const flags = data[2];
    // Even and at most 126, unless the input is shorter. With data[3] = 70 and size 20, 70 % 64 *
    // 2 = 12 bytes are operations and the last 4 are text.
    std::size_t const opCount = std::min<std::size_t>(data[3] % 64 * 2, size - 4);
    Input const ops{data + 4, opCount};
    String const text(reinterpret_cast<char const*>(data + 4 + opCount), static_cast<unsigned int>(size - 4 - opCount));

    // Shared by all four scanners and applied before their first operation. Bit 4 is inverted:
    // flags 5 ignores empty lines and turns the delimiter off.
    auto configure = [&](Scanner& scanner)
    {
        scanner.setQuoteCharacter(quote);
        scanner.setIgnoreEmptyLines(flags & 1);
        scanner.setIgnoreWhiteSpace(flags & 2);
        scanner.setHasDelimiter(!(flags & 4));
    };

    {
        Scanner scanner(text, delimiter);
        configure(scanner);
        Run(scanner, ops, text.size(), false, nullptr);
    }
    {
        BufferedScanner scanner(text, delimiter);
        configure(scanner);
        // Steps back from the current byte by the current position to get the start of the data,
        // which Run needs for its bounds.
        Run(scanner, ops, scanner.dataSize(), true, scanner.getByteArray() - scanner.getCurrentFilePosition());
    }

    static std::string const path = Fuzzing::ScratchFolder::Path() + "scanner.txt";
    // If the file can't be created, just the two file runs are skipped.
    if (std::FILE* f = std::fopen(path.c_str(), "wbe"))
    {
        std::fwrite(text.c_str(), 1, text.size(), f);
        // Closing flushes the text to disk before the scanners open the file.
        std::fclose(f);
        File const file(path.c_str());
        {
            Scanner scanner(file, delimiter, File::READ_BINARY);
            configure(scanner);
            Run(scanner, ops, text.size(), false, nullptr);
        }
        {
            BufferedScanner scanner(file, delimiter, File::READ_BINARY);
            configure(scanner);
            // Must be taken before Run moves the scanner, as it serves as the lower bound for
            // every later pointer.
            unsigned char const* start = scanner.getByteArray();
            Run(scanner, ops, scanner.dataSize(), true, start);
        }
        std::remove(path.c_str());
    }
    return 0;
}
