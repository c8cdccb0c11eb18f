#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// Where a model takes its material of one primitive kind from.
enum class MaterialMode : std::uint8_t
{
    BY_PARENT = 0,
    BY_LAYER = 1,
    CUSTOM = 2,
};

template <> class StringStream<MaterialMode>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(MaterialMode const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 255; any other text leaves the value.
    static void fromString(String const& text, MaterialMode& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(MaterialMode const& value, TranslatedString& display);
};
} // namespace KALTO
