// The capture service's cache and the graphics widget's application-wide filter.
// Cached capture: a request answered from a cache of 1,000 entries (the hit last), against a deep copy of the
// same 256 × 256 image; goal at most 2×. Filter: 10^6 non-input events sent with the filter installed,
// against none; goal at most 1.1×.
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOGraphics/Capture/QCaptureManager.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWidget.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Design/Objects/Model.h"

#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace
{
using namespace KALTO;

// Compares the capture cache and the global event filter with plain baselines. One fixture, built
// on first use, holds the offscreen application, the model manager, the capture manager and a test
// image. The cached case sends a request for the last stored entry and adds up the answered
// widths, so a missing answer shows in the sum. The two event cases share one sending loop and
// differ only in whether the filter is installed.
struct CaptureBenchFixture
{
    CaptureBenchFixture()
    {
        // Has to come before the QApplication is built, because Qt chooses its platform plugin in
        // that constructor. The 1 overwrites a value already in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps a reference to argc and uses argv for its whole life, so these are
        // static and outlast the constructor.
        static int argc = 1;
        static char name[] = "bench_graphics_capture";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        models = std::make_unique<QTModelManager>();
        device = DynamicPointer<GraphicsDevice>(new GraphicsTesting::FakeDevice());
        captures = std::make_unique<QCaptureManager>(device, models.get(), 1);
        image = QImage(256, 256, QImage::Format_RGBA8888);
        image.fill(Qt::darkCyan);
        // Adds 3.6 × 10^12 to the current clock value, so the entries carry a time ahead of the
        // moment they are stored. The ull suffix keeps the product in 64 bits; it would not fit in
        // 32.
        Time const later(Time::SystemTime().time() + 3600ull * 1000000000ull);
        for (int i = 0; i < 1000; ++i)
        {
            Model const model = models->createModel();
            models->addModel(model);
            CaptureCache entry;
            entry.info.size = Vector<2, std::uint32_t>(256u, 256u);
            entry.info.referenceSize = 256.0;
            entry.info.snapLocation = SnapLocation(25);
            // The object id is the only part of the info that differs between the entries; without
            // it the 1,000 keys would be equal.
            entry.info.object = model.uuid();
            entry.time = later;
            entry.image = image;
            captures->storeCached(entry);
            // Overwritten on each pass, so it ends as the info of the 1,000th entry, the one
            // requested below.
            last = entry.info;
        }
    }
    static CaptureBenchFixture& Get()
    {
        static CaptureBenchFixture fixture;
        return fixture;
    }

    std::unique_ptr<QApplication> application;
    std::unique_ptr<QTModelManager> models;
    DynamicPointer<GraphicsDevice> device;
    std::unique_ptr<QCaptureManager> captures;
    QImage image;
    CaptureInfo last;
};

void BM_CachedCaptureRequest(benchmark::State& state)
{
    CaptureBenchFixture& fixture = CaptureBenchFixture::Get();
    DynamicPointer<CaptureRequest> request(new CaptureRequest(fixture.last));
    request->id = UUID::CreateUUID();
    std::int64_t answers = 0;
    // Each answer adds the image width, 256. The counter is captured by reference and has to live
    // as long as the callback can run.
    request->callback = [&answers](QImage const& image) { answers += image.width(); };
    for (auto _ : state)
        fixture.captures->requestCapture(request);
    // Ten iterations must give 2,560. An answer that is missing, or of another width, breaks the
    // equality.
    if (answers != std::int64_t(state.iterations()) * 256)
        state.SkipWithError("a request was not answered from the cache");
}
BENCHMARK(BM_CachedCaptureRequest)->Unit(benchmark::kMicrosecond);

void BM_DeepImageCopy(benchmark::State& state)
{
    CaptureBenchFixture& fixture = CaptureBenchFixture::Get();
    for (auto _ : state)
    {
        // copy() allocates new pixels, 256 × 256 × 4 = 262,144 bytes, where plain QImage
        // assignment would only share them.
        QImage copy = fixture.image.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_DeepImageCopy)->Unit(benchmark::kMicrosecond);

void SendNonInputEvents(benchmark::State& state, bool filtered)
{
    // Called for its side effect: the application must exist before instance() is used or an event
    // is sent.
    CaptureBenchFixture::Get();
    QObject receiver;
    std::unique_ptr<GlobalGraphicsWidgetEventFilter> filter;
    if (filtered)
    {
        // Non-input events never reach the widget: none is needed.
        filter = std::make_unique<GlobalGraphicsWidgetEventFilter>(nullptr, nullptr);
        QCoreApplication::instance()->installEventFilter(filter.get());
    }
    // sendEvent delivers synchronously and does not take ownership, so one event on the stack
    // serves all the sends.
    QEvent event(QEvent::User);
    for (auto _ : state)
        for (int i = 0; i < 1000000; ++i)
            QCoreApplication::sendEvent(&receiver, &event);
    // Taken off again so that benchmarks run later in this process do not pass through it.
    if (filter)
        QCoreApplication::instance()->removeEventFilter(filter.get());
}

void BM_EventsWithoutFilter(benchmark::State& state)
{
    SendNonInputEvents(state, false);
}
BENCHMARK(BM_EventsWithoutFilter)->Unit(benchmark::kMillisecond);

void BM_EventsWithGlobalFilter(benchmark::State& state)
{
    SendNonInputEvents(state, true);
}
BENCHMARK(BM_EventsWithGlobalFilter)->Unit(benchmark::kMillisecond);
} // namespace
