/*
 * Converts a File to and from its path text: writing and display both take the path from
 * File::toDisplayString, reading goes through the File constructor.
 */
#include "Base/Text/StringStreamFile.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/RegexFunctions.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
void StringStream<File>::toString(File const& value, String& text)
{
    text.append(value.toDisplayString());
}

void StringStream<File>::fromString(String const& text, File& value)
{
    try
    {
        // When the constructor throws, nothing is assigned here, so without the handler's
        // assignment the old path would survive a failed read.
        value = File(text);
    }
    catch (Exception const&)
    {
        // Text is read without failing; the caller sees the empty File.
        value = File();
    }
}

void StringStream<File>::toDisplayString(File const& value, TranslatedString& display)
{
    StringStream<String>::toDisplayString(value.toDisplayString(), display);
}

char const* StringStream<File>::getValidRegex()
{
    return RegexFunctions::FileRegex();
}
} // namespace KALTO
