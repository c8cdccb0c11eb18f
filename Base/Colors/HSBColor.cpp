/*
 * Converts colours to and from hue, saturation and brightness, and recolours them through a
 * palette of pairs. XYZ, palette-index and L*a*b* sources first become RGBColor, so the RGB
 * constructor holds the one forward formula. FromHexcone is the way back, shared by the HSB and
 * HSL constructors of RGBColor, which are defined here. ConvertColor measures nearness in L*a*b*
 * but applies its offsets to 8-bit HSB channels.
 */
#include "Base/Colors/HSBColor.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/HSLColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Math/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace KALTO
{
namespace
{
// Truncates a count of angle units; NaN, the infinities and counts beyond the integer range have no angle.
Angle<int> HueFromUnits(float units)
{
    // Casting a float outside the range of int is undefined, so the test comes first. NaN fails
    // both comparisons, and the upper bound is strict because 2147483648 does not fit.
    if (units >= -2147483648.0f && units < 2147483648.0f)
        return Angle<int>(static_cast<int>(units));
    return Angle<int>::Invalid();
}

std::uint8_t FractionChannel(float fraction)
{
    // NaN passes both limits unchanged, since comparisons with it are false, and ClampedChannel
    // then gives 255.
    return RGBColor::ClampedChannel(std::min(std::max(fraction, 0.0f), 1.0f) * 255.0f);
}

HSBColor ToHSB(LABColor const& color)
{
    return HSBColor(RGBColor(XYZColor(color)));
}

std::uint8_t Offset(int value, int offset)
{
    // The sum is made in int, so it stops at the ends instead of wrapping: 200 + 100 gives 255.
    return static_cast<std::uint8_t>(std::clamp(value + offset, 0, 255));
}
} // namespace

HSBColor::HSBColor(Vector<4, float> const& values)
    : hue(HueFromUnits(values[0] / 180.0f * 32768.0f)), saturation(FractionChannel(values[1])),
      brightness(FractionChannel(values[2])), alpha(RGBColor::ClampedChannel(values[3] * 255.0f))
{
}

HSBColor::HSBColor(RGBColor const& color) : hue(Angle<int>::Invalid()), alpha(color.a)
{
    float const red = color.r * RGBColor::UnitFactor;
    float const green = color.g * RGBColor::UnitFactor;
    float const blue = color.b * RGBColor::UnitFactor;
    float const maximum = std::max({red, green, blue});
    float const minimum = std::min({red, green, blue});
    // Equal extremes mean a grey: the hue stays invalid and the division by a zero range is
    // avoided.
    if (maximum != minimum)
    {
        float const range = maximum - minimum;
        float degrees;
        if (maximum == red)
        {
            // With red largest the hue lies around 0 degrees, so a negative result is raised by
            // one turn: (255, 0, 128) gives about -30.1, then 329.9.
            degrees = (green - blue) * 60.0f / range;
            if (green < blue)
                degrees += 360.0f;
        }
        else if (maximum == green)
            degrees = (blue - red) * 60.0f / range + 120.0f;
        else
            degrees = (red - green) * 60.0f / range + 240.0f;
        hue = HueFromUnits(degrees / 180.0f * 32768.0f);
    }
    // (200, 100, 50) gives 1 - 50/200 = 0.75, stored as 191. Black needs its own case, because 0/0
    // is NaN and would become 255.
    saturation = maximum != 0.0f ? RGBColor::ClampedChannel((1.0f - minimum / maximum) * 255.0f) : 0;
    brightness = RGBColor::ClampedChannel(maximum * 255.0f);
}

HSBColor::HSBColor(XYZColor const& color) : HSBColor(RGBColor(color)) {}
HSBColor::HSBColor(ACIColor const& color) : HSBColor(color.getRBGAColor()) {}

HSBColor HSBColor::ConvertColor(LABColor const& color, Buffer<std::pair<LABColor, LABColor>> const& pairs, bool adjust,
                                bool useAlpha)
{
    HSBColor const in = ToHSB(color);
    if (pairs.isEmpty())
        return in;
    // An infinite start lets the first finite distance win. If no distance is finite, pair 0 is
    // used with both offsets 0.
    float bestDistance = INFINITY;
    unsigned int chosen = 0;
    std::int16_t saturationOffset = 0;
    std::int16_t brightnessOffset = 0;
    for (unsigned int i = 0; i < pairs.size(); ++i)
    {
        LABColor const& from = pairs[i].first;
        float const dl = color.l - from.l;
        float const da = color.a - from.a;
        float const db = color.b - from.b;
        float const dalpha = color.alpha - from.alpha;
        float const distance = ((dl * dl + da * da) + db * db) + dalpha * dalpha;
        if (distance < bestDistance)
        {
            chosen = i;
            bestDistance = distance;
            HSBColor const fromHSB = ToHSB(from);
            // Differences run from -255 to 255, too wide for a byte. For example, input 100
            // against "from" 150 gives -50, which turns a "to" saturation of 200 into 150.
            saturationOffset = static_cast<std::int16_t>(in.saturation - fromHSB.saturation);
            brightnessOffset = static_cast<std::int16_t>(in.brightness - fromHSB.brightness);
        }
    }
    HSBColor result = ToHSB(pairs[chosen].second);
    if (adjust)
    {
        result.saturation = Offset(result.saturation, saturationOffset);
        result.brightness = Offset(result.brightness, brightnessOffset);
    }
    if (useAlpha)
        result.alpha = RGBColor::ClampedChannel(color.alpha * 255.0f);
    return result;
}

namespace
{
// The hexcone: hue sector, then the three levels of the sector's channels.
RGBColor FromHexcone(Angle<int> hue, std::uint8_t saturation, std::uint8_t value, std::uint8_t alpha)
{
    float const s = saturation / 255.0f;
    float const v = value / 255.0f;
    // A colour without hue counts as a full turn, which ends in sector 0 with f = 0, just like hue
    // 0.
    std::int64_t n = 65536;
    if (hue.isValid())
    {
        std::int64_t const units = hue.value();
        // Negative hues move up into the turn: -16384 becomes 49152, or 270 degrees. The 64-bit
        // type keeps the negation defined for the smallest int.
        n = units >= 0 ? units % 65536 : 65536 - (-units % 65536);
    }
    double const degrees = double(n) * 180.0 / 32768.0;
    float const x = static_cast<float>(degrees) / 60.0f;
    float const whole = std::trunc(x);
    // At 90 degrees x is 1.5, so sector 1 and f = 0.5; full saturation and value then give q = 0.5
    // and p = 0, hence (127, 255, 0). The remainder folds x = 6 back to sector 0.
    int const sector = static_cast<int>(whole) % 6;
    float const f = x - whole;
    float const p = v * (1.0f - s);
    float const q = v * (1.0f - f * s);
    float const t = v * (1.0f - (1.0f - f) * s);
    float red, green, blue;
    switch (sector)
    {
    case 0:
        red = v, green = t, blue = p;
        break;
    case 1:
        red = q, green = v, blue = p;
        break;
    case 2:
        red = p, green = v, blue = t;
        break;
    case 3:
        red = p, green = q, blue = v;
        break;
    case 4:
        red = t, green = p, blue = v;
        break;
    default:
        red = v, green = p, blue = q;
        break;
    }
    RGBColor color;
    color.r = RGBColor::ClampedChannel(red * 255.0f);
    color.g = RGBColor::ClampedChannel(green * 255.0f);
    color.b = RGBColor::ClampedChannel(blue * 255.0f);
    color.a = alpha;
    return color;
}
} // namespace

RGBColor::RGBColor(HSBColor const& color)
    : RGBColor(FromHexcone(color.hue, color.saturation, color.brightness, color.alpha))
{
}

RGBColor::RGBColor(HSLColor const& color)
    : RGBColor(FromHexcone(color.hue, color.saturation, color.lightness, color.alpha))
{
}
} // namespace KALTO
