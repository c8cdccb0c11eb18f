#pragma once
#include "Base/Text/StringStream.h"

namespace KALTO
{
class File;
class String;
class TranslatedString;

/// The path text. Reading makes the File of the path as its constructor does; a path the constructor refuses
/// (too long) gives the empty File.
template <> class StringStream<File>
{
  public:
    static void toString(File const& value, String& text);
    static void fromString(String const& text, File& value);
    /// The path, as for a String.
    static void toDisplayString(File const& value, TranslatedString& display);
    /// The file path expression of RegexFunctions::FileRegex.
    static char const* getValidRegex();
};
} // namespace KALTO
