#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Design/Types/SnapLocation.h"

namespace KALTO
{
/// A request to bring objects into view: the objects to frame, the direction to look from (NO_DIRECTION keeps
/// the camera's direction) and how: over `time` (from its start, else from the camera's next movement), with
/// `margin` (a fraction of the objects' size) around them.
///
/// The fields not named in the constructors keep their defaults; both constructors give the same request for
/// NO_DIRECTION.
struct AutoZoomFocus
{
    AutoZoomFocus() = default;
    explicit AutoZoomFocus(Buffer<UUID> ids) : ids(std::move(ids)) {}
    AutoZoomFocus(SnapLocation location, Buffer<UUID> ids) : ids(std::move(ids)), snap_location(location) {}

    Buffer<UUID> ids;
    /// A point to look at instead of the objects' centre (NaN: the centre).
    Vector<3, double> center = Vector<3, double>::Filled(__builtin_nan(""));
    /// A direction to look along instead of the snap location's (NaN: none).
    Vector<3, double> direction = Vector<3, double>::Filled(__builtin_nan(""));
    Matrix<double, 3, 3> orientation;
    SnapLocation snap_location = SnapLocation::NO_DIRECTION;
    std::uint32_t mode = 0;
    TimeSpan time = TimeSpan(1.0);
    /// How far (in 65536ths of a turn) a camera may look off the snap direction and still count as looking so.
    double angle_tolerance = 32768.0 / 360.0;
    double margin = 0.25;
    double zoom = 1.0;
    bool animate = true;
    bool rotate = true;
    bool fit = true;
    bool only_visible = false;
    bool replace = true;

    bool operator==(AutoZoomFocus const& other) const;
};
} // namespace KALTO
