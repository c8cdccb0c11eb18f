#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;

/// The grade of a deployment reading: 0 ungraded, then grades from poor to excellent.
enum class DeploymentQualityFactor : std::uint8_t
{
    UNGRADED = 0,
    POOR = 1,
    FAIR = 2,
    GOOD = 3,
    EXCELLENT = 4
};

/// "UNGRADED", "POOR", "FAIR", "GOOD" or "EXCELLENT"; other values as an unsigned 8-bit number. Reading
/// takes the names in any case, else the unsigned 8-bit reader.
template <> class StringStream<DeploymentQualityFactor>
{
  public:
    static void toString(DeploymentQualityFactor const& value, String& text);
    static void fromString(String const& text, DeploymentQualityFactor& value);
    static char const* getValidRegex();
};
} // namespace KALTO
