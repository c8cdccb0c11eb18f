#include "Outside/Design/Objects/Geometry.h"

#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
Geometry::Geometry(DesignObject const& object)
    : DesignObject(object.isDesignType(DesignObjectBase::geometry_kind) ? object.record() : DesignObjectBase::Pointer())
{
}

std::uint8_t Geometry::getGeometryType() const
{
    return getProperty<std::uint8_t>(geometry_type_cell);
}

void Geometry::setGeometryType(std::uint8_t type) const
{
    setProperty(geometry_type_cell, type);
}

Model Geometry::getParent() const
{
    return m_record ? Model(m_record->parent()) : Model();
}
} // namespace KALTO
