#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Bounds.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"

#include <algorithm>

namespace KALTO
{
/// The box that encloses the eight corners of the box through the matrix (with the division by w). A box
/// with a NaN coordinate is returned unchanged.
template <typename T, typename VertexType>
Bounds<3, T, VertexType> transform(Matrix<T, 4, 4> const& matrix, Bounds<3, T, VertexType> const& box)
{
    if (!box.isValid())
        return box;
    VertexType low, high;
    for (int corner = 0; corner < 8; ++corner)
    {
        Vertex<3, T> const point = matrix * Vertex<3, T>((corner & 1) ? box.maximum()[0] : box.minimum()[0],
                                                         (corner & 2) ? box.maximum()[1] : box.minimum()[1],
                                                         (corner & 4) ? box.maximum()[2] : box.minimum()[2]);
        for (unsigned int axis = 0; axis < 3; ++axis)
        {
            low[axis] = corner == 0 ? point[axis] : std::min(low[axis], point[axis]);
            high[axis] = corner == 0 ? point[axis] : std::max(high[axis], point[axis]);
        }
    }
    return Bounds<3, T, VertexType>(low, high);
}

/// The right-handed rotation by an integer angle about a unit axis; sine and cosine come from the integer
/// sine table, so quarter turns are exact.
inline Matrix<double, 4, 4> AxisRotation(Angle<int> const& angle, Vector<3, double> const& axis)
{
    double const c = angle.cos(), s = angle.sin(), e = 1.0 - c;
    double const x = axis[0], y = axis[1], z = axis[2];
    Matrix<double, 4, 4> result = Matrix<double, 4, 4>::Identity();
    result(0, 0) = x * x * e + c;
    result(0, 1) = x * y * e - z * s;
    result(0, 2) = x * z * e + y * s;
    result(1, 0) = x * y * e + z * s;
    result(1, 1) = y * y * e + c;
    result(1, 2) = y * z * e - x * s;
    result(2, 0) = x * z * e - y * s;
    result(2, 1) = y * z * e + x * s;
    result(2, 2) = z * z * e + c;
    return result;
}
} // namespace KALTO
