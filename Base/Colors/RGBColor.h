#pragma once
#include <cstdint>
#include <type_traits>

namespace KALTO
{
class ACIColor;
class HSBColor;
class HSLColor;
class LABColor;
class String;
class TranslatedString;
class XYZColor;
template <unsigned int N, typename T> class Vector;

/// The colour value of the system: exactly four bytes, in memory order red, green, blue, alpha.
/// Alpha 255 is opaque, 0 fully transparent. Channels become fractions by multiplying with the
/// single-precision constant nearest to 1/255; fractions become channels by multiplying with 255 and
/// truncating, limited to 0..255.
class RGBColor
{
  public:
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    /// The single-precision constant nearest to 1/255.
    static constexpr float UnitFactor = 1.0f / 255.0f;

    constexpr RGBColor() = default;

    /// Opaque colour; each channel is clamped to 0..255.
    constexpr RGBColor(std::int32_t red, std::int32_t green, std::int32_t blue)
        : r(Clamp(red)), g(Clamp(green)), b(Clamp(blue)), a(255)
    {
    }
    // Four integers would otherwise silently choose a fraction constructor.
    RGBColor(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = delete;

    /// Fractions (1 is full); each × 255 in the argument's precision, limited to 0..255, truncated.
    RGBColor(float red, float green, float blue, float alpha);
    RGBColor(double red, double green, double blue, double alpha);

    /// Red, green, blue, alpha fractions.
    explicit RGBColor(Vector<4, float> const& fractions);
    explicit RGBColor(Vector<4, double> const& fractions);
    /// Red, green, blue fractions; opaque.
    explicit RGBColor(Vector<3, float> const& fractions);
    explicit RGBColor(Vector<3, double> const& fractions);
    /// A grey from component 0, alpha from component 1.
    explicit RGBColor(Vector<2, float> const& fractions);
    explicit RGBColor(Vector<2, double> const& fractions);
    /// An opaque grey.
    explicit RGBColor(Vector<1, float> const& fractions);
    explicit RGBColor(Vector<1, double> const& fractions);

    /// Conversions from the other colour spaces.
    RGBColor(XYZColor const& color);
    RGBColor(LABColor const& color);
    RGBColor(HSBColor const& color);
    RGBColor(HSLColor const& color);
    /// The palette entry of a colour index.
    RGBColor(ACIColor const& color);

    /// Red in bits 31-24, green 23-16, blue 15-8, alpha 7-0.
    constexpr std::uint32_t convertToRGBA32BitColor() const
    {
        return std::uint32_t(r) << 24 | std::uint32_t(g) << 16 | std::uint32_t(b) << 8 | a;
    }
    /// Alpha in bits 31-24, blue 23-16, green 15-8, red 7-0.
    constexpr std::uint32_t convertToABGR32BitColor() const
    {
        return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(g) << 8 | r;
    }
    /// Red in bits 23-16, green 15-8, blue 7-0; alpha is dropped.
    constexpr std::uint32_t convertTo24BitColor() const { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b; }
    static constexpr RGBColor CreateRGBA32BitColor(std::uint32_t word)
    {
        return FromBytes(word >> 24, word >> 16, word >> 8, word);
    }
    static constexpr RGBColor CreateARGB32BitColor(std::uint32_t word)
    {
        return FromBytes(word >> 16, word >> 8, word, word >> 24);
    }
    /// Bits 31-24 are ignored; the colour is opaque.
    static constexpr RGBColor create24BitColor(std::uint32_t word)
    {
        return FromBytes(word >> 16, word >> 8, word, 255);
    }

    /// Two upper-case hexadecimal digits per channel, no prefix.
    String getHexRGB() const;
    String getHexRGBA() const;
    String getHexARGB() const;
    /// The colour named by its getHexRGBA() digits.
    TranslatedString getName() const;

    Vector<3, float> get3F() const;
    Vector<4, float> get4F() const;

    /// The brightness of the colour from its XYZ values (BT.601 weights).
    float luminance() const;
    /// True when luminance() is greater than 0.4.
    bool isLight() const;
    /// Opaque black on light colours, opaque white on dark ones.
    RGBColor contrastingColor() const;

    /// Mixes in RGB, all four channels: weight 0 (or less) gives a, 1 (or more) gives b.
    static RGBColor Average(RGBColor const& a, RGBColor const& b, float weight);
    static RGBColor Average(RGBColor const& a, RGBColor const& b, RGBColor const& c);
    /// Mixes in L*a*b*: weight 0 (or less) gives a, 1 (or more) gives b.
    static RGBColor AverageLAB(RGBColor const& a, RGBColor const& b, float weight);

    /// The one conversion of a value already scaled to 0..255 into a channel: limited to at most 255, then
    /// to at least 0, then truncated. NaN gives 255.
    template <typename T> static constexpr std::uint8_t ClampedChannel(T scaled)
    {
        static_assert(std::is_floating_point_v<T>);
        if (!(scaled <= T(255)))
            return 255;
        if (scaled < T(0))
            return 0;
        return static_cast<std::uint8_t>(scaled);
    }

    constexpr bool operator==(RGBColor const&) const = default;

  private:
    static constexpr std::uint8_t Clamp(std::int32_t v)
    {
        return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    static constexpr RGBColor FromBytes(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha)
    {
        RGBColor c;
        c.r = static_cast<std::uint8_t>(red);
        c.g = static_cast<std::uint8_t>(green);
        c.b = static_cast<std::uint8_t>(blue);
        c.a = static_cast<std::uint8_t>(alpha);
        return c;
    }
};

static_assert(sizeof(RGBColor) == 4, "RGBColor is stored and packed as four bytes");
static_assert(std::is_trivially_copyable_v<RGBColor>);
} // namespace KALTO
