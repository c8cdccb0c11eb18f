#include "Base/Files/BufferedScanner.h"

#include "Base/Errors/FileException.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace KALTO
{
namespace
{
// Line offsets are 32-bit and the last index entry is the text length + 1.
constexpr std::uint64_t MaxTextLength = 0xFFFFFFFEull;
// Large texts go into blocks of whole huge pages: filling them then takes a few faults instead of one
// for every 4 KiB.
constexpr std::size_t BufferedTextHugePage = std::size_t(2) << 20;
constexpr std::size_t BufferedTextHugeFrom = std::size_t(8) << 20;
char const BufferedTextEmpty[1] = {0};
// Files are read in pieces of this size, each indexed while it is in the cache.
constexpr std::size_t BufferedTextReadPiece = std::size_t(1) << 20;
} // namespace

char* BufferedScanner::allocateText(std::uint32_t length)
{
    std::size_t const bytes = std::size_t(length) + 1;
    void* block = nullptr;
    if (bytes >= BufferedTextHugeFrom)
    {
        std::size_t const rounded = (bytes + BufferedTextHugePage - 1) / BufferedTextHugePage * BufferedTextHugePage;
        block = std::aligned_alloc(BufferedTextHugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (block)
            ::madvise(block, rounded, MADV_HUGEPAGE); // advice only: without it the block works the same
#endif
    }
    else
        block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    char* const text = static_cast<char*>(block);
    text[length] = 0;
    m_block = std::shared_ptr<char const>(text, [](char const* p) { std::free(const_cast<char*>(p)); });
    m_text = text;
    m_length = length;
    return text;
}

BufferedScanner::BufferedScanner(File const& file, char delimiter, File::OpenMode mode)
    : Scanner(file, delimiter, mode), m_text(BufferedTextEmpty)
{
    std::uint64_t const size = m_file.fileSize();
    if (size > MaxTextLength)
        throw FileException(m_file, FileException::FILE_NOT_SUPPORTED);
    m_line_index.setCapacity(static_cast<std::uint32_t>(size / 32 + 2));
    m_line_index.add(0);
    if (size)
    {
        // Read straight into the block, a piece at a time, and index each piece's lines while it is
        // still in the cache.
        char* const text = allocateText(static_cast<std::uint32_t>(size));
        std::uint32_t read = 0;
        while (read < size)
        {
            std::size_t const want = std::min<std::uint64_t>(size - read, BufferedTextReadPiece);
            std::size_t const got = std::fread(text + read, 1, want, m_file.filePtr());
            indexLines(read, read + static_cast<std::uint32_t>(got));
            read += static_cast<std::uint32_t>(got);
            if (got < want)
                break;
        }
        // A file that shrank meanwhile gives what it still holds.
        text[read] = 0;
        m_length = read;
    }
    m_line_index.add(m_length + 1);
    m_data_size = m_length;
}

BufferedScanner::BufferedScanner(String const& text, char delimiter)
    : Scanner(String(), delimiter), m_text(BufferedTextEmpty)
{
    if (!text.isEmpty())
    {
        // A copy without carriage returns.
        char* const target = allocateText(text.size());
        char* out = target;
        for (char const c : text)
            if (c != '\r')
                *out++ = c;
        *out = 0;
        m_length = static_cast<std::uint32_t>(out - target);
    }
    m_data_size = m_length;
    buildLineIndex();
}

BufferedScanner::BufferedScanner(BufferedScanner const& other) = default;
BufferedScanner& BufferedScanner::operator=(BufferedScanner const& other) = default;

BufferedScanner::BufferedScanner(BufferedScanner&& other)
    : Scanner(static_cast<Scanner const&>(other)), m_block(std::move(other.m_block)), m_text(other.m_text),
      m_length(other.m_length), m_line_index(std::move(other.m_line_index))
{
    other.m_text = BufferedTextEmpty;
    other.m_length = 0;
    other.buildLineIndex(); // the index of the empty text it is left with
}

BufferedScanner& BufferedScanner::operator=(BufferedScanner&& other)
{
    if (this == &other)
        return *this;
    Scanner::operator=(static_cast<Scanner const&>(other));
    m_block = std::move(other.m_block);
    m_text = std::exchange(other.m_text, BufferedTextEmpty);
    m_length = std::exchange(other.m_length, 0u);
    m_line_index = Buffer<std::uint32_t>();
    m_line_index.swap(other.m_line_index);
    other.m_block.reset();
    other.buildLineIndex();
    return *this;
}

BufferedScanner::~BufferedScanner() = default;

void BufferedScanner::indexLines(std::uint32_t from, std::uint32_t to)
{
    char const* const text = m_text;
    char const* const end = text + to;
    for (char const* p = text + from; (p = static_cast<char const*>(std::memchr(p, '\n', end - p))); ++p)
        m_line_index.add(static_cast<std::uint32_t>(p - text) + 1);
}

void BufferedScanner::buildLineIndex()
{
    m_line_index.clear();
    m_line_index.setCapacity(m_length / 32 + 2);
    m_line_index.add(0);
    indexLines(0, m_length);
    m_line_index.add(m_length + 1);
}

bool BufferedScanner::takeLine(char const*& line, std::uint32_t& length)
{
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
    line = m_text + start;
    length = end - start;
    return true;
}

bool BufferedScanner::nextLine(String& line, bool clear)
{
    if (clear)
        line.clear();
    char const* text = nullptr;
    std::uint32_t length = 0;
    if (!takeLine(text, length))
        return false;
    line.clear();
    line.append(text, length);
    if (m_ignore_white_space)
        line.trimWhiteSpace();
    return true;
}

bool BufferedScanner::nextLine()
{
    if (m_file_position >= m_length)
        return false;
    resetLinePosition();
    // A line number that has run ahead of the file position (after a jump without reading) ends
    // the reading instead of yielding empty lines for ever.
    if (!nextLine(m_current_line, true))
        return false;
    if (m_ignore_empty_lines)
        while (m_current_line.isEmpty() && m_file_position < m_length && nextLine(m_current_line, true))
        {
        }
    return !m_current_line.isEmpty() || m_file_position < m_length;
}

bool BufferedScanner::nextLineView(char const*& line, std::uint32_t& length)
{
    if (m_ignore_empty_lines || m_ignore_white_space)
        return Scanner::nextLineView(line, length);
    // What nextLine() does, with the line left where it lies.
    if (m_file_position >= m_length)
        return false;
    resetLinePosition();
    m_current_line.clear();
    if (!takeLine(line, length))
        return false;
    return length != 0 || m_file_position < m_length;
}

void BufferedScanner::setFilePosition(std::uint64_t position, bool readLine)
{
    // Positions past the text mean its end.
    position = std::min<std::uint64_t>(position, m_length);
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
    std::uint64_t const position = std::min<std::uint64_t>(m_file_position, m_length);
    return reinterpret_cast<unsigned char const*>(m_text) + position;
}
} // namespace KALTO
