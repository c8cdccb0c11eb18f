#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <cstdint>

namespace KALTO
{
/// The column settings of delimited-text formats: the columns of a template in order, the value type of
/// the vertex property each column fills on reading and a list of ids kept beside them (neither written to a
/// settings file), the lines to read, the decimals to write and the delimiter rules. A plain value; the import and
/// export options and the feature flags both begin with it.
struct AsciiOptions
{
    Buffer<DesignParameter> parameters;
    /// One per column; a column beyond the list reads into a double property.
    Buffer<TypeInfo> parameter_types;
    Buffer<UUID> extra_ids;
    std::uint32_t start_line = 0;
    std::uint32_t end_line = 4294967294u;
    std::uint32_t max_decimals = 8;
    std::uint32_t min_decimals = 0;
    char delimiter = '\t';
    bool write_header = false;
    /// Blanks and tabs before each column's value are skipped when reading (a blank or tab delimiter still
    /// ends an empty field).
    bool ignore_white_space = true;
    /// Replaces the delimiter inside written header titles by "_".
    bool remove_delimiter_data = false;

    /// Every field equal (columns compared in order, display names included).
    [[nodiscard]] bool operator==(AsciiOptions const& other) const = default;
};
} // namespace KALTO
