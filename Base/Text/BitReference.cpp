/*
 * Gives one bit of a flag byte the text form of a bool.
 */
#include "Base/Text/BitReference.h"

#include "Base/Text/String.h"

namespace KALTO
{
void StringStream<BitReference>::toString(BitReference const& value, String& text)
{
    text.append(value.value() ? "True" : "False");
}

void StringStream<BitReference>::fromString(String const& text, BitReference& value)
{
    bool on = false;
    StringStream<bool>::fromString(text, on);
    // Assigns through the reference: the flag byte changes, while value goes on referring to the
    // same bit.
    value = on;
}

void StringStream<BitReference>::toDisplayString(BitReference const& value, TranslatedString& display)
{
    StringStream<bool>::toDisplayString(value.value(), display);
}

char const* StringStream<BitReference>::getValidRegex()
{
    return StringStream<bool>::getValidRegex();
}
} // namespace KALTO
