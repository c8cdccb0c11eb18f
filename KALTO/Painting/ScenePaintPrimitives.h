#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"

namespace KALTO
{
/// A polygon as the scene paint engine receives it from a painter.
using ScenePolygonPoints = Buffer<Vector<2, double>>;

/// Two segments a → b and b → c are parallel when their unit directions agree within 1e-5 in each
/// coordinate, directly or reversed; a segment of length 0 (or with NaN ends) is parallel to nothing.
[[nodiscard]] bool ScenePaintSegmentsParallel(Vector<2, double> const& a, Vector<2, double> const& b,
                                              Vector<2, double> const& c);

/// Cleans a painter's polygon before it becomes an outline: repeated points and the middle points of straight
/// runs go (walking forward once, never looking back), then closing copies of the first point at the end, then
/// first points lying on a straight run through the closing side, and last any zero-length side those removals
/// left (so no two neighbours, nor the last and the first point, are equal). One pass that compacts in place.
[[nodiscard]] ScenePolygonPoints CleanScenePolygon(ScenePolygonPoints points);

/// The same cleaning done by erasing points from the middle of the list as the walk finds them: quadratic,
/// kept as the yardstick the compacting cleaner is checked and measured against.
[[nodiscard]] ScenePolygonPoints CleanScenePolygonByErasing(ScenePolygonPoints points);
} // namespace KALTO
