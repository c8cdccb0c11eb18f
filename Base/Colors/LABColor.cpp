/*
 * Converts colours to L*a*b* and finds the nearest name in a fixed table. The XYZ constructor
 * holds the formula, and the other conversions reach it through RGB. The constant entries carry
 * English text and 8-bit channels; the first call of RALClassicColors turns them into pairs of
 * L*a*b* colour and translated text, which later calls share. getName reads that table and depends
 * on its order: entries 0 and 1 are chosen by channel tests, the others by distance.
 */
#include "Base/Colors/LABColor.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/HSBColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <cmath>
#include <type_traits>

namespace KALTO
{
namespace
{
// The CIE companding function.
double Compand(double t)
{
    // The cube root grows infinitely steep towards 0, so small values take a straight line
    // instead. The two pieces meet closely: at 0.008856 both give about 0.2069.
    if (t > 0.008856)
        return std::cbrt(t);
    // At t = 0 this leaves 16/116, which is what makes l come out as 116 * 16/116 - 16 = 0 for
    // black. Negative values also take this line.
    return 7.787 * t + 16.0 / 116.0;
}

// Plain data, so that the list can be a compile-time constant; BuildNamedColors makes the L*a*b*
// values and the translated texts from it at run time.
struct NamedColor
{
    char const* name;
    // Channels from 0 to 255. They go to the three-integer constructor of RGBColor, which makes
    // each entry opaque.
    int red, green, blue;
};

// The first entry names every near-black colour and the second white; the rest are found by distance.
constexpr NamedColor NamedColors[] = {
    {"Jet Black", 10, 10, 13},
    {"Pure White", 255, 255, 255},
    {"Green Beige", 190, 189, 127},
    {"Beige", 194, 176, 120},
    {"Sand Yellow", 198, 166, 100},
    {"Signal Yellow", 229, 190, 1},
    {"Golden Yellow", 205, 164, 52},
    {"Honey Yellow", 169, 131, 7},
    {"Maize Yellow", 228, 160, 16},
    {"Daffodil Yellow", 220, 156, 0},
    {"Brown Beige", 138, 102, 66},
    {"Lemon Yellow", 199, 180, 70},
    {"Oyster White", 234, 230, 202},
    {"Ivory", 225, 204, 79},
    {"Light ivory", 230, 214, 144},
    {"Sulfur Yellow", 237, 255, 33},
    {"Saffron Yellow", 245, 208, 51},
    {"Zinc Yellow", 248, 243, 53},
    {"Grey Beige", 158, 151, 100},
    {"Olive Yellow", 153, 153, 80},
    {"Rapeseed Yellow", 243, 218, 11},
    {"Traffic Yellow", 250, 210, 1},
    {"Ochre Yellow", 174, 160, 75},
    {"Luminous Yellow", 255, 255, 0},
    {"Curry", 157, 145, 1},
    {"Melon Yellow", 244, 169, 0},
    {"Broom Yellow", 214, 174, 1},
    {"Dahlia Yellow", 243, 165, 5},
    {"Pastel Yellow", 239, 169, 74},
    {"Pearl Beige", 106, 93, 77},
    {"Pearl gold", 112, 83, 53},
    {"Sun Yellow", 243, 159, 24},
    {"Yellow Orange", 237, 118, 14},
    {"Red Orange", 201, 60, 32},
    {"Vermilion", 203, 40, 33},
    {"Pastel Orange", 255, 117, 20},
    {"Pure Orange", 244, 70, 17},
    {"Luminous Orange", 255, 35, 1},
    {"Luminous Bright Orange", 255, 164, 32},
    {"Bright Red Orange", 247, 94, 37},
    {"Traffic Orange", 245, 64, 33},
    {"Signal Orange", 216, 75, 32},
    {"Deep Orange", 236, 124, 38},
    {"Salmon range", 235, 106, 14},
    {"Pearl Orange", 195, 88, 49},
    {"Flame Red", 175, 43, 30},
    {"Signal Red", 165, 32, 25},
    {"Carmine Red", 162, 35, 29},
    {"Ruby Red", 155, 17, 30},
    {"Purple Red", 117, 21, 30},
    {"Wine Red", 94, 33, 41},
    {"Black Red", 65, 34, 39},
    {"Oxide Red", 100, 36, 36},
    {"Brown Red", 120, 31, 25},
    {"Beige Red", 193, 135, 107},
    {"Tomato Red", 161, 35, 18},
    {"Antique pink", 211, 110, 112},
    {"Light pink", 234, 137, 154},
    {"Coral Red", 179, 40, 33},
    {"Rose", 230, 50, 68},
    {"Strawberry Red", 213, 48, 50},
    {"Traffic Red", 204, 6, 5},
    {"Salmon pink", 217, 80, 48},
    {"Luminous Red", 248, 0, 0},
    {"Luminous Bright Red", 254, 0, 0},
    {"Raspberry Red", 197, 29, 52},
    {"Pure  Red", 203, 50, 52},
    {"Orient Red", 179, 36, 40},
    {"Pearl ruby Red", 114, 20, 34},
    {"Pearl pink", 180, 76, 67},
    {"Red lilac", 222, 76, 138},
    {"Red Violet", 146, 43, 62},
    {"Heather Violet", 222, 76, 138},
    {"Claret Violet", 110, 28, 52},
    {"Blue lilac", 108, 70, 117},
    {"Traffic purple", 160, 52, 114},
    {"Purple Violet", 74, 25, 44},
    {"Signal Violet", 144, 70, 132},
    {"Pastel Violet", 164, 125, 144},
    {"Telemagenta", 215, 45, 109},
    {"Pearl Violet", 134, 115, 161},
    {"Pearl Black Berry", 108, 104, 129},
    {"Violet Blue", 42, 46, 75},
    {"Green Blue", 31, 52, 56},
    {"Ultramarine Blue", 32, 33, 79},
    {"Saphire Blue", 29, 30, 51},
    {"Black Blue", 32, 33, 79},
    {"Signal Blue", 30, 45, 110},
    {"Brillant Blue", 62, 95, 138},
    {"Grey Blue", 38, 37, 45},
    {"Azure Blue", 2, 86, 105},
    {"Gentian Blue", 14, 41, 75},
    {"Steel Blue", 35, 26, 36},
    {"Light Blue", 59, 131, 189},
    {"Cobalt Blue", 37, 41, 74},
    {"Pigeon Blue", 96, 111, 140},
    {"Sky Blue", 34, 113, 179},
    {"Traffic Blue", 6, 57, 113},
    {"Turquoise Blue", 63, 136, 143},
    {"Capri Blue", 27, 85, 131},
    {"Ocean Blue", 29, 51, 74},
    {"Water Blue", 37, 109, 123},
    {"Night Blue", 37, 40, 80},
    {"Distant Blue", 73, 103, 141},
    {"Pastel Blue", 93, 155, 155},
    {"Pearl Gentian Blue", 42, 100, 120},
    {"Pearl Night Blue", 16, 44, 84},
    {"Patina Green", 49, 102, 80},
    {"Emerald Green", 40, 114, 51},
    {"Leaf Green", 45, 87, 44},
    {"Olive Green", 66, 70, 50},
    {"Blue Green", 31, 58, 61},
    {"Moss Green", 47, 69, 56},
    {"Grey Olive", 62, 59, 50},
    {"Bottle Green", 52, 59, 41},
    {"Brown Green", 57, 53, 42},
    {"Fir Green", 49, 55, 43},
    {"Grass Green", 53, 104, 45},
    {"Reseda Green", 88, 114, 70},
    {"Black Green", 52, 62, 64},
    {"Reed Green", 108, 113, 86},
    {"Yellow Olive", 71, 64, 46},
    {"Black Olive", 59, 60, 54},
    {"Turquoise Green", 30, 89, 69},
    {"May Green", 76, 145, 65},
    {"Yellow Green", 87, 166, 57},
    {"Pastel Green", 189, 236, 182},
    {"Chrome Green", 46, 58, 35},
    {"Pale Green", 137, 172, 118},
    {"Olive Drab", 37, 34, 27},
    {"Traffic Green", 48, 132, 70},
    {"Fern Green", 61, 100, 45},
    {"Opal Green", 1, 93, 82},
    {"Light Green", 132, 195, 190},
    {"Pine Green", 44, 85, 69},
    {"Mint Green", 32, 96, 61},
    {"Signal Green", 49, 127, 67},
    {"Mint Turquoise", 73, 126, 118},
    {"Pastel Turquoise", 127, 181, 181},
    {"Pearl Green", 28, 84, 45},
    {"Pearl opal Green", 22, 53, 55},
    {"Pure Green", 0, 143, 57},
    {"Luminous Green", 0, 187, 45},
    {"Squirrel Grey", 120, 133, 139},
    {"Silver Grey", 138, 149, 151},
    {"Olive Grey", 126, 123, 82},
    {"Moss Grey", 108, 112, 89},
    {"Signal Grey", 150, 153, 146},
    {"Mouse Grey", 100, 107, 99},
    {"Beige Grey", 109, 101, 82},
    {"Khaki Grey", 106, 95, 49},
    {"Green Grey", 77, 86, 69},
    {"Tarpaulin Grey", 76, 81, 74},
    {"Iron Grey", 67, 75, 77},
    {"Basalt Grey", 78, 87, 84},
    {"Brown Grey", 70, 69, 49},
    {"Slate Grey", 67, 71, 80},
    {"Anthracite Grey", 41, 49, 51},
    {"Black Grey", 35, 40, 43},
    {"Umbra Grey", 51, 47, 44},
    {"Concrete Grey", 104, 108, 94},
    {"Graphite Grey", 71, 74, 81},
    {"Granite Grey", 47, 53, 59},
    {"Stone Grey", 139, 140, 122},
    {"Blue Grey", 71, 75, 78},
    {"Pebble Grey", 184, 183, 153},
    {"Cement Grey", 125, 132, 113},
    {"Yellow Grey", 143, 139, 102},
    {"Light Grey", 215, 215, 215},
    {"Platinum Grey", 127, 118, 121},
    {"Dusty Grey", 125, 127, 120},
    {"Agate Grey", 195, 195, 195},
    {"Quartz Grey", 108, 105, 96},
    {"Window Grey", 157, 161, 170},
    {"Traffic Grey A", 141, 148, 141},
    {"Traffic Grey B", 78, 84, 82},
    {"Silk Grey", 202, 196, 176},
    {"TeleGrey 1", 144, 144, 144},
    {"TeleGrey 2", 130, 137, 143},
    {"TeleGrey 4", 208, 208, 208},
    {"Pearl Mouse Grey", 137, 129, 118},
    {"Green Brown", 130, 108, 52},
    {"Ochre Brown", 149, 95, 32},
    {"Signal Brown", 108, 59, 42},
    {"Clay Brown", 115, 66, 34},
    {"Copper Brown", 142, 64, 42},
    {"Fawn Brown", 89, 53, 31},
    {"Olive Brown", 111, 79, 40},
    {"Nut Brown", 91, 58, 41},
    {"Red Brown", 89, 35, 33},
    {"Sepia Brown", 56, 44, 30},
    {"Chestnut Brown", 99, 58, 52},
    {"Mahogany Brown", 76, 47, 39},
    {"Chocolate Brown", 69, 50, 46},
    {"Grey Brown", 64, 58, 58},
    {"Black Brown", 33, 33, 33},
    {"Orange Brown", 166, 94, 46},
    {"Beige Brown", 121, 85, 61},
    {"Pale Brown", 117, 92, 72},
    {"Terra Brown", 78, 59, 49},
    {"Pearl copper", 118, 60, 40},
    {"Cream", 250, 244, 227},
    {"Grey White", 231, 235, 218},
    {"Signal White", 244, 244, 244},
    {"Signal Black", 40, 40, 40},
    {"White Aluminium", 165, 165, 165},
    {"Grey Aluminium", 143, 143, 143},
    {"Graphite Black", 28, 28, 28},
    {"Traffic White", 246, 246, 246},
    {"Traffic Black", 30, 30, 30},
    {"Papyrus White", 215, 215, 215},
    {"Pearl Light Grey", 156, 156, 156},
    {"Pearl Dark Grey", 130, 130, 130},
};
// Stops the build when an entry is lost or added by accident. It does not check the order, which
// matters too: getName addresses the first two entries by index, and where entries share a colour
// it can return only the earlier one, as with "Red lilac" and "Heather Violet", both (222, 76,
// 138).
static_assert(sizeof(NamedColors) / sizeof(NamedColors[0]) == 213);

using NamedColorTable = Buffer<std::pair<LABColor, TranslatedString>>;
// The header has to spell out the allocator policy and index type by hand. This comparison stops
// the build if that spelling and the defaults of Buffer ever differ.
static_assert(std::is_same_v<NamedColorTable, NamedColorBuffer>);

// The caller receives the table as a raw pointer and owns it.
NamedColorTable* BuildNamedColors()
{
    auto* table = new NamedColorTable();
    // The number of entries is known, so the room is requested once, before the loop.
    table->setCapacity(sizeof(NamedColors) / sizeof(NamedColors[0]));
    for (NamedColor const& entry : NamedColors)
    {
        // The English text is used twice, as the source of the label and as the text beside it, so
        // changing a spelling in the list changes both arguments.
        String const english(entry.name);
        table->add({LABColor(RGBColor(entry.red, entry.green, entry.blue)),
                    TranslatedString(Translator::DefaultLabel(english), english)});
    }
    return table;
}
} // namespace

LABColor::LABColor(XYZColor const& color)
{
    // Dividing by the reference white brings white to 1 on each axis; y needs no division because
    // its reference is 1. For white all three values are then 1, which gives l = 100 and a = b =
    // 0.
    double const fx = Compand(color.x / 0.9505f);
    double const fy = Compand(color.y);
    double const fz = Compand(color.z / 1.089f);
    // Lightness comes from y alone, while a sets x against y and b sets y against z. Equal ratios
    // therefore give a neutral colour: 0.125 on each axis has the cube root 0.5, so l = 42 and a =
    // b = 0.
    l = static_cast<float>(116.0 * fy - 16.0);
    a = static_cast<float>(500.0 * (fx - fy));
    b = static_cast<float>(200.0 * (fy - fz));
    alpha = color.alpha;
}

LABColor::LABColor(RGBColor const& color) : LABColor(XYZColor(color)) {}
// The colour is cut to 8-bit RGB channels on the way, so the result can differ slightly from one
// computed directly from the hue and fractions.
LABColor::LABColor(HSBColor const& color) : LABColor(RGBColor(color)) {}
LABColor::LABColor(ACIColor const& color) : LABColor(color.getRBGAColor()) {}

// The first caller pays for building the whole table, and threads that arrive meanwhile wait for
// it. BuildNamedColors must not lead back here, since re-entering the initialisation of a static
// is undefined.
NamedColorBuffer const& LABColor::RALClassicColors()
{
    // Built once, complete, under the one-time initialisation of statics; never destroyed, so names that
    // callers keep stay valid while other statics are torn down at exit.
    static NamedColorTable const* const table = BuildNamedColors();
    return *table;
}

TranslatedString const& LABColor::getName() const
{
    NamedColorTable const& table = RALClassicColors();
    // The black and white rules are stated in 8-bit channels, so the colour is converted back for
    // them; the search below uses the stored l, a and b.
    RGBColor const rgb(XYZColor(*this));
    // The limit 13 is the largest channel of entry 0, (10, 10, 13). So (13, 13, 13) is still "Jet
    // Black", while (14, 0, 0) goes on to the search.
    if (rgb.r <= 13 && rgb.g <= 13 && rgb.b <= 13)
        return table[0].second;
    // Only exact white matches. A colour with channels (254, 255, 255) goes to the search, which
    // leaves out entry 1 and so names another entry.
    if (rgb.r == 255 && rgb.g == 255 && rgb.b == 255)
        return table[1].second;
    // The search starts behind the two special entries, so a dark colour just above the limit gets
    // another name even if "Jet Black" is nearer.
    unsigned int best = 2;
    double bestDistance = 0.0;
    for (unsigned int i = 2; i < table.size(); ++i)
    {
        LABColor const& entry = table[i].first;
        float const dl = l - entry.l;
        float const da = a - entry.a;
        float const db = b - entry.b;
        // The square root is left out because it would not change which entry is nearest:
        // differences of (3, 4, 0) give 25 and beat (5, 1, 0) with 26.
        double const distance = (dl * dl + da * da) + db * db;
        // Entry 2 is accepted whatever its distance, so the initial 0 in bestDistance is never
        // compared. The strict comparison keeps the earlier entry on a tie, and a NaN distance at
        // a later entry cannot replace the best one.
        if (i == 2 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return table[best].second;
}
} // namespace KALTO
