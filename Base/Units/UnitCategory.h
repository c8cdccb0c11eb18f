#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;

/// The kind of quantity a value measures; the unit manager keeps one current unit per category.
enum class UnitCategory : std::uint32_t
{
    UNDEFINED = 0,
    ANGLE = 1,
    ORIENTATION = 2,
    DISTANCE = 3,
    COORDINATE = 4,
    SURFACE_AREA = 5,
    VOLUME = 6,
    WEIGHT = 7,
    SPEED = 8,
    ACCELERATION = 9,
    ROTATIONAL_SPEED = 10,
    TIME = 11,
    FORCE = 12,
    RATIO = 13,
    LATLON = 14,
};

/// The upper-case names of the categories, as settings files and option ids store them.
template <> class StringStream<UnitCategory>
{
  public:
    /// Appends the category's name; a value without a name appends its low byte in decimal.
    static void toString(UnitCategory const& category, String& out);
    /// Reads a name in any letter case ("PERCENT" and "RATE" also mean RATIO); anything else,
    /// the empty text included, gives UNDEFINED.
    static void fromString(String const& text, UnitCategory& out);
};
} // namespace KALTO
