#include "KALTO/Painting/ScenePaintPrimitives.h"

#include <cmath>

// The polygon cleaning needs nothing but Base, so that checks can build it alone.
namespace KALTO
{
namespace
{
using CleanPoint = Vector<2, double>;

bool CleanUnitDirection(CleanPoint const& from, CleanPoint const& to, double& x, double& y)
{
    x = to[0] - from[0];
    y = to[1] - from[1];
    double const length = std::sqrt(x * x + y * y);
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    x /= length;
    y /= length;
    return true;
}

bool CleanSamePoint(CleanPoint const& a, CleanPoint const& b)
{
    return a[0] == b[0] && a[1] == b[1];
}

} // namespace

bool ScenePaintSegmentsParallel(CleanPoint const& a, CleanPoint const& b, CleanPoint const& c)
{
    double ax = 0, ay = 0, bx = 0, by = 0;
    if (!CleanUnitDirection(a, b, ax, ay) || !CleanUnitDirection(b, c, bx, by))
        return false;
    constexpr double tolerance = 1e-5;
    bool const same = std::abs(ax - bx) < tolerance && std::abs(ay - by) < tolerance;
    bool const reversed = std::abs(ax + bx) < tolerance && std::abs(ay + by) < tolerance;
    return same || reversed;
}

ScenePolygonPoints CleanScenePolygon(ScenePolygonPoints points)
{
    std::uint32_t const size = points.size();
    if (size == 0)
        return points;
    // (a) The forward walk, compacting: points[0 .. kept) are the points the walk has passed. A repeat of the
    // last kept point goes; a kept point in the middle of a straight run is replaced by the next one.
    std::uint32_t kept = 1;
    for (std::uint32_t i = 1; i < size; ++i)
    {
        CleanPoint const next = points[i];
        if (CleanSamePoint(next, points[kept - 1]))
            continue;
        if (kept >= 2 && ScenePaintSegmentsParallel(points[kept - 2], points[kept - 1], next))
            points[kept - 1] = next;
        else
            points[kept++] = next;
    }
    // (b) Closing copies of the first point.
    while (kept > 0 && CleanSamePoint(points[kept - 1], points[0]))
        --kept;
    // (c) First points on a straight run through the closing side.
    std::uint32_t first = 0;
    while (kept - first >= 3 && ScenePaintSegmentsParallel(points[kept - 1], points[first], points[first + 1]))
        ++first;
    // (d) Dropping a point can bring two copies of one point together, or a copy of the last point to the
    // front: such zero-length sides go too.
    std::uint32_t out = 0;
    for (std::uint32_t i = first; i < kept; ++i)
        if (out == 0 || !CleanSamePoint(points[i], points[out - 1]))
            points[out++] = points[i];
    while (out >= 2 && CleanSamePoint(points[out - 1], points[0]))
        --out;
    points.setSize(out);
    return points;
}

ScenePolygonPoints CleanScenePolygonByErasing(ScenePolygonPoints points)
{
    std::uint32_t i = 0;
    while (points.size() > 0 && i < points.size() - 1)
    {
        if (CleanSamePoint(points[i + 1], points[i]))
            points.removeAt(i + 1);
        else if (i > 0 && ScenePaintSegmentsParallel(points[i - 1], points[i], points[i + 1]))
            points.removeAt(i);
        else
            ++i;
    }
    while (points.size() > 0 && CleanSamePoint(points.last(), points.first()))
        points.removeLast();
    while (points.size() >= 3 && ScenePaintSegmentsParallel(points.last(), points[0], points[1]))
        points.removeAt(0);
    std::uint32_t j = 1;
    while (j < points.size())
    {
        if (CleanSamePoint(points[j], points[j - 1]))
            points.removeAt(j);
        else
            ++j;
    }
    while (points.size() >= 2 && CleanSamePoint(points.last(), points.first()))
        points.removeLast();
    return points;
}

} // namespace KALTO
