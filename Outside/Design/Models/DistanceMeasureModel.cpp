/*
 * Keeps a measured distance twice, as a two-vertex line in world coordinates and as two point
 * children, and setLine writes both so that they agree.
 */
#include "Outside/Design/Models/DistanceMeasureModel.h"

#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Geometry.h"

namespace KALTO
{
DistanceMeasureModel::DistanceMeasureModel(Model const& model) : Model(model)
{
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

Buffer<Vector<3, double>> DistanceMeasureModel::measurementLine() const
{
    Buffer<Vector<3, double>> line;
    line.add(MeasureGeometry::ReadWorldVertex(*this, 0));
    line.add(MeasureGeometry::ReadWorldVertex(*this, 1));
    return line;
}

void DistanceMeasureModel::setLine(Vector<3, double> const& start, Vector<3, double> const& end) const
{
    if (!isValid())
        return;
    MeasureGeometry::WriteWorldVertex(*this, 0, 2, start, GeometryType::LINEWORK);
    MeasureGeometry::WriteWorldVertex(*this, 1, 2, end, GeometryType::LINEWORK);
    Geometry const geometry = getGeometry();
    Buffer<std::uint32_t> line;
    line.add(0u);
    line.add(1u);
    geometry.setIndices(line);
    // Children that exist already are reused in their order, so a second call moves the same two
    // points instead of adding more. Children past the second are left untouched.
    ModelBuffer ends = getChildrenByType(PointMeasureModel::TypeName());
    while (ends.size() < 2)
        ends.add(PointMeasureModel(createChild()));
    PointMeasureModel(ends[0]).setPoint(start);
    PointMeasureModel(ends[1]).setPoint(end);
    updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
