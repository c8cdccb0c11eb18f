// Camera views: a ruler 3840 px long with a 1 px minor and 5 px major step, against the same lines in one
// drawLines call plus the same texts; the ruler's repaint check when nothing changed; and a 1920 x 1080 BGRA
// frame from the video sink to the painted live view picture, against a QImage copy plus drawImage.
#include "Base/Units/UnitManager.h"
#include "ScenePanels/Cameras/VideoSinkCameraView.h"
#include "ScenePanels/Rulers/Ruler.h"

#include <QApplication>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

using namespace KALTO;

namespace
{
QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_scenepanels_views";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// Looks along +y: 3840 px over 3840 units with the grid locked at 1, so 1 px minor and 5 px major steps.
DynamicPointer<Camera> RulerCamera()
{
    UnitManager& units = UnitManager::DefaultManager();
    if (!units.unit(UnitCategory::COORDINATE))
        units.setToDefaultMetric(false);
    DynamicPointer<Camera> camera(new Camera());
    camera->setIsOrthographic(true);
    camera->setLookat(Vector<3, double>(1920.0, 0.0, 0.0));
    camera->setOrientation(Vector<3, double>(0.0, 0.0, 0.0));
    camera->setWindowSize(Vector<2, std::uint32_t>(3840u, 2160u));
    camera->setOrthographicHeight(2160.0);
    camera->setLockedGridSpacing(1.0);
    return camera;
}

void RulerPaint(benchmark::State& state)
{
    Application();
    Ruler ruler(true, true);
    ruler.setCamera(RulerCamera());
    ruler.resize(3840, 40);
    QImage image(3840, 40, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        ruler.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(RulerPaint)->Unit(benchmark::kMillisecond);

void PlainLinesAndTexts(benchmark::State& state)
{
    Application();
    Ruler ruler(true, true);
    ruler.setCamera(RulerCamera());
    QVector<QLineF> lines;
    QStringList texts;
    for (int x = 0; x <= 3840; ++x)
        lines.append(QLineF(x, 30, x, 40));
    for (int x = -5; x <= 3845; x += 5)
        texts.append(QString::fromUtf8(ruler.getFormattedTickText(double(x), 5.0, 0).c_str()));
    QImage image(3840, 40, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        painter.drawLines(lines);
        int x = -5;
        for (QString const& text : texts)
        {
            painter.drawText(QPointF(x + 1, 20), text);
            x += 5;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(PlainLinesAndTexts)->Unit(benchmark::kMillisecond);

void RulerUnchangedCheck(benchmark::State& state)
{
    Application();
    DynamicPointer<Camera> const camera = RulerCamera();
    Ruler ruler(true, true);
    ruler.setCamera(camera);
    ruler.resize(3840, 40);
    ruler.show();
    QImage image(3840, 40, QImage::Format_ARGB32_Premultiplied);
    ruler.render(&image);
    Vector<3, double> const position = camera->getPosition();
    for (auto _ : state)
    {
        // Told of a change that moves nothing: the check compares and does not repaint.
        camera->positionResource().refreshListeners();
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(RulerUnchangedCheck);

/// A live view that shows its picture offscreen, with the frame's pixels.
struct LiveSetup
{
    LiveSetup() : view(DynamicPointer<Camera>(new Camera()))
    {
        view.resize(1280, 800);
        view.show();
        QImage picture(1920, 1080, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        frame = QVideoFrame(QVideoFrameFormat(QSize(1920, 1080), QVideoFrameFormat::Format_BGRA8888));
        frame.map(QVideoFrame::WriteOnly);
        for (int y = 0; y < 1080; ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), picture.constScanLine(y), 1920 * 4);
        frame.unmap();
        source = picture;
    }
    VideoSinkCameraView view;
    QVideoFrame frame;
    QImage source;
};

void SinkFrameToPicture(benchmark::State& state)
{
    Application();
    LiveSetup setup;
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        setup.view.videoSink()->setVideoFrame(setup.frame);
        QPainter painter(&target);
        setup.view.paintPicture(painter, target.rect());
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(SinkFrameToPicture)->Unit(benchmark::kMillisecond);

void ImageCopyAndDraw(benchmark::State& state)
{
    Application();
    LiveSetup setup;
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        QImage const copy = setup.source.copy();
        QPainter painter(&target);
        painter.fillRect(target.rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 1280, 720), copy);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(ImageCopyAndDraw)->Unit(benchmark::kMillisecond);
} // namespace
