#include "Outside/Design/Objects/Material.h"

namespace KALTO
{
std::uint32_t Material::shadingModel() const
{
    std::uint32_t model = 0;
    if (m_record)
        m_record->readCell(PropertyCell(SHADING_MODEL), model);
    return model;
}

void Material::setShadingModel(std::uint32_t model) const
{
    if (m_record)
        m_record->writeCell(PropertyCell(SHADING_MODEL), model);
}

Material::UVMode Material::uvMode(UVType type) const
{
    std::uint8_t mode = 0;
    if (m_record && static_cast<unsigned>(type) < 7)
        m_record->readCell(PropertyCell(UV_MODE + static_cast<unsigned>(type)), mode);
    return UVMode(mode);
}

void Material::setUVMode(UVType type, UVMode mode) const
{
    if (m_record && static_cast<unsigned>(type) < 7)
        m_record->writeCell(PropertyCell(UV_MODE + static_cast<unsigned>(type)), static_cast<std::uint8_t>(mode));
}

String Material::getUVImage(UVType type) const
{
    String name;
    if (m_record && static_cast<unsigned>(type) < 7)
        m_record->readCell(PropertyCell(UV_IMAGE + static_cast<unsigned>(type)), name);
    return name;
}

void Material::setUVImage(UVType type, String const& name) const
{
    if (m_record && static_cast<unsigned>(type) < 7)
        m_record->writeCell(PropertyCell(UV_IMAGE + static_cast<unsigned>(type)), name);
}
} // namespace KALTO
