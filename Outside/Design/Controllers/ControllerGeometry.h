#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cstdint>

namespace KALTO
{
class Geometry;

/// How the interactive controllers read and write a geometry's rows: every access of theirs to positions,
/// segment and triangle indices and the status byte goes through here.
namespace ControllerGeometry
{
/// The vertex column of the status byte (0x02 hidden, 0x04 outside the enabled selection masks).
inline constexpr VertexProperty StatusProperty = VertexProperty(6);

/// The positions through the transform (NaN where a row has none); empty without positions.
void ReadPositions(Geometry const& geometry, Matrix<double, 4, 4> const& transform, Buffer<Vector<3, double>>& out);
/// The positions in place, as vertexCount() rows of three doubles, when the column keeps them so; null
/// otherwise (ReadPositions reads any column). Valid while the caller holds the lookup's lock and the
/// geometry is not written.
[[nodiscard]] double const* PackedPositions(Geometry const& geometry);
/// Pairs of vertex indices for line geometry, triples for triangles; empty for points.
[[nodiscard]] Buffer<std::uint32_t> ElementIndices(Geometry const& geometry);
/// Replaces the geometry's vertices (in the model's frame) and elements (pairs for lines, triples for
/// triangles, none for points) and sets its type.
void WriteShape(Geometry const& geometry, GeometryType type, Buffer<Vector<3, double>> const& local,
                Buffer<std::uint32_t> const& indices);
/// The status byte of a vertex; 0 without a status column.
[[nodiscard]] std::uint8_t ReadStatus(Geometry const& geometry, std::uint32_t vertex);
/// Writes the status bytes (made on first use); true when any changed.
bool WriteStatus(Geometry const& geometry, Buffer<std::uint8_t> const& status);
[[nodiscard]] bool HasStatus(Geometry const& geometry);
} // namespace ControllerGeometry
} // namespace KALTO
