#include "Base/Colors/RGBColor.h"

#include "Base/Colors/ACIColor.h"

namespace KALTO
{
RGBColor::RGBColor(ACIColor const& color) : RGBColor(color.getRBGAColor()) {}
} // namespace KALTO
