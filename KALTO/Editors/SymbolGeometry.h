#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Polyline.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vertex.h"

#include <cstdint>
#include <limits>

namespace KALTO
{
class Geometry;

/// The geometry steps of the symbol editor, free of Qt: polylines of a line geometry, their clean-up,
/// points at a spacing along them, and the sweep of a profile along them into a geometry's solid part.
///
/// Index entries outside the geometry's vertex rows (a damaged file) count as no vertex, and no row past
/// the end of a column is read or written.
class SymbolGeometry
{
  public:
    using Line = Polyline<3, double>;
    using Point = Vertex<3, double>;
    using Triangle = Vector<3, std::uint32_t>;
    static constexpr std::uint32_t NoIndex = 0xFFFFFFFFu;
    static constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

    /// Appends the polylines of the geometry's line primitives (separate segments, strips, or the closed
    /// outline of each triangle); count is the initial capacity and the row count of a strip.
    static void GeometryPolylines(Geometry const& geometry, Buffer<Line>& polylines, std::uint32_t count);
    /// Drops repeated vertices and the middle vertex of three collinear ones (also where the line turns back).
    static void RemoveRedundantVertices(Line& line);
    /// The points at chord distance spacing along the line, starting at its first vertex; at most limit
    /// points.
    static Line PointsAtSpacing(Line const& line, double spacing, std::uint64_t limit = Unlimited);
    /// The number of points PointsAtSpacing gives, counting no further than limit.
    static std::uint64_t CountPointsAtSpacing(Line const& line, double spacing, std::uint64_t limit);
    /// Appends the skin of the profile swept along one path (four vertices and two triangles per quad).
    static void SweepProfile(Buffer<Triangle>& triangles, Buffer<Point>& vertices, Line const& profile,
                             Line const& path, Vector<3, double> const& up, bool closed_loop,
                             Matrix<double, 4, 4> const& inverse_world);
    /// Sweeps the profile along every polyline of the line geometry and writes the result as its solid
    /// vertex block and solid triangles.
    static void ExtrudeGeometry(Geometry const& geometry, Line const& profile,
                                Matrix<double, 4, 4> const& model_transform);
    /// The up vector a sweep uses for a path without one: from the extent of its bounds.
    static Vector<3, double> ChooseUpVector(Line const& path);
};
} // namespace KALTO
