// A form of 200 widgets rendered into the scene (WidgetsToModel) against the same painting recorded by Qt's
// paint-command recorder (QPicture), turned into vector primitives (QSvgGenerator) and rasterised (QImage, the
// floor). Counters: shapes per second, models made and the share of material lookups the cache answered.
// Then the polygon cleaning, compacting in one pass against the walk that erases from the middle, for random,
// collinear and all-equal polygons.
#include "KALTO/Painting/ScenePaintEngine.h"
#include "KALTO/Painting/ScenePaintPrimitives.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Views/WidgetIterator.h"
#include "bench/QtBenchMain.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPicture>
#include <QSvgGenerator>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <unordered_set>

using namespace KALTO;

namespace
{
/// 200 widgets: labels, line edits, combos and check boxes in a grid, and a 40 × 50 table.
std::unique_ptr<QWidget> MakeForm()
{
    auto form = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(form.get());
    // These 199 widgets and the table below make up the 200. Four go to a grid row, so the last, i
    // = 198, lands in row 49, column 2.
    for (int i = 0; i < 199; ++i)
    {
        QWidget* widget = nullptr;
        switch (i % 4)
        {
        case 0:
            widget = new QLabel(QString("Label %1").arg(i));
            break;
        case 1:
            widget = new QLineEdit(QString("Value %1").arg(i));
            break;
        case 2:
        {
            auto* combo = new QComboBox;
            combo->addItem(QString("Choice %1").arg(i));
            widget = combo;
            break;
        }
        default:
            widget = new QCheckBox(QString("Option %1").arg(i));
            // Only i % 4 == 3 gets here, so i % 8 == 3 ticks every second box: 3, 11 and 19 are
            // checked, 7 and 15 are not.
            static_cast<QCheckBox*>(widget)->setChecked(i % 8 == 3);
            break;
        }
        grid->addWidget(widget, i / 4, i % 4);
    }
    // The cells are numbered row by row, from 0 to 39 * 50 + 49 = 1999. The table takes ownership
    // of its items.
    auto* table = new QTableWidget(40, 50);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 50; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::number(r * 50 + c)));
    // Row 50 is the first one free after the loop. The table spans all four columns.
    grid->addWidget(table, 50, 0, 1, 4);
    // The SVG and raster devices below use the same 1200 x 2400 size; change them together, or the
    // peers no longer paint the same area.
    form->resize(1200, 2400);
    return form;
}

// Walks the tree depth first and adds to the totals without resetting them, so the caller has to
// zero them first. The model passed in is not counted itself, only its descendants. The set keeps
// one entry per material id, so a material shared by ten shapes counts once.
void CountShapes(Model const& model, std::uint64_t& shapes, std::unordered_set<UUID>& materials, std::uint64_t& models)
{
    for (Model const& child : model.getChildren())
    {
        ++models;
        if (child.getGeometry().isValid())
        {
            ++shapes;
            for (PrimitiveProperty slot : {PrimitiveProperty::LINES, PrimitiveProperty::SOLID})
                if (Material const material = child.getMaterial(slot); material.isValid())
                    materials.insert(material.uuid());
        }
        // Descends whether or not the child has geometry, so shapes under a plain group are found
        // too.
        CountShapes(child, shapes, materials, models);
    }
}

void WidgetsToModel(benchmark::State& state)
{
    std::unique_ptr<QWidget> const form = MakeForm();
    std::uint64_t shapes = 0, models = 0;
    std::unordered_set<UUID> materials;
    for (auto _ : state)
    {
        // A new scene for each pass keeps the shapes of earlier passes out of the counts.
        Scene scene{TranslatedString(String("Bench"))};
        ScenePaintEngine::WidgetsToModel(WidgetIterator(Buffer<QWidget*>{form.get()}), scene, QSize(-1, -1), false);
        // The counting walk is no part of the rendering, so the clock stands still for it. The
        // totals are reset each time and therefore describe the last pass alone, not the sum of
        // all passes.
        state.PauseTiming();
        shapes = 0;
        models = 0;
        materials.clear();
        CountShapes(scene, shapes, materials, models);
        state.ResumeTiming();
    }
    // The library multiplies an iteration-invariant rate by the number of iterations before
    // dividing by the time, which is why the shapes of a single pass are handed over.
    state.counters["shapes_per_s"] =
        benchmark::Counter(static_cast<double>(shapes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["models"] = static_cast<double>(models);
    // Two lookups per shape (outline and solid slot); every material made was one miss.
    state.counters["material_hit_rate"] =
        shapes == 0 ? 0.0 : 1.0 - static_cast<double>(materials.size()) / (2.0 * static_cast<double>(shapes));
}
BENCHMARK(WidgetsToModel)->Unit(benchmark::kMillisecond)->Iterations(3);

// The common body of the three peers: the form is built once outside the clock, while making the
// device, painting and releasing the device are timed in each pass.
void PaintFormTo(benchmark::State& state, std::function<std::unique_ptr<QPaintDevice>()> const& make)
{
    std::unique_ptr<QWidget> const form = MakeForm();
    // Applies the style before the loop, so that the first pass does not pay for it.
    form->ensurePolished();
    for (auto _ : state)
    {
        // Declared before the painter, so the painter goes first when the pass ends; a device must
        // outlive the painter active on it.
        std::unique_ptr<QPaintDevice> device = make();
        QPainter painter(device.get());
        form->render(&painter);
        // Ending the painter completes the output. QSvgGenerator writes its document to the sink
        // only here, so without this the result would be unfinished when it is handed on.
        painter.end();
        benchmark::DoNotOptimize(device);
    }
}

void IntoQPicture(benchmark::State& state)
{
    PaintFormTo(state, []() { return std::make_unique<QPicture>(); });
}
BENCHMARK(IntoQPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

void IntoSvg(benchmark::State& state)
{
    // Lives outside the lambda because the generator only borrows its output device and writes to
    // it after the lambda has returned.
    QBuffer sink;
    PaintFormTo(state,
                [&sink]()
                {
                    auto svg = std::make_unique<QSvgGenerator>();
                    // QBuffer refuses new data while it is open, so from the second pass on it has
                    // to be closed before it is emptied and opened again.
                    sink.close();
                    sink.setData(QByteArray());
                    sink.open(QIODevice::WriteOnly);
                    svg->setOutputDevice(&sink);
                    svg->setSize(QSize(1200, 2400));
                    return svg;
                });
}
BENCHMARK(IntoSvg)->Unit(benchmark::kMillisecond)->Iterations(3);

void IntoRasterImage(benchmark::State& state)
{
    PaintFormTo(state, []() { return std::make_unique<QImage>(1200, 2400, QImage::Format_ARGB32_Premultiplied); });
}
BENCHMARK(IntoRasterImage)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- Polygon cleaning ------------------------------------------------------------------------------------------

ScenePolygonPoints MakePolygon(std::int64_t count, int kind)
{
    // The fixed seed gives both cleaning methods the same random polygon for a given count.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    ScenePolygonPoints points;
    for (std::int64_t i = 0; i < count; ++i)
    {
        // Kind 1 puts the points on the line y = 2x: (0, 0), (1, 2), (2, 4) and so on. Any kind
        // other than 0 and 1 repeats the point (7, 7).
        if (kind == 0)
            points.add(Vector<2, double>(coordinate(random), coordinate(random)));
        else if (kind == 1)
            points.add(Vector<2, double>(static_cast<double>(i), 2.0 * static_cast<double>(i)));
        else
            points.add(Vector<2, double>(7.0, 7.0));
    }
    return points;
}

void Clean(benchmark::State& state, bool compacting)
{
    // The first benchmark argument is the point count, the second the kind. The polygon is built
    // once and stays const, so each pass cleans the same untouched input into a new result.
    ScenePolygonPoints const points = MakePolygon(state.range(0), static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        ScenePolygonPoints cleaned = compacting ? CleanScenePolygon(points) : CleanScenePolygonByErasing(points);
        benchmark::DoNotOptimize(cleaned);
    }
    state.SetComplexityN(state.range(0));
}

void CleanCompacting(benchmark::State& state)
{
    Clean(state, true);
}
void CleanErasing(benchmark::State& state)
{
    Clean(state, false);
}
// Kinds: 0 random, 1 all collinear, 2 all equal.
BENCHMARK(CleanCompacting)->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
// The erasing walk is quadratic where it erases: it stops at 10⁵ points.
BENCHMARK(CleanErasing)->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
} // namespace

// Widgets can only be made while a QApplication exists, hence this application type; the forms are
// built inside the benchmark bodies and not as static objects.
int main(int argc, char** argv) { return RunQtBenchmarks<QApplication>(argc, argv, "bench_scene_paint_engine"); }
