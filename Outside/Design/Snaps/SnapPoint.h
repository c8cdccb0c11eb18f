#pragma once
#include <cstdint>

namespace KALTO
{
/// A point the pointer may snap to.
class SnapPoint
{
  public:
    /// What the point lies on. The values are fixed; the kinds a snap manager switches by are 0 to 15.
    enum SnapLocationType : std::uint8_t
    {
        NONE = 0,
        POINT = 1,
        EDGE = 2,
        ENDPOINT = 3,
        MIDPOINT = 4,
        CENTER = 5,
        INTERSECTION = 6,
        PERPENDICULAR = 7,
        PARALLEL = 8,
        TANGENT = 9,
        EXTENSION_PARALLEL = 10,
        FACE = 11,
        GRID = 12,
        X_AXIS = 13,
        Y_AXIS = 14,
        Z_AXIS = 15
    };
};
} // namespace KALTO
