#include "Outside/Design/Objects/Geometry.h"

#include "Outside/Design/Objects/Model.h"

#include <limits>

namespace KALTO
{
Geometry::Geometry(DesignObject const& object)
    : DesignObject(object.isDesignType(DesignObjectBase::geometry_kind) ? object.record() : DesignObjectBase::Pointer())
{
}

GeometryType Geometry::getGeometryType() const
{
    return static_cast<GeometryType>(getProperty<std::uint8_t>(geometry_type_cell));
}

void Geometry::setGeometryType(GeometryType type) const
{
    setProperty(geometry_type_cell, static_cast<std::uint8_t>(type));
}

Model Geometry::getParent() const
{
    return m_record ? Model(m_record->parent()) : Model();
}

ModelBuffer Geometry::getParents() const
{
    ModelBuffer parents;
    if (Model const parent = getParent(); parent.isValid())
        parents.add(parent);
    return parents;
}

Geometry::ThicknessMode Geometry::thicknessMode() const
{
    std::uint32_t mode = 0;
    if (m_record)
        m_record->readCell(thickness_mode_cell, mode);
    return static_cast<ThicknessMode>(mode);
}

void Geometry::setThicknessMode(ThicknessMode mode) const
{
    if (m_record)
        m_record->writeCell(thickness_mode_cell, static_cast<std::uint32_t>(mode));
}

double Geometry::thickness() const
{
    double value = 0.0;
    if (m_record)
        m_record->readCell(thickness_cell, value);
    return value;
}

void Geometry::setThickness(double thickness) const
{
    if (m_record)
        m_record->writeCell(thickness_cell, thickness);
}

std::uint8_t Geometry::parity(Matrix<double, 4, 4> const& matrix, PrimitiveMode)
{
    double const* m = matrix.data();
    // The determinant is the same in row and column order.
    double const det =
        m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) + m[8] * (m[1] * m[6] - m[2] * m[5]);
    return det < 0.0 ? 1 : 0;
}
} // namespace KALTO
