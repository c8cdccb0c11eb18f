/*
 * Gives interactive tools row-level access to a geometry's positions, element indices and status
 * bytes. Columns may be shared between geometries, so each row access starts from the geometry's
 * first row, while vertex numbers passed in and out count from 0. Reading takes the packed memory
 * when the column's layout allows it and falls back to single cells otherwise. Writing replaces
 * type, indices, vertex count and positions in a fixed order. No state is kept and no lock is
 * taken here, so callers hold the lookup's lock around these calls.
 */
#include "Outside/Design/Controllers/ControllerGeometry.h"

#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Types/PrimitiveMode.h"
#include "Outside/Design/Types/PrimitiveProperty.h"

#include <cstring>
#include <limits>

namespace KALTO
{
namespace
{
// The column type WriteShape creates for a geometry that has no positions yet.
constexpr TypeInfo ControllerDouble3{24, 8, 3, true, false, true};

/// The first row of the geometry's vertices in its columns (geometries of a shared vertex table start past 0).
template <class G> std::uint32_t ControllerFirstRow(G const& geometry)
{
    if constexpr (requires { geometry.vertexOffset(); })
        return geometry.vertexOffset();
    else
        return 0;
}

// Which accessor is compiled in depends on what G offers; with checkedIndices() the triangles flag
// has no effect, because that geometry has a single index list.
template <class G> Buffer<std::uint32_t> ControllerIndices(G const& geometry, bool triangles)
{
    if constexpr (requires { geometry.checkedIndices(); })
    {
        (void)triangles;
        return geometry.checkedIndices();
    }
    else
        return triangles ? geometry.primitiveIndices(PrimitiveProperty::SOLID)
                         : geometry.lineIndices(PrimitiveProperty::LINES);
}

template <class G> void ControllerSetIndices(G const& geometry, bool triangles, Buffer<std::uint32_t> const& indices)
{
    if constexpr (requires { geometry.setIndices(indices); })
    {
        (void)triangles;
        geometry.setIndices(indices);
    }
    else
        geometry.setPrimitiveIndices(triangles ? PrimitiveProperty::SOLID : PrimitiveProperty::LINES,
                                     triangles ? PrimitiveMode::TRIANGLES : PrimitiveMode::LINES, indices);
}
} // namespace

// The column must hold first + vertexCount() rows: with a first row of 100 and 50 vertices it
// needs 150, and the returned pointer starts 300 doubles in. Callers therefore index from 0 and
// must not add the first row again.
double const* ControllerGeometry::PackedPositions(Geometry const& geometry)
{
    if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
        return nullptr;
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    std::uint32_t const first = ControllerFirstRow(geometry);
    TypeInfo const& type = positions.type();
    void const* raw = positions.rawData();
    bool const packed = raw && type.size == 24 && type.componentSize == 8 && type.componentCount == 3 &&
                        type.isNumber && type.isFloat && positions.size() >= first + geometry.vertexCount();
    return packed ? static_cast<double const*>(raw) + std::size_t(first) * 3 : nullptr;
}

void ControllerGeometry::ReadPositions(Geometry const& geometry, Matrix<double, 4, 4> const& transform,
                                       Buffer<Vector<3, double>>& out)
{
    out.clear();
    if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
        return;
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    std::uint32_t const count = geometry.vertexCount();
    std::uint32_t const first = ControllerFirstRow(geometry);
    out.setSize(count);
    // Doubles in rows of three are read in place; anything else cell by cell.
    double const* packed = PackedPositions(geometry);
    // Each component starts as NaN, so a cell that yields no value stays recognisable instead of
    // passing for a coordinate of 0.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (std::uint32_t v = 0; v < count; ++v)
    {
        Vertex<3, double> local;
        if (packed)
            std::memcpy(&local[0], packed + std::size_t(v) * 3, 24);
        else
            for (std::uint32_t c = 0; c < 3; ++c)
            {
                double value = nan;
                positions.get(first + v, c, value);
                local[c] = value;
            }
        out[v] = transform * local;
    }
}

// An empty result stands for an invalid geometry, for points and for indices that could not be
// read, so callers need no error handling of their own.
Buffer<std::uint32_t> ControllerGeometry::ElementIndices(Geometry const& geometry)
{
    GeometryType const type = geometry.getGeometryType();
    if (!geometry.isValid() || type == GeometryType::POINTS)
        return Buffer<std::uint32_t>();
    try
    {
        return ControllerIndices(geometry, type == GeometryType::TRIANGLES);
    }
    catch (...)
    {
        // Indices past the vertices: nothing to snap to or select by.
        return Buffer<std::uint32_t>();
    }
}

void ControllerGeometry::WriteShape(Geometry const& geometry, GeometryType type, Buffer<Vector<3, double>> const& local,
                                    Buffer<std::uint32_t> const& indices)
{
    bool const triangles = type == GeometryType::TRIANGLES;
    geometry.setGeometryType(type);
    // The old elements go before the vertex count changes: when a shape shrinks from 10 vertices
    // to 4, an index of 9 would otherwise point past the end. For points this empty list is also
    // the final one.
    ControllerSetIndices(geometry, triangles, Buffer<std::uint32_t>());
    geometry.setVertexSize(local.size());
    TableColumn& positions = geometry.hasVertexProperty(VertexProperty::POSITION)
                                 ? geometry.column(VertexProperty::POSITION)
                                 : geometry.createVertexProperty(VertexProperty::POSITION, ControllerDouble3);
    std::uint32_t const first = ControllerFirstRow(geometry);
    for (std::uint32_t v = 0; v < local.size(); ++v)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(first + v, c, local[v][c]);
    if (!indices.isEmpty())
        ControllerSetIndices(geometry, triangles, indices);
    // The cells were written directly, so bounds computed from the old positions no longer hold.
    geometry.invalidateBounds();
}

bool ControllerGeometry::HasStatus(Geometry const& geometry)
{
    return geometry.isValid() && geometry.hasVertexProperty(StatusProperty);
}

// An invalid geometry or a vertex past the end also reads as 0, the same as a vertex with no flag
// set.
std::uint8_t ControllerGeometry::ReadStatus(Geometry const& geometry, std::uint32_t vertex)
{
    if (!HasStatus(geometry) || vertex >= geometry.vertexCount())
        return 0;
    std::uint32_t value = 0;
    geometry.column(StatusProperty).get(ControllerFirstRow(geometry) + vertex, 0, value);
    return std::uint8_t(value);
}

// Bytes beyond the vertex count are ignored, and vertices beyond the given bytes keep their
// status. False means either that nothing differed or that the geometry is invalid.
bool ControllerGeometry::WriteStatus(Geometry const& geometry, Buffer<std::uint8_t> const& status)
{
    if (!geometry.isValid())
        return false;
    TableColumn& column = HasStatus(geometry) ? geometry.column(StatusProperty)
                                              : geometry.createVertexProperty(StatusProperty, ColumnTypes::UInt8);
    std::uint32_t const first = ControllerFirstRow(geometry);
    bool changed = false;
    for (std::uint32_t v = 0; v < status.size() && v < geometry.vertexCount(); ++v)
    {
        // Starting at 0 makes a cell without a value count as 0, so writing 0 there is no change.
        std::uint32_t old = 0;
        column.get(first + v, 0, old);
        if (old == status[v])
            continue;
        column.set(first + v, 0, status[v]);
        changed = true;
    }
    return changed;
}
} // namespace KALTO
