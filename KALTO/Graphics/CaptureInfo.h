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

/// A capture request is the capture record itself: it carries its id and result function.
using CaptureRequest = CaptureInfo;

/// Whether two captures give the same image: everything but the orientation, the id and the result
/// function is compared; a NaN reference size never matches.
[[nodiscard]] inline bool SameCapture(CaptureInfo const& a, CaptureInfo const& b)
{
    if (a.snapLocation != b.snapLocation || a.object != b.object || a.models.size() != b.models.size())
        return false;
    for (decltype(a.models.size()) i = 0; i < a.models.size(); ++i)
        if (a.models[i] != b.models[i])
            return false;
    return a.orthographic == b.orthographic && a.background == b.background && a.referenceSize == b.referenceSize &&
           a.size[0] == b.size[0] && a.size[1] == b.size[1] && a.autoCrop == b.autoCrop;
}
} // namespace KALTO
