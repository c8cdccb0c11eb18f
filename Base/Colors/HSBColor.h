#pragma once
#include "Base/Colors/LABColor.h"
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Math/Angle.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace KALTO
{
class ACIColor;
class XYZColor;

/// Hue, saturation and brightness. The hue is an angle of 65536 units to the turn; the invalid angle
/// marks a colour without hue (a grey). Saturation and brightness are 255 at full.
class HSBColor
{
  public:
    Angle<int> hue;
    std::uint8_t saturation = 0;
    std::uint8_t brightness = 0;
    std::uint8_t alpha = 0;

    constexpr HSBColor() = default;
    constexpr HSBColor(Angle<int> hueAngle, std::uint8_t saturationValue, std::uint8_t brightnessValue,
                       std::uint8_t alphaValue)
        : hue(hueAngle), saturation(saturationValue), brightness(brightnessValue), alpha(alphaValue)
    {
    }

    /// Hue in degrees (not brought into one turn), then saturation, brightness and alpha as fractions.
    /// A hue that is NaN, infinite or beyond the integer range gives the invalid angle.
    explicit HSBColor(Vector<4, float> const& values);
    /// A grey (black and white included) gets the invalid hue and saturation 0.
    HSBColor(RGBColor const& color);
    HSBColor(XYZColor const& color);
    HSBColor(ACIColor const& color);

    /// Maps a colour onto a palette of (from, to) pairs: the result is the HSB of the "to" colour whose
    /// "from" colour lies nearest in L*a*b* (alpha included; of equal distances the earlier pair wins). With
    /// adjust the result keeps the colour's saturation and brightness offsets from that "from" colour; with
    /// useAlpha it takes the colour's alpha. Without pairs the result is the colour itself.
    static HSBColor ConvertColor(LABColor const& color, Buffer<std::pair<LABColor, LABColor>> const& pairs, bool adjust,
                                 bool useAlpha);

    constexpr bool operator==(HSBColor const&) const = default;
};

static_assert(std::is_trivially_copyable_v<HSBColor>);
} // namespace KALTO
