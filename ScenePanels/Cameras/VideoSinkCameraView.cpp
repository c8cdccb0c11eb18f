/*
 * Shows the frames delivered to a Qt video sink as the live camera picture. The sink's signal
 * leads to onFrame, which stores the frame as an image and asks the inner widget to repaint; that
 * widget's paint event calls back into paintPicture. Each stored frame also restarts a single-shot
 * timer, which reports a media error when no further frame follows in time. Rotation, zoom and
 * inversion are applied only while painting, so grabbed and saved images hold the frame as
 * received.
 */
#include "ScenePanels/Cameras/VideoSinkCameraView.h"

#include "ScenePanels/Cameras/WindowContainer.h"

#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>

namespace KALTO
{
/// The widget inside the window container that shows the picture.
class VideoSinkCameraView::Picture : public QWidget
{
  public:
    Picture(VideoSinkCameraView* view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        // Promises Qt that every pixel is painted, so the background is not erased first.
        // paintPicture keeps the promise by filling the whole target with black before anything
        // else.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Events reach the container (toolbar on hover, presses).
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_view->paintPicture(painter, rect());
    }

  private:
    // Not owned. The view is passed in by its own constructor and must outlive this widget's paint
    // events.
    VideoSinkCameraView* m_view;
};

VideoSinkCameraView::VideoSinkCameraView(DynamicPointer<Camera> const& camera, QWidget* parent)
    : PhysicalCameraView(camera, parent)
{
    m_sink = new QVideoSink(this);
    m_picture = new Picture(this, windowContainer());
    windowContainer()->contained_widget = m_picture;
    // Only configured here; onFrame starts it, so the timeout counts from the latest stored frame.
    watch_timer = new QTimer(this);
    watch_timer->setSingleShot(true);
    watch_timer->setInterval(3000);
    connect(watch_timer, &QTimer::timeout, this, &PhysicalCameraView::mediaError);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoSinkCameraView::onFrame);
    // A virtual call inside a constructor runs this class's version, so the record and pause
    // buttons are off from the start.
    setButtonSettings(defaultButtonSettings());
}

VideoSinkCameraView::~VideoSinkCameraView() = default;

void VideoSinkCameraView::setFrameTimeout(int milliseconds)
{
    // If the timer is already running, Qt starts the wait afresh with the new length.
    watch_timer->setInterval(milliseconds);
}

void VideoSinkCameraView::onFrame(QVideoFrame const& frame)
{
    if (!frame.isValid())
    {
        mediaEnd();
        return;
    }
    QImage image;
    // Pixel formats that QImage knows are copied directly from the frame's memory. Others, such as
    // YUV formats, give Format_Invalid and go through toImage, which converts them.
    QImage::Format const format = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
    if (format != QImage::Format_Invalid)
    {
        QVideoFrame mapped(frame);
        if (mapped.map(QVideoFrame::ReadOnly))
        {
            // The inner QImage only refers to the mapped memory, so the deep copy must be made
            // before unmap.
            image = QImage(mapped.bits(0), mapped.width(), mapped.height(), mapped.bytesPerLine(0), format).copy();
            mapped.unmap();
        }
    }
    else
        image = frame.toImage();
    // A frame that cannot be read is skipped: the last picture stays, and the timer is not
    // restarted.
    if (image.isNull())
        return;
    m_frame = image;
    // The inverted copy belongs to the previous frame; paintPicture makes a new one when it needs
    // it.
    m_inverted = QImage();
    if (current_tab != 2)
        mediaPlayingSlot();
    watch_timer->start();
    m_picture->update();
}

void VideoSinkCameraView::paintPicture(QPainter& painter, QRect const& target) const
{
    painter.fillRect(target, Qt::black);
    if (m_frame.isNull() || target.isEmpty())
        return;
    QImage const* shown = &m_frame;
    if (colors_inverted)
    {
        if (m_inverted.isNull())
        {
            m_inverted = m_frame.convertToFormat(QImage::Format_RGB32);
            m_inverted.invertPixels();
        }
        shown = &m_inverted;
    }
    // The smaller ratio keeps the whole frame visible. A 1280 x 720 frame in a 640 x 480 target
    // gives min(0.5, 0.667) = 0.5, so it is drawn 640 x 360 with black bars of 60 above and below.
    double const fit = std::min(double(target.width()) / shown->width(), double(target.height()) / shown->height());
    // A zoom that is zero, negative or not finite would break the transform, so it counts as 1; a
    // rotation that is not finite counts as 0.
    double const zoom = std::isfinite(m_zoom) && m_zoom > 0.0 ? m_zoom : 1.0;
    double const degrees = std::isfinite(m_rotation.degrees()) ? m_rotation.degrees() : 0.0;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the middle of the target and the image is drawn centred on it, so
    // turning and scaling both happen about the picture's centre.
    painter.translate(QPointF(target.center()) + QPointF(0.5, 0.5));
    painter.rotate(degrees);
    painter.scale(fit * zoom, fit * zoom);
    painter.drawImage(QPointF(-shown->width() / 2.0, -shown->height() / 2.0), *shown);
    painter.restore();
}

void VideoSinkCameraView::setCameraRotation(Angle<double> rotation)
{
    m_rotation = rotation;
    m_picture->update();
}

void VideoSinkCameraView::setCameraZoom(double zoom)
{
    m_zoom = zoom;
    m_picture->update();
}

void VideoSinkCameraView::invertScreenColors(bool inverted)
{
    PhysicalCameraView::invertScreenColors(inverted);
    m_picture->update();
}

QImage VideoSinkCameraView::grabFramebuffer()
{
    return m_frame;
}

bool VideoSinkCameraView::takeImage(File const& file)
{
    if (m_frame.isNull())
        return false;
    String const path = file.getPath();
    QSaveFile output(QString::fromUtf8(path.c_str(), int(path.size())));
    // QSaveFile replaces the target only in commit, so a failed open or save leaves an existing
    // file as it was.
    if (!output.open(QIODevice::WriteOnly) || !m_frame.save(&output, "PNG") || !output.commit())
        return false;
    processCapturedImage(QPixmap::fromImage(m_frame));
    return true;
}

PhysicalCameraView::ToolButtonSettings VideoSinkCameraView::defaultButtonSettings() const
{
    // Qt records only what a capture session captures itself; a sink cannot be recorded.
    ToolButtonSettings settings;
    settings.show_record = false;
    settings.show_pause = false;
    return settings;
}

bool VideoSinkCameraView::setCameraSource(String const&)
{
    return false;
}

void VideoSinkCameraView::refreshInstance()
{
    mediaOpening();
}

void VideoSinkCameraView::cleanup()
{
    m_frame = QImage();
    m_inverted = QImage();
    m_picture->update();
}
} // namespace KALTO
