// HSBColor::ConvertColor over every pixel of a 256x256 RGBA image with palettes of 2, 4 and 8 pairs, against
// the bare HSB conversion of the same L*a*b* pixels (what ConvertColor does once per pixel besides its pair
// search), and LABColor::getName of 10^4 colours. Counters give nanoseconds per pixel or per name.
#include "Base/Colors/HSBColor.h"
#include "Base/Colors/LABColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Text/TranslatedString.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace KALTO;

namespace
{
constexpr int Side = 256;

std::vector<LABColor> MakeImage()
{
    // An icon-like image: smooth gradients with a varying alpha.
    std::vector<LABColor> pixels;
    pixels.reserve(Side * Side);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
        {
            RGBColor c(x, y, (x * y) & 255);
            c.a = static_cast<std::uint8_t>((x + y) / 2);
            pixels.push_back(LABColor(c));
        }
    return pixels;
}

std::vector<LABColor> const& Image()
{
    static std::vector<LABColor> const pixels = MakeImage();
    return pixels;
}

Buffer<std::pair<LABColor, LABColor>> Palette(int pairs)
{
    RGBColor const from[8] = {RGBColor(255, 0, 0),   RGBColor(0, 255, 0),    RGBColor(0, 0, 255),
                              RGBColor(255, 255, 0), RGBColor(0, 255, 255),  RGBColor(255, 0, 255),
                              RGBColor(40, 40, 40),  RGBColor(220, 220, 220)};
    Buffer<std::pair<LABColor, LABColor>> palette;
    for (int i = 0; i < pairs; ++i)
        palette.add({LABColor(from[i]), LABColor(from[(i + 3) % 8])});
    return palette;
}

// Seconds per pixel or per name (printed with an SI prefix: "120n" is 120 ns).
void PerItem(benchmark::State& state, std::size_t items)
{
    state.counters["per_item"] = benchmark::Counter(double(state.iterations() * items),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ConvertColor(benchmark::State& state)
{
    std::vector<LABColor> const& pixels = Image();
    auto const palette = Palette(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (LABColor const& p : pixels)
            benchmark::DoNotOptimize(HSBColor::ConvertColor(p, palette, true, true));
    PerItem(state, pixels.size());
}
BENCHMARK(BM_ConvertColor)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BareHSB(benchmark::State& state)
{
    std::vector<LABColor> const& pixels = Image();
    for (auto _ : state)
        for (LABColor const& p : pixels)
            benchmark::DoNotOptimize(HSBColor(RGBColor(XYZColor(p))));
    PerItem(state, pixels.size());
}
BENCHMARK(BM_BareHSB)->Unit(benchmark::kMillisecond);

void BM_LabGetName(benchmark::State& state)
{
    std::mt19937 engine(7);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<LABColor> colors;
    for (int i = 0; i < 10000; ++i)
        colors.push_back(LABColor(RGBColor(channel(engine), channel(engine), channel(engine))));
    LABColor::RALClassicColors();
    for (auto _ : state)
        for (LABColor const& c : colors)
            benchmark::DoNotOptimize(&c.getName());
    PerItem(state, colors.size());
}
BENCHMARK(BM_LabGetName)->Unit(benchmark::kMillisecond);
} // namespace
