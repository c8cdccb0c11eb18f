// 10^4 icon lookups with tint settings (cached, and first-time with a new identifying text each round)
// against the same lookups without settings, on the offscreen platform. Goal: a cached tinted lookup
// within twice a cached plain one.
#include "Outside/Widgets/Icons/PixmapResolver.h"
#include "Outside/Widgets/Icons/QTIconManager.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace
{
// Lookups in one iteration, so a reported 10 ms means 1 microsecond per lookup.
constexpr int Lookups = 10'000;

QApplication& IconBenchApplication()
{
    // QApplication keeps references to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "bench_widgets_icons";
    static char* argv[] = {name, nullptr};
    // Qt chooses its platform while the application is constructed, so the variable must be set
    // first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// A 32 x 32 grey ramp for "bench:" names.
class BenchResolver : public KALTO::PixmapResolver
{
  public:
    bool canPotentiallyResolve(KALTO::String const& name) const override
    {
        return name.beginsWith(KALTO::String("bench:"));
    }
    bool resolve(KALTO::String const& name, QIcon::Mode, QSize,
                 KALTO::Dictionary<KALTO::String, QPixmap>& pixmaps) override
    {
        // Mode and size are ignored. Grey rises by 8 per column, from 0 at the left to 248 in
        // column 31, fully opaque.
        QImage image(32, 32, QImage::Format_ARGB32);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                image.setPixel(x, y, qRgba(x * 8, x * 8, x * 8, 255));
        pixmaps[name] = QPixmap::fromImage(image);
        return true;
    }
    KALTO::String id() const override { return "bench"; }
};

void SetUpIcons()
{
    // Comes first because a QPixmap may only be made once the application exists.
    IconBenchApplication();
    static BenchResolver resolver;
    // Each benchmark calls this function, and the library may enter a benchmark several times to
    // settle its iteration count; the flag keeps the resolver from being added again.
    static bool added = false;
    if (!added)
        KALTO::QTIconManager::AddResolver(&resolver);
    added = true;
}

// Only theme_name differs between calls; equal colors make the identifying text the sole
// difference between two results.
KALTO::IconThemeSettings Tint(std::string const& id)
{
    KALTO::IconThemeSettings settings;
    settings.theme_name = KALTO::String(id.c_str());
    settings.follow_colors = true;
    settings.colors = {KALTO::RGBColor(200, 40, 40), KALTO::RGBColor(40, 8, 8), KALTO::RGBColor(240, 200, 200)};
    return settings;
}

void BM_PlainCached(benchmark::State& state)
{
    SetUpIcons();
    KALTO::String const name("bench:ramp");
    for (auto _ : state)
        for (int i = 0; i < Lookups; i++)
            benchmark::DoNotOptimize(KALTO::QTIconManager::GetIconResourceBlocking(name));
}

void BM_TintedCached(benchmark::State& state)
{
    SetUpIcons();
    KALTO::String const name("bench:ramp");
    // Built once outside the loop, so the timing holds lookups and not the making of settings.
    KALTO::IconThemeSettings const settings = Tint("Layer:cached");
    for (auto _ : state)
        for (int i = 0; i < Lookups; i++)
            benchmark::DoNotOptimize(KALTO::QTIconManager::GetIconResourceBlocking(name, settings));
}

void BM_TintedFirstTime(benchmark::State& state)
{
    SetUpIcons();
    KALTO::String const name("bench:ramp");
    // Counts on across iterations, so no text repeats within a run: "Layer:0" to "Layer:9999" in
    // the first one.
    int round = 0;
    for (auto _ : state)
        for (int i = 0; i < Lookups; i++)
        {
            // Making the settings is inside the timed part here, unlike in the cached case, so the
            // figure includes it.
            KALTO::IconThemeSettings const settings = Tint("Layer:" + std::to_string(round++));
            benchmark::DoNotOptimize(KALTO::QTIconManager::GetIconResourceBlocking(name, settings));
        }
}
} // namespace

BENCHMARK(BM_PlainCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TintedCached)->Unit(benchmark::kMillisecond);
// One fixed iteration: the counter restarts at 0 whenever the function is entered, so further
// trial runs would ask for texts already seen.
BENCHMARK(BM_TintedFirstTime)->Unit(benchmark::kMillisecond)->Iterations(1);
