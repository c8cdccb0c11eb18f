#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// Bit numbers of a model's parent-matrix flags, a set held in one byte (bit 5 is the value 32). Bit 6 has no
/// fixed meaning.
enum class ParentMatrixFlags : std::uint8_t
{
    FACE_CAMERA = 5,
    SCALE_WITH_DISTANCE = 7,
};

template <> class StringStream<ParentMatrixFlags>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(ParentMatrixFlags const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 7; any other text leaves the value.
    static void fromString(String const& text, ParentMatrixFlags& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(ParentMatrixFlags const& value, TranslatedString& display);
};
} // namespace KALTO
