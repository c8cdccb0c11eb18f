/*
 * Converts between interpolation codes and their names, with the number as the fallback in both
 * directions, so a code without a name survives being written and read again.
 */
#include "Base/Text/InterpolationValues.h"

#include "Base/Text/String.h"

namespace KALTO
{
namespace
{
// Indexed by the code, so the order must follow the enumerator values.
constexpr char const* Names[] = {"NEAREST_NEIGHBOR", "LINEAR", "BICUBIC"};
}

void StringStream<InterpolationValues>::toString(InterpolationValues const& value, String& text)
{
    auto const code = static_cast<unsigned char>(value);
    if (code < 3)
        text.append(Names[code]);
    else
        StringStream<unsigned char>::toString(code, text);
}

void StringStream<InterpolationValues>::fromString(String const& text, InterpolationValues& value)
{
    for (unsigned char code = 0; code < 3; ++code)
    {
        if (text == Names[code])
        {
            value = static_cast<InterpolationValues>(code);
            return;
        }
    }
    unsigned char code = 0;
    StringStream<unsigned char>::fromString(text, code);
    value = static_cast<InterpolationValues>(code);
}

char const* StringStream<InterpolationValues>::getValidRegex()
{
    // Accepts any text, since fromString passes what is not a name to the number reader.
    return ".*";
}
} // namespace KALTO
