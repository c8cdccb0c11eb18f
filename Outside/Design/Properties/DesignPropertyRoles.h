#pragma once
#include "Base/Text/String.h"
#include "Base/Text/TypeInfo.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Properties/ModelProperty.h"

#include <cstdint>
#include <span>

namespace KALTO
{
/// The role of one property number: what its cell means, what the cell holds and what a cell that was never
/// written reads as.
struct DesignPropertyRole
{
    /// How the value of a cell is read. Text, translated text and file cells all hold text; a translated
    /// text cell holds the text form of a TranslatedString, a file cell the path.
    enum class Value : std::uint8_t
    {
        IDENTIFIER,
        TEXT,
        TRANSLATED_TEXT,
        FILE,
        FLAG,
        TIME,
        COLOR
    };

    /// The combined number (below 40 a design property, from 40 model property number - 40).
    std::uint8_t number;
    /// The combined number of the cell that holds the value: the number itself, unless two numbers share
    /// one cell.
    std::uint8_t cell;
    Value value;
    /// The column type of the cell.
    TypeInfo type;
    /// The snake_case name; also the label of the cell's column.
    char const* name;
    /// The English label shown to users.
    char const* display;
    /// The default in the text form of the cell's type; null when there is none and the object sets the
    /// value itself.
    char const* default_text;

    [[nodiscard]] bool hasDefault() const { return default_text != nullptr; }
};

/// The one table from property number to role, used for every kind of object. Design properties and model
/// properties share one range of combined numbers: design property n is n, model property n is 40 + n.
///
/// Invariants: every entry's number is unique and its cell names an entry with the same type and default;
/// numbers without an entry have no role.
class DesignPropertyRoles
{
  public:
    DesignPropertyRoles() = delete;

    /// The first combined number of the model properties.
    static constexpr unsigned ModelPropertyBase = 40;

    [[nodiscard]] static constexpr unsigned Number(DesignProperty property) { return unsigned(property); }
    [[nodiscard]] static constexpr unsigned Number(ModelProperty property)
    {
        return ModelPropertyBase + unsigned(property);
    }

    /// The role of a combined number; null for a number without one.
    [[nodiscard]] static DesignPropertyRole const* Find(unsigned number);
    [[nodiscard]] static DesignPropertyRole const* Find(DesignProperty property) { return Find(Number(property)); }
    [[nodiscard]] static DesignPropertyRole const* Find(ModelProperty property) { return Find(Number(property)); }
    /// Every role, in order of their numbers.
    [[nodiscard]] static std::span<DesignPropertyRole const> All();

    /// Reads the default of a number's cell into the value, converted from the cell's text form with
    /// StringStream<T> as a cell read does. False, and the value unchanged, for a number without a role or
    /// a role without a default.
    template <class T> [[nodiscard]] static bool DefaultValue(unsigned number, T& value)
    {
        DesignPropertyRole const* role = Find(number);
        if (role == nullptr || !role->hasDefault())
            return false;
        StringStream<T>::fromString(String(role->default_text), value);
        return true;
    }
};
} // namespace KALTO
