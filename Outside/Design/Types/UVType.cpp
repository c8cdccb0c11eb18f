/*
 * Turns texture channels into text and back by handing one table of numbers, names and labels to
 * the EnumerationText helpers.
 */
#include "Outside/Design/Types/UVType.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
constexpr EnumerationText::Name Names[] = {
    {0, "diffuse", "Diffuse"}, {1, "specular", "Specular"}, {2, "ambient", "Ambient"}, {3, "emissive", "Emissive"},
    {4, "normal", "Normal"},   {5, "bump", "Bump"},         {6, "opacity", "Opacity"},
};
} // namespace

void StringStream<UVType>::toString(UVType const& value, String& text)
{
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<UVType>::fromString(String const& text, UVType& value)
{
    // The 64-bit number holds the whole unsigned 32-bit range, so the limits are checked before
    // the cast narrows it. A 7 passes them without a table entry and is stored as channel 7.
    std::int64_t number = 0;
    if (EnumerationText::Read(Names, text, 0, std::numeric_limits<std::uint32_t>::max(), number))
        value = static_cast<UVType>(number);
}

void StringStream<UVType>::toDisplayString(UVType const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
