#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"

#include <cstdint>
#include <limits>

namespace KALTO
{
/// A point the pointer may snap to, and the record a snap or a typed point leaves: what it lies on (the
/// model, its geometry and the object that holds it), the vertex, where it is, its normal and the model's
/// transform, the related objects, the pivot an edit turns about and how far (in pixels) the pointer was.
/// A default record is unset: ids all bits set, vertex -1, NaN vectors and matrix, distance +∞, not snapped.
class SnapPoint
{
  public:
    /// What the point lies on. The values are fixed; the kinds a snap manager switches by are 0 to 15.
    enum SnapLocationType : std::uint8_t
    {
        NONE = 0,
        POINT = 1,
        EDGE = 2,
        ENDPOINT = 3,
        MIDPOINT = 4,
        CENTER = 5,
        INTERSECTION = 6,
        PERPENDICULAR = 7,
        PARALLEL = 8,
        TANGENT = 9,
        EXTENSION_PARALLEL = 10,
        FACE = 11,
        GRID = 12,
        X_AXIS = 13,
        Y_AXIS = 14,
        Z_AXIS = 15
    };

    UUID model_id;
    UUID geometry_id;
    UUID object_id;
    std::int64_t vertex_index = -1;
    Vector<3, double> location = Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN());
    Vector<3, double> normal = Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN());
    Matrix<double, 4, 4> transform = NanMatrix();
    Buffer<UUID> related_ids;
    Vector<3, double> pivot = Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN());
    double distance = std::numeric_limits<double>::infinity();
    bool snapped = false;
    SnapLocationType type = NONE;

    /// The location is a number in every axis.
    [[nodiscard]] bool hasLocation() const noexcept
    {
        return location[0] == location[0] && location[1] == location[1] && location[2] == location[2];
    }

  private:
    static Matrix<double, 4, 4> NanMatrix()
    {
        Matrix<double, 4, 4> matrix;
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c)
                matrix(r, c) = std::numeric_limits<double>::quiet_NaN();
        return matrix;
    }
};
KALTO_RELOCATABLE(SnapPoint);
} // namespace KALTO
