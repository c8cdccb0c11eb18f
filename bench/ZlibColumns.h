// The zlib peer of a column save: each number column of a table deflated on its own by compress2.
#pragma once

#include "Base/Containers/Buffer.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace KALTO::Bench
{
/// Deflates every column but text ones at zlib's default level into out[c] (sized to the column count; text
/// columns leave their entry empty).
inline void DeflateColumns(Buffer<TableColumn*> const& columns, std::vector<std::vector<std::uint8_t>>& out)
{
    out.resize(columns.size());
    for (std::uint32_t c = 0; c < columns.size(); ++c)
    {
        TableColumn const& column = *columns[c];
        if (column.type() == ColumnTypes::Text)
            continue;
        uLong const size = uLong(column.size()) * column.type().size;
        std::vector<std::uint8_t>& payload = out[c];
        payload.resize(compressBound(size));
        uLongf length = payload.size();
        compress2(payload.data(), &length, static_cast<Bytef const*>(column.rawData()), size, Z_DEFAULT_COMPRESSION);
        payload.resize(length);
    }
}
} // namespace KALTO::Bench
