#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// A column of a geometry's vertex table. Column 6 holds one status byte per vertex (0x02 hidden, 0x04 outside
/// the enabled selection masks); columns 7 to 9 have no fixed meaning.
enum class VertexProperty : std::uint8_t
{
    POSITION = 0,
    NORMAL = 1,
    TANGENT = 2,
    BITANGENT = 3,
    COLOR = 4,
    TEXTURE = 5,
    STATUS = 6,
};

/// The number of vertex columns; tables indexed by vertex column have this many entries.
inline constexpr unsigned VertexPropertyCount = 10;

template <> class StringStream<VertexProperty>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(VertexProperty const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 255; any other text leaves the value.
    static void fromString(String const& text, VertexProperty& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(VertexProperty const& value, TranslatedString& display);
};
} // namespace KALTO
