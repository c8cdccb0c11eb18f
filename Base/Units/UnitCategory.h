#pragma once
#include <cstdint>

namespace KALTO
{
/// The kind of quantity a value measures.
enum class UnitCategory : std::uint32_t
{
    UNDEFINED = 0,
    ANGLE = 1,
    ORIENTATION = 2,
    DISTANCE = 3,
    COORDINATE = 4,
    SURFACE_AREA = 5,
    VOLUME = 6,
    WEIGHT = 7,
    SPEED = 8,
    ACCELERATION = 9,
    ROTATIONAL_SPEED = 10,
    TIME = 11,
    FORCE = 12,
    RATIO = 13,
    LATLON = 14,
};
} // namespace KALTO
