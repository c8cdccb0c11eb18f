#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// The direction from which a camera looks at what it shows. Values without a name (19, 22, 23 and others) are
/// passed on unchanged; NO_DIRECTION asks for no particular direction.
enum class SnapLocation : std::int32_t
{
    TOP = 4,
    BOTTOM = 5,
    NORTH = 10,
    SOUTH = 11,
    EAST = 12,
    WEST = 13,
    FRONT = 14,
    BACK = 15,
    LEFT = 17,
    RIGHT = 18,
    NO_DIRECTION = 25,
};

template <> class StringStream<SnapLocation>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(SnapLocation const& value, String& text);
    /// A name in any case, or a decimal number from -2147483648 to 2147483647; any other text leaves the value.
    static void fromString(String const& text, SnapLocation& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(SnapLocation const& value, TranslatedString& display);
};
} // namespace KALTO
