/*
 * Turns a TypeInfo into one line of text and back. Both directions walk the fields in the same
 * order, sizes first and then flags, and hand each one to the StringStream of its own type, so a
 * field added or moved in one method must be changed in the other too.
 */
#include "Base/Text/TypeInfo.h"

#include "Base/Text/String.h"

namespace KALTO
{
void StringStream<TypeInfo>::toString(TypeInfo const& value, String& text)
{
    StringStream<unsigned int>::toString(value.size, text);
    for (unsigned short const field : {value.componentSize, value.componentCount})
    {
        text.append('^');
        StringStream<unsigned short>::toString(field, text);
    }
    for (bool const flag : {value.isNumber, value.isUnsigned, value.isFloat, value.fourthFlag, value.fifthFlag,
                            value.isColor, value.isBool})
    {
        text.append('^');
        StringStream<bool>::toString(flag, text);
    }
}

void StringStream<TypeInfo>::fromString(String const& text, TypeInfo& value)
{
    StringBuffer const pieces = text.splitString('^', true);
    // Checked before the first assignment, so text with a wrong number of pieces cannot leave the
    // value half overwritten.
    if (pieces.size() != 10)
        return;
    StringStream<unsigned int>::fromString(pieces[0], value.size);
    StringStream<unsigned short>::fromString(pieces[1], value.componentSize);
    StringStream<unsigned short>::fromString(pieces[2], value.componentCount);
    bool* const flags[] = {&value.isNumber,  &value.isUnsigned, &value.isFloat, &value.fourthFlag,
                           &value.fifthFlag, &value.isColor,    &value.isBool};
    // The flags follow the three sizes: pieces[3] goes to isNumber and pieces[9] to isBool.
    for (unsigned int i = 0; i < 7; ++i)
        StringStream<bool>::fromString(pieces[3 + i], *flags[i]);
}

char const* StringStream<TypeInfo>::getValidRegex()
{
    return ".*";
}
} // namespace KALTO
