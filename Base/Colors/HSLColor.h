#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Math/Angle.h"

#include <cstdint>
#include <type_traits>

namespace KALTO
{
class ACIColor;
class XYZColor;

/// Hue, saturation and lightness, held as HSBColor holds its members. Converting to RGB reads saturation
/// and lightness as the hexcone reads saturation and brightness, and converting from RGB computes them
/// the same way, so that a colour comes back.
class HSLColor
{
  public:
    Angle<int> hue;
    std::uint8_t saturation = 0;
    std::uint8_t lightness = 0;
    std::uint8_t alpha = 0;

    constexpr HSLColor() = default;
    constexpr HSLColor(Angle<int> hueAngle, std::uint8_t saturationValue, std::uint8_t lightnessValue,
                       std::uint8_t alphaValue)
        : hue(hueAngle), saturation(saturationValue), lightness(lightnessValue), alpha(alphaValue)
    {
    }

    HSLColor(RGBColor const& color);
    /// Hue 0; saturation, lightness and alpha as from the RGB colour.
    HSLColor(XYZColor const& color);
    /// Hue 0; saturation, lightness and alpha as from the palette entry.
    HSLColor(ACIColor const& color);

    constexpr bool operator==(HSLColor const&) const = default;
};

static_assert(std::is_trivially_copyable_v<HSLColor>);
} // namespace KALTO
