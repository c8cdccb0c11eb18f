/*
 * Reads delimited text from a file or a given string, first by line and then by token. nextLine()
 * fills the current line, and the getNext() and skip calls move one shared line position through
 * it. File lines come straight from the stream until nextLineView() starts reading ahead into a
 * block; from then on both ways of reading take their lines from that block, until
 * setFilePosition() drops it. A delimiter inside quotes does not end a token, but quoting is off
 * while the quote character equals the delimiter.
 */
#include "Base/Files/Scanner.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/RGBColor.h"
#include "Base/Math/Angle.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace KALTO
{
namespace
{
/// The colour that colour reads give for a missing or unreadable token.
RGBColor UnsetColor()
{
    // Blue 254 and alpha 0 keep this value apart from both opaque and transparent white.
    RGBColor color;
    color.r = 255;
    color.g = 255;
    color.b = 254;
    color.a = 0;
    return color;
}

// Gives -1 for anything that is not a hex digit, which the hex and colour readers use as their
// stop sign.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Both sides of a comparison must pass through here, or a capital in the wanted text would never
// match.
char Folded(char c, bool ignoreCase)
{
    return ignoreCase ? String::ToLowerASCII(c) : c;
}
} // namespace

// The quote character starts out equal to the delimiter, so quoting stays off until another one is
// set.
Scanner::Scanner(File const& file, char delimiter, File::OpenMode mode)
    : m_file(file), m_time_format("YYYY_MM_DD_HH_mm_ss"), m_delimiter(delimiter), m_quote_character(delimiter)
{
    m_file.open(mode);
}

// The text is the current line from the start, so tokens can be read without calling nextLine()
// first.
Scanner::Scanner(String const& text, char delimiter)
    : m_current_line(text), m_time_format("YYYY_MM_DD_HH_mm_ss"), m_data_size(text.size()), m_delimiter(delimiter),
      m_quote_character(delimiter)
{
}

// The File closes its stream when it is destroyed, without throwing out of this destructor.
Scanner::~Scanner() = default;

bool Scanner::streamHasData() const
{
    // m_block_last means that the text after the last line feed is still to be handed out. It
    // counts as data even when empty, so "a\n" gives "a" and then an empty line, as the direct
    // stream route does.
    if (m_block_begin < m_block_end || m_block_last)
        return true;
    std::FILE* stream = m_file.filePtr();
    // A read error ends the data as the end of the file does, so readers never loop on it.
    return stream && !std::feof(stream) && !std::ferror(stream);
}

// Hands out the next line as a pointer into m_block, reading more only when no complete line is
// left. The text is not null-terminated at its length, and a later call may move or overwrite it.
bool Scanner::nextBlockLine(char const*& line, std::uint32_t& length)
{
    std::FILE* const stream = m_file.filePtr();
    for (;;)
    {
        // Fetched anew on each pass, because the resize below can move the block.
        char* const data = m_block.data();
        std::size_t rest = m_block_end - m_block_begin;
        void const* const feed = rest ? std::memchr(data + m_block_begin, '\n', rest) : nullptr;
        if (feed != nullptr || m_block_last)
        {
            // A line up to its line feed, or the text after the last one once the stream has ended.
            if (feed != nullptr)
                rest = static_cast<std::size_t>(static_cast<char const*>(feed) - (data + m_block_begin));
            else
                m_block_last = false;
            line = data + m_block_begin;
            length = static_cast<std::uint32_t>(rest);
            m_block_begin = feed != nullptr ? m_block_begin + rest + 1 : m_block_end;
            // Counted before the carriage return is dropped, so the position covers the bytes in
            // the file: "ab\r\n" adds 3 + 1 = 4, though the line handed out has length 2.
            m_file_position += static_cast<std::uint64_t>(length) + 1;
            ++m_line_number;
            if (length > 0 && line[length - 1] == '\r')
                --length;
            return true;
        }
        if (stream == nullptr || std::feof(stream) || std::ferror(stream))
            return false;
        m_block_active = true;
        // Read further: the unread rest moves to the front, and a line longer than the block doubles it. One
        // byte stays free for the null after the text.
        constexpr std::size_t BlockSize = std::size_t(1) << 18;
        if (m_block_begin > 0)
        {
            // The two ranges can overlap, which memmove allows and memcpy does not.
            std::memmove(data, data + m_block_begin, rest);
            m_block_begin = 0;
            m_block_end = rest;
        }
        // Growing when only the spare byte is left keeps want above zero. With want at 0 the read
        // could never come up short, and the loop would not end. A 262144-byte block therefore
        // doubles once 262143 bytes of a single line fill it.
        if (m_block.size() < BlockSize || m_block_end + 1 >= m_block.size())
            m_block.resize(m_block.size() < BlockSize ? BlockSize : m_block.size() * 2);
        std::size_t const want = m_block.size() - m_block_end - 1;
        std::size_t const got = std::fread(m_block.data() + m_block_end, 1, want, stream);
        m_block_end += got;
        m_block[m_block_end] = 0;
        // A short read means the end of the stream or an error. If the file ends exactly where the
        // block is full, the next pass reads 0 bytes and sets the flag then.
        if (got < want)
            m_block_last = true;
    }
}

// Forgets the text read ahead but keeps the block's memory for the next read. Lines then come
// directly from the stream again.
void Scanner::dropBlock()
{
    m_block_begin = 0;
    m_block_end = 0;
    m_block_active = false;
    m_block_last = false;
}

// With clear false the new line is appended to what the string already holds. Leading blanks are
// left out when white space is ignored; blanks further inside stay.
bool Scanner::nextLine(String& line, bool clear)
{
    if (clear)
        line.clear();
    if (m_block_active)
    {
        // Lines were read ahead for views: they come from the block.
        char const* text = nullptr;
        std::uint32_t length = 0;
        if (!nextBlockLine(text, length))
            return false;
        std::uint32_t leading = 0;
        while (m_ignore_white_space && leading < length && (text[leading] == ' ' || text[leading] == '\t'))
            ++leading;
        // nextBlockLine() counted the whole line, while the direct route below does not count the
        // blanks it leaves out; subtracting them makes both routes count alike.
        m_file_position -= leading;
        line.append(text + leading, length - leading);
        return true;
    }
    if (!streamHasData())
        return false;
    std::FILE* stream = m_file.filePtr();
    // Bytes are collected in a small block and appended block by block.
    char block[256];
    unsigned int used = 0;
    bool leading = m_ignore_white_space;
    // getc_unlocked takes no lock on the stream for each character, so no other thread may use the
    // stream during this loop.
    for (int c = getc_unlocked(stream); c != EOF && c != '\n'; c = getc_unlocked(stream))
    {
        if (leading)
        {
            if (c == ' ' || c == '\t')
                continue;
            leading = false;
        }
        block[used++] = static_cast<char>(c);
        // Emptied as soon as it is full, so the next character is never written past the block.
        if (used == sizeof(block))
        {
            line.append(block, used);
            used = 0;
        }
    }
    line.append(block, used);
    m_file_position += static_cast<std::uint64_t>(line.size()) + 1;
    if (!line.isEmpty() && line[line.size() - 1] == '\r')
        line.removeRange(line.size() - 1, line.size());
    ++m_line_number;
    return true;
}

// When no data is left, this returns false before touching the current line or its position.
bool Scanner::nextLine()
{
    if (!streamHasData())
        return false;
    resetLinePosition();
    nextLine(m_current_line, true);
    if (!m_ignore_empty_lines)
        return true;
    // Ends at the first line with text or at the end of the data; if the last line read is still
    // empty, the result is false.
    while (m_current_line.isEmpty() && streamHasData())
        nextLine(m_current_line, true);
    return !m_current_line.isEmpty();
}

// Gives the line without copying it where possible. When empty lines or white space are ignored,
// or there is no stream, it falls back to nextLine() and points into m_current_line. Either way,
// use the view only until the next line is read or the position is set.
bool Scanner::nextLineView(char const*& line, std::uint32_t& length)
{
    if (m_ignore_empty_lines || m_ignore_white_space || m_file.filePtr() == nullptr)
    {
        if (!nextLine())
            return false;
        line = m_current_line.c_str();
        length = m_current_line.size();
        return true;
    }
    if (!nextBlockLine(line, length))
        return false;
    resetLinePosition();
    // The text lives only in the block, so the token readers find an empty line after this; the
    // caller has to split the view itself.
    m_current_line.clear();
    return true;
}

void Scanner::setFilePosition(std::uint64_t position, bool readLine)
{
    // The block must go before the seek, or later reads would still hand out lines from the old
    // place. A successful fseeko also clears the end-of-file mark, so reading can resume after the
    // end was reached.
    dropBlock();
    m_file_position = position;
    if (std::FILE* stream = m_file.filePtr())
        fseeko(stream, static_cast<off_t>(position), SEEK_SET);
    if (readLine)
    {
        nextLine();
        return;
    }
    m_current_line.clear();
    resetLinePosition();
}

unsigned char const* Scanner::getByteArray() const
{
    return reinterpret_cast<unsigned char const*>(getCurrent());
}

// Returns the index of the delimiter that ends the field, or the length if none does. It uses no
// members, so it works on views too. For a,"b,c",d from index 2, the first comma is at 4 with a
// quote before it, so the walk runs, passes that comma as quoted and returns 7. A quote that is
// never closed makes the field run to the end of the line.
std::uint32_t Scanner::FieldEnd(char const* text, std::uint32_t length, std::uint32_t position, char delimiter,
                                char quote)
{
    std::uint32_t p = position;
    if (p >= length)
        return length;
    if (quote == delimiter)
    {
        void const* found = std::memchr(text + p, delimiter, length - p);
        return found ? static_cast<std::uint32_t>(static_cast<char const*>(found) - text) : length;
    }
    // Most fields hold no quote character: the delimiter found, and no quote before it, ends the walk.
    void const* const found = std::memchr(text + p, delimiter, length - p);
    std::uint32_t const until = found ? static_cast<std::uint32_t>(static_cast<char const*>(found) - text) : length;
    if (std::memchr(text + p, quote, until - p) == nullptr)
        return until;
    bool quoted = false;
    for (; p < length; ++p)
    {
        char const c = text[p];
        if (c == delimiter && !quoted)
            break;
        if (c == quote)
            quoted = !quoted;
    }
    return p;
}

// Returns the token's length plus one, also when the line ends without a delimiter, and
// getNext<String>() relies on that. In "ab,cd" the first call returns 3 and moves to 3; the second
// returns 3 and moves to 5, leaving the column alone. Without a delimiter it returns 0 and steps
// over a line feed at most.
std::uint32_t Scanner::skip()
{
    std::uint32_t const length = m_current_line.size();
    if (!m_has_delimiter)
    {
        if (m_line_position < length && m_current_line[m_line_position] == '\n')
            ++m_line_position;
        return 0;
    }
    if (m_line_position >= length)
        return 1;
    std::uint32_t const start = m_line_position;
    std::uint32_t const p = FieldEnd(m_current_line.c_str(), length, start, m_delimiter, m_quote_character);
    if (p < length)
    {
        m_line_position = p + 1;
        ++m_column;
    }
    else
        m_line_position = length;
    return p - start + 1;
}

std::uint32_t Scanner::skipWhiteSpace()
{
    std::uint32_t const length = m_current_line.size();
    while (m_line_position < length)
    {
        char const c = m_current_line[m_line_position];
        // The delimiter is tested first, since it may itself be a tab or a space; skipping it
        // would swallow an empty field.
        if (c == m_delimiter || (c != ' ' && c != '\t'))
            break;
        ++m_line_position;
    }
    return m_line_position;
}

namespace
{
/// Walks the line from the position as the skipTo operations do: delimiters outside quotes count
/// as columns, quote characters toggle the quoted state, and each position is offered to the test.
template <class Test>
bool WalkTo(String const& line, std::uint32_t& position, std::uint32_t& column, char delimiter, char quote, Test&& test)
{
    // position and column refer to the scanner's own members. On a hit the scanner stays on the
    // matching character, so the caller must step past it before looking for the next one; without
    // a hit it ends at the end of the line.
    std::uint32_t const length = line.size();
    bool quoted = false;
    for (; position < length; ++position)
    {
        char const c = line[position];
        if (c == delimiter && !quoted)
            ++column;
        else if (c == quote && quote != delimiter)
            quoted = !quoted;
        // Tested inside quotes as well: the quoted state affects only the column count.
        if (test(position))
            return true;
    }
    return false;
}
} // namespace

bool Scanner::skipTo(char wanted, bool ignoreCase)
{
    char const target = Folded(wanted, ignoreCase);
    return WalkTo(m_current_line, m_line_position, m_column, m_delimiter, m_quote_character,
                  [&](std::uint32_t p) { return Folded(m_current_line[p], ignoreCase) == target; });
}

bool Scanner::skipTo(Buffer<char> const& characters, bool ignoreCase)
{
    return WalkTo(m_current_line, m_line_position, m_column, m_delimiter, m_quote_character,
                  [&](std::uint32_t p)
                  {
                      char const c = Folded(m_current_line[p], ignoreCase);
                      // Any one of the characters is enough; an empty list matches nothing and
                      // moves to the end of the line.
                      for (char wanted : characters)
                          if (Folded(wanted, ignoreCase) == c)
                              return true;
                      return false;
                  });
}

bool Scanner::skipTo(char const* text, bool ignoreCase)
{
    // A null or empty text matches at once, unless the position is already at the end of the line.
    std::size_t const needle = text ? std::strlen(text) : 0;
    std::uint32_t const length = m_current_line.size();
    return WalkTo(m_current_line, m_line_position, m_column, m_delimiter, m_quote_character,
                  [&](std::uint32_t p)
                  {
                      // p is below length here, so the subtraction cannot wrap, and the comparison
                      // stays inside the line.
                      if (needle > length - p)
                          return false;
                      for (std::size_t i = 0; i < needle; ++i)
                          if (Folded(m_current_line[p + static_cast<std::uint32_t>(i)], ignoreCase) !=
                              Folded(text[i], ignoreCase))
                              return false;
                      return true;
                  });
}

namespace
{
/// Reads an integer at the scanner's line position with the integer reader and passes the rest
/// of the token.
template <class T> T ReadInteger(Scanner& scanner)
{
    // A reference to the scanner's own position, so the assignment below moves the scanner itself.
    std::uint32_t& position = scanner.linePosition();
    if (position >= scanner.getLineLength())
        return StringStream<T>::Parse(nullptr);
    char const* const text = scanner.currentLine().c_str();
    char const* end = nullptr;
    T const value = StringStream<T>::Parse(text + position, &end);
    // Continues where the number stopped, and skip() then drops the rest of the token. If the
    // parser stops after 12 in "12mm,5", the position goes from 2 to 4.
    position = static_cast<std::uint32_t>(end - text);
    scanner.skip();
    return value;
}

/// Reads a float at the line position with the single-precision reader and passes the rest of the
/// token; NaN at the end of the line.
float ReadFloat(Scanner& scanner)
{
    std::uint32_t& position = scanner.linePosition();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    if (position >= scanner.getLineLength())
        return nan;
    char const* const text = scanner.currentLine().c_str();
    char const* end = nullptr;
    // NaN is also handed to the parser as its fallback value.
    float const value = StringStream<float>::Parse(text + position, &end, nan);
    position = static_cast<std::uint32_t>(end - text);
    scanner.skip();
    return value;
}
} // namespace

template <> bool Scanner::getNext<bool>()
{
    if (!hasNext())
        return false;
    // Only the first character decides, so "yes" and "1" give true. For an empty token this is the
    // delimiter itself, which normally gives false, and skip() then passes it.
    char const c = m_current_line[m_line_position];
    skip();
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == '1';
}

template <> char Scanner::getNext<char>()
{
    if (!hasNext())
        return 0;
    // Takes one raw character, delimiters and quotes included, and does not advance the column.
    return m_current_line[m_line_position++];
}

template <> unsigned char Scanner::getNext<unsigned char>()
{
    // The integer specializations differ only in the type they pass, which selects the parser.
    return ReadInteger<unsigned char>(*this);
}

template <> unsigned short Scanner::getNext<unsigned short>()
{
    return ReadInteger<unsigned short>(*this);
}

template <> unsigned int Scanner::getNext<unsigned int>()
{
    return ReadInteger<unsigned int>(*this);
}

template <> signed char Scanner::getNext<signed char>()
{
    return ReadInteger<signed char>(*this);
}

template <> short Scanner::getNext<short>()
{
    return ReadInteger<short>(*this);
}

template <> int Scanner::getNext<int>()
{
    return ReadInteger<int>(*this);
}

template <> long long Scanner::getNext<long long>()
{
    return ReadInteger<long long>(*this);
}

// A missing token gives 0xFFFFFFFF, while one without hex digits gives 0. "1F" becomes 1 * 16 + 15
// = 31; beyond eight digits the leading ones are shifted out.
template <> unsigned int Scanner::getNextHex<unsigned int>()
{
    if (!hasNext())
        return 0xFFFFFFFFu;
    unsigned int value = 0;
    std::uint32_t const length = m_current_line.size();
    for (int d; m_line_position < length && (d = HexDigit(m_current_line[m_line_position])) >= 0; ++m_line_position)
        value = value * 16 + static_cast<unsigned int>(d);
    skip();
    return value;
}

template <> float Scanner::getNext<float>()
{
    return ReadFloat(*this);
}

template <> double Scanner::getNext<double>()
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    if (!hasNext())
        return nan;
    char const* const text = m_current_line.c_str();
    char const* end = nullptr;
    double const value = StringStream<double>::Parse(text + m_line_position, &end, nan);
    m_line_position = static_cast<std::uint32_t>(end - text);
    skip();
    return value;
}

template <> Angle<int> Scanner::getNext<Angle<int>>()
{
    // The range test that follows is negated because comparisons with NaN are false, which sends
    // NaN to the invalid value too. Converting an out-of-range float to int would be undefined.
    float const value = ReadFloat(*this);
    // NaN, and values beyond the 32-bit range, give the invalid stored value.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return Angle<int>(std::numeric_limits<int>::min());
    return Angle<int>(static_cast<int>(value));
}

template <> Angle<double> Scanner::getNext<Angle<double>>()
{
    // Read in single precision and then widened, so 0.1 arrives as about 0.1000000015.
    return Angle<double>(static_cast<double>(ReadFloat(*this)));
}

template <> Time Scanner::getNext<Time>()
{
    // Past the end of the line the reader sees an empty text.
    Time const time(m_current_line.c_str() + clampedLinePosition(), true, m_time_format);
    // The Time was given the whole rest of the line rather than a cut-out token, so the token is
    // passed separately.
    skip();
    return time;
}

// Removes at most one quote character from each end: "ab",c gives ab, but quotes further inside
// remain.
template <> String Scanner::getNext<String>()
{
    if (!hasNext())
        return String();
    std::uint32_t const start = m_line_position;
    std::uint32_t const passed = skip();
    // With a delimiter the token is what skip() passed before it; without one, what it stepped over.
    std::uint32_t end = m_has_delimiter ? start + passed - 1 : m_line_position;
    if (end > start && m_current_line[end - 1] == '\n')
        --end;
    std::uint32_t begin = start;
    if (begin < end && m_current_line[begin] == m_quote_character)
        ++begin;
    // begin < end is checked again so that a token of a single quote character is not trimmed
    // twice.
    if (begin < end && m_current_line[end - 1] == m_quote_character)
        --end;
    return String(m_current_line.c_str() + begin, end - begin);
}

// Appends to the target without clearing it, and leaves it alone at the end of the line. Unlike
// getNext<String>(), it drops every quote character: "a""b" adds ab here, where the other gives
// a""b.
void Scanner::getNext(String& target)
{
    if (!hasNext())
        return;
    if (!m_has_delimiter)
    {
        if (m_current_line[m_line_position] == '\n')
            ++m_line_position;
        return;
    }
    std::uint32_t const length = m_current_line.size();
    char const* const text = m_current_line.c_str();
    bool const quoting = m_quote_character != m_delimiter;
    bool quoted = false;
    std::uint32_t run = m_line_position;
    std::uint32_t p = m_line_position;
    for (; p < length; ++p)
    {
        char const c = text[p];
        if (c == m_delimiter && !quoted)
            break;
        if (quoting && c == m_quote_character)
        {
            // run marks the start of the text not yet appended, so the stretches between quotes
            // are copied whole.
            target.append(text + run, p - run);
            run = p + 1;
            quoted = !quoted;
        }
    }
    target.append(text + run, p - run);
    if (p < length)
    {
        m_line_position = p + 1;
        ++m_column;
    }
    else
        m_line_position = length;
}

template <> RGBColor Scanner::getNext<RGBColor>()
{
    String const token = getNext<String>();
    if (token.isEmpty())
        return UnsetColor();
    if (token[0] == '#')
    {
        // The digits form a 32-bit number whose lowest byte is red, then green, blue and alpha.
        std::uint32_t value = 0;
        for (unsigned int i = 1; i < token.size(); ++i)
        {
            int const d = HexDigit(token[i]);
            if (d < 0)
                break;
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        // For "#80FF0010" red is 16, green 0, blue 255 and alpha 128. A short form such as "#FF"
        // sets only red and leaves alpha at 0.
        RGBColor color;
        color.r = static_cast<std::uint8_t>(value);
        color.g = static_cast<std::uint8_t>(value >> 8);
        color.b = static_cast<std::uint8_t>(value >> 16);
        color.a = static_cast<std::uint8_t>(value >> 24);
        return color;
    }
    // Three characters are enough for the indexes 0 to 255.
    if (token.size() <= 3)
    {
        bool numeric = true;
        for (char c : token)
            numeric = numeric && ((c >= '0' && c <= '9') || c == '-' || c == '.');
        if (numeric)
        {
            unsigned int const index = StringStream<unsigned int>::Parse(token.c_str());
            // Must be checked before the cast, which would turn 300 into 44.
            if (index < 256)
                return RGBColor(ACIColor(static_cast<std::uint8_t>(index)));
        }
    }
    return UnsetColor();
}

TranslatedString Scanner::getDebugPosition() const
{
    TranslatedString text("scanner_debug_position", "[file] line: [line_number] position: [position]");
    text.replace("[file]", String(m_file.c_str()));
    // The number is raised as each line is read, so it already includes the current line.
    text.replace("[line_number]", String(static_cast<unsigned long long>(m_line_number)));
    text.replace("[position]", String(static_cast<unsigned int>(m_line_position)));
    return text;
}
} // namespace KALTO
