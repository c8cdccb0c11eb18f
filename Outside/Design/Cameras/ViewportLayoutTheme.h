#pragma once
#include <cstdint>

namespace KALTO
{
/// How many camera views a main window shows and how they are arranged (the three-panel themes name the side
/// of the large view's two companions). Values outside 1 to 5 count as one panel.
enum ViewportLayoutTheme : std::uint8_t
{
    ONE_PANEL = 1,
    TWO_PANELS = 2,
    THREE_PANELS_RIGHT = 3,
    THREE_PANELS_LEFT = 4,
    FOUR_PANELS = 5
};

/// The number of views of a theme: 1, 2, 3, 3, 4 for the themes 1 to 5, and 1 for any other value.
[[nodiscard]] unsigned ViewportPanelCount(ViewportLayoutTheme theme) noexcept;
} // namespace KALTO
