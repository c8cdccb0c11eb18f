#include "Base/Files/BufferedScanner.h"

#include "Base/Errors/FileException.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace KALTO
{
namespace
{
// Line offsets are 32-bit and the last index entry is the text length + 1.
constexpr std::uint64_t MaxTextLength = 0xFFFFFFFEull;
} // namespace

BufferedScanner::BufferedScanner(File const& file, char delimiter, File::OpenMode mode) : Scanner(file, delimiter, mode)
{
    std::uint64_t const size = m_file.fileSize();
    if (size > MaxTextLength)
        throw FileException(m_file, FileException::FILE_NOT_SUPPORTED);
    String text(static_cast<unsigned int>(size), '\0');
    std::size_t const read = size ? std::fread(text.begin(), 1, static_cast<std::size_t>(size), m_file.filePtr()) : 0;
    if (read < size)
        text.setCapacity(static_cast<unsigned int>(read));
    m_text = std::move(text);
    m_data_size = m_text.size();
    buildLineIndex();
}

BufferedScanner::BufferedScanner(String const& text, char delimiter) : Scanner(String(), delimiter), m_text(text)
{
    m_text.removeAll('\r');
    m_data_size = m_text.size();
    buildLineIndex();
}

BufferedScanner::BufferedScanner(BufferedScanner&& other)
    : Scanner(static_cast<Scanner const&>(other)), m_text(std::move(other.m_text)),
      m_line_index(std::move(other.m_line_index))
{
    other.buildLineIndex(); // the index of the empty text it is left with
}

BufferedScanner& BufferedScanner::operator=(BufferedScanner&& other)
{
    if (this == &other)
        return *this;
    Scanner::operator=(static_cast<Scanner const&>(other));
    m_text = String();
    m_text.swap(other.m_text);
    m_line_index = Buffer<std::uint32_t>();
    m_line_index.swap(other.m_line_index);
    other.buildLineIndex();
    return *this;
}

BufferedScanner::~BufferedScanner() = default;

void BufferedScanner::buildLineIndex()
{
    std::uint32_t const length = m_text.size();
    m_line_index.clear();
    m_line_index.setCapacity(length / 32 + 2);
    m_line_index.add(0);
    char const* const text = m_text.c_str();
    for (char const* p = text; (p = static_cast<char const*>(std::memchr(p, '\n', length - (p - text)))); ++p)
        m_line_index.add(static_cast<std::uint32_t>(p - text) + 1);
    m_line_index.add(length + 1);
}

bool BufferedScanner::nextLine(String& line, bool clear)
{
    if (clear)
        line.clear();
    if (m_line_number >= lineCount())
        return false;
    std::uint32_t const k = static_cast<std::uint32_t>(m_line_number);
    std::uint32_t const start = m_line_index[k];
    std::uint32_t const next = m_line_index[k + 1];
    std::uint32_t end = next - 1;
    ++m_line_number;
    m_file_position += next - start;
    if (end > start && m_text[end - 1] == '\r')
        --end;
    line.clear();
    line.append(m_text.c_str() + start, end - start);
    if (m_ignore_white_space)
        line.trimWhiteSpace();
    return true;
}

bool BufferedScanner::nextLine()
{
    if (m_file_position >= m_text.size())
        return false;
    resetLinePosition();
    // A line number that has run ahead of the file position (after a jump without reading) ends
    // the reading instead of yielding empty lines for ever.
    if (!nextLine(m_current_line, true))
        return false;
    if (m_ignore_empty_lines)
        while (m_current_line.isEmpty() && m_file_position < m_text.size() && nextLine(m_current_line, true))
        {
        }
    return !m_current_line.isEmpty() || m_file_position < m_text.size();
}

void BufferedScanner::setFilePosition(std::uint64_t position, bool readLine)
{
    // Positions past the text mean its end.
    position = std::min<std::uint64_t>(position, m_text.size());
    m_file_position = position;
    m_current_line.clear();
    resetLinePosition();
    if (!readLine)
        return;
    // The line that holds the position: the last line that starts at or before it.
    Buffer<std::uint32_t>::const_iterator const after =
        std::upper_bound(m_line_index.begin(), m_line_index.end() - 1, static_cast<std::uint32_t>(position));
    std::uint32_t const line = static_cast<std::uint32_t>(after - m_line_index.begin()) - 1;
    std::uint32_t const start = m_line_index[line];
    m_line_number = line;
    m_file_position = start;
    nextLine();
    std::uint32_t const offset = static_cast<std::uint32_t>(position) - start;
    m_line_position = std::min(offset, m_current_line.size());
}

unsigned char const* BufferedScanner::getByteArray() const
{
    std::uint64_t const position = std::min<std::uint64_t>(m_file_position, m_text.size());
    return reinterpret_cast<unsigned char const*>(m_text.c_str()) + position;
}
} // namespace KALTO
