#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;

/// How values between samples are found. The codes are stored; other byte values pass through unchanged.
enum class InterpolationValues : std::uint8_t
{
    NEAREST_NEIGHBOR = 0,
    LINEAR = 1,
    BICUBIC = 2
};

/// "NEAREST_NEIGHBOR", "LINEAR" or "BICUBIC", other values as an unsigned 8-bit number. Reading takes the
/// three names in exactly this case, and any other text through the unsigned 8-bit reader.
template <> class StringStream<InterpolationValues>
{
  public:
    static void toString(InterpolationValues const& value, String& text);
    static void fromString(String const& text, InterpolationValues& value);
    static char const* getValidRegex();
};
} // namespace KALTO
