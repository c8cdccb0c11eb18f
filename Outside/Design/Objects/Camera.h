#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// A camera: a model of camera kind, shared as DynamicPointer<Camera>.
class Camera : public Model
{
  public:
    /// A new camera record.
    Camera();
    /// Empty unless the object is a camera.
    Camera(DesignObject const& object);
};
KALTO_RELOCATABLE(Camera);
} // namespace KALTO
