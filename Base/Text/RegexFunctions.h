#pragma once
#include "Base/Text/String.h"

namespace KALTO
{

/// Expressions (ECMAScript, matched against the whole text) for names and paths, and expressions built from
/// lists of words. Words are inserted as they are: characters with a meaning in expressions are not escaped.
class RegexFunctions
{
  public:
    /// A single file name: not a reserved device name (with or without an extension), not beginning with
    /// '.', and without control characters or any of \ ? * : " ; | /.
    static char const* FileNameRegex();
    /// A folder path: an optional drive letter or leading separator, at least one separator, and path
    /// characters without reserved device names after a separator.
    static char const* FolderRegex();
    /// As FolderRegex, and no '/' inside a name.
    static char const* FileRegex();
    /// Matches any one of the words: "(a)|(b)"; no words give the empty expression.
    static String OptionalValues(Buffer<String> const& words);
    /// Matches any text that contains all of the words, in any order.
    static String UnorderedValues(Buffer<String> const& words);
};
} // namespace KALTO
