/*
 * Quotes cells and joins them into comma-separated rows, and wraps a File whose replacement text
 * is kept on commit and discarded otherwise.
 */
#include "FormatHub/Delimited/DelimitedOutput.h"

namespace KALTO
{
void AppendCsvCell(String& row, String const& cell, char delimiter)
{
    bool quote = false;
    for (unsigned i = 0; i < cell.size() && !quote; ++i)
    {
        char const c = cell[i];
        quote = c == delimiter || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote)
    {
        row += cell;
        return;
    }
    row += '"';
    for (unsigned i = 0; i < cell.size(); ++i)
    {
        // Inner quotes are doubled: a"b is written as "a""b".
        if (cell[i] == '"')
            row += '"';
        row += cell[i];
    }
    row += '"';
}

String CsvRow(Buffer<String> const& cells)
{
    String row;
    for (unsigned i = 0; i < cells.size(); ++i)
    {
        if (i > 0)
            row += ",";
        AppendCsvCell(row, cells[i]);
    }
    row += "\n";
    return row;
}

ReplacingTextFile::ReplacingTextFile(File const& target) : m_file(target)
{
    m_file.open(File::WRITE_TEXT_REPLACE, false);
}

ReplacingTextFile::~ReplacingTextFile()
{
    if (!m_committed)
        m_file.discard();
}

void ReplacingTextFile::commit()
{
    // The flag is set only after close returns; if close throws, the destructor still discards.
    m_file.close();
    m_committed = true;
}
} // namespace KALTO
