// Qt image to image store and back for a 3840 × 2160 picture, against Qt's own conversion plus one copy;
// and the icons of 200 project files (one chooser listing), against reading the same icons as PNG files.
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "ScenePanels/Icons/DesignPixmapResolver.h"
#include "bench/QtBenchMain.h"

#include <QGuiApplication>
#include <QImageReader>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// The icon colours are computed from the index as index and 255 - index, so a count above 256
// would leave the 0 to 255 range of a channel.
constexpr int Files = 200;

QImage Frame()
{
    QImage image(3840, 2160, QImage::Format_ARGB32);
    for (int row = 0; row < image.height(); ++row)
    {
        // A row can be written as QRgb values because Format_ARGB32 stores one 32-bit value per
        // pixel. Column 300 of row 5, for example, becomes red 44, green 5 and blue (300 ^ 5) &
        // 255 = 41.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < image.width(); ++column)
            line[column] = qRgba(column & 255, row & 255, (column ^ row) & 255, 255);
    }
    return image;
}

void StoreRoundTrip(benchmark::State& state)
{
    QImage const image = Frame();
    for (auto _ : state)
    {
        // The argument type picks the direction: name and QImage give the store's ImageData,
        // ImageData alone gives a QImage.
        ImageData const data = DesignPixmapResolver::Convert("bench_frame", image);
        QImage const back = DesignPixmapResolver::Convert(data);
        benchmark::DoNotOptimize(back.constBits());
    }
}
BENCHMARK(StoreRoundTrip)->Unit(benchmark::kMillisecond);

void QtConvertAndCopy(benchmark::State& state)
{
    QImage const image = Frame();
    // Allocated once ahead of the loop, 3840 * 2160 * 4 = 33,177,600 bytes, so the peer pays for
    // the conversion and the copy but not for this buffer.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(image.width()) * image.height() * 4);
    for (auto _ : state)
    {
        QImage const rgba = image.convertToFormat(QImage::Format_RGBA8888);
        // One copy covers the whole picture because a row of 4-byte pixels needs no padding: 3840
        // * 4 = 15360 bytes, already a multiple of four.
        std::memcpy(bytes.data(), rgba.constBits(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(QtConvertAndCopy)->Unit(benchmark::kMillisecond);

// Holds the same icons in two forms: entry n of both lists comes from one picture. The constructor
// writes the files into a folder of its own and the destructor deletes that folder.
struct Listing
{
    std::string folder;
    std::vector<std::string> projects;
    std::vector<std::string> pngs;

    Listing()
    {
        char const* tmp = std::getenv("TMPDIR");
        // TMPDIR counts only when it is an absolute path. mkdtemp requires the six X at the very
        // end, so the closing slash is added after the call.
        folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-XXXXXX";
        // mkdtemp replaces the X in place, which leaves the real folder name in the string.
        // Without a folder there is nothing to measure, so the run stops.
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        folder += "/";
        for (int index = 0; index < Files; ++index)
        {
            String const icon = String("bench_icon_") + String(std::to_string(index).c_str());
            QImage picture(64, 64, QImage::Format_ARGB32);
            // Each index has its own colour, from (0, 255, 40) for the first to (199, 56, 40) for
            // the last.
            picture.fill(qRgba(index, 255 - index, 40, 255));
            // Stored under its name first; the scene below refers to the picture by that name
            // alone.
            DesignPixmapResolver::SaveToImageFactory(icon, picture);
            std::string const project = folder + "site" + std::to_string(index) + ".kto";
            DesignObjectLookup lookup;
            Scene scene{TranslatedString("Site")};
            scene.setType("project");
            scene.setProperty(DesignProperty::ICON, icon);
            (void)scene.getBounds();
            // A lookup per project holds just this one scene. The parameters keep a pointer to it,
            // so it has to live until writeFile returns.
            lookup.addScene(scene, false);
            FactoryParameters parameters(File(project.c_str()), KTOFactory::KTOFormat(), "default");
            parameters.lookup = &lookup;
            parameters.options = KTOFactory::DefaultFactory().defaultWriteOptions(parameters);
            parameters.ids = {scene.uuid()};
            KTOFactory::DefaultFactory().writeFile(parameters);
            projects.push_back(project);
            std::string const png = folder + "site" + std::to_string(index) + ".png";
            picture.save(QString::fromStdString(png), "PNG");
            pngs.push_back(png);
        }
    }
    ~Listing() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

// Built on the first call and shared by both benchmarks. They call it before their loops, so
// writing the files is not timed.
Listing& TheListing()
{
    static Listing listing;
    return listing;
}

void ResolveProjectIcons(benchmark::State& state)
{
    Listing& listing = TheListing();
    DesignPixmapResolver resolver;
    // Const and empty for the whole run, so no icon can be answered from this dictionary.
    Dictionary<String, QPixmap> const cache;
    for (auto _ : state)
        for (std::string const& project : listing.projects)
            benchmark::DoNotOptimize(
                resolver.resolvePixmap(String(project.c_str()), QIcon::Normal, QSize(64, 64), cache).cacheKey());
}
BENCHMARK(ResolveProjectIcons)->Unit(benchmark::kMillisecond);

void ReadPngIcons(benchmark::State& state)
{
    Listing& listing = TheListing();
    for (auto _ : state)
        for (std::string const& png : listing.pngs)
        {
            // A reader is bound to one file, so each icon gets a new one. The image is turned into
            // a QPixmap so that both benchmarks end with the same kind of result.
            QImageReader reader(QString::fromStdString(png));
            benchmark::DoNotOptimize(QPixmap::fromImage(reader.read()).cacheKey());
        }
}
BENCHMARK(ReadPngIcons)->Unit(benchmark::kMillisecond);
} // namespace

// QPixmap needs a GUI application, but no widgets are made here, so QGuiApplication is enough.
int main(int argc, char** argv) { return RunQtBenchmarks<QGuiApplication>(argc, argv, "bench_scenepanels_images"); }
