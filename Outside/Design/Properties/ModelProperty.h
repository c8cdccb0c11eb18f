#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// The properties of models, by number; model property n is combined number 40 + n (see DesignPropertyRoles).
/// Numbers without a name are free for later use.
enum class ModelProperty : std::uint8_t
{
    TYPE_NAME = 0,
    TIME_STAMP = 5,
    STATUS_COLOR = 12,
    LISTED_IN_TREES = 16,
    SELECTED = 18,
    IN_FOCUS = 19,
    LIBRARY_CLASS = 20,
    INTERNAL = 25,
    EXPORT_IGNORED = 26,
    ANNOUNCE_ON_ADD = 35
};

/// The text that heads a set-property command of a model property.
template <> class StringStream<ModelProperty>
{
  public:
    /// Appends the role's snake_case name ("type_name", "selected"), or the decimal number of a property
    /// without a role.
    static void toString(ModelProperty const& value, String& text);
    /// A role name of a model property in any case, or a decimal number from 0 to 255; any other text leaves
    /// the value.
    static void fromString(String const& text, ModelProperty& value);
    /// The translated label ("Selected"); a property without a role leaves the display text unchanged.
    static void toDisplayString(ModelProperty const& value, TranslatedString& display);
};
} // namespace KALTO
