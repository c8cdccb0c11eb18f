#pragma once
#include "Base/Colors/RGBColor.h"

#include <cstdint>

namespace KALTO
{
class HSBColor;
class HSLColor;
class LABColor;
class TranslatedString;
class XYZColor;

/// An entry of the 256-colour index palette of CAD drawings.
class ACIColor
{
  public:
    std::uint8_t index = 0;

    constexpr ACIColor() = default;
    constexpr ACIColor(std::uint8_t colorIndex) : index(colorIndex) {}

    /// The nearest index: a grey by its brightness (250 to 255); otherwise the hue family of 15 degrees,
    /// truncated, with the level chosen by brightness and saturation.
    ACIColor(HSBColor const& color);
    /// Through HSBColor.
    ACIColor(RGBColor const& color);
    ACIColor(XYZColor const& color);
    ACIColor(LABColor const& color);
    ACIColor(HSLColor const& color);

    /// The palette entry of the index (always opaque).
    RGBColor getRBGAColor() const;
    /// The named-colour table's name of the palette entry.
    TranslatedString getName() const;

    constexpr bool operator==(ACIColor const&) const = default;
};
} // namespace KALTO
