#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
/// A set of icon looks the user may pick: its name, the icon that stands for it and its colour.
struct IconTheme
{
    TranslatedString name;
    String icon;
    RGBColor color;

    bool operator==(IconTheme const& other) const
    {
        return name == other.name && icon == other.icon && color == other.color;
    }
};
KALTO_RELOCATABLE(IconTheme);
} // namespace KALTO
