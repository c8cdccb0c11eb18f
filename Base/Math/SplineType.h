#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;

/// The kinds of spline through a series of points.
enum class SplineType : std::uint8_t
{
    LINEAR = 10,
    CSPLINE = 30,
    CSPLINE_HERMITE = 31
};

template <> class StringStream<SplineType>
{
  public:
    /// Appends "LINEAR", "CSPLINE" or "CSPLINE_HERMITE"; any other value is written "null".
    static void toString(SplineType const& value, String& text);
    /// "LINEAR" and "CSPLINE" in any case; every other text, the empty one included, reads as
    /// CSPLINE_HERMITE.
    static void fromString(String const& text, SplineType& value);
};
} // namespace KALTO
