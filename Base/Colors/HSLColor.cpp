/*
 * Derives HSL from RGB by copying HSBColor's members, with brightness as lightness; the other
 * sources go through RGB.
 */
#include "Base/Colors/HSLColor.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/HSBColor.h"
#include "Base/Colors/XYZColor.h"

namespace KALTO
{
namespace
{
// Replaces even the invalid hue of a grey, so the caller loses the mark for "no hue".
HSLColor WithZeroHue(HSLColor color)
{
    color.hue = Angle<int>(0);
    return color;
}
} // namespace

HSLColor::HSLColor(RGBColor const& color)
{
    HSBColor const hsb(color);
    hue = hsb.hue;
    saturation = hsb.saturation;
    lightness = hsb.brightness;
    alpha = hsb.alpha;
}

HSLColor::HSLColor(XYZColor const& color) : HSLColor(WithZeroHue(HSLColor(RGBColor(color)))) {}
HSLColor::HSLColor(ACIColor const& color) : HSLColor(WithZeroHue(HSLColor(color.getRBGAColor()))) {}
} // namespace KALTO
