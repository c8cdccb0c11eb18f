/*
 * Checks the 256-entry indexed colour table and the byte form of RGBColor. One test compares
 * chosen indices with literal colours, the next takes the whole table through both conversion
 * routes, and a third relates neighbouring entries from 10 to 249. The last one covers clamping
 * and memory layout without using the table.
 */
#include "Base/Colors/ACIColor.h"
#include "Base/Colors/RGBColor.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
struct PaletteCase
{
    int index;
    int r, g, b;
};
} // namespace

TEST(ColorPalette, EntriesOfEveryRegion)
{
    PaletteCase const cases[] = {
        {0, 0, 0, 0},         {1, 255, 0, 0},       {2, 255, 255, 0},   {3, 0, 255, 0},       {4, 0, 255, 255},
        {5, 0, 0, 255},       {6, 255, 0, 255},     {7, 255, 255, 255}, {8, 65, 65, 65},      {9, 128, 128, 128},
        {10, 255, 0, 0},      {11, 255, 170, 170},  {20, 255, 63, 0},   {34, 129, 64, 0},     {50, 255, 255, 0},
        {90, 0, 255, 0},      {130, 0, 255, 255},   {152, 0, 94, 189},  {170, 0, 0, 255},     {210, 255, 0, 255},
        {249, 79, 53, 59},    {250, 51, 51, 51},    {251, 80, 80, 80},  {252, 105, 105, 105}, {253, 130, 130, 130},
        {254, 190, 190, 190}, {255, 255, 255, 255},
    };
    for (PaletteCase const& c : cases)
    {
        RGBColor const color = ACIColor(static_cast<std::uint8_t>(c.index)).getRBGAColor();
        EXPECT_EQ(RGBColor(c.r, c.g, c.b), color) << "index " << c.index;
    }
}

TEST(ColorPalette, EveryEntryIsOpaqueAndMatchesTheConversion)
{
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never reach 256.
    for (int i = 0; i < 256; ++i)
    {
        ACIColor const aci(static_cast<std::uint8_t>(i));
        RGBColor const fromIndex(aci);
        EXPECT_EQ(aci.getRBGAColor(), fromIndex) << "index " << i;
        EXPECT_EQ(255, fromIndex.a) << "index " << i;
    }
}

TEST(ColorPalette, OddLevelsRaiseTheMinimum)
{
    // Each family's odd levels are its even levels with the minimum raised toward the maximum.
    for (int family = 0; family < 24; ++family)
        for (int level = 0; level < 10; level += 2)
        {
            // The last pair is 248 and 249 (family 23, level 8). For the first, index 10 is (255,
            // 0, 0) and 11 is (255, 170, 170): the maximum stays 255 while the minimum rises from
            // 0 to 170.
            RGBColor const full = ACIColor(static_cast<std::uint8_t>(10 + 10 * family + level)).getRBGAColor();
            RGBColor const pale = ACIColor(static_cast<std::uint8_t>(11 + 10 * family + level)).getRBGAColor();
            EXPECT_EQ(std::max({full.r, full.g, full.b}), std::max({pale.r, pale.g, pale.b}));
            EXPECT_EQ(0, std::min({full.r, full.g, full.b}));
            EXPECT_GT(std::min({pale.r, pale.g, pale.b}), 0);
        }
}

TEST(RGBColorValue, LayoutAndIntegerConstructor)
{
    // Components are clamped, not wrapped: an 8-bit cast would turn 300 into 44 and -5 into 251.
    RGBColor const c(300, -5, 128);
    unsigned char bytes[4];
    static_assert(sizeof(bytes) == sizeof(c));
    std::memcpy(bytes, &c, sizeof(c));
    EXPECT_EQ(255, bytes[0]);
    EXPECT_EQ(0, bytes[1]);
    EXPECT_EQ(128, bytes[2]);
    // No alpha was passed, so the constructor must supply 255 itself.
    EXPECT_EQ(255, bytes[3]);
}
