/*
 * Keeps an angle as three world-space vertices in the model's line geometry and works it out from
 * them on each request, so no stored angle has to be kept in step with the points.
 */
#include "Outside/Design/Models/AngleMeasureModel.h"

#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Geometry.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
AngleMeasureModel::AngleMeasureModel(Model const& model) : Model(model)
{
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

Buffer<Vector<3, double>> AngleMeasureModel::measurementPoints() const
{
    Buffer<Vector<3, double>> points;
    for (std::uint32_t i = 0; i < 3; ++i)
        points.add(MeasureGeometry::ReadWorldVertex(*this, i));
    return points;
}

double AngleMeasureModel::measurementAngle() const
{
    Buffer<Vector<3, double>> const points = measurementPoints();
    Vector<3, double> const a = points[0] - points[1];
    Vector<3, double> const b = points[2] - points[1];
    double const la = a.length(), lb = b.length();
    // The negated tests also catch NaN lengths, which come from missing vertices and which la <= 0
    // would let through.
    if (!(la > 0) || !(lb > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // atan2 of the cross and dot products keeps its precision near 0 and near the half turn.
    double const angle = std::atan2(a.cross(b).length(), a.dot(b));
    // Half a turn is 32768 units, so a right angle of pi / 2 gives 16384.
    return angle * 32768.0 / std::numbers::pi;
}

void AngleMeasureModel::setPoints(Vector<3, double> const& first, Vector<3, double> const& corner,
                                  Vector<3, double> const& last) const
{
    // The vertex writes and getGeometry below need a live model, so an invalid handle makes this a
    // no-op.
    if (!isValid())
        return;
    MeasureGeometry::WriteWorldVertex(*this, 0, 3, first, GeometryType::LINEWORK);
    MeasureGeometry::WriteWorldVertex(*this, 1, 3, corner, GeometryType::LINEWORK);
    MeasureGeometry::WriteWorldVertex(*this, 2, 3, last, GeometryType::LINEWORK);
    Buffer<std::uint32_t> lines;
    for (std::uint32_t i = 0; i < 3; ++i)
        lines.add(i);
    getGeometry().setIndices(lines);
    updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
