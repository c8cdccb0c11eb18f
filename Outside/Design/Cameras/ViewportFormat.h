#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Types/SnapLocation.h"

#include <cstdint>

namespace KALTO
{
/// One view slot of a viewport layout and the settings of the camera it shows: the camera's id (the unset id
/// while the slot has no camera yet), its name, whether a user steers it, whether it projects orthographically,
/// its position and orientation (heading, elevation, roll; 65536 = 360°), the input mode of its view and the
/// direction from which a camera made for the slot first frames the scene (NO_DIRECTION: none).
///
/// A NaN component of the position or orientation means "the camera's default". Formats compare equal when
/// every field is equal, NaN counting equal to NaN, so an unchanged layout never reads as a change.
struct ViewportFormat
{
    explicit ViewportFormat(bool user_camera = true) noexcept : user_camera(user_camera) {}

    UUID camera;
    String name;
    bool user_camera = true;
    bool orthographic = false;
    Vector<3, double> position = Vector<3, double>::Filled(NaN());
    Vector<3, double> orientation = Vector<3, double>::Filled(NaN());
    std::uint8_t input_mode = 0;
    SnapLocation snap_location = SnapLocation::NO_DIRECTION;

    [[nodiscard]] bool isValid() const noexcept { return camera != UUID(); }
    /// Names the format "Camera <n>", n counting the names given so far in this process from 1.
    void autoSetName();
    /// The slot of that index in a layout: the first is the user's perspective camera, named "Perspective", the
    /// next ones look orthographically from the top, the front and the right, named so.
    [[nodiscard]] static ViewportFormat PanelPreset(std::uint32_t index);

    bool operator==(ViewportFormat const& other) const noexcept;

  private:
    static constexpr double NaN() noexcept { return __builtin_nan(""); }
};
KALTO_RELOCATABLE(ViewportFormat);
} // namespace KALTO
