/*
 * Converts between XYZ and the other colour types, with RGB as the hub: HSB, HSL and ACI colours
 * become RGB first, while L*a*b* has a direct path. RGB channels are made linear before the matrix
 * is applied and encoded again after the inverse matrix, because the matrices hold only for linear
 * light.
 */
#include "Base/Colors/XYZColor.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/HSBColor.h"
#include "Base/Colors/HSLColor.h"
#include "Base/Colors/LABColor.h"

#include <algorithm>
#include <cmath>

namespace KALTO
{
namespace
{
// sRGB transfer function, from the encoded fraction to linear light.
float Linearise(float c)
{
    if (double(c) > 0.04045)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return c / 12.92f;
}

// The inverse transfer function; the result is a single-precision fraction.
float Encode(float v)
{
    // Negative values from colours outside the gamut also take this branch, so std::pow is not
    // given a negative base.
    if (double(v) <= 0.0031308)
        return static_cast<float>(12.92 * double(v));
    float const p = std::pow(v, 0.41666666f);
    return static_cast<float>(1.055 * double(p) - 0.055);
}

// The inverse of the L*a*b* companding function.
float Expand(float t)
{
    constexpr float Delta = 6.0f / 29.0f;
    constexpr float DeltaSquared = static_cast<float>((6.0 / 29.0) * (6.0 / 29.0));
    constexpr float Offset = 4.0f / 29.0f;
    // Both branches give about 0.008856 at 6/29, so the curve has no jump there.
    if (t > Delta)
        return t * t * t;
    return 3.0f * DeltaSquared * (t - Offset);
}

float Limit(float value, float bound)
{
    // NaN passes through because it comes first in both calls; swapping the arguments would turn
    // it into a limit.
    return std::min(std::max(value, 0.0f), bound);
}
} // namespace

XYZColor::XYZColor(RGBColor const& color)
{
    float const red = Linearise(color.r * RGBColor::UnitFactor);
    float const green = Linearise(color.g * RGBColor::UnitFactor);
    float const blue = Linearise(color.b * RGBColor::UnitFactor);
    // Each row adds up to the white point: 0.3576 + 0.4124 + 0.1805 = 0.9505.
    x = (0.3576f * green + 0.4124f * red) + 0.1805f * blue;
    y = (0.7152f * green + 0.2126f * red) + 0.0722f * blue;
    z = (0.1192f * green + 0.0193f * red) + 0.9505f * blue;
    alpha = color.a * RGBColor::UnitFactor;
}

XYZColor::XYZColor(LABColor const& color)
{
    // A lightness of 100 gives 1 and so Y = 1; 0 gives 16/116 = 4/29, which Expand maps to 0.
    float const fy = (color.l + 16.0f) / 116.0f;
    float const fx = color.a / 500.0f + fy;
    float const fz = fy - color.b / 200.0f;
    x = Limit(Expand(fx) * 0.9505f, 0.9505f);
    y = Limit(Expand(fy), 1.0f);
    z = Limit(Expand(fz) * 1.089f, 1.089f);
    alpha = color.alpha;
}

XYZColor::XYZColor(HSBColor const& color) : XYZColor(RGBColor(color)) {}
XYZColor::XYZColor(HSLColor const& color) : XYZColor(RGBColor(color)) {}
XYZColor::XYZColor(ACIColor const& color) : XYZColor(color.getRBGAColor()) {}

RGBColor::RGBColor(XYZColor const& color)
{
    float const red = (3.241f * color.x - 1.5374f * color.y) - 0.4986f * color.z;
    float const green = (1.876f * color.y - 0.9692f * color.x) + 0.0416f * color.z;
    float const blue = (0.0556f * color.x - 0.204f * color.y) + 1.057f * color.z;
    // Colours outside the RGB gamut saturate rather than wrap around.
    r = ClampedChannel(Encode(red) * 255.0f);
    g = ClampedChannel(Encode(green) * 255.0f);
    b = ClampedChannel(Encode(blue) * 255.0f);
    // Alpha is scaled linearly, without the transfer function.
    a = ClampedChannel(color.alpha * 255.0f);
}
} // namespace KALTO
