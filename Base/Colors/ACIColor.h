#pragma once
#include "Base/Colors/RGBColor.h"

#include <cstdint>

namespace KALTO
{
/// An entry of the 256-colour index palette of CAD drawings.
class ACIColor
{
  public:
    std::uint8_t index = 0;

    constexpr ACIColor() = default;
    constexpr ACIColor(std::uint8_t colorIndex) : index(colorIndex) {}

    /// The palette entry of the index (always opaque).
    RGBColor getRBGAColor() const;

    constexpr bool operator==(ACIColor const&) const = default;
};
} // namespace KALTO
