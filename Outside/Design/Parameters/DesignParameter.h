#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Units/Unit.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cstdint>

namespace KALTO
{
/// Names one value of design objects for column templates, property tables and colour channels: a design
/// property, a model property, a vertex column of geometries, a special value computed from a model or a plain
/// name, with a component index (AllComponents: the whole value), an optional custom display name that
/// templates keep beside the id, an optional unit of its own and a default value text.
///
/// The text id (`stringID()`) reads back as an equal parameter without the display name: "d<number>",
/// "m<number>", "v<number>" or "s<number>", each followed by ":<component>" unless the whole value is meant. A name of
/// the whole value is its own id ("distance", "solid_color"), so stored channel names and literals compare as they are;
/// a name with a component, an empty name, or one that reads as another form or holds "%", ",",
/// "|" or ":" is written "n:" and the name with those four characters percent-escaped (so no id holds a
/// template separator), then its component. A text in none of these forms is a parameter by that name.
/// A plain value.
class DesignParameter
{
  public:
    static constexpr std::uint32_t AllComponents = 0xFFFFFFFFu;

    enum class Kind : std::uint8_t
    {
        NAME = 0,
        DESIGN_PROPERTY = 1,
        MODEL_PROPERTY = 2,
        VERTEX_PROPERTY = 3,
        SPECIAL = 4
    };

    /// Values a model gives rather than a cell: its world position (the station's location) and rotation
    /// (roll, pitch, heading), the length, grade (vertical over horizontal, in percent), horizontal and
    /// vertical extent and direction (roll 0, inclination, heading) of its line (a deployment or a measured
    /// distance), the bottom point of its deployment, and its parent's name.
    enum class SpecialParameter : std::uint8_t
    {
        POSITION = 5,
        ROTATION = 6,
        LENGTH = 10,
        GRADE = 11,
        HORIZONTAL_DISTANCE = 12,
        VERTICAL_DISTANCE = 13,
        HEADING = 14,
        DEPLOYMENT_BOTTOM = 17,
        PARENT_NAME = 18
    };

    /// The parameter by the empty name.
    DesignParameter() = default;
    DesignParameter(DesignProperty property, std::uint32_t component);
    DesignParameter(ModelProperty property, std::uint32_t component);
    DesignParameter(VertexProperty property, std::uint32_t component);
    DesignParameter(SpecialParameter special, std::uint32_t component);
    /// The whole value with a custom display name.
    DesignParameter(SpecialParameter special, TranslatedString const& display_name);
    /// A text id, or any other text as a name.
    explicit DesignParameter(String const& text);
    explicit DesignParameter(char const* text) : DesignParameter(String(text)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    /// The property number; 0 for a parameter by name.
    [[nodiscard]] std::uint8_t number() const { return m_number; }
    [[nodiscard]] DesignProperty designProperty() const { return static_cast<DesignProperty>(m_number); }
    [[nodiscard]] ModelProperty modelProperty() const { return static_cast<ModelProperty>(m_number); }
    [[nodiscard]] VertexProperty vertexProperty() const { return static_cast<VertexProperty>(m_number); }
    [[nodiscard]] SpecialParameter specialParameter() const { return static_cast<SpecialParameter>(m_number); }
    /// The name readers give roles by: a name's own text, a property's snake_case name, a special value's
    /// name ("Position", "Rotation", "Length", "deployment_bottom", "parent_name", ...).
    [[nodiscard]] String parameterName() const;
    /// The name of a parameter by name; empty for the others.
    [[nodiscard]] String const& name() const { return m_name; }
    [[nodiscard]] std::uint32_t component() const { return m_component; }
    [[nodiscard]] bool isAllComponents() const { return m_component == AllComponents; }
    /// Names another component of the same value (AllComponents: the whole value).
    void setComponent(std::uint32_t component) { m_component = component; }

    [[nodiscard]] String stringID() const;

    /// The text shown for the parameter: the custom display name when set, else the property's label (with
    /// the component's axis, "Position X"), else the name in title case with "_" as blanks.
    [[nodiscard]] TranslatedString displayName() const;
    /// The unit the values show in: the current coordinate unit for positions, the distance unit for
    /// "distance", the time unit for "scan_time", the angle unit for "pitch" and "roll"; empty otherwise.
    [[nodiscard]] ConstPointer<Unit> defaultUnit() const;
    [[nodiscard]] TranslatedString const& customDisplayName() const { return m_display_name; }
    void setCustomDisplayName(TranslatedString const& name) { m_display_name = name; }
    /// The type of one value: a double for numbers and components, three doubles for a whole position or
    /// rotation, text for names and texts, a colour, a bool or a time as the property's cell holds.
    [[nodiscard]] TypeInfo defaultType() const;
    /// A parameter by the empty name stands for a column to be skipped.
    [[nodiscard]] bool isIgnored() const { return m_kind == Kind::NAME && m_name.isEmpty(); }
    /// The unit of its own (empty: none), which callers prefer over defaultUnit().
    void setUnit(ConstPointer<Unit> const& unit) { m_unit = unit; }
    [[nodiscard]] ConstPointer<Unit> const& unit() const { return m_unit; }
    /// The text written for an object without the value (not compared by ==).
    [[nodiscard]] String const& defaultValue() const { return m_default_value; }
    void setDefaultValue(String const& text) { m_default_value = text; }

    /// Kind, number or name, component and custom display name.
    [[nodiscard]] bool operator==(DesignParameter const& other) const;
    [[nodiscard]] bool operator!=(DesignParameter const& other) const { return !(*this == other); }

  private:
    String m_name;
    TranslatedString m_display_name;
    String m_default_value;
    ConstPointer<Unit> m_unit;
    std::uint32_t m_component = AllComponents;
    Kind m_kind = Kind::NAME;
    std::uint8_t m_number = 0;
};
KALTO_RELOCATABLE(DesignParameter);
} // namespace KALTO
