#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// How the triangles of a geometry are wound. NO_WINDING and KEEP_WINDING both leave the stored order alone.
enum class WindingMode : std::uint32_t
{
    NO_WINDING = 0,
    CLOCKWISE = 1,
    COUNTER_CLOCKWISE = 2,
    KEEP_WINDING = 3,
};

template <> class StringStream<WindingMode>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(WindingMode const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 4294967295; any other text leaves the value.
    static void fromString(String const& text, WindingMode& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(WindingMode const& value, TranslatedString& display);
};
} // namespace KALTO
