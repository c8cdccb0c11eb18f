#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Matrix.h"

#include <cstdint>

namespace KALTO
{
class Geometry;

/// Builders of simple shapes. Each appends vertices to the geometry, writing positions, normals, texture
/// coordinates, tangents and bitangents into the vertex properties the geometry has (see
/// Geometry::setupVertexTable), and appends the shape's outline to primitive 0 as rings of a restart strip
/// (a primitive 0 without a mode takes mode 7; a ring that follows others starts after a 0xFFFFFFFF break).
/// Geometry::autoCalculateIndices fills the rings afterwards. Positions and directions go through the matrix
/// (normals through its cofactors, so a mirroring matrix turns them with the shape); the geometry's own
/// transform is left alone. Run under the lock of the lookup holding the geometry.
class ShapeConstructors
{
  public:
    /// A width by height rectangle centred on the origin of the x-y plane, normal +z: four vertices
    /// (-w/2, -h/2), (-w/2, h/2), (w/2, h/2), (w/2, -h/2) and one closed ring over them (clockwise seen from
    /// +z). Texture coordinates count texture tiles of texture_width by texture_height from the lower left
    /// corner, plus the offsets: (x + w/2) / tw + ox and (y + h/2) / th + oy (a tile size of 0 gives 0).
    static void Rectangle(Geometry const& geometry, Matrix<double, 4, 4> const& matrix, double width, double height,
                          double texture_width, double texture_height, double texture_offset_x,
                          double texture_offset_y);

    /// The unit circle of the x-y plane from the start angle to the end angle in that many segments, normal
    /// +z, texture coordinates ((x + 1) / 2, (y + 1) / 2). A full turn (or more) gives segments vertices,
    /// less gives segments + 1; closed makes the outline return to its first vertex (a ring; for an arc, along
    /// the chord), otherwise it is an open strip. No segments or a NaN angle: nothing is added.
    static void Circle(Geometry const& geometry, Matrix<double, 4, 4> const& matrix, std::uint32_t segments,
                       Angle<double> start, Angle<double> end, bool closed);

    /// The part of the unit sphere between two longitudes (about +z, from +x) and two latitudes (counted
    /// from the +z pole: 0 to 180 degrees is the whole sphere), as a grid of (slices + 1) by (stacks + 1)
    /// vertices with outward normals, texture coordinates running 0 to 1 along longitude and latitude,
    /// tangents along growing longitude and bitangents along growing latitude. Each grid cell is a ring of
    /// four vertices (three at a pole) turning clockwise seen from outside. No slices or stacks, or a NaN
    /// angle: nothing is added.
    static void Sphere(Geometry const& geometry, std::uint32_t slices, std::uint32_t stacks, Angle<double> longitude0,
                       Angle<double> longitude1, Angle<double> latitude0, Angle<double> latitude1);
};
} // namespace KALTO
