/*
 * Feeds camera views with painted pictures on a timer, so that tests get a live stream whose
 * content they know. The single factory enters itself in the ViewportFactory registry and from
 * then on accepts just its own camera, matched by uuid. A view made here owns a timer that paints
 * a numbered picture, copies it into a video frame and hands that to the view's sink. The timer
 * reads the pause flag and frame size from the factory at each tick, so a test can change them
 * while a view runs.
 */
#include "ScenePanels/tests/Support/PaintedCameraViewFactory.h"

#include "Base/Text/Translator.h"

#include <QPainter>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cstring>

namespace KALTO::Testing
{
PaintedCameraViewFactory::PaintedCameraViewFactory() : m_camera(new Camera())
{
    m_camera->setProperty(DesignObjectBase::name_cell, String("Painted camera"));
}

PaintedCameraViewFactory& PaintedCameraViewFactory::Registered()
{
    // The factory is made once and not deleted here: the registry and the timer callbacks keep
    // plain pointers to it.
    static PaintedCameraViewFactory* factory = []
    {
        auto* made = new PaintedCameraViewFactory();
        ViewportFactory::AddFactory(made);
        return made;
    }();
    return *factory;
}

QImage PaintedCameraViewFactory::PaintFrame(QSize size, int number)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    painter.setPen(Qt::white);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::number(number));
    return image;
}

CameraView* PaintedCameraViewFactory::createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup*, bool,
                                                       QWidget* parent)
{
    auto* view = new VideoSinkCameraView(camera, parent);
    // As a child of the view the timer dies with it, so the callback's view pointer stays valid.
    auto* painter = new QTimer(view);
    painter->setInterval(1000 / 30);
    // The count belongs to this view's callback. It is raised before painting, so the first frame
    // is number 1, and a pause leaves no gap.
    auto number = std::make_shared<int>(0);
    QObject::connect(painter, &QTimer::timeout, view,
                     [this, view, number]
                     {
                         if (paused)
                             return;
                         QImage const picture = PaintFrame(frame_size, ++*number);
                         QVideoFrame frame(QVideoFrameFormat(frame_size, QVideoFrameFormat::Format_BGRA8888));
                         if (!frame.map(QVideoFrame::WriteOnly))
                             return;
                         // BGRA bytes in memory are ARGB32 words on this little-endian platform.
                         for (int y = 0; y < picture.height(); ++y)
                             std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), picture.constScanLine(y),
                                         std::size_t(picture.width()) * 4);
                         // Writing must be finished before the sink gets the frame.
                         frame.unmap();
                         view->videoSink()->setVideoFrame(frame);
                     });
    painter->start();
    last_view = view;
    return view;
}

bool PaintedCameraViewFactory::canCreateCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup*)
{
    // A null camera is refused before its uuid is read.
    return camera && camera->uuid() == m_camera->uuid();
}

Buffer<DynamicPointer<Camera>> PaintedCameraViewFactory::availableCameraStreams()
{
    return {m_camera};
}

Buffer<PhysicalCameraView::OutputCodec> PaintedCameraViewFactory::outputCodecs()
{
    return {{String("h264"), _t(String("H.264"))}, {String("vp9"), _t(String("VP9"))}};
}

Buffer<PhysicalCameraView::OutputMux> PaintedCameraViewFactory::outputMuxes()
{
    return {{String("mp4"), _t(String("MPEG-4"))}, {String("mkv"), _t(String("Matroska"))}};
}
} // namespace KALTO::Testing
