#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// The properties every design object has, by number. Numbers without a name are free for later use;
/// NONE names no property. The cell, type and default of each number are in DesignPropertyRoles.
enum class DesignProperty : std::uint8_t
{
    ID = 0,
    NAME = 5,
    DESCRIPTION = 6,
    MODIFIED_TIME = 9,
    ASCENDANT_MODIFIED_TIME = 10,
    DESCENDANT_MODIFIED_TIME = 11,
    AUTHOR = 13,
    BUILD = 15,
    LISTED_IN_TREES = 16,
    ICON = 17,
    ACTIVE_CAMERA = 18,
    /// Offered in choosers and tables of objects (on by default).
    LISTED_IN_CHOOSERS = 20,
    FILE = 21,
    SEARCH_TERMS = 22,
    CATEGORY = 23,
    MAY_BE_DELETED = 24,
    RUNNING = 26,
    AUXILIARY = 27,
    FOLLOWS_CAMERA = 28,
    LIBRARY_ID = 36,
    HIDDEN = 37,
    NONE = 39
};

/// The text that heads a set-property command.
template <> class StringStream<DesignProperty>
{
  public:
    /// Appends the role's snake_case name ("name", "author", "none"), or the decimal number of a property
    /// without a role.
    static void toString(DesignProperty const& value, String& text);
    /// A role name of a design property in any case, or a decimal number from 0 to 39; any other text leaves
    /// the value.
    static void fromString(String const& text, DesignProperty& value);
    /// The translated label ("Name", "Author"); a property without a role leaves the display text unchanged.
    static void toDisplayString(DesignProperty const& value, TranslatedString& display);
};
} // namespace KALTO
