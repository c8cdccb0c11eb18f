/*
 * Converts colours to an index into a fixed palette of 256 and back. The other colour types are
 * first turned into HSB, whose hue picks a family of ten entries and whose brightness and
 * saturation pick the entry within it. The way back is a table lookup, so a colour generally
 * returns as a palette colour near it, not as itself.
 */
#include "Base/Colors/ACIColor.h"

#include "Base/Colors/HSBColor.h"
#include "Base/Colors/HSLColor.h"
#include "Base/Colors/LABColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Text/TranslatedString.h"

#include <array>
#include <cmath>

namespace KALTO
{
namespace
{
// Per brightness level of the hue families: maximum, minimum and the values a quarter, a half
// and three quarters of the way through a 60 degree sector.
struct Level
{
    std::uint8_t max, min, quarter, half, threeQuarters;
};

// Levels go in pairs of equal maximum: the even one has minimum 0 and is fully saturated, the odd
// one has a raised minimum and is paler.
constexpr Level Levels[10] = {
    {255, 0, 63, 127, 191}, {255, 170, 191, 212, 234}, {189, 0, 46, 94, 141}, {189, 126, 141, 157, 173},
    {129, 0, 31, 64, 96},   {129, 86, 96, 107, 118},   {104, 0, 25, 52, 78},  {104, 69, 78, 86, 95},
    {79, 0, 19, 39, 59},    {79, 53, 59, 66, 73},
};

// Expects family 0 to 23, in steps of 15 degrees, and level 0 to 9. Family 5 at level 0 is sector
// 1, position 1: down is 191, which gives (191, 255, 0).
constexpr RGBColor HueFamilyColor(int family, int level)
{
    Level const& l = Levels[level];
    int const sector = family / 4;
    int const position = family % 4;
    // Rising starts at the minimum and falling at the maximum, so sectors join without a jump:
    // family 3 gives (255, 191, 0) and family 4 gives (255, 255, 0) at level 0.
    std::uint8_t const rising[4] = {l.min, l.quarter, l.half, l.threeQuarters};
    std::uint8_t const falling[4] = {l.max, l.threeQuarters, l.half, l.quarter};
    int const up = rising[position];
    int const down = falling[position];
    switch (sector)
    {
    case 0:
        return RGBColor(l.max, up, l.min);
    case 1:
        return RGBColor(down, l.max, l.min);
    case 2:
        return RGBColor(l.min, l.max, up);
    case 3:
        return RGBColor(l.min, down, l.max);
    case 4:
        return RGBColor(up, l.min, l.max);
    default:
        return RGBColor(l.max, l.min, down);
    }
}

constexpr std::array<RGBColor, 256> MakePalette()
{
    std::array<RGBColor, 256> palette{};
    RGBColor const basic[10] = {
        RGBColor(0, 0, 0),     RGBColor(255, 0, 0),     RGBColor(255, 255, 0), RGBColor(0, 255, 0),
        RGBColor(0, 255, 255), RGBColor(0, 0, 255),     RGBColor(255, 0, 255), RGBColor(255, 255, 255),
        RGBColor(65, 65, 65),  RGBColor(128, 128, 128),
    };
    for (int i = 0; i < 10; ++i)
        palette[i] = basic[i];
    // Fills 10 to 249: family 23 at level 9 lands on 10 + 230 + 9 = 249, just before the greys.
    for (int family = 0; family < 24; ++family)
        for (int level = 0; level < 10; ++level)
            palette[10 + 10 * family + level] = HueFamilyColor(family, level);
    int const greys[6] = {51, 80, 105, 130, 190, 255};
    for (int i = 0; i < 6; ++i)
        palette[250 + i] = RGBColor(greys[i], greys[i], greys[i]);
    return palette;
}

constexpr std::array<RGBColor, 256> Palette = MakePalette();
} // namespace

ACIColor::ACIColor(HSBColor const& color)
{
    float const value = color.brightness / 255.0f;
    float const saturation = color.saturation / 255.0f;
    // The sum is negative and wraps in the byte: brightness 255 gives 5 - 6 = -1, so 255, and 128
    // gives 2 - 6 = -4, so 252.
    if (!color.hue.isValid())
    {
        // Greys by brightness: 250 (darkest) to 255 (white).
        index = static_cast<std::uint8_t>(static_cast<int>(value * 5.0f) - 6);
        return;
    }
    // 32768 hue units are 180 degrees, so 16384 is 90 degrees.
    double const degrees = color.hue.value() * 180.0 / 32768.0;
    auto base = static_cast<std::uint8_t>(static_cast<std::int64_t>(std::trunc(degrees / 1.5)) + 10);
    // Cuts down to the first entry of the family: 100 degrees gives 66 + 10 = 76, then 70. The
    // steps below add at most 9 and so stay within the family.
    base = static_cast<std::uint8_t>(base - base % 10);
    if (value < 0.3f)
        base = static_cast<std::uint8_t>(base + 8);
    else if (value < 0.5f)
        base = static_cast<std::uint8_t>(base + 6);
    else if (value < 0.6f)
        base = static_cast<std::uint8_t>(base + 4);
    else if (value < 0.8f)
        base = static_cast<std::uint8_t>(base + 2);
    // The odd neighbour is the paler one: from 70, brightness 0.55 and saturation 0.4 lead to 74
    // and then 75.
    if (saturation < 0.5f)
        base = static_cast<std::uint8_t>(base + 1);
    index = base;
}

ACIColor::ACIColor(RGBColor const& color) : ACIColor(HSBColor(color)) {}
ACIColor::ACIColor(XYZColor const& color) : ACIColor(HSBColor(color)) {}
ACIColor::ACIColor(LABColor const& color) : ACIColor(HSBColor(XYZColor(color))) {}
ACIColor::ACIColor(HSLColor const& color) : ACIColor(HSBColor(RGBColor(color))) {}

RGBColor ACIColor::getRBGAColor() const
{
    return Palette[index];
}

TranslatedString ACIColor::getName() const
{
    // Names the palette entry, not the colour the index was made from.
    return LABColor(getRBGAColor()).getName();
}
} // namespace KALTO
