/*
 * Checks the conversions between RGB, XYZ, L*a*b*, HSB and HSL, and the palette mapping built on
 * them. Literal reference values fix the scale of each space, and round trips then show that going
 * there and back loses at most one step per channel. Further cases feed in values outside the
 * valid range, where results must saturate or report no hue. The last test maps colours through
 * pairs of L*a*b* colours and derives its expected values from the same conversions.
 */
#include "Base/Colors/HSBColor.h"
#include "Base/Colors/HSLColor.h"
#include "Base/Colors/LABColor.h"
#include "Base/Colors/RGBColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
// The alpha is set afterwards because the three-argument constructor makes the colour opaque. The
// cast wraps instead of clamping, so the alpha passed must lie between 0 and 255.
RGBColor RGBA(int r, int g, int b, int a)
{
    RGBColor c(r, g, b);
    c.a = static_cast<std::uint8_t>(a);
    return c;
}

// The smallest int marks a colour without a hue, such as a grey. Zero cannot serve, since it is
// the hue of pure red.
constexpr int NoHue = std::numeric_limits<int>::min();

// Colour channels may differ by one step because the conversions round or truncate to bytes; alpha
// takes no part in the colour arithmetic and must match exactly.
void ExpectWithinOne(RGBColor const& expected, RGBColor const& actual)
{
    EXPECT_NEAR(expected.r, actual.r, 1) << expected.getHexRGBA().c_str() << " vs " << actual.getHexRGBA().c_str();
    EXPECT_NEAR(expected.g, actual.g, 1) << expected.getHexRGBA().c_str() << " vs " << actual.getHexRGBA().c_str();
    EXPECT_NEAR(expected.b, actual.b, 1) << expected.getHexRGBA().c_str() << " vs " << actual.getHexRGBA().c_str();
    EXPECT_EQ(expected.a, actual.a);
}
} // namespace

TEST(ColorSpaces, XYZAndLabOfReferenceColours)
{
    XYZColor const white(RGBColor(255, 255, 255));
    // White fixes the scale: Y runs from 0 to 1, not to 100, and X and Z end at 0.9505 and 1.089.
    EXPECT_FLOAT_EQ(0.9505f, white.x);
    EXPECT_FLOAT_EQ(1.0f, white.y);
    EXPECT_FLOAT_EQ(1.089f, white.z);
    EXPECT_FLOAT_EQ(1.0f, white.alpha);
    EXPECT_EQ(XYZColor(0.0f, 0.0f, 0.0f, 1.0f), XYZColor(RGBColor(0, 0, 0)));

    struct Case
    {
        RGBColor color;
        // The tolerance follows the precision of the expected numbers: red and blue are given to
        // one decimal, while white and black have exact targets and can be held tighter.
        float l, a, b, tolerance;
    } const cases[] = {
        {RGBColor(255, 255, 255), 100.0f, 0.0f, 0.0f, 0.01f},
        {RGBColor(0, 0, 0), 0.0f, 0.0f, 0.0f, 0.0001f},
        {RGBColor(255, 0, 0), 53.2f, 80.1f, 67.2f, 0.1f},
        {RGBColor(0, 0, 255), 32.3f, 79.2f, -107.9f, 0.1f},
    };
    for (auto const& c : cases)
    {
        LABColor const lab(c.color);
        EXPECT_NEAR(c.l, lab.l, c.tolerance) << c.color.getHexRGB().c_str();
        EXPECT_NEAR(c.a, lab.a, c.tolerance) << c.color.getHexRGB().c_str();
        EXPECT_NEAR(c.b, lab.b, c.tolerance) << c.color.getHexRGB().c_str();
    }
}

TEST(ColorSpaces, RoundTripsThroughXYZLabAndHSB)
{
    // Primaries, greys and mixed colours are covered, and two samples carry an alpha other than
    // 255 so that a conversion that drops alpha is noticed.
    RGBColor const samples[] = {RGBColor(255, 0, 0),     RGBColor(0, 255, 0),   RGBColor(0, 0, 255),
                                RGBColor(255, 255, 255), RGBColor(0, 0, 0),     RGBColor(128, 128, 128),
                                RGBA(12, 200, 99, 0),    RGBA(250, 3, 140, 77), RGBColor(100, 50, 25)};
    for (RGBColor const& c : samples)
    {
        ExpectWithinOne(c, RGBColor(XYZColor(c)));
        ExpectWithinOne(c, RGBColor(LABColor(c)));
        ExpectWithinOne(c, RGBColor(HSBColor(c)));
        ExpectWithinOne(c, RGBColor(HSLColor(c)));
    }
    // Every colour of a coarse grid survives HSB and back.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 15)
                ExpectWithinOne(RGBColor(r, g, b), RGBColor(HSBColor(RGBColor(r, g, b))));
}

TEST(ColorSpaces, OutOfGamutLabSaturates)
{
    // Far outside the gamut: the blue channel saturates instead of wrapping to a dark value.
    RGBColor const c(LABColor(50.0f, 0.0f, -150.0f, 1.0f));
    // With L 50 and b -150, the term for Z is 66/116 + 150/200, about 1.32, which is past the
    // white point's 1.
    EXPECT_EQ(255, c.b);
    EXPECT_EQ(255, c.a);
    // Encoded values beyond the ends limit to 0 and 255.
    RGBColor const bright(XYZColor(2.0f, 2.0f, 2.0f, 1.5f));
    EXPECT_EQ(RGBA(255, 255, 255, 255), bright);
    RGBColor const negative(XYZColor(-1.0f, 0.0f, 0.0f, -0.5f));
    EXPECT_EQ(0, negative.r);
    EXPECT_EQ(0, negative.a);
    // The L*a*b* inverse limits X, Y and Z to the white point.
    XYZColor const limited(LABColor(200.0f, 300.0f, -300.0f, 0.25f));
    // Here the terms for X, Y and Z are about 2.46, 1.86 and 3.36, all above 1, so each component
    // ends at its white value. Alpha passes through unchanged.
    EXPECT_FLOAT_EQ(0.9505f, limited.x);
    EXPECT_FLOAT_EQ(1.0f, limited.y);
    EXPECT_FLOAT_EQ(1.089f, limited.z);
    EXPECT_FLOAT_EQ(0.25f, limited.alpha);
}

TEST(ColorSpaces, HSBFromRGB)
{
    struct Case
    {
        RGBColor color;
        // A full turn of hue is 65536 units, so green at 120 degrees is 65536 / 3, cut to 21845.
        // For (100, 50, 25) the hue is a third of a 60 degree sector, 3640, the saturation is 75 /
        // 100 of 255, cut to 191, and the brightness is the largest channel, 100.
        int hue, saturation, brightness;
    } const cases[] = {
        {RGBColor(255, 0, 0), 0, 255, 255},       {RGBColor(0, 255, 0), 21845, 255, 255},
        {RGBColor(0, 0, 255), 43690, 255, 255},   {RGBColor(255, 128, 0), 5482, 255, 255},
        {RGBColor(100, 50, 25), 3640, 191, 100},  {RGBColor(255, 0, 1), 65493, 255, 255},
        {RGBColor(0, 0, 0), NoHue, 0, 0},         {RGBColor(255, 255, 255), NoHue, 0, 255},
        {RGBColor(128, 128, 128), NoHue, 0, 128},
    };
    for (auto const& c : cases)
    {
        HSBColor const hsb(c.color);
        EXPECT_EQ(c.hue, hsb.hue.value()) << c.color.getHexRGB().c_str();
        EXPECT_EQ(c.saturation, hsb.saturation) << c.color.getHexRGB().c_str();
        EXPECT_EQ(c.brightness, hsb.brightness) << c.color.getHexRGB().c_str();
        EXPECT_EQ(255, hsb.alpha);
    }
    EXPECT_EQ(9, HSBColor(RGBA(1, 2, 3, 9)).alpha);
}

TEST(ColorSpaces, HSBFromValues)
{
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float Inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Vector<4, float> values;
        // Hue arrives in degrees and the other three as fractions of 1. So -30 degrees becomes -30
        // / 360 * 65536, cut to -5461 without being wrapped into one turn, and 0.5 becomes 127.
        // Fractions outside 0 to 1 are clamped, and a NaN fraction ends at 255.
        int hue, saturation, brightness, alpha;
    } const cases[] = {
        {{-30.0f, 1.5f, 0.5f, 1.0f}, -5461, 255, 127, 255},
        {{360.0f, 0.0f, 1.0f, 0.0f}, 65536, 0, 255, 0},
        // Beyond one turn it is kept; beyond the integer range, or not a number, there is no hue.
        {{720.0f, -1.0f, 2.0f, 1.5f}, 131072, 0, 255, 255},
        {{NaN, NaN, 0.2f, NaN}, NoHue, 255, 51, 255},
        {{Inf, 0.5f, 0.5f, -1.0f}, NoHue, 127, 127, 0},
        {{-Inf, 0.5f, 0.5f, 0.5f}, NoHue, 127, 127, 127},
        {{1e9f, 0.5f, 0.5f, 0.5f}, NoHue, 127, 127, 127},
    };
    for (auto const& c : cases)
    {
        HSBColor const hsb(c.values);
        EXPECT_EQ(c.hue, hsb.hue.value()) << c.values[0];
        EXPECT_EQ(c.saturation, hsb.saturation) << c.values[0];
        EXPECT_EQ(c.brightness, hsb.brightness) << c.values[0];
        EXPECT_EQ(c.alpha, hsb.alpha) << c.values[0];
    }
    // The hue of -5461 stands for 330 degrees, halfway between magenta and red, so blue gets half
    // of the brightness 127, cut to 63. The saturation of 1.5 counts as full, which leaves green
    // at 0.
    EXPECT_EQ(RGBA(127, 0, 63, 255), RGBColor(HSBColor(Vector<4, float>(-30.0f, 1.5f, 0.5f, 1.0f))));
}

TEST(ColorSpaces, RGBFromHSBAndHSL)
{
    struct Case
    {
        int hue, saturation, brightness;
        // Whole turns either way give the same colour, and a missing hue with saturation acts as
        // hue 0, red. Truncation shows just beside a sector border: 10923 lies slightly past 60
        // degrees, so red has already dropped to 254.
        RGBColor expected;
    } const cases[] = {
        {65536, 255, 255, RGBColor(255, 0, 0)},    {0, 255, 255, RGBColor(255, 0, 0)},
        {-65536, 255, 255, RGBColor(255, 0, 0)},   {NoHue, 255, 255, RGBColor(255, 0, 0)},
        {NoHue, 0, 128, RGBColor(128, 128, 128)},  {21845, 255, 255, RGBColor(0, 255, 0)},
        {21846, 255, 255, RGBColor(0, 255, 0)},    {32768, 255, 255, RGBColor(0, 255, 255)},
        {-32768, 255, 255, RGBColor(0, 255, 255)}, {10923, 255, 255, RGBColor(254, 255, 0)},
        {54613, 255, 128, RGBColor(127, 0, 128)},
    };
    for (auto const& c : cases)
    {
        auto const s = static_cast<std::uint8_t>(c.saturation);
        auto const v = static_cast<std::uint8_t>(c.brightness);
        EXPECT_EQ(c.expected, RGBColor(HSBColor(Angle<int>(c.hue), s, v, 255))) << c.hue;
        // HSL is held to the same table as HSB: its lightness acts as the largest channel, not as
        // the midpoint between the largest and smallest.
        EXPECT_EQ(c.expected, RGBColor(HSLColor(Angle<int>(c.hue), s, v, 255))) << c.hue;
    }
    // A saturation of 0 gives the grey of the brightness byte whatever the hue; alpha is copied.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(RGBA(v, v, v, 3), RGBColor(HSBColor(Angle<int>(12345), 0, static_cast<std::uint8_t>(v), 3)));
}

TEST(ColorSpaces, HSLFromOtherSpaces)
{
    HSLColor const fromRGB(RGBA(100, 50, 25, 7));
    EXPECT_EQ(HSLColor(Angle<int>(3640), 191, 100, 7), fromRGB);
    XYZColor const xyz(RGBColor(100, 50, 25));
    HSLColor const fromXYZ(xyz);
    HSLColor const viaRGB{RGBColor(xyz)};
    // From XYZ the hue is expected to be 0, while the other three components must equal those
    // reached by way of RGB.
    EXPECT_EQ(0, fromXYZ.hue.value());
    EXPECT_EQ(viaRGB.saturation, fromXYZ.saturation);
    EXPECT_EQ(viaRGB.lightness, fromXYZ.lightness);
    EXPECT_EQ(viaRGB.alpha, fromXYZ.alpha);
}

TEST(ColorSpaces, ConvertColorMapsOntoThePalette)
{
    LABColor const red(RGBColor(255, 0, 0));
    LABColor const blue(RGBColor(0, 0, 255));
    LABColor const green(RGBColor(0, 255, 0));
    LABColor const yellow(RGBColor(255, 255, 0));
    Buffer<std::pair<LABColor, LABColor>> pairs;
    pairs.add({red, blue});
    pairs.add({green, yellow});

    // Dark red lies nearer to the red key than to the green one, so the first pair is chosen and
    // its second colour, blue, is the result.
    RGBColor const darkRed(150, 20, 10);
    LABColor const input(darkRed);
    HSBColor const plain = HSBColor::ConvertColor(input, pairs, false, false);
    EXPECT_EQ(HSBColor(RGBColor(blue)), plain);

    HSBColor const in{RGBColor(XYZColor(input))};
    HSBColor const fromRed{RGBColor(XYZColor(red))};
    HSBColor const adjusted = HSBColor::ConvertColor(input, pairs, true, false);
    EXPECT_EQ(plain.hue, adjusted.hue);
    // The adjustment adds to the target the difference between the input and the matched key. For
    // brightness that is about 255 + 150 - 255 = 150. The sums are formed as int, so they can
    // leave the byte range before the clamp brings them back.
    EXPECT_EQ(std::clamp(plain.saturation + in.saturation - fromRed.saturation, 0, 255), adjusted.saturation);
    EXPECT_EQ(std::clamp(plain.brightness + in.brightness - fromRed.brightness, 0, 255), adjusted.brightness);
    // Guards against the adjustment being a no-op, which equal input and key brightness would
    // hide.
    EXPECT_LT(adjusted.brightness, plain.brightness);

    LABColor halfAlpha = input;
    halfAlpha.alpha = 0.5f;
    // The last flag selects whose alpha is returned: the input's when true, so 0.5 becomes 127,
    // and otherwise the opaque target's 255.
    EXPECT_EQ(127, HSBColor::ConvertColor(halfAlpha, pairs, false, true).alpha);
    EXPECT_EQ(255, HSBColor::ConvertColor(halfAlpha, pairs, false, false).alpha);
    halfAlpha.alpha = 4.0f;
    EXPECT_EQ(255, HSBColor::ConvertColor(halfAlpha, pairs, false, true).alpha);

    // A green input picks the second pair; a tie keeps the earlier pair.
    EXPECT_EQ(HSBColor(RGBColor(yellow)), HSBColor::ConvertColor(LABColor(RGBColor(10, 240, 10)), pairs, false, false));
    Buffer<std::pair<LABColor, LABColor>> tie;
    tie.add({red, blue});
    tie.add({red, yellow});
    // The input equals both keys, so the distances are identical and only the order of the pairs
    // decides.
    EXPECT_EQ(HSBColor(RGBColor(blue)), HSBColor::ConvertColor(red, tie, false, false));

    // Without pairs the colour stays itself.
    EXPECT_EQ(in, HSBColor::ConvertColor(input, Buffer<std::pair<LABColor, LABColor>>(), true, true));
}
