#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// A texture channel of a material.
enum class UVType : std::uint32_t
{
    DIFFUSE = 0,
    SPECULAR = 1,
    AMBIENT = 2,
    EMISSIVE = 3,
    NORMAL = 4,
    BUMP = 5,
    OPACITY = 6,
};

/// The number of texture channels of a material.
inline constexpr unsigned UVTypeCount = 7;

template <> class StringStream<UVType>
{
  public:
    /// Appends the value's snake_case name, or its decimal number when it has none.
    static void toString(UVType const& value, String& text);
    /// A name in any case, or a decimal number from 0 to 4294967295; any other text leaves the value.
    static void fromString(String const& text, UVType& value);
    /// The translated label of a named value; any other value leaves the display text unchanged.
    static void toDisplayString(UVType const& value, TranslatedString& display);
};
} // namespace KALTO
