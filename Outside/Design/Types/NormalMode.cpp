/*
 * Converts the normal mode to and from text through one table and EnumerationText.
 */
#include "Outside/Design/Types/NormalMode.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
// Value 2 has no entry. Lookups compare the value field, so the gap does no harm: 2 is written as
// "2" and read back as 2.
constexpr EnumerationText::Name Names[] = {
    {0, "no_normals", "No Normals"},
    {1, "smooth", "Smooth"},
    {3, "flat", "Flat"},
};
} // namespace

void StringStream<NormalMode>::toString(NormalMode const& value, String& text)
{
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<NormalMode>::fromString(String const& text, NormalMode& value)
{
    std::int64_t number = 0;
    // The range check precedes the cast, which would turn 259 into 3, or FLAT.
    if (EnumerationText::Read(Names, text, 0, std::numeric_limits<std::uint8_t>::max(), number))
        value = static_cast<NormalMode>(number);
}

void StringStream<NormalMode>::toDisplayString(NormalMode const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
