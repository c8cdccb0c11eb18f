/*
 * Writes and reads the whole flag set as one number by handing it to the unsigned char stream, so
 * bits 0 and 4 together become "17".
 */
#include "Base/Text/BitFlag.h"

#include "Base/Text/String.h"

namespace KALTO
{
void StringStream<BitFlag>::toString(BitFlag const& value, String& text)
{
    StringStream<unsigned char>::toString(value.flags(), text);
}

void StringStream<BitFlag>::fromString(String const& text, BitFlag& value)
{
    unsigned char flags = 0;
    StringStream<unsigned char>::fromString(text, flags);
    value = BitFlag(flags);
}

char const* StringStream<BitFlag>::getValidRegex()
{
    return StringStream<unsigned char>::getValidRegex();
}
} // namespace KALTO
