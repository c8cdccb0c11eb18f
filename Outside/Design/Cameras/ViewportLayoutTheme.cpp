/*
 * Maps a layout theme to its number of views; ONE_PANEL and unknown values share the default
 * branch.
 */
#include "Outside/Design/Cameras/ViewportLayoutTheme.h"

namespace KALTO
{
unsigned ViewportPanelCount(ViewportLayoutTheme theme) noexcept
{
    switch (theme)
    {
    case TWO_PANELS:
        return 2;
    case THREE_PANELS_LEFT:
    case THREE_PANELS_RIGHT:
        return 3;
    case FOUR_PANELS:
        return 4;
    default:
        return 1;
    }
}
} // namespace KALTO
