/*
 * Builds colours from fractions and other colour spaces, and gives back hexadecimal text,
 * fractions, brightness and mixtures. The fraction constructors meet in FromFractions, which
 * scales and truncates each channel; both Average functions end there too, because they collect
 * their result in a vector. AverageLAB instead mixes in L*a*b* and converts the result back.
 */
#include "Base/Colors/RGBColor.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/LABColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
namespace
{
template <typename T> std::uint8_t Channel(T fraction)
{
    // 0.5 becomes 127.5 and is cut to 127; -0.2 gives 0 and 1.5 gives 255.
    return RGBColor::ClampedChannel(fraction * T(255));
}

template <typename T> RGBColor FromFractions(T red, T green, T blue, T alpha)
{
    RGBColor color;
    color.r = Channel(red);
    color.g = Channel(green);
    color.b = Channel(blue);
    color.a = Channel(alpha);
    return color;
}
} // namespace

RGBColor::RGBColor(float red, float green, float blue, float alpha) : RGBColor(FromFractions(red, green, blue, alpha))
{
}

RGBColor::RGBColor(double red, double green, double blue, double alpha)
    : RGBColor(FromFractions(red, green, blue, alpha))
{
}

RGBColor::RGBColor(Vector<4, float> const& v) : RGBColor(FromFractions(v[0], v[1], v[2], v[3])) {}
RGBColor::RGBColor(Vector<4, double> const& v) : RGBColor(FromFractions(v[0], v[1], v[2], v[3])) {}
// The literal for alpha must have the vector's element type, because FromFractions deduces a
// single T from all four arguments.
RGBColor::RGBColor(Vector<3, float> const& v) : RGBColor(FromFractions(v[0], v[1], v[2], 1.0f)) {}
RGBColor::RGBColor(Vector<3, double> const& v) : RGBColor(FromFractions(v[0], v[1], v[2], 1.0)) {}
RGBColor::RGBColor(Vector<2, float> const& v) : RGBColor(FromFractions(v[0], v[0], v[0], v[1])) {}
RGBColor::RGBColor(Vector<2, double> const& v) : RGBColor(FromFractions(v[0], v[0], v[0], v[1])) {}
RGBColor::RGBColor(Vector<1, float> const& v) : RGBColor(FromFractions(v[0], v[0], v[0], 1.0f)) {}
RGBColor::RGBColor(Vector<1, double> const& v) : RGBColor(FromFractions(v[0], v[0], v[0], 1.0)) {}

RGBColor::RGBColor(ACIColor const& color) : RGBColor(color.getRBGAColor()) {}

RGBColor::RGBColor(LABColor const& color) : RGBColor(XYZColor(color)) {}

String RGBColor::getHexRGB() const
{
    // The channels are joined in reading order, so (255, 128, 0) gives FF8000.
    String text = String::ToHex(r);
    text.append(String::ToHex(g)).append(String::ToHex(b));
    return text;
}

String RGBColor::getHexRGBA() const
{
    String text = getHexRGB();
    text.append(String::ToHex(a));
    return text;
}

String RGBColor::getHexARGB() const
{
    String text = String::ToHex(a);
    text.append(getHexRGB());
    return text;
}

TranslatedString RGBColor::getName() const
{
    return TranslatedString(getHexRGBA());
}

Vector<3, float> RGBColor::get3F() const
{
    return Vector<3, float>(r * UnitFactor, g * UnitFactor, b * UnitFactor);
}

Vector<4, float> RGBColor::get4F() const
{
    return Vector<4, float>(r * UnitFactor, g * UnitFactor, b * UnitFactor, a * UnitFactor);
}

float RGBColor::luminance() const
{
    XYZColor const xyz(*this);
    // The weights sum to 1 and are applied to x, y and z, not to r, g and b. The reference white
    // (0.9505, 1, 1.089) gives about 0.995.
    return (0.299f * xyz.x + 0.587f * xyz.y) + 0.114f * xyz.z;
}

bool RGBColor::isLight() const
{
    return luminance() > 0.4f;
}

RGBColor RGBColor::contrastingColor() const
{
    return isLight() ? RGBColor(0, 0, 0) : RGBColor(255, 255, 255);
}

RGBColor RGBColor::Average(RGBColor const& a, RGBColor const& b, float weight)
{
    // Returning the input itself avoids a trip through fractions. A NaN weight passes both tests
    // and makes all four channels 255.
    if (weight <= 0.0f)
        return a;
    if (weight >= 1.0f)
        return b;
    Vector<4, float> const fa = a.get4F();
    Vector<4, float> const fb = b.get4F();
    Vector<4, float> mixed;
    // Alpha is mixed like a colour channel and does not weight the others, so a fully transparent
    // colour still tints the result. Channels 0 and 255 at weight 0.5 give 127.
    for (unsigned int i = 0; i < 4; ++i)
        mixed[i] = weight * fb[i] + (1.0f - weight) * fa[i];
    return RGBColor(mixed);
}

RGBColor RGBColor::Average(RGBColor const& a, RGBColor const& b, RGBColor const& c)
{
    Vector<4, float> const fa = a.get4F();
    Vector<4, float> const fb = b.get4F();
    Vector<4, float> const fc = c.get4F();
    Vector<4, float> mixed;
    for (unsigned int i = 0; i < 4; ++i)
        mixed[i] = ((fa[i] + fb[i]) + fc[i]) / 3.0f;
    return RGBColor(mixed);
}

RGBColor RGBColor::AverageLAB(RGBColor const& a, RGBColor const& b, float weight)
{
    // At the ends the input is returned exactly, without the rounding of a conversion to L*a*b*
    // and back.
    if (weight <= 0.0f)
        return a;
    if (weight >= 1.0f)
        return b;
    LABColor const la(a);
    LABColor const lb(b);
    float const keep = 1.0f - weight;
    LABColor mixed;
    mixed.l = keep * la.l + weight * lb.l;
    mixed.a = keep * la.a + weight * lb.a;
    mixed.b = keep * la.b + weight * lb.b;
    mixed.alpha = keep * la.alpha + weight * lb.alpha;
    // Only here is the mixture cut to 8-bit channels; until then it stays in floating point.
    return RGBColor(mixed);
}
} // namespace KALTO
