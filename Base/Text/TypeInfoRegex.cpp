/*
 * Picks the expression for checking typed text by narrowing down a run-time type description. The
 * order of the tests matters, because the first match decides.
 */
#include "Base/Text/TypeInfoRegex.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/TypeInfo.h"

namespace KALTO
{
char const* TypeInfoRegex::ValidRegex(TypeInfo const& type)
{
    if (type.componentCount >= 2)
        return ".*";
    // Asked before isNumber, so a boolean gets its own expression whether or not it is also
    // flagged as a number.
    if (type.isBool)
        return StringStream<bool>::getValidRegex();
    if (type.isColor || !type.isNumber)
        return ".*";
    // Must precede the width switch, or a four-byte float would be given the int expression.
    if (type.isFloat)
        return type.componentSize == 4 || type.componentSize == 8 ? StringStream<double>::getValidRegex() : ".*";
    switch (type.componentSize)
    {
    case 1:
        return type.isUnsigned ? StringStream<unsigned char>::getValidRegex()
                               : StringStream<signed char>::getValidRegex();
    case 2:
        return type.isUnsigned ? StringStream<unsigned short>::getValidRegex() : StringStream<short>::getValidRegex();
    case 4:
        return type.isUnsigned ? StringStream<unsigned int>::getValidRegex() : StringStream<int>::getValidRegex();
    case 8:
        return type.isUnsigned ? StringStream<unsigned long long>::getValidRegex()
                               : StringStream<long long>::getValidRegex();
    default:
        return ".*";
    }
}
} // namespace KALTO
