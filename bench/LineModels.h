#pragma once
// The line models of the selection benchmarks: one model per line, as a survey's objects are.
#include "Base/Containers/Buffer.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <cstdint>

/// A new child model of the scene holding one line of two vertices, from (x, 0, 0) to (x + 1, 0, 0). The
/// caller holds the lookup's write lock and adds the model.
inline KALTO::Model AddLineModel(KALTO::Scene const& scene, double x)
{
    using namespace KALTO;
    constexpr TypeInfo double3{24, 8, 3, true, false, true};
    Model model = scene.createChild();
    Geometry geometry = model.createChildGeometry();
    geometry.setGeometryType(GeometryType::LINEWORK);
    geometry.setVertexSize(2);
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, double3);
    for (std::uint32_t v = 0; v < 2; ++v)
    {
        positions.set(geometry.vertexOffset() + v, 0u, x + v);
        positions.set(geometry.vertexOffset() + v, 1u, 0.0);
        positions.set(geometry.vertexOffset() + v, 2u, 0.0);
    }
    Buffer<std::uint32_t> index;
    index.add(0u);
    index.add(1u);
    geometry.setIndices(index);
    return model;
}
