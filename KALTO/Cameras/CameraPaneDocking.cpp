#include "KALTO/Cameras/CameraPaneDocking.h"

namespace KALTO
{
CameraDockPlacement CameraDockPlacementFor(bool touch, std::uint32_t place, ViewportLayoutTheme theme)
{
    if (touch || place <= 1)
        return {1, e_center};
    switch (place)
    {
    case 2:
        return {1, theme == THREE_PANELS_RIGHT ? e_left_half : e_right_half};
    case 3:
        return {2, e_bottom_half};
    case 4:
        return {1, e_bottom_half};
    default:
        // Beyond the four panels a view is a tab: its own section when it has one, else the pane's first.
        // A window of its own would stand over the main window and go with it when that is minimised.
        return {place, e_center};
    }
}

bool CameraDocksClosable(bool touch, std::uint32_t view_count)
{
    return touch && view_count > 1;
}
} // namespace KALTO
