#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Colors/RandomColorOptions.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Math/Angle.h"
#include "Base/Math/Bounds.h"

#include <cstdint>

namespace KALTO
{
/// Random colours: a hue from the options' hue range (or the whole circle), then a saturation and a
/// brightness at or above the minimum that the range holding the hue sets for that saturation, both
/// narrowed by the brightness style. Every draw advances the options' seed, so one generator must not be
/// used by two threads at once; generators with seed 0 share one engine, whose draws are serialised.
class RandomColorGenerator
{
  public:
    enum ColorRangeType : std::int32_t
    {
        hue_range = 0,
        minimum_brightness = 1,
        saturation_range = 2,
        brightness_range = 3,
    };

    using RangeTable = Dictionary<ColorRangeType, Buffer<Bounds<1, int>>>;
    using ColorBounds = Dictionary<RandomColorOptions::HueStyle, RangeTable>;

    RandomColorGenerator();
    explicit RandomColorGenerator(RandomColorOptions const& options);

    RGBColor randomColorRGB() const;
    /// count successive colours of randomColorRGB.
    Buffer<RGBColor> randomColors(unsigned int count) const;

    /// A new table of every hue style's ranges: hue range, the (saturation, minimum brightness) points,
    /// then the saturation and brightness ranges of the first and last point.
    static ColorBounds LoadColorBounds();
    /// The table the generators read: built on first use and never destroyed.
    static ColorBounds const& s_color_dictionary;

  private:
    friend struct RandomColorGeneratorAccess;

    int randomWithin(Bounds<1, int> const& bounds) const;
    Angle<short> pickHue() const;
    static Bounds<1, int> getHueRange(int);
    static Bounds<1, int> getHueRange_s(RandomColorOptions::HueStyle style);
    RangeTable getColorInfo(Angle<int> angle) const;
    Bounds<1, int> getSaturationRange(Angle<short> const& hue) const;
    unsigned char pickSaturation(Angle<short> const& hue) const;
    unsigned char getMinimumBrightness(Angle<short> const& hue, unsigned char saturation) const;
    unsigned char pickBrightness(Angle<short> const& hue, unsigned char saturation) const;

    mutable RandomColorOptions m_options;
};
} // namespace KALTO
