#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"

#include <cstdint>

namespace KALTO
{
/// One view slot of a viewport layout and the settings of the camera it shows: the camera's id (the unset id
/// while the slot has no camera yet), its name, whether a user steers it, whether it projects orthographically,
/// its position and orientation (heading, elevation, roll; 65536 = 360°) and the input mode of its view.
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

    [[nodiscard]] bool isValid() const noexcept { return camera != UUID(); }
    /// Names the format "Camera <n>", n counting the names given so far in this process from 1.
    void autoSetName();

    bool operator==(ViewportFormat const& other) const noexcept;

  private:
    static constexpr double NaN() noexcept { return __builtin_nan(""); }
};
KALTO_RELOCATABLE(ViewportFormat);
} // namespace KALTO
