#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// Appends one cell of a comma-separated table: a cell holding the delimiter, a double quote, a carriage
/// return or a line feed is written in double quotes with inner quotes doubled; every other cell stays byte
/// for byte.
void AppendCsvCell(String& row, String const& cell, char delimiter = ',');
/// One row of a comma-separated table: the cells as AppendCsvCell writes them, then a line feed.
[[nodiscard]] String CsvRow(Buffer<String> const& cells);

/// A text file written through a temporary beside the target: the target is replaced by `commit` only once
/// everything is written. Dropped without a commit (a cancel or an error), the temporary is removed and the
/// old file stays as it was. Opening throws the FileException of a file that cannot be written.
class ReplacingTextFile
{
  public:
    explicit ReplacingTextFile(File const& target);
    ReplacingTextFile(ReplacingTextFile const&) = delete;
    ReplacingTextFile& operator=(ReplacingTextFile const&) = delete;
    ~ReplacingTextFile();

    bool write(String const& text) { return m_file << text; }
    /// Closes the temporary and puts it in the target's place.
    void commit();

  private:
    File m_file;
    bool m_committed = false;
};
} // namespace KALTO
