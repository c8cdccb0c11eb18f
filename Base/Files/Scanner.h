#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <vector>

namespace KALTO
{
class RGBColor;
class Time;
class TranslatedString;
template <typename T> class Angle;

/// Reads delimited text: one line at a time into the current line, split into tokens at a
/// delimiter that a quote character can protect, each token read as a value of a requested type.
/// Reads a File line by line through its stream, or one String given whole (such a scanner is
/// read with the token operations only). A scanner is used by one thread at a time.
class Scanner
{
  public:
    /// Opens the file in the mode (FileException when it cannot be opened). The delimiter is
    /// also the quote character, so there is no quoting until one is set.
    Scanner(File const& file, char delimiter, File::OpenMode mode);
    /// The text becomes the current line.
    Scanner(String const& text, char delimiter);
    /// A copy holds a copy of the File, which has no open stream.
    Scanner(Scanner const& other) = default;
    Scanner& operator=(Scanner const& other) = default;
    /// Closes the file.
    virtual ~Scanner();

    /// Reads the next line into the given String (emptied first when clear is set); false at
    /// the end of the file.
    virtual bool nextLine(String& line, bool clear);
    /// Reads the next line into the current line and goes to its start; false at the end of
    /// the file. With ignore empty lines set, empty lines are passed over.
    virtual bool nextLine();
    /// Reads the next line as nextLine() does, but gives it as [line, line + length), valid until
    /// the next read or move; the byte at line[length] is readable and ends the line (a line feed,
    /// carriage return or null). The current line is left empty instead of receiving a copy (the
    /// token operations then have nothing to read), except with ignore empty lines or ignore white
    /// space set, where the line is read by nextLine() and viewed there. A scanner over a file reads
    /// its stream in large blocks for this and gives views into the block.
    virtual bool nextLineView(char const*& line, std::uint32_t& length);
    /// Goes to a byte offset of the file; with readLine set, the line from there becomes
    /// current, otherwise the current line is emptied.
    virtual void setFilePosition(std::uint64_t position, bool readLine);
    /// The next unread byte.
    virtual unsigned char const* getByteArray() const;

    // --- Settings and access ------------------------------------------------------------------
    /// Sets the delimiter; a scanner without quoting (quote equal to the delimiter) stays without.
    void setDelimiter(char delimiter)
    {
        if (m_quote_character == m_delimiter)
            m_quote_character = delimiter;
        m_delimiter = delimiter;
    }
    void setQuoteCharacter(char quote) { m_quote_character = quote; }
    char quoteCharacter() const { return m_quote_character; }
    /// Without a delimiter the line is one token.
    void setHasDelimiter(bool hasDelimiter) { m_has_delimiter = hasDelimiter; }
    void setIgnoreEmptyLines(bool ignore) { m_ignore_empty_lines = ignore; }
    /// Leading spaces and tabs of each line are dropped (the buffered scanner trims both ends).
    void setIgnoreWhiteSpace(bool ignore) { m_ignore_white_space = ignore; }
    String& currentLine() { return m_current_line; }
    String const& currentLine() const { return m_current_line; }
    std::uint32_t& linePosition() { return m_line_position; }
    std::uint32_t getLineLength() const { return m_current_line.size(); }
    File file() const { return m_file; }
    std::uint64_t getCurrentLineNumber() const { return m_line_number; }
    std::uint64_t getCurrentFilePosition() const { return m_file_position; }
    /// The size of the data read: the text length, or the file's size.
    std::uint64_t dataSize() { return m_data_size == UnknownSize ? m_file.fileSize() : m_data_size; }
    /// The fraction of the data consumed so far, from 0 to 1.
    float getFilePercent()
    {
        std::uint64_t const size = dataSize();
        if (size == 0 || m_file_position >= size)
            return 1.0f;
        return static_cast<float>(static_cast<double>(m_file_position) / static_cast<double>(size));
    }
    /// Whether the current line has unread characters.
    bool hasNext() const { return m_line_position < m_current_line.size(); }
    /// Advances the line position; the reads treat a position past the line as its end.
    void moveForward(std::uint32_t count) { m_line_position += count; }
    void resetLinePosition()
    {
        m_line_position = 0;
        m_column = 0;
    }
    /// Whether the character at the line position is the given one.
    bool isComment(char c) const { return hasNext() && m_current_line[m_line_position] == c; }
    /// The current line from the line position on.
    char const* getCurrent() const { return m_current_line.c_str() + clampedLinePosition(); }

    // --- Tokens -------------------------------------------------------------------------------
    /// Where the field that starts at position in text[0, length) ends: at the first delimiter
    /// outside quotes (a quote character toggles quoting; none when it equals the delimiter), or
    /// at length. skip() passes the field this gives and the delimiter after it.
    static std::uint32_t FieldEnd(char const* text, std::uint32_t length, std::uint32_t position, char delimiter,
                                  char quote);
    /// Passes the token at the line position and the delimiter that ends it; returns the token
    /// length + 1. Without a delimiter only a line feed at the position is stepped over (returns 0).
    std::uint32_t skip();
    /// Passes spaces and tabs, stopping at the delimiter; returns the new line position.
    std::uint32_t skipWhiteSpace();
    /// Moves to the next occurrence of the character in the line (true), or to the line's end
    /// (false). Delimiters passed outside quotes count as columns.
    bool skipTo(char c, bool ignoreCase);
    /// The same for any character of the set (an empty set never matches).
    bool skipTo(Buffer<char> const& characters, bool ignoreCase);
    /// The same for a whole text, which must lie within the line; the position is left at its start.
    bool skipTo(char const* text, bool ignoreCase);

    /// Reads the token at the line position as a T and passes it. At the end of the line each
    /// type gives its end value (the smallest value for signed integers, the largest for
    /// unsigned ones, NaN for floating point, false, 0 for char, an empty String and the unset
    /// colour (255, 255, 254, 0)); unreadable text gives the same values.
    template <class T> T getNext();
    /// Hexadecimal digits up to the first other character (0 when there is none).
    template <class T> T getNextHex();
    /// Appends the token without its quote characters and passes the delimiter.
    void getNext(String& target);

    /// "[file] line: [line_number] position: [position]" for error messages of readers.
    TranslatedString getDebugPosition() const;

  protected:
    /// The size marker of a scanner over a file: the size is then the file's.
    static constexpr std::uint64_t UnknownSize = ~std::uint64_t(0);

    std::uint32_t clampedLinePosition() const
    {
        return m_line_position < m_current_line.size() ? m_line_position : m_current_line.size();
    }
    /// Whether the file's stream, or the block read ahead of it, has more to read.
    bool streamHasData() const;
    /// The next line of the block read ahead from the stream (read further as needed), without its line
    /// feed and a carriage return before it; false when the stream has nothing more.
    bool nextBlockLine(char const*& line, std::uint32_t& length);
    /// Forgets the block read ahead (the stream is then repositioned by the caller).
    void dropBlock();

    String m_current_line;
    File m_file;
    String m_time_format;
    std::uint64_t m_line_number = 0;
    std::uint64_t m_file_position = 0;
    std::uint64_t m_data_size = UnknownSize;
    std::uint32_t m_line_position = 0;
    std::uint32_t m_column = 0;
    char m_delimiter;
    char m_quote_character;
    bool m_ignore_empty_lines = false;
    bool m_ignore_white_space = false;
    bool m_has_delimiter = true;
    // Lines given as views are read from the stream in blocks: [m_block_begin, m_block_end) of m_block is
    // read but not yet given; m_block_last is set once the stream has ended and the text after the last
    // line feed (a line of its own, even when empty, as nextLine() gives it) is still to be given.
    std::vector<char> m_block;
    std::size_t m_block_begin = 0;
    std::size_t m_block_end = 0;
    bool m_block_active = false;
    bool m_block_last = false;
};

template <> bool Scanner::getNext<bool>();
template <> char Scanner::getNext<char>();
template <> unsigned char Scanner::getNext<unsigned char>();
template <> unsigned short Scanner::getNext<unsigned short>();
template <> unsigned int Scanner::getNext<unsigned int>();
template <> signed char Scanner::getNext<signed char>();
template <> short Scanner::getNext<short>();
template <> int Scanner::getNext<int>();
template <> long long Scanner::getNext<long long>();
template <> float Scanner::getNext<float>();
template <> double Scanner::getNext<double>();
template <> Angle<int> Scanner::getNext<Angle<int>>();
template <> Angle<double> Scanner::getNext<Angle<double>>();
template <> Time Scanner::getNext<Time>();
template <> String Scanner::getNext<String>();
template <> RGBColor Scanner::getNext<RGBColor>();
template <> unsigned int Scanner::getNextHex<unsigned int>();
} // namespace KALTO
