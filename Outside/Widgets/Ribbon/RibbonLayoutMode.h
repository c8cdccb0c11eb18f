#pragma once

#include <cstdint>

namespace KALTO
{
/// How a ribbon lays its parts out: vertical stacks sub-groups and puts button texts beside the icons;
/// horizontal puts sub-groups side by side and texts under the icons.
enum RibbonLayoutMode : std::uint8_t
{
    e_vertical_ribbon = 1,
    e_horizontal_ribbon = 2
};
} // namespace KALTO
