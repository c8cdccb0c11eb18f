/*
 * Keeps a measured point as a vertex of the model's geometry, and its label and type flags in
 * cells of the record. Callers use world coordinates: reading applies the model's complete
 * transform and writing its inverse, so a point comes back unchanged, up to rounding, while the
 * model stays in place. Wrapping a valid model of another type sets its type at once, so
 * construction alone can write to the design.
 */
#include "Outside/Design/Models/PointMeasureModel.h"

#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <limits>

namespace KALTO
{
namespace
{
constexpr TypeInfo MeasureDouble3{24, 8, 3, true, false, true};
}

Vector<3, double> MeasureGeometry::ReadWorldVertex(Model const& model, std::uint32_t index)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    Geometry const geometry = model.shownGeometry();
    // A missing geometry, position column or vertex gives three NaNs, so callers must test the
    // result before using it.
    if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION) || index >= geometry.vertexCount())
        return Vector<3, double>(nan, nan, nan);
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    Vertex<3, double> local;
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        double value = nan;
        positions.get(geometry.vertexOffset() + index, c, value);
        local[c] = value;
    }
    return model.getCompleteTransform() * local;
}

void MeasureGeometry::WriteWorldVertex(Model const& model, std::uint32_t index, std::uint32_t count,
                                       Vector<3, double> const& point, GeometryType type)
{
    if (!model.isValid() || index >= count)
        return;
    Geometry geometry = model.shownGeometry();
    if (!geometry.isValid())
        geometry = model.createChildGeometry();
    geometry.setGeometryType(type);
    // The geometry only grows here; vertices beyond count are kept.
    if (geometry.vertexCount() < count)
        geometry.setVertexSize(count);
    TableColumn& positions = geometry.hasVertexProperty(VertexProperty::POSITION)
                                 ? geometry.column(VertexProperty::POSITION)
                                 : geometry.createVertexProperty(VertexProperty::POSITION, MeasureDouble3);
    // For a model shifted by 5 along x, the world point x 7 is stored as 2, and ReadWorldVertex
    // adds the 5 again.
    Vertex<3, double> const local = model.getCompleteTransform().invert() * Vertex<3, double>(point);
    for (std::uint32_t c = 0; c < 3; ++c)
        positions.set(geometry.vertexOffset() + index, c, local[c]);
    // The position was written straight into the column, so the geometry's box must be dropped
    // here to take it in.
    geometry.invalidateBounds();
    geometry.updateModifiedTime(Time::SystemTime());
}

PointMeasureModel::PointMeasureModel(Model const& model) : Model(model)
{
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

Vector<3, double> PointMeasureModel::measurementPoint() const
{
    return MeasureGeometry::ReadWorldVertex(*this, 0);
}

void PointMeasureModel::setPoint(Vector<3, double> const& point) const
{
    if (!isValid())
        return;
    MeasureGeometry::WriteWorldVertex(*this, 0, 1, point, GeometryType::POINTS);
    updateModifiedTime(Time::SystemTime());
}

void PointMeasureModel::setLabel(String const& label) const
{
    setProperty(DesignObjectBase::name_cell, label);
}

String PointMeasureModel::label() const
{
    return getProperty<String>(DesignObjectBase::name_cell);
}

BitFlag PointMeasureModel::pointTypes() const
{
    std::uint8_t types = 0;
    if (isValid())
        record()->readCell(SurveyCells::point_types_cell, types);
    return BitFlag(types);
}

void PointMeasureModel::setPointTypes(BitFlag types) const
{
    if (isValid())
        record()->writeCell(SurveyCells::point_types_cell, types.flags());
}
} // namespace KALTO
