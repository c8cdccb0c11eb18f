/*
 * Draws colours in three dependent steps: a hue from the chosen style's range, a saturation from
 * the style range that holds that hue, and a brightness whose range may depend on both. The steps
 * share randomWithin, which either advances the seed kept in the options or takes a number from a
 * process-wide engine. The ranges come from a constant table, turned into a dictionary on first
 * use and shared by the generators. Each seeded draw starts from the state the last one left, so
 * the order hue, saturation, brightness is part of what a seed reproduces.
 */
#include "Base/Colors/RandomColorGenerator.h"

#include "Base/Colors/HSBColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>

namespace KALTO
{
namespace
{
using Range = Bounds<1, int>;

// Also carries the (saturation, minimum brightness) points, where the second number may be the
// smaller, as in (100, 50), so the two numbers must come back in the order given.
Range MakeRange(int lower, int upper)
{
    return Range(Vertex<1, int>(Vector<1, int>(lower)), Vertex<1, int>(Vector<1, int>(upper)));
}

int Lower(Range const& range)
{
    return range.minimum()[0];
}

int Upper(Range const& range)
{
    return range.maximum()[0];
}

struct HueStyleTable
{
    RandomColorOptions::HueStyle style;
    int hueLower, hueUpper;
    // Rows of points in use; the rows after them are zero filler and must not be read as points.
    int pointCount;
    // Saturation must rise strictly from row to row: getMinimumBrightness divides by the
    // difference of neighbours, and LoadColorBounds takes the first and last rows as the extremes.
    int points[9][2];
};

// Per hue style: its hue range in degrees and its (saturation, minimum brightness) points in percent.
// Constant data, so that a generator used while other statics are being made finds it complete.
constexpr HueStyleTable HueStyles[] = {
    {RandomColorOptions::monochrome, 0, 0, 2, {{0, 0}, {100, 0}}},
    {RandomColorOptions::red,
     -26,
     18,
     9,
     {{20, 100}, {30, 92}, {40, 89}, {50, 85}, {60, 78}, {70, 70}, {80, 60}, {90, 55}, {100, 50}}},
    {RandomColorOptions::orange, 19, 46, 7, {{20, 100}, {30, 93}, {40, 88}, {50, 86}, {60, 85}, {70, 70}, {100, 70}}},
    {RandomColorOptions::yellow,
     47,
     62,
     8,
     {{25, 100}, {40, 94}, {50, 89}, {60, 86}, {70, 84}, {80, 82}, {90, 80}, {100, 75}}},
    {RandomColorOptions::green,
     63,
     178,
     8,
     {{30, 100}, {40, 90}, {50, 85}, {60, 81}, {70, 74}, {80, 64}, {90, 50}, {100, 40}}},
    {RandomColorOptions::blue,
     179,
     257,
     9,
     {{20, 100}, {30, 86}, {40, 80}, {50, 74}, {60, 60}, {70, 52}, {80, 44}, {90, 39}, {100, 35}}},
    {RandomColorOptions::purple,
     258,
     282,
     9,
     {{20, 100}, {30, 87}, {40, 79}, {50, 70}, {60, 65}, {70, 59}, {80, 52}, {90, 45}, {100, 42}}},
    {RandomColorOptions::pink, 283, 334, 7, {{20, 100}, {30, 90}, {40, 86}, {60, 84}, {80, 80}, {90, 75}, {100, 73}}},
};

RandomColorGenerator::ColorBounds const& ColorDictionary()
{
    // Never destroyed: generators may still draw while other statics are torn down at exit.
    static auto const* const table = new RandomColorGenerator::ColorBounds(RandomColorGenerator::LoadColorBounds());
    return *table;
}

// The engine of every unseeded generator. Its draws are serialised: the engine itself is not thread-safe.
class SharedEngine
{
  public:
    static SharedEngine& Instance()
    {
        // Created at the first unseeded draw, so a std::srand call affects the engine only if it
        // comes before that. Like the table, it is never deleted, so draws during exit still find
        // it.
        static auto* const engine = new SharedEngine();
        return *engine;
    }

    // An engine output other than 0, less one: 0 to 4294967294.
    std::uint32_t draw()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::uint32_t x;
        // Dropping 0 and subtracting one makes the largest result equal the divisor in
        // randomWithin, so the fraction there runs from exactly 0 to exactly 1.
        do
            x = static_cast<std::uint32_t>(m_engine());
        while (x == 0);
        return x - 1;
    }

  private:
    // One value of the C runtime's generator seeds the engine, once per process.
    SharedEngine() : m_engine(static_cast<std::uint32_t>(std::rand())) {}

    std::mutex m_mutex;
    std::mt19937 m_engine;
};

// A degree count of the hue circle as an angle unit count, in single precision, truncated.
int DegreesToUnits(int degrees)
{
    // Uses the same single-precision steps as pickHue, so a whole-degree hue compares equal to its
    // range limit: 18 degrees is 3276 units in both places.
    return static_cast<int>(static_cast<float>(degrees) / 180.0f * 32768.0f);
}

Buffer<Range> const* Entry(RandomColorGenerator::RangeTable const& table, RandomColorGenerator::ColorRangeType type)
{
    // A missing entry and an empty one both give null, so callers may use first() on any other
    // result. The pointer leads into the table and is valid only while that table lives.
    auto const found = table.find(type);
    return found == table.end() || found->second.isEmpty() ? nullptr : &found->second;
}
} // namespace

// Bound during static initialisation. The functions here call ColorDictionary() instead, so they
// also work for a static object initialised before this reference.
RandomColorGenerator::ColorBounds const& RandomColorGenerator::s_color_dictionary = ColorDictionary();

RandomColorGenerator::RandomColorGenerator() = default;

RandomColorGenerator::RandomColorGenerator(RandomColorOptions const& options) : m_options(options) {}

RandomColorGenerator::ColorBounds RandomColorGenerator::LoadColorBounds()
{
    ColorBounds table;
    for (HueStyleTable const& style : HueStyles)
    {
        Buffer<Range> points;
        for (int i = 0; i < style.pointCount; ++i)
            points.add(MakeRange(style.points[i][0], style.points[i][1]));
        RangeTable ranges;
        ranges[hue_range].add(MakeRange(style.hueLower, style.hueUpper));
        // Points run from low to high saturation while brightness falls, hence first to last here
        // and last to first below. Red gives saturation 20 to 100 and brightness 50 to 100.
        ranges[saturation_range].add(MakeRange(Lower(points.first()), Lower(points.last())));
        ranges[brightness_range].add(MakeRange(Upper(points.last()), Upper(points.first())));
        // The points are moved only after the two ranges above have been read from them.
        ranges[minimum_brightness] = std::move(points);
        table[style.style] = std::move(ranges);
    }
    return table;
}

int RandomColorGenerator::randomWithin(Bounds<1, int> const& bounds) const
{
    int const lower = Lower(bounds);
    int const upper = Upper(bounds);
    if (m_options.seed != 0)
    {
        // A linear congruential step that keeps the state below 233280. Seed 1 becomes 58598, a
        // fraction of about 0.251, which gives 25 in the range 0 to 100.
        m_options.seed = (m_options.seed * 9301u + 49297u) % 233280u;
        // A negative lower bound counts as 0 in the seeded sequence, so red's -26 to 18 yields 0
        // to 17. The fraction stays below 1, so the upper bound is not reached unless the range is
        // a single value.
        double const lo = std::max(0, lower);
        return static_cast<int>(std::floor(lo + (double(m_options.seed) / 233280.0) * (upper - lo)));
    }
    std::uint32_t const u = SharedEngine::Instance().draw();
    // The subtraction is done unsigned because a signed one could overflow for bounds far apart.
    auto const span = static_cast<std::int32_t>(static_cast<std::uint32_t>(upper) - static_cast<std::uint32_t>(lower));
    // The upper bound comes up only for the largest draw. Half way, 2147483647 over 55 to 100
    // gives 22.5, truncated to 22, so 77.
    return lower + static_cast<int>(std::trunc(double(u) * span / 4294967294.0));
}

Angle<short> RandomColorGenerator::pickHue() const
{
    // A red hue may be negative here; -26 becomes 334 so that it lies on the circle from 0 to 360.
    int h = randomWithin(getHueRange_s(m_options.hue_style));
    if (h < 0)
        h += 360;
    // Through 32 bits into the 16-bit angle: 180 to 359 degrees become negative, 360 becomes 0.
    auto const units = static_cast<std::int32_t>(static_cast<float>(h) / 180.0f * 32768.0f);
    return Angle<short>(static_cast<short>(units));
}

Bounds<1, int> RandomColorGenerator::getHueRange(int)
{
    return MakeRange(0, 360);
}

Bounds<1, int> RandomColorGenerator::getHueRange_s(RandomColorOptions::HueStyle style)
{
    ColorBounds const& table = ColorDictionary();
    // any_hue has no table entry and so falls through to the whole circle.
    auto const found = table.find(style);
    if (found != table.end())
        if (Buffer<Range> const* range = Entry(found->second, hue_range))
            return range->first();
    return MakeRange(0, 360);
}

RandomColorGenerator::RangeTable RandomColorGenerator::getColorInfo(Angle<int> angle) const
{
    std::int64_t const value = angle.value();
    // Brings any angle, negative or beyond a full turn, to 0 to 65536 units; -4734 becomes 60802.
    // An exact negative turn gives 65536, which the red shift below takes back to 0.
    std::int64_t n = value >= 0 ? value % 65536 : 65536 - (-value % 65536);
    double const degrees = double(n) * 180.0 / 32768.0;
    // The red range spans the top of the circle.
    if (degrees >= 334.0 && degrees <= 360.0)
        n -= 65536;
    for (auto const& [style, ranges] : ColorDictionary())
    {
        Buffer<Range> const* hue = Entry(ranges, hue_range);
        if (!hue)
            continue;
        Range const& range = hue->first();
        // Monochrome's range of 0 to 0 would otherwise match hue 0, which belongs to red.
        if (Lower(range) == 0 && Upper(range) == 0)
            continue;
        if (DegreesToUnits(Lower(range)) <= n && n <= DegreesToUnits(Upper(range)))
            return ranges;
    }
    // Reached for an angle between two ranges, such as 18.5 degrees. The whole-degree hues of
    // pickHue always find a range.
    return RangeTable();
}

Bounds<1, int> RandomColorGenerator::getSaturationRange(Angle<short> const& hue) const
{
    RangeTable const info = getColorInfo(Angle<int>(hue));
    if (Buffer<Range> const* range = Entry(info, saturation_range))
        return range->first();
    return MakeRange(0, 0);
}

unsigned char RandomColorGenerator::pickSaturation(Angle<short> const& hue) const
{
    // Tested before the hue style, so with any_brightness even monochrome gets a drawn saturation.
    // The returns of 0 below make no draw and leave the seed as it is.
    if (m_options.brightness_style == RandomColorOptions::any_brightness)
        return static_cast<unsigned char>(randomWithin(MakeRange(0, 100)));
    if (m_options.hue_style == RandomColorOptions::monochrome)
        return 0;
    // Must stay a named local: range points into it until the limits have been read.
    RangeTable const info = getColorInfo(Angle<int>(hue));
    Buffer<Range> const* range = Entry(info, saturation_range);
    if (!range)
        return 0;
    int lower = Lower(range->first());
    int upper = Upper(range->first());
    switch (m_options.brightness_style)
    {
    case RandomColorOptions::vivid:
        lower = 55;
        break;
    case RandomColorOptions::pale:
        upper = 55;
        break;
    case RandomColorOptions::dark:
        // Keeps to the ten most saturated percent, 90 to 100 for the styles in the table.
        lower = upper - 10;
        break;
    default:
        break;
    }
    return static_cast<unsigned char>(randomWithin(MakeRange(lower, upper)));
}

unsigned char RandomColorGenerator::getMinimumBrightness(Angle<short> const& hue, unsigned char saturation) const
{
    RangeTable const info = getColorInfo(Angle<int>(hue));
    Buffer<Range> const* points = Entry(info, minimum_brightness);
    if (!points)
        return 0;
    int const s = saturation;
    // Writing i + 1 < size avoids the unsigned wrap that size - 1 would have on an empty buffer.
    for (unsigned int i = 0; i + 1 < points->size(); ++i)
    {
        int const x0 = Lower((*points)[i]);
        int const y0 = Upper((*points)[i]);
        int const x1 = Lower((*points)[i + 1]);
        int const y1 = Upper((*points)[i + 1]);
        // A saturation shared by two segments is taken from the earlier one; one outside the
        // points ends at the 0 below, as monochrome's 0 does at hue 0.
        if (x0 <= s && s <= x1)
        {
            // The slope is truncated before it is applied.
            int const slope = (y1 - y0) / (x1 - x0);
            return static_cast<unsigned char>(y0 + (s - x0) * slope);
        }
    }
    return 0;
}

unsigned char RandomColorGenerator::pickBrightness(Angle<short> const& hue, unsigned char saturation) const
{
    int const minimum = getMinimumBrightness(hue, saturation);
    Range range = MakeRange(minimum, 100);
    switch (m_options.brightness_style)
    {
    case RandomColorOptions::any_brightness:
        range = MakeRange(0, 100);
        break;
    case RandomColorOptions::vivid:
    case RandomColorOptions::pale:
        // Half way from the minimum to full brightness: a minimum of 69 gives 84 to 100.
        range = MakeRange((minimum + 100) / 2, 100);
        break;
    case RandomColorOptions::dark:
        // May pass 100: yellow at saturation 90 has a minimum of 82, so the range ends at 102. The
        // percent conversion in randomColorRGB limits the result.
        range = MakeRange(minimum, minimum + 20);
        break;
    default:
        break;
    }
    return static_cast<unsigned char>(randomWithin(range));
}

RGBColor RandomColorGenerator::randomColorRGB() const
{
    // Separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated in any order.
    Angle<short> const hue = pickHue();
    unsigned char const saturation = pickSaturation(hue);
    unsigned char const brightness = pickBrightness(hue, saturation);
    // An unseeded generator stays on the shared engine.
    if (m_options.seed != 0)
        ++m_options.seed;
    auto const percent = [](unsigned char value)
    { return RGBColor::ClampedChannel(std::min(std::max(value / 100.0f, 0.0f), 1.0f) * 255.0f); };
    // Undoes the wrap into 16 bits made by pickHue: -4734 becomes 60802 units again, about 334
    // degrees.
    int const units = hue.value() < 0 ? hue.value() + 65536 : hue.value();
    return RGBColor(HSBColor(Angle<int>(units), percent(saturation), percent(brightness), 255));
}

Buffer<RGBColor> RandomColorGenerator::randomColors(unsigned int count) const
{
    Buffer<RGBColor> colors;
    colors.setCapacity(count);
    for (unsigned int i = 0; i < count; ++i)
        colors.add(randomColorRGB());
    return colors;
}
} // namespace KALTO
