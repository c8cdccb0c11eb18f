/*
 * Converts the view direction to and from text through one table and EnumerationText.
 */
#include "Outside/Design/Types/SnapLocation.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
// The values have gaps, so entries are matched by value. NO_DIRECTION is stored as "none"; the
// text "no_direction" is not recognised.
constexpr EnumerationText::Name Names[] = {
    {4, "top", "Top"},    {5, "bottom", "Bottom"}, {10, "north", "North"}, {11, "south", "South"},
    {12, "east", "East"}, {13, "west", "West"},    {14, "front", "Front"}, {15, "back", "Back"},
    {17, "left", "Left"}, {18, "right", "Right"},  {25, "none", "None"},
};
} // namespace

void StringStream<SnapLocation>::toString(SnapLocation const& value, String& text)
{
    // An unnamed direction such as 19 is written as "19" and so passes through text unchanged.
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<SnapLocation>::fromString(String const& text, SnapLocation& value)
{
    std::int64_t number = 0;
    // The type is signed, so the range starts below zero and "-3" reads as -3.
    if (EnumerationText::Read(Names, text, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max(), number))
        value = static_cast<SnapLocation>(number);
}

void StringStream<SnapLocation>::toDisplayString(SnapLocation const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
