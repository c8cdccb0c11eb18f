#pragma once
#include "Base/Text/String.h"

namespace KALTO
{
/// The name rules of the skeleton generators. A module or factory name turns into folder names, file
/// names, C++ identifiers, macro names and string literals, so it is held to ASCII letters, digits and
/// blanks beginning with a letter. A project folder name is used as one path step and inside an include
/// line, so it may hold neither a separator, a double quote nor a control character, and is no "." or "..".
class SkeletonNames
{
  public:
    SkeletonNames() = delete;

    /// Empty, or only blanks.
    [[nodiscard]] static bool IsBlank(String const& name);
    /// ASCII letters, digits and blanks, the first a letter.
    [[nodiscard]] static bool IsIdentifierName(String const& name);
    /// One folder name: not empty, not "." or "..", no '/', '\\', '"' or control character.
    [[nodiscard]] static bool IsFolderName(String const& name);

    /// The name with every blank removed: "My Tool" gives "MyTool".
    [[nodiscard]] static String WithoutBlanks(String const& name);
    /// Upper case with every blank turned into '_': "My Tool" gives "MY_TOOL".
    [[nodiscard]] static String DefineName(String const& name);
};
} // namespace KALTO
