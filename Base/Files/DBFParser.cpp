/*
 * Reads a dBASE table front to back as a binary stream and writes its live records as text lines.
 * The constructor takes in the header and the field descriptors and leaves the stream at the first
 * record's deletion flag; the field lengths summed there give the record size both dumps rely on.
 * Neither dump rewinds, so each starts where the last read ended. DumpAll() runs until an end mark
 * or the end of the file, while DumpFields() goes by the header's record count.
 */
#include "Base/Files/DBFParser.h"

#include "Base/Files/File.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

namespace KALTO
{
namespace
{
constexpr int DeletedFlag = '*';
constexpr int DescriptorTerminator = 0x0D;
constexpr int EndOfData = 0x1A;
constexpr std::size_t NameLength = 11;
constexpr std::size_t LengthOffset = 16;

std::ofstream OpenOutput(char const* path)
{
    std::ofstream out;
    // A null path leaves the stream closed and so ends in the same exception as a file that cannot
    // be opened.
    if (path)
        out.open(path, std::ios::out | std::ios::trunc);
    // Without this check a dump to an unwritable place would report success and write nothing.
    if (!out.is_open())
        throw std::logic_error("Cannot open file");
    return out;
}
} // namespace

DBFParser::DBFParser(File const& file)
{
    open(file.c_str(), std::ios::in | std::ios::binary);
    if (!is_open())
        throw std::logic_error("Cannot open file");
    read(reinterpret_cast<char*>(m_header.data()), static_cast<std::streamsize>(m_header.size()));
    for (;;)
    {
        // This byte is either the terminator, after which the records begin, or the first byte of
        // a field name, so it is kept as byte 0 of the descriptor.
        int const first = get();
        if (first == std::char_traits<char>::eof() || first == DescriptorTerminator)
            break;
        FieldDescriptor descriptor{};
        descriptor[0] = static_cast<unsigned char>(first);
        read(reinterpret_cast<char*>(descriptor.data() + 1), static_cast<std::streamsize>(descriptor.size() - 1));
        // A descriptor cut short is dropped and adds nothing to the record length.
        if (gcount() != static_cast<std::streamsize>(descriptor.size() - 1))
            break;
        std::uint64_t const length = descriptor[LengthOffset];
        m_fields.add(descriptor);
        m_record_length += length;
        m_longest_field = std::max(m_longest_field, length);
    }
}

DBFParser::DBFParser(DBFParser&& other)
    : std::ifstream(std::move(other)), m_header(other.m_header), m_fields(std::move(other.m_fields)),
      m_record_length(other.m_record_length), m_longest_field(other.m_longest_field)
{
}

DBFParser& DBFParser::operator=(DBFParser&& other)
{
    // This moves the stream part alone, so the other members of the source can still be read
    // below.
    std::ifstream::operator=(std::move(other));
    m_header = other.m_header;
    m_fields = std::move(other.m_fields);
    m_record_length = other.m_record_length;
    m_longest_field = other.m_longest_field;
    return *this;
}

DBFParser::~DBFParser()
{
    close();
}

std::uint64_t DBFParser::recordCount() const
{
    // The count is stored lowest byte first: 0x02 0x01 0x00 0x00 gives 2 + 256 = 258.
    return static_cast<std::uint64_t>(m_header[4]) | static_cast<std::uint64_t>(m_header[5]) << 8 |
           static_cast<std::uint64_t>(m_header[6]) << 16 | static_cast<std::uint64_t>(m_header[7]) << 24;
}

bool DBFParser::readBytes(char* target, std::uint64_t count)
{
    read(target, static_cast<std::streamsize>(count));
    return static_cast<std::uint64_t>(gcount()) == count;
}

bool DBFParser::skipBytes(std::uint64_t count)
{
    ignore(static_cast<std::streamsize>(count));
    return static_cast<std::uint64_t>(gcount()) == count;
}

void DBFParser::DumpAll(char const* outputPath)
{
    std::ofstream out = OpenOutput(outputPath);
    // Fields follow each other without gaps, so a record's fields in descriptor order are
    // exactly its bytes after the deletion flag.
    std::string record(static_cast<std::size_t>(m_record_length), '\0');
    for (;;)
    {
        int const flag = get();
        if (flag == DeletedFlag)
        {
            if (!skipBytes(m_record_length))
                break;
            continue;
        }
        if (flag == std::char_traits<char>::eof() || flag == EndOfData)
            break;
        // A record cut short by the end of the table is not written.
        if (!readBytes(record.data(), m_record_length))
            break;
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
        out.put('\n');
    }
}

void DBFParser::DumpFields(char const* outputPath, char const** fieldNames, std::uint64_t nameCount)
{
    struct Chosen
    {
        std::uint64_t skipBefore;
        std::uint64_t length;
    };
    // Each entry tells how many bytes to skip after the previous chosen field and how many to
    // read. With field lengths 10, 5, 8 and 2 and the first and third chosen, the entries are {0,
    // 10} and {5, 8}, chosenEnd is 23 and skipAfter is 25 - 23 = 2.
    Buffer<Chosen> chosen;
    std::uint64_t next = 0;
    std::uint64_t offset = 0;
    std::uint64_t chosenEnd = 0;
    for (FieldDescriptor const& descriptor : m_fields)
    {
        std::uint64_t const length = descriptor[LengthOffset];
        if (next < nameCount)
        {
            char const* name = fieldNames[next] ? fieldNames[next] : "";
            // A stored name may fill all 11 bytes without a closing null, hence the bounded
            // comparison.
            if (std::strncmp(name, reinterpret_cast<char const*>(descriptor.data()), NameLength) == 0)
            {
                chosen.add(Chosen{offset - chosenEnd, length});
                chosenEnd = offset + length;
                ++next;
            }
        }
        offset += length;
    }
    // Names out of table order also end here, as the descriptors are passed over once. The check
    // comes before OpenOutput(), so a wrong name does not truncate an existing file.
    if (next < nameCount)
        throw std::logic_error(std::string("Field not found: ") + (fieldNames[next] ? fieldNames[next] : ""));
    std::uint64_t const skipAfter = m_record_length - chosenEnd;

    std::ofstream out = OpenOutput(outputPath);
    std::string field(static_cast<std::size_t>(m_longest_field), '\0');
    std::uint64_t const records = recordCount();
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    bool dataLeft = true;
    // Deleted records use up a turn too, because the header counts them.
    for (std::uint64_t r = 0; r < records && dataLeft; ++r)
    {
        int const flag = get();
        if (flag == std::char_traits<char>::eof())
            break;
        if (flag == DeletedFlag)
        {
            dataLeft = skipBytes(m_record_length);
            continue;
        }
        std::string line;
        for (Chosen const& c : chosen)
        {
            if (!skipBytes(c.skipBefore) || !readBytes(field.data(), c.length))
            {
                dataLeft = false;
                break;
            }
            line.append(field.data(), static_cast<std::size_t>(c.length));
        }
        // The line is written only after the whole record has been passed, so a record cut short
        // adds nothing to the output.
        if (!dataLeft || !skipBytes(skipAfter))
            break;
        line.push_back('\n');
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        ++lines;
        bytes += line.size();
    }
    std::cout << "Created " << lines << ", records " << bytes << " bytes." << '\n';
}
} // namespace KALTO
