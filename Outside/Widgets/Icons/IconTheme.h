#pragma once

#include "Base/Colors/RGBColor.h"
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
} // namespace KALTO
