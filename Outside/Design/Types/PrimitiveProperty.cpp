/*
 * Converts the primitive kind of a material to and from text through one table and
 * EnumerationText.
 */
#include "Outside/Design/Types/PrimitiveProperty.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
// The legacy entry keeps value 2 readable and writable by name.
constexpr EnumerationText::Name Names[] = {
    {0, "lines", "Lines"},
    {1, "solid", "Solid"},
    {2, "legacy", "Legacy"},
};
} // namespace

void StringStream<PrimitiveProperty>::toString(PrimitiveProperty const& value, String& text)
{
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<PrimitiveProperty>::fromString(String const& text, PrimitiveProperty& value)
{
    std::int64_t number = 0;
    // The limit matches the 32-bit type: 4294967296 is refused, where the cast alone would make it
    // 0, or LINES.
    if (EnumerationText::Read(Names, text, 0, std::numeric_limits<std::uint32_t>::max(), number))
        value = static_cast<PrimitiveProperty>(number);
}

void StringStream<PrimitiveProperty>::toDisplayString(PrimitiveProperty const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
