#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <cstdint>

namespace KALTO
{
/// The column settings of delimited-text formats: the columns of a template in order, a list of ids kept
/// beside them (never written to a settings file), the lines to read, the decimals to write and the
/// delimiter rules. A plain value; the import and export options and the feature flags both begin with it.
struct AsciiOptions
{
    Buffer<DesignParameter> parameters;
    Buffer<UUID> extra_ids;
    std::uint32_t start_line = 0;
    std::uint32_t end_line = 4294967294u;
    std::uint32_t max_decimals = 8;
    std::uint32_t min_decimals = 0;
    char delimiter = '\t';
    bool write_header = false;
    /// Runs of white space count as one delimiter when reading.
    bool ignore_white_space = true;
    /// Replaces the delimiter inside written texts.
    bool remove_delimiter_data = false;

    /// Every field equal (columns compared in order, display names included).
    [[nodiscard]] bool operator==(AsciiOptions const& other) const = default;
};
} // namespace KALTO
