#pragma once
#include "Base/Containers/Buffer.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace KALTO
{
class File;

/// Read-only reader of dBASE tables (.dbf): copies the records, or chosen fields of them, as
/// plain text lines. Field contents are written as the bytes stored in the table.
class DBFParser : public std::ifstream
{
  public:
    /// One field descriptor as stored: name in bytes 0 to 10, length in byte 16.
    using FieldDescriptor = std::array<unsigned char, 32>;

    /// Opens the table and reads its header and field descriptors. Throws std::logic_error
    /// "Cannot open file" when the table cannot be opened.
    explicit DBFParser(File const& file);
    DBFParser(DBFParser&& other);
    DBFParser& operator=(DBFParser&& other);
    DBFParser(DBFParser const&) = delete;
    DBFParser& operator=(DBFParser const&) = delete;
    ~DBFParser() override;

    /// The record count of the header, deleted records included.
    std::uint64_t recordCount() const;

    /// Writes every record that is not deleted, one line each, to the text file at the path.
    void DumpAll(char const* outputPath);

    /// Writes the named fields of every record that is not deleted, one line each. The names
    /// must be given in the table's field order; a name that is not found throws
    /// std::logic_error "Field not found: <name>".
    void DumpFields(char const* outputPath, char const** fieldNames, std::uint64_t nameCount);

  private:
    /// Reads exactly count bytes; false when the table ends first.
    bool readBytes(char* target, std::uint64_t count);
    /// Skips count bytes; false when the table ends first.
    bool skipBytes(std::uint64_t count);

    std::array<unsigned char, 32> m_header{};
    Buffer<FieldDescriptor> m_fields;
    std::uint64_t m_record_length = 0;
    std::uint64_t m_longest_field = 0;
};
} // namespace KALTO
