/*
 * Turns a scan mode into text and back. A value with a name is written as that name, another as a
 * number, and reading tries the names before the number, so ScanMode(7) becomes "7" and reads back
 * as 7.
 */
#include "Outside/Design/Survey/ScanMode.h"

#include "Base/Text/String.h"

#include <iterator>
#include <strings.h>

namespace KALTO
{
namespace
{
// The position in the list is the enum value: "panoramic" stands at 2 for PANORAMIC_SCAN.
char const* const ScanModeNames[] = {"unknown", "single", "panoramic", "profile"};
}

void StringStream<ScanMode>::toString(ScanMode const& value, String& text)
{
    auto const index = static_cast<std::uint8_t>(value);
    if (index < std::size(ScanModeNames))
        text = String(ScanModeNames[index]);
    else
        StringStream<std::uint8_t>::toString(index, text);
}

void StringStream<ScanMode>::fromString(String const& text, ScanMode& value)
{
    for (std::uint8_t i = 0; i < std::size(ScanModeNames); ++i)
    {
        if (strcasecmp(text.c_str(), ScanModeNames[i]) == 0)
        {
            value = ScanMode(i);
            return;
        }
    }
    std::uint8_t number = 0;
    StringStream<std::uint8_t>::fromString(text, number);
    value = ScanMode(number);
}

char const* StringStream<ScanMode>::getValidRegex()
{
    return "^([A-Za-z]+|[0-9]{1,3})$";
}
} // namespace KALTO
