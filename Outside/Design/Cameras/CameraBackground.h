#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Outside/Design/Objects/Camera.h"

namespace KALTO
{
/// Brings a camera's kept background (colour and grid flag) up to date for the views that draw it.
class CameraBackground
{
  public:
    explicit CameraBackground(DynamicPointer<Camera> camera) : m_camera(std::move(camera)) {}

    /// Under the write lock keyed by `lock` (none when null) writes the camera's background colour and grid
    /// flag into its cells and stamps the camera, so that its views redraw. Nothing without a camera.
    void update(void const* lock) const;

  private:
    DynamicPointer<Camera> m_camera;
};
} // namespace KALTO
