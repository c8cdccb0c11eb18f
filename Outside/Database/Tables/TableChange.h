#pragma once
#include "Base/Time/Time.h"

#include <cstdint>

namespace KALTO
{
/// One recorded change of a table column, so that a copy of the column (a graphics buffer) can replay
/// what happened since it was last brought up to date. A plain value.
struct TableChange
{
    enum Kind : std::uint8_t
    {
        /// The values of rows first … first + count − 1 changed.
        RowsChanged = 0,
        /// count rows were inserted before row first.
        RowsInserted = 1,
        /// The whole column changed (its size included): only a full copy brings a copy up to date.
        WholeColumn = 2
    };

    /// When the change was made (or last extended).
    Time time;
    std::uint32_t firstRow = 0;
    std::uint32_t rowCount = 0;
    std::uint8_t kind = RowsChanged;

    constexpr bool operator==(TableChange const&) const = default;
};
} // namespace KALTO
