/*
 * Checks and converts names character by character, without changing the argument or keeping
 * state; the conversions do not validate, so callers check first.
 */
#include "Modules/KALTOBuildTools/generators/SkeletonNames.h"

namespace KALTO
{
namespace
{
bool IsAsciiLetter(char c)
{
    // Explicit ranges keep the answer independent of the locale and refuse the bytes of non-ASCII
    // letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

bool SkeletonNames::IsBlank(String const& name)
{
    for (char const c : name)
        if (c != ' ')
            return false;
    return true;
}

bool SkeletonNames::IsIdentifierName(String const& name)
{
    if (name.isEmpty() || !IsAsciiLetter(name[0]))
        return false;
    for (char const c : name)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != ' ')
            return false;
    return true;
}

bool SkeletonNames::IsFolderName(String const& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (char const c : name)
    {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character.
        auto const byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == '"' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

String SkeletonNames::WithoutBlanks(String const& name)
{
    String result = name;
    // Different names can meet here: "My Tool" and "MyTool" both give "MyTool".
    result.removeAll(' ');
    return result;
}

String SkeletonNames::DefineName(String const& name)
{
    String result = name.toUpper();
    result.replace(String(" "), String("_"));
    return result;
}
} // namespace KALTO
