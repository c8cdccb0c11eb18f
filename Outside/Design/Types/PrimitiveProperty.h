#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// Which primitives of a geometry a material applies to: a model carries one material per kind. The third
/// kind is only found in older projects, which readers convert.
enum class PrimitiveProperty : std::uint32_t
{
    LINES = 0,
    SOLID = 1,
    LEGACY = 2,
};

template <> class StringStream<PrimitiveProperty>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(PrimitiveProperty const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 4294967295; any other text leaves the value.
    static void fromString(String const& text, PrimitiveProperty& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(PrimitiveProperty const& value, TranslatedString& display);
};
} // namespace KALTO
