#pragma once

#include "Outside/Design/Cameras/ViewportLayoutTheme.h"
#include "Outside/Widgets/Docks/DropArea.h"

#include <cstdint>

namespace KALTO
{
/// Where the camera pane docks the view at one place of its layout: against the view of another place
/// (or, from the fifth place on, against its own section) and with which drop area.
struct CameraDockPlacement
{
    /// The layout place, counted from 1, whose view's section is the reference.
    std::uint32_t reference_place;
    DropArea area;

    [[nodiscard]] bool operator==(CameraDockPlacement const&) const = default;
};

/// The placement of the view at the place (counted from 1) of a layout in the theme. The touch theme
/// stacks every view as a tab of the first view's section; the desktop theme splits around the first
/// four views by their place and makes the further ones tabs.
[[nodiscard]] CameraDockPlacement CameraDockPlacementFor(bool touch, std::uint32_t place, ViewportLayoutTheme theme);

/// Whether user-camera views can be closed: only as tabs of the touch theme, and never the last view.
[[nodiscard]] bool CameraDocksClosable(bool touch, std::uint32_t view_count);
} // namespace KALTO
