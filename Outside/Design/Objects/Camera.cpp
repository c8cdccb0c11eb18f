#include "Outside/Design/Objects/Camera.h"

namespace KALTO
{
Camera::Camera() : Model(DesignObjectBase::Create(DesignObjectBase::camera_kind))
{
    setType("camera");
}

Camera::Camera(DesignObject const& object)
    : Model(object.isDesignType(DesignObjectBase::camera_kind) ? object.record() : DesignObjectBase::Pointer())
{
}
} // namespace KALTO
