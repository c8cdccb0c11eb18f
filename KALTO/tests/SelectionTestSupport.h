// Shared pieces of the selection panel tests: the mesh "Box" (a closed unit cube) and the point cloud "Scan"
// built into a scene of the manager, announced on the next tick.
#pragma once

#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"

#include <cstdint>
#include <vector>

namespace KALTO::Testing
{
/// A named model of the geometry type holding the points, joined by the indices (none: points only); with
/// materials, its own line and solid materials too.
inline Model AddSelectionShape(QTModelManager& manager, Scene const& scene, char const* name, GeometryType type,
                               std::vector<Vector<3, double>> const& points,
                               std::vector<std::uint32_t> const& indices, bool with_materials)
{
    constexpr TypeInfo double3{24, 8, 3, true, false, true};
    WLock const lock = manager.writeLock();
    Model model = scene.createChild();
    model.setProperty(DesignObjectBase::name_cell, TranslatedString(name));
    Geometry geometry = model.createChildGeometry();
    geometry.setGeometryType(type);
    geometry.setVertexSize(std::uint32_t(points.size()));
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, double3);
    for (std::uint32_t i = 0; i < points.size(); ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + i, c, points[i][c]);
    if (!indices.empty())
    {
        Buffer<std::uint32_t> index;
        for (std::uint32_t i : indices)
            index.add(i);
        geometry.setIndices(index);
    }
    manager.addModel(model);
    if (with_materials)
    {
        manager.addMaterial(model.createChildMaterial(PrimitiveProperty::LINES, false));
        manager.addMaterial(model.createChildMaterial(PrimitiveProperty::SOLID, false));
    }
    return model;
}

/// A closed unit cube.
inline Model AddSelectionBox(QTModelManager& manager, Scene const& scene, bool with_materials, char const* name = "Box")
{
    std::vector<Vector<3, double>> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    return AddSelectionShape(manager, scene, name, GeometryType::TRIANGLES, corners,
                             {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5},
                             with_materials);
}

/// Three points above the cube.
inline Model AddSelectionScan(QTModelManager& manager, Scene const& scene, bool with_materials,
                              char const* name = "Scan")
{
    return AddSelectionShape(manager, scene, name, GeometryType::POINTS, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, {},
                             with_materials);
}
} // namespace KALTO::Testing
