/*
 * Converts the map imagery mode to and from text by handing one name table to EnumerationText.
 */
#include "Outside/Design/Types/AerialImageMode.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
// The stored name of value 1 is "road", so the text "road_map" is not recognised and leaves a
// value as it was.
constexpr EnumerationText::Name AerialImageModeNames[] = {
    {0, "satellite", "Satellite"}, {1, "road", "Road Map"},         {2, "terrain", "Terrain"},
    {3, "hybrid", "Hybrid"},       {4, "street_map", "Street Map"},
};
} // namespace

void StringStream<AerialImageMode>::toString(AerialImageMode const& value, String& text)
{
    // A custom source such as 7 has no entry and is written as "7", which fromString reads back.
    EnumerationText::Append(AerialImageModeNames, static_cast<std::int64_t>(value), text);
}

void StringStream<AerialImageMode>::fromString(String const& text, AerialImageMode& value)
{
    std::int64_t number = 0;
    // The upper limit is that of the enumeration's 32-bit type, so the cast below cannot change
    // the number.
    if (EnumerationText::Read(AerialImageModeNames, text, 0, std::numeric_limits<std::uint32_t>::max(), number))
        value = static_cast<AerialImageMode>(number);
}

void StringStream<AerialImageMode>::toDisplayString(AerialImageMode const& value, TranslatedString& display)
{
    EnumerationText::Display(AerialImageModeNames, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
