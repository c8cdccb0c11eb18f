#include "Outside/Design/Objects/Material.h"

#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
Material::Material(DesignObject const& object)
    : DesignObject(object.isDesignType(DesignObjectBase::material_kind) ? object.record() : DesignObjectBase::Pointer())
{
}

String Material::displayName() const
{
    String name = getProperty<String>(DesignObjectBase::name_cell);
    return name.isEmpty() ? String("Material") : name;
}

void Material::copyFrom(Material const& other) const
{
    if (m_record && other.m_record)
        m_record->copyContentFrom(*other.m_record);
}

Model Material::getParent() const
{
    return m_record ? Model(m_record->parent()) : Model();
}
} // namespace KALTO
