#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// The kind of primitives a geometry holds. A stored value of 7 or more names no kind; it is kept as it is
/// (read and written as its number) so that a reader can recognise and reset it.
enum class GeometryType : std::uint8_t
{
    POINTS = 0,
    LINEWORK = 1,
    TRIANGLES = 2,
    CONVEX_POLYGONS = 3,
    CONCAVE_POLYGONS = 4,
    GRIDS = 5,
    BLOCK_MODELS = 6,
};

/// The number of geometry kinds; tables indexed by kind have this many entries.
inline constexpr unsigned GeometryTypeCount = 7;

template <> class StringStream<GeometryType>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(GeometryType const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 255; any other text leaves the value.
    static void fromString(String const& text, GeometryType& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(GeometryType const& value, TranslatedString& display);
};
} // namespace KALTO
