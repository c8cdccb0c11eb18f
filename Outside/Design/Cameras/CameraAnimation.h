#pragma once
#include "Base/Math/Vector.h"
#include "Base/Time/TimeSpan.h"

#include <cstdint>
#include <limits>

namespace KALTO
{
/// A camera movement to target values over a span. Every NaN field keeps the camera's value. A position alone
/// moves the camera there keeping its orientation; a position with a look-at point aims from one at the
/// other. Angles are in 65536ths of a turn (heading, elevation, roll).
struct CameraAnimation
{
    static constexpr double Unset = std::numeric_limits<double>::quiet_NaN();
    /// Leaves the projection as it is.
    static constexpr std::uint8_t KeepProjection = 255;

    Vector<3, double> position{Unset, Unset, Unset};
    Vector<3, double> lookat{Unset, Unset, Unset};
    Vector<3, double> orientation{Unset, Unset, Unset};
    double zoom = Unset;
    double orthographic_height = Unset;
    double distance = Unset;
    /// A zero or invalid span applies the values within the call.
    TimeSpan span;
    /// 0 perspective, 1 orthographic, KeepProjection.
    std::uint8_t orthographic = KeepProjection;
    /// 0 linear; other values run linearly too.
    std::uint8_t easing = 0;
};
} // namespace KALTO
