#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// The kind of map imagery a tile service delivers. Values past STREET_MAP are valid (a custom source) but no
/// built-in service stands for them.
enum class AerialImageMode : std::uint32_t
{
    SATELLITE = 0,
    ROAD_MAP = 1,
    TERRAIN = 2,
    HYBRID = 3,
    STREET_MAP = 4,
};

template <> class StringStream<AerialImageMode>
{
  public:
    /// Appends the value's name, or its decimal number when it has none.
    static void toString(AerialImageMode const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 4294967295; any other text leaves the value.
    static void fromString(String const& text, AerialImageMode& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(AerialImageMode const& value, TranslatedString& display);
};
} // namespace KALTO
