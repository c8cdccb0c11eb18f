#pragma once
// A live camera factory for GUI tests: one stream camera whose views are fed 30 frames a second of a known
// picture (left half red, right half blue, the frame number) through their video sink.

#include "ScenePanels/Cameras/PhysicalCameraViewFactory.h"
#include "ScenePanels/Cameras/VideoSinkCameraView.h"

#include <QImage>

namespace KALTO::Testing
{
class PaintedCameraViewFactory : public PhysicalCameraViewFactory
{
  public:
    /// Registered on the first call; the registry keeps it for the rest of the program.
    static PaintedCameraViewFactory& Registered();

    CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene, bool follow_scene,
                                 QWidget* parent) override;
    bool canCreateCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene) override;
    Buffer<DynamicPointer<Camera>> availableCameraStreams() override;
    void resetSettingsToDefaults() override { ++reset_count; }
    Buffer<PhysicalCameraView::OutputCodec> outputCodecs() override;
    Buffer<PhysicalCameraView::OutputMux> outputMuxes() override;

    /// The one camera this factory shows.
    [[nodiscard]] DynamicPointer<Camera> const& streamCamera() const { return m_camera; }
    /// The picture of a frame number: left half red, right half blue, the number in the middle.
    [[nodiscard]] static QImage PaintFrame(QSize size, int number);

    /// While set, the views get no frames.
    bool paused = false;
    int reset_count = 0;
    QSize frame_size{320, 240};
    /// The last view made.
    QPointer<VideoSinkCameraView> last_view;

  private:
    PaintedCameraViewFactory();
    DynamicPointer<Camera> m_camera;
};
} // namespace KALTO::Testing
