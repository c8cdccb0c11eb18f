/*
 * Checks RandomColorGenerator from its single steps up to whole colours. A colour is built by
 * picking a hue, then a saturation that depends on the hue, then a brightness that depends on
 * both, with limits taken from a table of hue ranges. The seed in the options decides the mode: a
 * nonzero seed advances with every draw and gives a repeatable sequence, while 0 stays 0 and gives
 * unrepeatable draws. Drawing works on const generators yet changes this seed, so the number and
 * order of calls matter. RandomColorGeneratorAccess opens the private steps to the tests.
 */
#include "Base/Colors/RandomColorGenerator.h"

#include "Base/Colors/HSBColor.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace KALTO
{
// Reaches the generator's single steps.
struct RandomColorGeneratorAccess
{
    static int randomWithin(RandomColorGenerator const& g, int lower, int upper)
    {
        return g.randomWithin(Range(lower, upper));
    }
    static Angle<short> pickHue(RandomColorGenerator const& g) { return g.pickHue(); }
    static Bounds<1, int> getHueRange(int style) { return RandomColorGenerator::getHueRange(style); }
    static Bounds<1, int> getHueRange_s(int style)
    {
        return RandomColorGenerator::getHueRange_s(static_cast<RandomColorOptions::HueStyle>(style));
    }
    // Takes units of 65536 to the full turn as an int, so that tests can also pass angles beyond
    // the 16-bit range. The pair (-1, -1) reports that no range holds the angle.
    static Bounds<1, int> hueRangeOfAngle(RandomColorGenerator const& g, int units)
    {
        auto const info = g.getColorInfo(Angle<int>(units));
        auto const found = info.find(RandomColorGenerator::hue_range);
        return found == info.end() ? Range(-1, -1) : found->second.first();
    }
    static int minimumBrightness(RandomColorGenerator const& g, int degrees, int saturation)
    {
        return g.getMinimumBrightness(HueAngle(degrees), static_cast<unsigned char>(saturation));
    }
    static Bounds<1, int> saturationRange(RandomColorGenerator const& g, int degrees)
    {
        return g.getSaturationRange(HueAngle(degrees));
    }
    static int pickSaturation(RandomColorGenerator const& g, int degrees)
    {
        return g.pickSaturation(HueAngle(degrees));
    }
    static int pickBrightness(RandomColorGenerator const& g, int degrees, int saturation)
    {
        return g.pickBrightness(HueAngle(degrees), static_cast<unsigned char>(saturation));
    }
    // Reads the current state, not the starting value: after a seeded draw it has moved on.
    static std::uint64_t seed(RandomColorGenerator const& g) { return g.m_options.seed; }

    static Bounds<1, int> Range(int lower, int upper)
    {
        return Bounds<1, int>(Vertex<1, int>(Vector<1, int>(lower)), Vertex<1, int>(Vector<1, int>(upper)));
    }
    static Angle<short> HueAngle(int degrees)
    {
        // Truncates to whole units and then wraps into 16 bits: 200 degrees give 36408.9, then
        // 36408, then -29128. The step through int matters, because converting a float straight to
        // a short that cannot hold it is undefined.
        return Angle<short>(static_cast<short>(static_cast<int>(degrees / 180.0f * 32768.0f)));
    }
};
} // namespace KALTO

using namespace KALTO;
using Access = RandomColorGeneratorAccess;

namespace
{
// Takes plain ints so that tables can list styles as numbers.
RandomColorOptions Options(int hue, int brightness, std::uint64_t seed)
{
    RandomColorOptions options;
    options.hue_style = static_cast<RandomColorOptions::HueStyle>(hue);
    options.brightness_style = static_cast<RandomColorOptions::BrightnessStyle>(brightness);
    options.seed = seed;
    return options;
}

// Turns bounds into a pair, which the checks can compare and print directly.
std::pair<int, int> Pair(Bounds<1, int> const& b)
{
    return {b.minimum()[0], b.maximum()[0]};
}
} // namespace

TEST(RandomColorGenerator, DefaultOptions)
{
    RandomColorOptions const a;
    RandomColorOptions const b;
    EXPECT_EQ(-1, a.reserved);
    EXPECT_EQ(RandomColorOptions::any_hue, a.hue_style);
    EXPECT_EQ(RandomColorOptions::pale, a.brightness_style);
    // Default options get differing seeds, so two generators made from them do not repeat each
    // other; a repeatable sequence needs an explicit seed.
    EXPECT_NE(a.seed, b.seed);
}

TEST(RandomColorGenerator, BoundsTable)
{
    auto const table = RandomColorGenerator::LoadColorBounds();
    EXPECT_EQ(8u, table.size());
    // From style 2 on, the ranges follow each other round the circle in whole degrees, from -26 to
    // 334, which are the same angle. Style 2 starts below 0 because it spans the zero point. Style
    // 1 stands apart with the single hue 0. The last column counts the points of the minimum
    // brightness curve.
    struct Case
    {
        int style;
        std::pair<int, int> hue, saturation, brightness;
        unsigned int points;
    } const cases[] = {
        {1, {0, 0}, {0, 100}, {0, 0}, 2},         {2, {-26, 18}, {20, 100}, {50, 100}, 9},
        {3, {19, 46}, {20, 100}, {70, 100}, 7},   {4, {47, 62}, {25, 100}, {75, 100}, 8},
        {5, {63, 178}, {30, 100}, {40, 100}, 8},  {6, {179, 257}, {20, 100}, {35, 100}, 9},
        {7, {258, 282}, {20, 100}, {42, 100}, 9}, {8, {283, 334}, {20, 100}, {73, 100}, 7},
    };
    for (auto const& c : cases)
    {
        auto const& ranges = table.at(static_cast<RandomColorOptions::HueStyle>(c.style));
        EXPECT_EQ(c.hue, Pair(ranges.at(RandomColorGenerator::hue_range).first())) << c.style;
        EXPECT_EQ(c.saturation, Pair(ranges.at(RandomColorGenerator::saturation_range).first())) << c.style;
        EXPECT_EQ(c.brightness, Pair(ranges.at(RandomColorGenerator::brightness_range).first())) << c.style;
        EXPECT_EQ(c.points, ranges.at(RandomColorGenerator::minimum_brightness).size()) << c.style;
        EXPECT_EQ(c.hue, Pair(Access::getHueRange_s(c.style))) << c.style;
    }
    // Styles that are not in the table fall back to the full circle instead of failing.
    for (int style : {0, 9, -1})
        EXPECT_EQ(std::make_pair(0, 360), Pair(Access::getHueRange_s(style)));
    // Unlike getHueRange_s, this one gives the full circle for 2 as well, although the table has a
    // style of that number.
    for (int any : {0, 2, 77})
        EXPECT_EQ(std::make_pair(0, 360), Pair(Access::getHueRange(any)));
    EXPECT_EQ(table.size(), RandomColorGenerator::s_color_dictionary.size());
}

TEST(RandomColorGenerator, SeededDraws)
{
    RandomColorGenerator const g(Options(0, 0, 1));
    // The drawn value and the seed left behind are both fixed here, so a change to the generator's
    // arithmetic, which would alter every seeded sequence, shows up at once.
    EXPECT_EQ(90, Access::randomWithin(g, 0, 360));
    EXPECT_EQ(58598u, Access::seed(g));

    // A seeded draw never reaches its upper bound and raises a negative lower bound to 0.
    RandomColorGenerator const h(Options(0, 0, 12345));
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i)
    {
        int const v = Access::randomWithin(h, -26, 18);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 17);
        seen.insert(v);
        // Equal bounds give that value, even though a seeded draw otherwise stays below its upper
        // bound.
        int const w = Access::randomWithin(h, 5, 5);
        ASSERT_EQ(5, w);
    }
    // The values 0 to 17 make 18, and each of them must turn up: the raised lower bound may not
    // leave gaps.
    EXPECT_EQ(18u, seen.size());
}

TEST(RandomColorGenerator, UnseededDrawsCoverTheWholeRange)
{
    RandomColorGenerator const g(Options(0, 0, 0));
    // Both start outside the range, so the first draw replaces them.
    int lowest = 1000, highest = -1000;
    for (int i = 0; i < 20000; ++i)
    {
        int const v = Access::randomWithin(g, -26, 18);
        // Without a seed the negative lower bound is kept, unlike in the seeded case.
        ASSERT_GE(v, -26);
        ASSERT_LE(v, 18);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(-26, lowest);
    // The upper bound 18 is allowed but not demanded, so 17 is enough.
    EXPECT_GE(highest, 17);
    EXPECT_EQ(0u, Access::seed(g));
}

TEST(RandomColorGenerator, RangeLookupByAngle)
{
    RandomColorGenerator const g(Options(0, 0, 1));
    // Range ends count in units truncated toward zero. 19 degrees are 3458.8 units, so 3458
    // already belongs to 19..46. 334 degrees end at 60802, and -26 degrees become -4733, the same
    // angle as 60803, so the neighbouring ranges meet there without overlapping. 65536 is a full
    // turn and finds the same range as 0.
    struct Case
    {
        int units;
        std::pair<int, int> range;
    } const cases[] = {
        {-29128, {179, 257}}, // 200 degrees as a 16-bit angle
        {36408, {179, 257}},  {60802, {283, 334}}, {60803, {-26, 18}},  {-4734, {283, 334}},
        {0, {-26, 18}},       {65536, {-26, 18}},  {-65536, {-26, 18}}, {3276, {-26, 18}},
        {3458, {19, 46}},     {11286, {47, 62}},   {20000, {63, 178}},  {51000, {258, 282}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.range, Pair(Access::hueRangeOfAngle(g, c.units))) << c.units;
    // Between the whole-degree ends of two ranges (18.001 degrees) no range holds the angle.
    EXPECT_EQ(std::make_pair(-1, -1), Pair(Access::hueRangeOfAngle(g, 3277)));
}

TEST(RandomColorGenerator, MinimumBrightnessAndRanges)
{
    RandomColorGenerator const g(Options(0, 1, 1));
    // A saturation outside the curve gives 0, that is, no lower limit: at hue 0 the curve starts
    // at 20, so 10 falls out, and 101 lies past its end.
    struct Case
    {
        int degrees, saturation, minimum;
    } const cases[] = {
        {0, 25, 100}, {0, 75, 65},  {0, 10, 0},    {55, 90, 82}, {55, 100, 80},
        {0, 20, 100}, {0, 100, 55}, {200, 65, 60}, {30, 101, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.minimum, Access::minimumBrightness(g, c.degrees, c.saturation)) << c.degrees << " " << c.saturation;
    EXPECT_EQ(std::make_pair(25, 100), Pair(Access::saturationRange(g, 55)));

    // Dark on yellow at saturation 90 draws from [82, 102]; a brightness above 100 saturates the byte.
    RandomColorGenerator const dark(Options(4, 3, 777));
    bool above = false;
    for (int i = 0; i < 400; ++i)
    {
        // The draw excludes its upper bound 102, so 101 is the highest result and the only one
        // that sets the flag.
        int const v = Access::pickBrightness(dark, 55, 90);
        ASSERT_GE(v, 82);
        ASSERT_LE(v, 101);
        above = above || v > 100;
    }
    EXPECT_TRUE(above);
    // Vivid, pale and dark narrow the saturation range of the hue's range.
    struct Narrow
    {
        int brightness;
        int lowest, highest;
    } const narrows[] = {{1, 55, 99}, {2, 20, 54}, {3, 90, 99}, {0, 0, 99}};
    // The highest values lie one below the real bound, because seeded draws exclude it. Style 0
    // starts at 0, below the 20 of the hue's own range, so it does not use that range at all.
    for (auto const& n : narrows)
    {
        RandomColorGenerator const s(Options(2, n.brightness, 99));
        for (int i = 0; i < 300; ++i)
        {
            int const v = Access::pickSaturation(s, 10);
            ASSERT_GE(v, n.lowest) << n.brightness;
            ASSERT_LE(v, n.highest) << n.brightness;
        }
    }
}

TEST(RandomColorGenerator, Hues)
{
    for (std::uint64_t seed : {1ull, 2ull, 99ull, 123456789ull})
    {
        // A seeded draw raises the lower bound -26 to 0, so only 0 to 17 degrees can appear.
        RandomColorGenerator const red(Options(RandomColorOptions::red, 1, seed));
        for (int i = 0; i < 200; ++i)
        {
            int const units = Access::pickHue(red).value();
            ASSERT_GE(units, 0);
            ASSERT_LE(units, static_cast<int>(17 / 180.0f * 32768.0f));
        }
        RandomColorGenerator const mono(Options(RandomColorOptions::monochrome, 1, seed));
        EXPECT_EQ(0, Access::pickHue(mono).value());
    }
    // With seed 0 the part of the range below zero is reachable as well.
    RandomColorGenerator const unseededRed(Options(RandomColorOptions::red, 1, 0));
    bool wrapped = false;
    for (int i = 0; i < 2000; ++i)
    {
        int const units = Access::pickHue(unseededRed).value();
        // 334 to 359 degrees are negative 16-bit angles.
        ASSERT_TRUE(units >= -4734 || units <= 3276) << units;
        wrapped = wrapped || units < 0;
    }
    EXPECT_TRUE(wrapped);
}

TEST(RandomColorGenerator, SequencesAreReproducible)
{
    RandomColorGenerator const a(Options(RandomColorOptions::blue, RandomColorOptions::pale, 4242));
    RandomColorGenerator const b(Options(RandomColorOptions::blue, RandomColorOptions::pale, 4242));
    RandomColorGenerator const c(Options(RandomColorOptions::blue, RandomColorOptions::pale, 4242));
    Buffer<RGBColor> const batch = a.randomColors(20);
    ASSERT_EQ(20u, batch.size());
    for (unsigned int i = 0; i < batch.size(); ++i)
    {
        // A batch must equal the same number of single calls, so randomColors may not draw or step
        // the seed in any other way.
        EXPECT_EQ(batch[i], b.randomColorRGB());
        // Blue hues come out blue.
        HSBColor const hsb(batch[i]);
        // Slightly wider than the 179 to 257 degrees of the table, since rounding to 8-bit
        // channels shifts the hue that is computed back.
        EXPECT_GE(hsb.hue.degrees(), 170.0);
        EXPECT_LE(hsb.hue.degrees(), 260.0);
    }
    EXPECT_EQ(0u, c.randomColors(0).size());
    // Three steps per colour plus one.
    RandomColorGenerator const one(Options(RandomColorOptions::green, RandomColorOptions::vivid, 1));
    RandomColorGenerator const steps(Options(RandomColorOptions::green, RandomColorOptions::vivid, 1));
    one.randomColorRGB();
    // A draw advances the seed by one step whatever its bounds are, so 0 to 1 can stand in for the
    // hue, saturation and brightness draws.
    for (int i = 0; i < 3; ++i)
        Access::randomWithin(steps, 0, 1);
    // The extra 1 is added once the colour is finished. Adding or dropping a draw would change all
    // later colours of a given seed.
    EXPECT_EQ(Access::seed(steps) + 1, Access::seed(one));
}

TEST(RandomColorGenerator, MonochromeGivesGreys)
{
    struct Case
    {
        int brightness;
        int lowest, highest;
    } const cases[] = {{1, 50, 100}, {2, 50, 100}, {3, 0, 20}};
    for (auto const& c : cases)
    {
        RandomColorGenerator const g(Options(RandomColorOptions::monochrome, c.brightness, 31));
        for (int i = 0; i < 100; ++i)
        {
            RGBColor const color = g.randomColorRGB();
            EXPECT_EQ(color.r, color.g);
            EXPECT_EQ(color.g, color.b);
            EXPECT_EQ(255, color.a);
            // The same truncation as in the colour conversion: brightness 50 gives 127.5, hence
            // 127, and 20 gives 51.
            EXPECT_GE(color.r, static_cast<int>(c.lowest / 100.0f * 255.0f)) << c.brightness;
            EXPECT_LE(color.r, static_cast<int>(c.highest / 100.0f * 255.0f)) << c.brightness;
        }
        // Two steps per colour (no saturation draw), then the increment.
        RandomColorGenerator const one(Options(RandomColorOptions::monochrome, c.brightness, 31));
        RandomColorGenerator const steps(Options(RandomColorOptions::monochrome, c.brightness, 31));
        one.randomColorRGB();
        Access::randomWithin(steps, 0, 1);
        Access::randomWithin(steps, 0, 1);
        EXPECT_EQ(Access::seed(steps) + 1, Access::seed(one));
    }
    // With any brightness, monochrome draws a saturation from 0 to 100 at hue 0: reds, not greys.
    RandomColorGenerator const any(Options(RandomColorOptions::monochrome, RandomColorOptions::any_brightness, 5));
    bool coloured = false;
    for (int i = 0; i < 50; ++i)
    {
        RGBColor const color = any.randomColorRGB();
        // Saturation 0 makes the channels equal and anything higher lowers green and blue
        // together, so red is never the smaller one.
        EXPECT_GE(color.r, color.g);
        EXPECT_EQ(color.g, color.b);
        coloured = coloured || color.r > color.g;
    }
    EXPECT_TRUE(coloured);
}

TEST(RandomColorGenerator, UnseededGeneratorsStayUnseeded)
{
    RandomColorGenerator const g(Options(RandomColorOptions::any_hue, RandomColorOptions::pale, 0));
    g.randomColorRGB();
    // The increment after a colour must skip seed 0. Otherwise the seed would become 1 and the
    // generator would turn into a seeded one.
    EXPECT_EQ(0u, Access::seed(g));
    // Two unseeded generators do not fall into one shared seeded sequence after their first colour.
    RandomColorGenerator const h(Options(RandomColorOptions::any_hue, RandomColorOptions::any_brightness, 0));
    RandomColorGenerator const k(Options(RandomColorOptions::any_hue, RandomColorOptions::any_brightness, 0));
    // The first colours are thrown away because a wrong increment would take effect only after
    // them.
    h.randomColorRGB();
    k.randomColorRGB();
    int equal = 0;
    for (int i = 0; i < 10; ++i)
        equal += h.randomColorRGB() == k.randomColorRGB();
    // Single matches may happen by chance; only ten out of ten would point to a shared sequence.
    EXPECT_LT(equal, 10);
}

TEST(RandomColorGenerator, UnseededColoursFromFourThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // slot without a lock.
    std::vector<Buffer<RGBColor>> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&results, t]
            {
                // Each thread owns its generator, because drawing changes state even in a const
                // one.
                RandomColorGenerator const g(Options(RandomColorOptions::any_hue, RandomColorOptions::vivid, 0));
                results[t] = g.randomColors(2000);
            });
    // Joining comes before the results are read; until then the slots may still be written.
    for (auto& thread : threads)
        thread.join();
    for (auto const& r : results)
    {
        ASSERT_EQ(2000u, r.size());
        for (RGBColor const& c : r)
            ASSERT_EQ(255, c.a);
    }
}
