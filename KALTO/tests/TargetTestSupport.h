// Models with a known extent for the tests of widgets that work on design-object targets.
#pragma once

#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <vector>

namespace KALTO::Testing
{
/// A new model under the parent whose geometry holds the points, handed to the manager (not yet ticked).
inline Model AddModelWithPoints(QTModelManager& manager, Model& parent, std::vector<Vector<3, double>> const& points)
{
    // Three doubles per vertex, as positions are kept.
    constexpr TypeInfo double3{24, 8, 3, true, false, true};
    Model model = parent.createChild();
    Geometry geometry = model.createChildGeometry();
    geometry.setVertexSize(static_cast<std::uint32_t>(points.size()));
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, double3);
    for (std::uint32_t i = 0; i < points.size(); ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + i, c, points[i][c]);
    manager.addModel(model);
    return model;
}
} // namespace KALTO::Testing
