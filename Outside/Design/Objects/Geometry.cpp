#include "Outside/Design/Objects/Geometry.h"

#include "Outside/Design/Objects/Model.h"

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
} // namespace KALTO
