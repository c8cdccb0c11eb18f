#pragma once

#include "ScenePanels/Cameras/PhysicalCameraView.h"

#include <QImage>
#include <QPointer>

class QVideoFrame;
class QVideoSink;

namespace KALTO
{
/// A live camera view whose picture comes through a Qt video sink: whatever provides the stream (a capture
/// session, a media player or a test) feeds videoSink(). The view paints the latest frame fitted with its
/// aspect kept, turned by the camera rotation, scaled by the zoom and inverted while inversion is on.
///
/// A frame arriving while the picture page is not shown shows it; a frame timeout (3000 ms by default) is an
/// error: the error page, then a retry every 5 s that waits for the next frame. An invalid frame ends the
/// stream (waiting page). It opens no device and no camera server, and cannot record.
class VideoSinkCameraView : public PhysicalCameraView
{
    Q_OBJECT

  public:
    explicit VideoSinkCameraView(DynamicPointer<Camera> const& camera, QWidget* parent = nullptr);
    ~VideoSinkCameraView() override;

    [[nodiscard]] QVideoSink* videoSink() const { return m_sink; }
    /// How long the view waits for a frame before it reports an error.
    void setFrameTimeout(int milliseconds);

    void setCameraRotation(Angle<double> rotation) override;
    void setCameraZoom(double zoom) override;
    [[nodiscard]] Angle<double> cameraRotation() override { return m_rotation; }
    void invertScreenColors(bool inverted) override;
    /// The latest frame as received; null before the first.
    [[nodiscard]] QImage grabFramebuffer() override;
    /// Writes the latest frame as PNG; false without a frame or when it cannot be written.
    bool takeImage(File const& file) override;
    using PhysicalCameraView::takeImage;
    [[nodiscard]] ToolButtonSettings defaultButtonSettings() const override;
    /// No camera server: always false.
    bool setCameraSource(String const& source) override;
    void refreshInstance() override;
    void cleanup() override;

    /// Paints the picture as the view shows it (also used by the picture widget).
    void paintPicture(QPainter& painter, QRect const& target) const;

  private:
    void onFrame(QVideoFrame const& frame);

    class Picture;
    QVideoSink* m_sink = nullptr;
    Picture* m_picture = nullptr;
    QImage m_frame;
    /// The frame with its colours inverted, made on first use while inversion is on.
    mutable QImage m_inverted;
    Angle<double> m_rotation{0.0};
    double m_zoom = 1.0;
};
} // namespace KALTO
