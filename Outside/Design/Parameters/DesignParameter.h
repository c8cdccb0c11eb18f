#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cstdint>

namespace KALTO
{
class Unit;

/// Names one value of design objects for column templates, property tables and colour channels: a design
/// property, a model property, a vertex column of geometries or a plain name, with a component index
/// (AllComponents: the whole value), and an optional custom display name that templates keep beside the id.
///
/// The text id (`stringID()`) reads back as an equal parameter without the display name: "d<number>",
/// "m<number>" or "v<number>", each followed by ":<component>" unless the whole value is meant. A name of the
/// whole value is its own id ("distance", "solid_color"), so stored channel names and literals compare as
/// they are; a name with a component, an empty name, or one that reads as another form or holds "%", ",",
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
        VERTEX_PROPERTY = 3
    };

    /// The parameter by the empty name.
    DesignParameter() = default;
    DesignParameter(DesignProperty property, std::uint32_t component);
    DesignParameter(ModelProperty property, std::uint32_t component);
    DesignParameter(VertexProperty property, std::uint32_t component);
    /// A text id, or any other text as a name.
    explicit DesignParameter(String const& text);
    explicit DesignParameter(char const* text) : DesignParameter(String(text)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    /// The property number; 0 for a parameter by name.
    [[nodiscard]] std::uint8_t number() const { return m_number; }
    [[nodiscard]] DesignProperty designProperty() const { return static_cast<DesignProperty>(m_number); }
    [[nodiscard]] ModelProperty modelProperty() const { return static_cast<ModelProperty>(m_number); }
    [[nodiscard]] VertexProperty vertexProperty() const { return static_cast<VertexProperty>(m_number); }
    /// The name of a parameter by name; empty for the others.
    [[nodiscard]] String const& name() const { return m_name; }
    [[nodiscard]] std::uint32_t component() const { return m_component; }
    [[nodiscard]] bool isAllComponents() const { return m_component == AllComponents; }

    [[nodiscard]] String stringID() const;

    /// The text shown for the parameter: the custom display name when set, else the property's label (with
    /// the component's axis, "Position X"), else the name in title case with "_" as blanks.
    [[nodiscard]] TranslatedString displayName() const;
    /// The unit the values show in: the current coordinate unit for positions, the distance unit for
    /// "distance", the time unit for "scan_time", the angle unit for "pitch" and "roll"; empty otherwise.
    [[nodiscard]] ConstPointer<Unit> defaultUnit() const;
    [[nodiscard]] TranslatedString const& customDisplayName() const { return m_display_name; }
    void setCustomDisplayName(TranslatedString const& name) { m_display_name = name; }

    /// Kind, number or name, component and custom display name.
    [[nodiscard]] bool operator==(DesignParameter const& other) const;
    [[nodiscard]] bool operator!=(DesignParameter const& other) const { return !(*this == other); }

  private:
    String m_name;
    TranslatedString m_display_name;
    std::uint32_t m_component = AllComponents;
    Kind m_kind = Kind::NAME;
    std::uint8_t m_number = 0;
};
KALTO_RELOCATABLE(DesignParameter);
} // namespace KALTO
