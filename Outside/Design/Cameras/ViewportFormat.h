#pragma once
#include "Base/Text/UUID.h"

namespace KALTO
{
/// One view slot of a viewport layout. It begins with the id of the camera it shows; the unset id means
/// the slot has no camera yet.
struct ViewportFormat
{
    UUID camera;

    [[nodiscard]] bool isValid() const noexcept { return camera != UUID(); }
    bool operator==(ViewportFormat const& other) const noexcept { return camera == other.camera; }
};
} // namespace KALTO
