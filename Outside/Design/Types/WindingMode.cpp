/*
 * Reads, writes and labels winding modes through EnumerationText, with the three conversions
 * sharing one table so that they agree on each value.
 */
#include "Outside/Design/Types/WindingMode.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
namespace
{
constexpr EnumerationText::Name Names[] = {
    {0, "no_winding", "No Winding"},
    {1, "clockwise", "Clockwise"},
    {2, "counter_clockwise", "Counter-Clockwise"},
    {3, "keep_winding", "Keep Winding"},
};
} // namespace

void StringStream<WindingMode>::toString(WindingMode const& value, String& text)
{
    EnumerationText::Append(Names, static_cast<std::int64_t>(value), text);
}

void StringStream<WindingMode>::fromString(String const& text, WindingMode& value)
{
    std::int64_t number = 0;
    // The number is used only when Read succeeds, so unknown text cannot turn a mode into 0, which
    // is NO_WINDING. A 4 is in range and is stored although the table has no row for it.
    if (EnumerationText::Read(Names, text, 0, std::numeric_limits<std::uint32_t>::max(), number))
        value = static_cast<WindingMode>(number);
}

void StringStream<WindingMode>::toDisplayString(WindingMode const& value, TranslatedString& display)
{
    EnumerationText::Display(Names, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
