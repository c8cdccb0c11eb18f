#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <cmath>
#include <limits>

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
    if (m_record && static_cast<unsigned>(type) < UVTypeCount)
        m_record->readCell(PropertyCell(UV_MODE + static_cast<unsigned>(type)), mode);
    return UVMode(mode);
}

void Material::setUVMode(UVType type, UVMode mode) const
{
    if (m_record && static_cast<unsigned>(type) < UVTypeCount)
        m_record->writeCell(PropertyCell(UV_MODE + static_cast<unsigned>(type)), static_cast<std::uint8_t>(mode));
}

String Material::getUVImage(UVType type) const
{
    String name;
    if (m_record && static_cast<unsigned>(type) < UVTypeCount)
        m_record->readCell(PropertyCell(UV_IMAGE + static_cast<unsigned>(type)), name);
    return name;
}

void Material::setUVImage(UVType type, String const& name) const
{
    if (m_record && static_cast<unsigned>(type) < UVTypeCount)
        m_record->writeCell(PropertyCell(UV_IMAGE + static_cast<unsigned>(type)), name);
}
} // namespace KALTO

// --- Colour ramps, text forms and clean-up -------------------------------------------------------------

namespace KALTO
{
namespace
{
constexpr EnumerationText::Name PropertyNames[] = {
    {0, "two_sided", "Two Sided"},          {1, "first_color", "First Color"},
    {2, "second_color", "Second Color"},    {3, "shininess", "Shininess"},
    {4, "shading_model", "Shading Model"},  {6, "wireframe", "Wireframe"},
    {14, "color_channel", "Color Channel"}, {15, "minimum_color", "Minimum Color"},
    {16, "middle_color", "Middle Color"},   {17, "maximum_color", "Maximum Color"},
    {18, "minimum_value", "Minimum Value"}, {19, "middle_value", "Middle Value"},
    {20, "maximum_value", "Maximum Value"},
};

RGBColor DefaultRampColor(Material::MaterialProperties property)
{
    switch (property)
    {
    case Material::MINIMUM_COLOR:
        return RGBColor(0, 0, 255);
    case Material::MIDDLE_COLOR:
        return RGBColor(0, 255, 0);
    default:
        return RGBColor(255, 0, 0);
    }
}

double DefaultRampValue(Material::MaterialProperties property)
{
    switch (property)
    {
    case Material::MINIMUM_VALUE:
        return 0.0;
    case Material::MIDDLE_VALUE:
        return 0.5;
    default:
        return 1.0;
    }
}

/// The stored type of a property with a text form.
enum class ValueType
{
    NONE,
    BOOL,
    COLOR,
    DOUBLE,
    UNSIGNED,
    TEXT
};

ValueType TypeOf(Material::MaterialProperties property)
{
    switch (property)
    {
    case Material::TWO_SIDED:
    case Material::WIREFRAME:
        return ValueType::BOOL;
    case Material::FIRST_COLOR:
    case Material::SECOND_COLOR:
    case Material::MINIMUM_COLOR:
    case Material::MIDDLE_COLOR:
    case Material::MAXIMUM_COLOR:
        return ValueType::COLOR;
    case Material::SHININESS:
    case Material::MINIMUM_VALUE:
    case Material::MIDDLE_VALUE:
    case Material::MAXIMUM_VALUE:
        return ValueType::DOUBLE;
    case Material::SHADING_MODEL:
        return ValueType::UNSIGNED;
    case Material::COLOR_CHANNEL:
        return ValueType::TEXT;
    default:
        return ValueType::NONE;
    }
}
} // namespace

void StringStream<Material::MaterialProperties>::toString(Material::MaterialProperties const& value, String& text)
{
    EnumerationText::Append(PropertyNames, static_cast<std::int64_t>(value), text);
}

void StringStream<Material::MaterialProperties>::fromString(String const& text, Material::MaterialProperties& value)
{
    std::int64_t number = 0;
    if (EnumerationText::Read(PropertyNames, text, 0, 255, number))
        value = static_cast<Material::MaterialProperties>(number);
}

void StringStream<Material::MaterialProperties>::toDisplayString(Material::MaterialProperties const& value,
                                                                 TranslatedString& display)
{
    EnumerationText::Display(PropertyNames, static_cast<std::int64_t>(value), display);
}

String Material::colorChannel() const
{
    String name;
    if (m_record)
        m_record->readCell(PropertyCell(COLOR_CHANNEL), name);
    return name;
}

RGBColor Material::rampColor(MaterialProperties property) const
{
    RGBColor color = DefaultRampColor(property);
    if (m_record)
        m_record->readCell(PropertyCell(property), color);
    return color;
}

double Material::rampValue(MaterialProperties property) const
{
    double value = DefaultRampValue(property);
    if (m_record)
        m_record->readCell(PropertyCell(property), value);
    return value;
}

bool Material::propertyText(MaterialProperties property, String& text) const
{
    text = String();
    unsigned const cell = PropertyCell(property);
    switch (TypeOf(property))
    {
    case ValueType::BOOL:
    {
        bool value = false;
        if (m_record)
            m_record->readCell(cell, value);
        StringStream<bool>::toString(value, text);
        return true;
    }
    case ValueType::COLOR:
    {
        RGBColor value = property >= MINIMUM_COLOR ? DefaultRampColor(property) : RGBColor();
        if (m_record)
            m_record->readCell(cell, value);
        StringStream<RGBColor>::toString(value, text);
        return true;
    }
    case ValueType::DOUBLE:
    {
        double value = property >= MINIMUM_VALUE ? DefaultRampValue(property) : 0.0;
        if (m_record)
            m_record->readCell(cell, value);
        StringStream<double>::toString(value, text);
        return true;
    }
    case ValueType::UNSIGNED:
        StringStream<unsigned>::toString(shadingModel(), text);
        return true;
    case ValueType::TEXT:
        text = colorChannel();
        return true;
    default:
        return false;
    }
}

bool Material::setPropertyText(MaterialProperties property, String const& text) const
{
    if (!m_record)
        return false;
    unsigned const cell = PropertyCell(property);
    switch (TypeOf(property))
    {
    case ValueType::BOOL:
    {
        bool value = false;
        StringStream<bool>::fromString(text, value);
        m_record->writeCell(cell, value);
        return true;
    }
    case ValueType::COLOR:
    {
        RGBColor value = rampColor(property);
        StringStream<RGBColor>::fromString(text, value);
        m_record->writeCell(cell, value);
        return true;
    }
    case ValueType::DOUBLE:
    {
        double value = std::numeric_limits<double>::quiet_NaN();
        StringStream<double>::fromString(text, value);
        m_record->writeCell(cell, value);
        return true;
    }
    case ValueType::UNSIGNED:
    {
        unsigned value = shadingModel();
        StringStream<unsigned>::fromString(text, value);
        m_record->writeCell(cell, std::uint32_t(value));
        return true;
    }
    case ValueType::TEXT:
        m_record->writeCell(cell, text);
        return true;
    default:
        return false;
    }
}

bool Material::hasImageData() const
{
    ImageFactory const& store = ImageFactory::DefaultFactory();
    for (unsigned type = 0; type < UVTypeCount; ++type)
    {
        String const name = getUVImage(UVType(type));
        if (!name.isEmpty() && store.hasImage(name))
            return true;
    }
    return false;
}

void Material::cleanupMaterial() const
{
    if (!m_record)
        return;
    bool changed = false;
    ImageFactory const& store = ImageFactory::DefaultFactory();
    for (unsigned type = 0; type < UVTypeCount; ++type)
    {
        String const name = getUVImage(UVType(type));
        if (!name.isEmpty() && !store.hasImage(name))
        {
            setUVImage(UVType(type), String());
            changed = true;
        }
    }
    for (MaterialProperties property : {MINIMUM_VALUE, MIDDLE_VALUE, MAXIMUM_VALUE})
    {
        double value = 0.0;
        if (m_record->readCell(PropertyCell(property), value) && std::isnan(value))
        {
            m_record->writeCell(PropertyCell(property), DefaultRampValue(property));
            changed = true;
        }
    }
    if (changed)
        updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
