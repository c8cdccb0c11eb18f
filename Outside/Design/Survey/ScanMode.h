#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;

/// How a scan was taken.
enum class ScanMode : std::uint8_t
{
    UNKNOWN_SCAN = 0,
    SINGLE_SCAN = 1,
    PANORAMIC_SCAN = 2,
    PROFILE_SCAN = 3
};

/// "unknown", "single", "panoramic" or "profile"; other values as an unsigned 8-bit number. Reading takes
/// the names in any case, else the unsigned 8-bit reader.
template <> class StringStream<ScanMode>
{
  public:
    static void toString(ScanMode const& value, String& text);
    static void fromString(String const& text, ScanMode& value);
    static char const* getValidRegex();
};
} // namespace KALTO
