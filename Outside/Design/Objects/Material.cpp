#include "Outside/Design/Objects/Material.h"

#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
Material::Material(DesignObject const& object)
    : DesignObject(object.isDesignType(DesignObjectBase::material_kind) ? object.record() : DesignObjectBase::Pointer())
{
}

String Material::displayName() const
{
    TranslatedString name;
    getProperty(DesignObjectBase::name_cell, name);
    return name.translation().isEmpty() ? String("Material") : name.translation();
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
