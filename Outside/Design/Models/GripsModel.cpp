/*
 * Maps grip modes to fixed handle colours, with a zero-alpha colour for modes that have no
 * handles.
 */
#include "Outside/Design/Models/GripsModel.h"

namespace KALTO
{
RGBColor GripsModel::InvalidGripColor()
{
    RGBColor color(255, 255, 254);
    color.a = 0;
    return color;
}

RGBColor GripsModel::GripColor(GripMode mode)
{
    switch (mode)
    {
    case VERTEX:
        return RGBColor(0, 160, 255);
    case SCALE:
        return RGBColor(40, 200, 40);
    // Both offset modes share one colour, so colour alone can't tell them apart.
    case OFFSET:
    case OFFSET_AXIS:
        return RGBColor(255, 140, 0);
    case ROTATE:
        return RGBColor(220, 40, 220);
    default:
        return InvalidGripColor();
    }
}
} // namespace KALTO
