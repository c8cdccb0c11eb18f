#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Types/SnapLocation.h"

#include <QImage>
#include <cstdint>
#include <functional>

namespace KALTO
{
/// One request for an image of the scene, an object or a camera, rendered without a window: the image
/// size, the reference size and view direction given to the capture view, where the zoom puts the
/// camera, the object (the unset id: the whole scene) and further models to draw, the background colour
/// word, the projection and cropping flags, the request's id and the function that receives the image.
/// Shared through DynamicPointer between the caller and the graphics manager.
struct CaptureInfo
{
    Vector<2, std::uint32_t> size{0u, 0u};
    double referenceSize = 0.0;
    Vector<3, double> orientation{0.0, 0.0, 0.0};
    SnapLocation snapLocation = SnapLocation(0);
    UUID object;
    Buffer<UUID> models;
    std::uint32_t background = 0;
    bool orthographic = false;
    bool autoCrop = false;
    UUID id;
    std::function<void(QImage const&)> callback;
};
} // namespace KALTO
