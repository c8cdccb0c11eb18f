/*
 * Reads and writes material cells through a handle that is empty when built from an object of
 * another kind. The name, the capture flags and the parent model are fetched from the record on
 * each call.
 */
#include "Outside/Design/Objects/Material.h"

#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/PropertyCells.h"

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
    // Both handles need a record; with either one empty the target keeps its content.
    if (m_record && other.m_record)
        m_record->copyContentFrom(*other.m_record);
}

void Material::setCaptureFlags(bool flag15, bool flag16, bool flag80) const
{
    setProperty(PropertyCells::capture_flag_15_cell, flag15);
    setProperty(PropertyCells::capture_flag_16_cell, flag16);
    setProperty(PropertyCells::capture_flag_80_cell, flag80);
}

bool Material::captureFlag(unsigned number) const
{
    switch (number)
    {
    case 15:
        return getProperty<bool>(PropertyCells::capture_flag_15_cell);
    case 16:
        return getProperty<bool>(PropertyCells::capture_flag_16_cell);
    case 80:
        return getProperty<bool>(PropertyCells::capture_flag_80_cell);
    // Numbers other than 15, 16 and 80 have no cell here and read like a cleared flag.
    default:
        return false;
    }
}

Model Material::getParent() const
{
    // A parent that is not a model also gives an empty handle, as the Model constructor drops it.
    return m_record ? Model(m_record->parent()) : Model();
}
} // namespace KALTO
