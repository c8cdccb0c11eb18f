// A wall for the line-of-sight tests to see: a 200 m square in the plane x = 10, facing a station at the origin.
#pragma once

#include "Base/Containers/Buffer.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO::Testing
{
/// A new child of the parent holding the wall's two triangles; the caller holds the write lock and registers it.
inline Model MakeSightWall(Model const& parent)
{
    Model const wall = parent.createChild();
    Geometry const geometry = wall.createChildGeometry();
    geometry.setGeometryType(GeometryType::TRIANGLES);
    geometry.setVertexSize(4);
    TableColumn& positions =
        geometry.createVertexProperty(VertexProperty::POSITION, TypeInfo{24, 8, 3, true, false, true});
    double const corners[4][2] = {{-100.0, -100.0}, {100.0, -100.0}, {100.0, 100.0}, {-100.0, 100.0}};
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        positions.set(geometry.vertexOffset() + v, 0u, 10.0);
        positions.set(geometry.vertexOffset() + v, 1u, corners[v][0]);
        positions.set(geometry.vertexOffset() + v, 2u, corners[v][1]);
    }
    Buffer<std::uint32_t> index;
    for (std::uint32_t const i : {0u, 1u, 2u, 0u, 2u, 3u})
        index.add(i);
    geometry.setIndices(index);
    return wall;
}
} // namespace KALTO::Testing
