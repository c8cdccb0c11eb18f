#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <cstdint>

namespace KALTO
{
/// Which variant of the icons a theme draws: the one that suits the colour theme, or always the light or the dark.
enum IconVariant : std::int32_t
{
    e_variant_of_colour_theme = 0,
    e_light_icons = 1,
    e_dark_icons = 2
};

/// A set of icon looks the user may pick: its name, the icon that stands for it, its colour and the variant of
/// the icons it draws.
struct IconTheme
{
    TranslatedString name;
    String icon;
    RGBColor color;
    IconVariant variant = e_variant_of_colour_theme;

    bool operator==(IconTheme const& other) const
    {
        return name == other.name && icon == other.icon && color == other.color && variant == other.variant;
    }
};
KALTO_RELOCATABLE(IconTheme);

/// How icons are drawn for one look: its identifying text (tinted icons are cached under it, so every
/// distinct tint needs its own), whether icons are tinted with the colours, a variant flag, and the colours.
///
/// Tinting maps each pixel's lightness onto the colours: dark to colours[1], mid to colours[0], light to
/// colours[2], in between linearly; the pixel's alpha is kept.
struct IconThemeSettings
{
    String theme_name;
    /// Icons are tinted with the colours.
    bool follow_colors = false;
    /// Icons are drawn in their dark variant.
    bool dark_variant = false;
    /// At least three: the mid, dark and light colours.
    Buffer<RGBColor> colors{RGBColor(128, 128, 128), RGBColor(0, 0, 0), RGBColor(255, 255, 255)};
};
} // namespace KALTO
