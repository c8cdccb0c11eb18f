#pragma once

#include "ScenePanels/Cameras/PhysicalCameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

namespace KALTO
{
/// A factory of live camera views, registered by a module that provides them. It also tells which codecs and
/// container formats its views can record with, and resets the settings it keeps for its views.
class PhysicalCameraViewFactory : public ViewportFactory
{
  public:
    [[nodiscard]] virtual Buffer<PhysicalCameraView::OutputCodec> outputCodecs() = 0;
    [[nodiscard]] virtual Buffer<PhysicalCameraView::OutputMux> outputMuxes() = 0;

  protected:
    PhysicalCameraViewFactory() = default;
    ~PhysicalCameraViewFactory() = default;
};
} // namespace KALTO
