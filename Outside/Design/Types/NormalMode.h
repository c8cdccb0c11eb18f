#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// How the normals of a geometry are made. Value 2 has no fixed meaning.
enum class NormalMode : std::uint8_t
{
    NO_NORMALS = 0,
    SMOOTH = 1,
    FLAT = 3,
};

template <> class StringStream<NormalMode>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(NormalMode const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 255; any other text leaves the value.
    static void fromString(String const& text, NormalMode& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(NormalMode const& value, TranslatedString& display);
};
} // namespace KALTO
