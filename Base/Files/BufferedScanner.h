#pragma once
#include "Base/Files/Scanner.h"

#include <memory>

namespace KALTO
{
/// A Scanner that reads the whole file (or text) into memory at construction and indexes the
/// line starts, so that lines come from memory and any byte position can be reached. Texts and
/// files of up to 4 GiB - 2 bytes are supported; larger files throw FileException
/// (FILE_NOT_SUPPORTED).
class BufferedScanner : public Scanner
{
  public:
    /// Opens the file in the mode and reads it whole; the file stays open until destruction.
    BufferedScanner(File const& file, char delimiter, File::OpenMode mode);
    /// A copy of the text with every carriage return removed.
    BufferedScanner(String const& text, char delimiter);
    /// Copies share the text, which is never changed once read.
    BufferedScanner(BufferedScanner const& other);
    BufferedScanner& operator=(BufferedScanner const& other);
    /// Takes over the text and the line index; the scanner settings are copied.
    BufferedScanner(BufferedScanner&& other);
    BufferedScanner& operator=(BufferedScanner&& other);
    ~BufferedScanner() override;

    /// Reads line number getCurrentLineNumber() into the String (replacing it): one trailing
    /// carriage return is dropped, and with ignore white space set the line is trimmed at both
    /// ends. False when every line has been read.
    bool nextLine(String& line, bool clear) override;
    /// False once the file position has reached the end of the text (no empty line is returned
    /// for a final line feed).
    bool nextLine() override;
    /// Points into the text, without copying, unless empty lines are ignored or lines trimmed (then
    /// the line is read as nextLine() reads it and viewed in the current line).
    bool nextLineView(char const*& line, std::uint32_t& length) override;
    /// With readLine set, the line that holds the position becomes current and the line position
    /// is the offset within it; otherwise the current line is emptied.
    void setFilePosition(std::uint64_t position, bool readLine) override;
    /// The text at the file position.
    unsigned char const* getByteArray() const override;
    /// The number of lines of the text (a final line feed starts none).
    std::uint32_t lineCount() const { return m_line_index.size() - 1; }

  private:
    /// Passes line number getCurrentLineNumber() and gives where it lies in the text, without its line feed
    /// and one carriage return before it; false when every line has been read.
    bool takeLine(char const*& line, std::uint32_t& length);
    void buildLineIndex();
    /// Adds the start of every line that begins after a line feed in [from, to).
    void indexLines(std::uint32_t from, std::uint32_t to);
    /// A fresh block for a text of the length (not filled) with its closing null; copies share it.
    char* allocateText(std::uint32_t length);

    /// The text, never changed once read: copies of the scanner share it.
    std::shared_ptr<char const> m_block;
    char const* m_text;
    std::uint32_t m_length = 0;
    /// The start offset of every line, then the text length + 1.
    Buffer<std::uint32_t> m_line_index;
};
} // namespace KALTO
