/*
 * Checks the conversions of RGBColor between channels of 0 to 255, fractions of 0 to 1, packed
 * words and hex texts, and then the operations built on them: averages, luminance and the choice
 * of a contrasting colour. Fractions are scaled by 255 and truncated, and values out of range
 * saturate. Alpha is 255 wherever the source carries none. The final test reads the default status
 * colours from ColorOptions.
 */
#include "Base/Colors/RGBColor.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
// Builds the expected colours with an explicit alpha, since the constructor from three ints leaves
// it at 255.
RGBColor RGBA(int r, int g, int b, int a)
{
    RGBColor c(r, g, b);
    // Unlike r, g and b, which the constructor clamps, alpha is simply cast here: 256 would become
    // 0. Callers have to stay within 0 to 255.
    c.a = static_cast<std::uint8_t>(a);
    return c;
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
} // namespace

TEST(RGBColor, FractionConstructorsTruncateAndClamp)
{
    // Two fractions mean grey and alpha, one means opaque grey. Truncation gives 0.5 * 255 = 127.5
    // -> 127 and 0.999 * 255 = 254.7 -> 254. NaN ends up as 255, not 0.
    struct Case
    {
        RGBColor made;
        RGBColor expected;
    } const cases[] = {
        {RGBColor(Vector<4, float>(1.0f, 1.0f, 1.0f, 1.0f)), RGBA(255, 255, 255, 255)},
        // Out of range saturates instead of wrapping around.
        {RGBColor(Vector<4, float>(1.5f, -0.5f, 0.5f, 1.0f)), RGBA(255, 0, 127, 255)},
        {RGBColor(Vector<4, double>(1.5, -0.5, 0.5, 0.2)), RGBA(255, 0, 127, 51)},
        {RGBColor(Vector<4, float>(NaN, Inf, -Inf, 1e30f)), RGBA(255, 255, 0, 255)},
        {RGBColor(Vector<3, float>(0.2f, 0.4f, 2.0f)), RGBA(51, 102, 255, 255)},
        {RGBColor(Vector<3, double>(-1.0, 0.0, 1.0)), RGBA(0, 0, 255, 255)},
        {RGBColor(Vector<2, float>(0.5f, 1.0f)), RGBA(127, 127, 127, 255)},
        {RGBColor(Vector<2, double>(7.0, 0.0)), RGBA(255, 255, 255, 0)},
        {RGBColor(Vector<1, double>(0.0)), RGBA(0, 0, 0, 255)},
        {RGBColor(Vector<1, float>(-3.0f)), RGBA(0, 0, 0, 255)},
        {RGBColor(1.5f, -0.2f, 0.5f, 1.0f), RGBA(255, 0, 127, 255)},
        {RGBColor(NaN, 0.0f, 0.999f, -0.0f), RGBA(255, 0, 254, 0)},
        {RGBColor(0.2, 1.0, 0.5, 2.0), RGBA(51, 255, 127, 255)},
        {RGBColor(300, -5, 128), RGBA(255, 0, 128, 255)},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.expected, c.made) << int(c.expected.r) << "," << int(c.expected.g) << "," << int(c.expected.b);
}

TEST(RGBColor, PackingsAndTheirInverses)
{
    // The top byte 0x12 is dropped rather than read as alpha, so the result is opaque.
    RGBColor const c = RGBColor::create24BitColor(0x12345678u);
    EXPECT_EQ(RGBA(0x34, 0x56, 0x78, 255), c);
    EXPECT_EQ(0x345678u, c.convertTo24BitColor());

    // Four different channel values make any swapped pair of bytes visible in the packed words.
    RGBColor const d = RGBA(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(0x11223344u, d.convertToRGBA32BitColor());
    EXPECT_EQ(0x44332211u, d.convertToABGR32BitColor());
    EXPECT_EQ(0x00112233u, d.convertTo24BitColor());
    EXPECT_EQ(d, RGBColor::CreateRGBA32BitColor(d.convertToRGBA32BitColor()));
    // The 24-bit word leaves its top byte 0, so adding the alpha cannot carry: the sum is
    // 0x44112233.
    EXPECT_EQ(d, RGBColor::CreateARGB32BitColor(0x44000000u + d.convertTo24BitColor()));
    // The ABGR word is the value's own bytes read as a little-endian word.
    std::uint32_t word;
    // This needs r, g, b, a to lie in that order in four bytes. On a little-endian machine r =
    // 0x11 is then the lowest byte and a = 0x44 the highest.
    std::memcpy(&word, &d, 4);
    EXPECT_EQ(d.convertToABGR32BitColor(), word);
}

TEST(RGBColor, HexTextsAndName)
{
    RGBColor const orange(255, 128, 0);
    EXPECT_EQ(String("FF8000"), orange.getHexRGB());
    EXPECT_EQ(String("FF8000FF"), orange.getHexRGBA());
    EXPECT_EQ(String("FFFF8000"), orange.getHexARGB());
    EXPECT_EQ(String("FF8000FF"), orange.getName().englishTranslation());
    // Channels below 16 keep their leading zero, so 10 is written as 0A and the text stays at
    // eight characters.
    EXPECT_EQ(String("0A0B0C0D"), RGBA(10, 11, 12, 13).getHexRGBA());
}

TEST(RGBColor, FractionsComeBackAsTheSameChannels)
{
    Vector<4, float> const f = RGBA(255, 0, 51, 255).get4F();
    EXPECT_FLOAT_EQ(1.0f, f[0]);
    EXPECT_FLOAT_EQ(0.0f, f[1]);
    EXPECT_FLOAT_EQ(0.2f, f[2]);
    EXPECT_FLOAT_EQ(1.0f, f[3]);
    // Runs through all 256 values because the constructor truncates: if a fraction times 255 came
    // out slightly below v, the colour would come back as v - 1.
    for (int v = 0; v < 256; ++v)
    {
        RGBColor const c = RGBA(v, 255 - v, v, 255 - v);
        EXPECT_EQ(c, RGBColor(c.get4F()));
        Vector<3, float> const three = c.get3F();
        // Three fractions carry no alpha, so 255 is expected instead of 255 - v.
        EXPECT_EQ(RGBA(v, 255 - v, v, 255), RGBColor(three));
    }
}

TEST(RGBColor, Averages)
{
    // The weight runs from the first colour at 0 to the second at 1, and weights outside that
    // range act like the nearer end.
    RGBColor const a = RGBA(10, 200, 30, 40);
    RGBColor const b = RGBA(250, 0, 3, 255);
    EXPECT_EQ(a, RGBColor::Average(a, b, 0.0f));
    EXPECT_EQ(a, RGBColor::Average(a, b, -2.0f));
    EXPECT_EQ(b, RGBColor::Average(a, b, 1.0f));
    EXPECT_EQ(b, RGBColor::Average(a, b, 3.0f));
    EXPECT_EQ(RGBA(127, 127, 127, 255), RGBColor::Average(RGBColor(0, 0, 0), RGBColor(255, 255, 255), 0.5f));
    // Each channel is 255 in just one of the three colours, which gives 255 / 3 = 85.
    EXPECT_EQ(RGBA(85, 85, 85, 255), RGBColor::Average(RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)));
    // Alpha takes part.
    EXPECT_EQ(RGBA(0, 0, 0, 127), RGBColor::Average(RGBA(0, 0, 0, 0), RGBA(0, 0, 0, 255), 0.5f));
}

TEST(RGBColor, LightnessAndContrast)
{
    struct Case
    {
        RGBColor color;
        bool light;
    } const cases[] = {
        {RGBColor(0, 0, 0), false},       {RGBColor(255, 0, 0), false},    {RGBColor(0, 0, 255), false},
        {RGBColor(128, 128, 128), false}, {RGBColor(255, 255, 255), true}, {RGBColor(255, 255, 0), true},
        {RGBColor(200, 200, 200), true},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.light, c.color.isLight()) << c.color.getHexRGB().c_str();
    // White comes out slightly below 1, so code that uses luminance must not wait for exactly 1.
    EXPECT_NEAR(0.995f, RGBColor(255, 255, 255).luminance(), 0.001f);
    EXPECT_EQ(0.0f, RGBColor(0, 0, 0).luminance());
    EXPECT_NEAR(0.25f, RGBColor(255, 0, 0).luminance(), 0.01f);
    // The result is opaque black or white; the alpha values 0 and 7 of the inputs neither affect
    // the choice nor carry over.
    EXPECT_EQ(RGBA(0, 0, 0, 255), RGBA(255, 255, 255, 0).contrastingColor());
    EXPECT_EQ(RGBA(255, 255, 255, 255), RGBA(0, 0, 0, 7).contrastingColor());
}

TEST(RGBColor, AverageInLab)
{
    RGBColor const a = RGBA(200, 30, 90, 255);
    RGBColor const b = RGBA(10, 180, 60, 100);
    // The end weights must return the inputs exactly, without the small error that a trip through
    // Lab may bring.
    EXPECT_EQ(a, RGBColor::AverageLAB(a, b, 0.0f));
    EXPECT_EQ(b, RGBColor::AverageLAB(a, b, 1.0f));
    RGBColor const samples[] = {a, b, RGBColor(255, 0, 0), RGBColor(0, 0, 255), RGBColor(128, 128, 128)};
    for (RGBColor const& c : samples)
    {
        RGBColor const same = RGBColor::AverageLAB(c, c, 0.5f);
        // Converting to Lab and back can shift a channel by one step even when both inputs are the
        // same colour.
        EXPECT_NEAR(c.r, same.r, 1);
        EXPECT_NEAR(c.g, same.g, 1);
        EXPECT_NEAR(c.b, same.b, 1);
        EXPECT_NEAR(c.a, same.a, 1);
    }
    // Mixing two saturated primaries lands outside the RGB gamut: channels saturate, none wraps to dark.
    RGBColor const mix = RGBColor::AverageLAB(RGBColor(0, 0, 255), RGBColor(255, 255, 0), 0.5f);
    EXPECT_GT(int(mix.r) + mix.g + mix.b, 200);
}

TEST(ColorOptions, DefaultStatusColours)
{
    struct Case
    {
        // A reference, so get() below reads the option itself and not a copy made for this table.
        Resource<RGBColor> const& option;
        RGBColor expected;
    } const cases[] = {
        {ColorOptions::valid_color, RGBColor(49, 127, 67)},      {ColorOptions::error_color, RGBColor(250, 100, 100)},
        {ColorOptions::warning_color, RGBColor(229, 190, 1)},    {ColorOptions::max_color, RGBColor(6, 57, 113)},
        {ColorOptions::mid_color, RGBColor(48, 132, 70)},        {ColorOptions::min_color, RGBColor(204, 6, 5)},
        {ColorOptions::selection_color, RGBColor(255, 182, 59)},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.expected, c.option.get());
}
