/*
 * Converts the material source to and from text through one table and EnumerationText.
 */
#include "Outside/Design/Types/MaterialMode.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
// Renaming an entry's second column stops text stored under the old name from being read.
constexpr EnumerationText::Name Names[] = {
    {0, "by_parent", "By Parent"},
    {1, "by_layer", "By Layer"},
    {2, "custom", "Custom"},
};
} // namespace

void StringStream<MaterialMode>::toString(MaterialMode const& value, String& text)
{
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<MaterialMode>::fromString(String const& text, MaterialMode& value)
{
    std::int64_t number = 0;
    // Numbers above 255 are refused before the cast, which would turn 258 into 2, or CUSTOM. An
    // unnamed 3 is accepted.
    if (EnumerationText::Read(Names, text, 0, std::numeric_limits<std::uint8_t>::max(), number))
        value = static_cast<MaterialMode>(number);
}

void StringStream<MaterialMode>::toDisplayString(MaterialMode const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
