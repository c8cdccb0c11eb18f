#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
/// How the payload of a compressed block is stored. Stored in one byte of every block record. The value
/// 14 (a reference by index into the string table, with no payload) has no name of its own.
enum class CompressionMode : std::uint8_t
{
    NO_COMPRESSION = 0,
    DEFAULT_COMPRESSION = 1,
    BEST_SPEED = 2,
    STRING_COMPRESSION = 3,
    NUMBER_COMPRESSION = 4,
    BEST_COMPRESSION = 5
};

template <> class StringStream<CompressionMode>
{
  public:
    /// Appends the mode's name; a value without a name appends its decimal number.
    static void toString(CompressionMode const& value, String& text);
    /// One of the six names in any case; else the text read as an unsigned 8-bit number (255 when it is
    /// none).
    static void fromString(String const& text, CompressionMode& value);
    /// The display text of a named mode; any other value leaves the display text unchanged.
    static void toDisplayString(CompressionMode const& value, TranslatedString& display);
};
} // namespace KALTO
