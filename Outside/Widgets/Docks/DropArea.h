#pragma once

#include <cstdint>

namespace KALTO
{
/// Where a dock goes relative to a reference section (the container's root when there is none).
/// Unknown values act as e_center.
enum DropArea : std::uint8_t
{
    /// A floating tool window of its own; the reference is ignored.
    e_floating = 1,
    /// A tab of the reference section (without one, of the container's first section).
    e_center = 2,
    /// A new section beside the reference, at the dock's size hint.
    e_top = 3,
    e_left = 4,
    e_right = 5,
    e_bottom = 6,
    /// A new section beside the reference, splitting it into equal halves.
    e_right_half = 12,
    e_left_half = 13,
    e_bottom_half = 14
};

/// Where a section's tab strip sits; the section uses its current dock's. Unknown values act as
/// e_tabs_top_left.
enum RibbonArea : std::uint8_t
{
    e_no_tabs = 1,
    e_tabs_bottom = 2,
    e_tabs_top_left = 3,
    e_tabs_top_right = 4,
    e_tabs_left = 5,
    e_tabs_right = 6
};
} // namespace KALTO
