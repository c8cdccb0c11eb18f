#pragma once
#include <cstdint>

namespace KALTO
{
/// How the index entries of one primitive property make primitives. 0xFFFFFFFF in a restart strip starts a
/// new strip.
enum class PrimitiveMode : std::uint8_t
{
    NO_PRIMITIVES = 0,
    POINTS = 1,
    /// Pairs of indices, one segment each.
    LINES = 2,
    LINE_STRIP = 3,
    TRIANGLES = 4,
    /// Strip and fan read their fan column.
    TRIANGLE_STRIP = 5,
    TRIANGLE_FAN = 6,
    LINE_STRIP_RESTART = 7,
    TRIANGLE_STRIP_RESTART = 8,
};
} // namespace KALTO
