#pragma once
#include "Base/Colors/RGBColor.h"

namespace KALTO
{
class ACIColor;
class HSBColor;
class HSLColor;
class LABColor;

/// CIE 1931 XYZ relative to the D65 white, scaled so that RGB white is (0.9505, 1, 1.089); alpha is a
/// fraction from 0 to 1.
class XYZColor
{
  public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float alpha = 0.0f;

    constexpr XYZColor() = default;
    constexpr XYZColor(float xValue, float yValue, float zValue, float alphaValue)
        : x(xValue), y(yValue), z(zValue), alpha(alphaValue)
    {
    }

    /// sRGB transfer function and primaries, matrix rounded to four decimals.
    XYZColor(RGBColor const& color);
    /// The inverse CIE L*a*b* step; X, Y and Z are limited to 0..white.
    XYZColor(LABColor const& color);
    XYZColor(HSBColor const& color);
    XYZColor(HSLColor const& color);
    XYZColor(ACIColor const& color);

    constexpr bool operator==(XYZColor const&) const = default;
};

static_assert(std::is_trivially_copyable_v<XYZColor>);
} // namespace KALTO
