/*
 * Checks how colours get names and palette indexes. Names come from one shared table that pairs a
 * LAB colour with a translatable name; a lookup returns the entry nearest to the given colour.
 * Index tests convert from RGB and other colour spaces to a palette index, then go back from all
 * 256 indexes and compare with the route through RGB. The table must be a single object that stays
 * in place, since the tests compare addresses inside it, also across threads.
 */
#include "Base/Colors/ACIColor.h"
#include "Base/Colors/HSBColor.h"
#include "Base/Colors/HSLColor.h"
#include "Base/Colors/LABColor.h"
#include "Base/Colors/RGBColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
// Goes through LAB, where the name lookup lives, and returns the English text so that a result
// does not depend on a chosen language.
String NameOf(RGBColor const& color)
{
    return LABColor(color).getName().englishTranslation();
}
} // namespace

TEST(NamedColor, TableEntries)
{
    auto const& table = LABColor::RALClassicColors();
    // A fatal check, because the rows below index the table up to 212 and would read past the end
    // of a shorter one.
    ASSERT_EQ(213u, table.size());
    EXPECT_EQ(&table, &LABColor::RALClassicColors());
    struct Case
    {
        unsigned int index;
        char const* name;
        RGBColor color;
    } const cases[] = {
        {0, "Jet Black", RGBColor(10, 10, 13)},
        {1, "Pure White", RGBColor(255, 255, 255)},
        {2, "Green Beige", RGBColor(190, 189, 127)},
        {66, "Pure  Red", RGBColor(203, 50, 52)},
        {70, "Red lilac", RGBColor(222, 76, 138)},
        {142, "Luminous Green", RGBColor(0, 187, 45)},
        {212, "Pearl Dark Grey", RGBColor(130, 130, 130)},
    };
    for (auto const& c : cases)
    {
        auto const& [lab, name] = table[c.index];
        EXPECT_EQ(String(c.name), name.englishTranslation()) << c.index;
        EXPECT_EQ(Translator::DefaultLabel(c.name), name.translationID()) << c.index;
        // Compares with the same RGB to LAB conversion the caller would use, so a colour taken
        // straight from the table matches its entry exactly.
        EXPECT_EQ(LABColor(c.color), lab) << c.index;
    }
    // Both blanks of the doubled-blank name stay in the id.
    EXPECT_NE(std::string::npos, std::string(table[66].second.translationID().c_str()).find("__"));
}

TEST(NamedColor, NearestNames)
{
    // Some colours are table entries and must find themselves; others lie between entries. Black
    // has no entry of its own and falls to Jet Black at (10, 10, 13).
    struct Case
    {
        RGBColor color;
        char const* name;
    } const cases[] = {
        {RGBColor(0, 0, 0), "Jet Black"},
        {RGBColor(10, 10, 13), "Jet Black"},
        {RGBColor(13, 2, 13), "Jet Black"},
        {RGBColor(20, 20, 20), "Graphite Black"},
        {RGBColor(229, 190, 1), "Signal Yellow"},
        {RGBColor(190, 189, 127), "Green Beige"},
        {RGBColor(222, 76, 138), "Red lilac"},
        {RGBColor(32, 33, 79), "Ultramarine Blue"},
        {RGBColor(215, 215, 215), "Light Grey"},
        {RGBColor(130, 130, 130), "Pearl Dark Grey"},
        {RGBColor(254, 1, 1), "Luminous Bright Red"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(String(c.name), NameOf(c.color)) << c.color.getHexRGB().c_str();
    // Alpha takes no part.
    RGBColor seeThrough(229, 190, 1);
    seeThrough.a = 0;
    EXPECT_EQ(String("Signal Yellow"), NameOf(seeThrough));
}

TEST(NamedColor, FirstCallersFromManyThreadsSeeOneFullTable)
{
    std::vector<std::thread> threads;
    // One slot per thread, sized beforehand, so the threads write without a lock and the vector
    // never moves. The joins come before the slots are read.
    std::vector<void const*> seen(4);
    // The index is captured by value because the loop changes it while threads run. Keeping the
    // address is fine although the LABColor is a temporary: the name is expected to live in the
    // table.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &LABColor(RGBColor(229, 190, 1)).getName(); });
    for (auto& t : threads)
        t.join();
    for (void const* p : seen)
        EXPECT_EQ(&LABColor::RALClassicColors()[5].second, p);
}

TEST(ColorIndex, FromOtherSpaces)
{
    // Greys map to 250 plus the channel value divided by 51, rounded down: 50 gives 250, 101 gives
    // 251, 254 gives 254 and only 255 gives 255. Pure reds get a higher last digit as they darken,
    // from 10 at 255 to 18 at 60, and the paler (60, 40, 40) takes the odd 19.
    struct Case
    {
        RGBColor color;
        int index;
    } const cases[] = {
        {RGBColor(255, 0, 0), 10},      {RGBColor(100, 0, 0), 16},      {RGBColor(255, 170, 170), 11},
        {RGBColor(255, 128, 0), 30},    {RGBColor(255, 255, 0), 40},    {RGBColor(0, 255, 0), 80},
        {RGBColor(0, 0, 255), 160},     {RGBColor(0, 0, 0), 250},       {RGBColor(50, 50, 50), 250},
        {RGBColor(51, 51, 51), 251},    {RGBColor(101, 101, 101), 251}, {RGBColor(102, 102, 102), 252},
        {RGBColor(128, 128, 128), 252}, {RGBColor(153, 153, 153), 253}, {RGBColor(204, 204, 204), 254},
        {RGBColor(254, 254, 254), 254}, {RGBColor(255, 255, 255), 255}, {RGBColor(200, 0, 0), 12},
        {RGBColor(140, 0, 0), 14},      {RGBColor(60, 0, 0), 18},       {RGBColor(60, 40, 40), 19},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.index, ACIColor(c.color).index) << c.color.getHexRGB().c_str();
    }
    // The detour through another space must not lose enough precision to land on a neighbouring
    // index.
    EXPECT_EQ(10, ACIColor(LABColor(RGBColor(255, 0, 0))).index);
    EXPECT_EQ(ACIColor(RGBColor(0, 0, 255)), ACIColor(XYZColor(RGBColor(0, 0, 255))));
    EXPECT_EQ(ACIColor(RGBColor(0, 0, 255)), ACIColor(HSLColor(RGBColor(0, 0, 255))));
}

TEST(ColorIndex, PaletteInOtherSpacesAndNames)
{
    // Counts in an int because an eight-bit counter would wrap at 255 and the loop would never
    // end.
    for (int i = 0; i < 256; ++i)
    {
        ACIColor const aci(static_cast<std::uint8_t>(i));
        RGBColor const rgb = aci.getRBGAColor();
        // Direct conversion from an index must equal the conversion of its RGB value exactly, with
        // no tolerance.
        EXPECT_EQ(HSBColor(rgb), HSBColor(aci));
        EXPECT_EQ(XYZColor(rgb), XYZColor(aci));
        EXPECT_EQ(LABColor(rgb), LABColor(aci));
    }
    EXPECT_EQ(String("Luminous Bright Red"), ACIColor(1).getName().englishTranslation());
    EXPECT_EQ(LABColor(RGBColor(255, 0, 0)).getName(), ACIColor(1).getName());
    HSLColor const hsl(ACIColor(1));
    // Index 1 is pure red, so its hue is 0 and its saturation the full 255.
    EXPECT_EQ(0, hsl.hue.value());
    EXPECT_EQ(255, hsl.saturation);
}
