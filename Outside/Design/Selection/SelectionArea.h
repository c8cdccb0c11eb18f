#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Math/Vector.h"

#include <cmath>
#include <limits>

namespace KALTO
{
/// A region of space: a closed outline swept along a direction (the view's, when drawn in a view), so a
/// point lies inside when its shadow along the direction falls inside the outline. The enabled flag says
/// whether the region takes part in masking. An outline of fewer than three points holds nothing.
template <unsigned N, class T> class SelectionArea
{
    static_assert(N == 3, "selection areas are swept in space");

  public:
    Buffer<Vector<3, T>> outline;
    Vector<3, T> direction = Vector<3, T>(T(0), T(0), T(1));
    bool enabled = true;

    [[nodiscard]] bool contains(Vector<3, T> const& point) const
    {
        if (outline.size() < 3 || !(direction.squaredLength() > T(0)))
            return false;
        Vector<3, T> const d = direction / std::sqrt(direction.squaredLength());
        Vector<3, T> helper =
            std::fabs(d[0]) < T(0.9) ? Vector<3, T>(T(1), T(0), T(0)) : Vector<3, T>(T(0), T(1), T(0));
        Vector<3, T> const u = d.cross(helper).normalized();
        Vector<3, T> const v = d.cross(u);
        T const px = point.dot(u), py = point.dot(v);
        bool inside = false;
        for (std::uint32_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
        {
            T const xi = outline[i].dot(u), yi = outline[i].dot(v);
            T const xj = outline[j].dot(u), yj = outline[j].dot(v);
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    }
};
template <unsigned N, class T> struct IsBitwiseRelocatable<SelectionArea<N, T>> : std::true_type
{
};
} // namespace KALTO
