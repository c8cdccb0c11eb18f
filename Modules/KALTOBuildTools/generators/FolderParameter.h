#pragma once
#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
class InfoPipe;

/// Checks of the folder parameters the generators read and write below. A folder text that is empty, or
/// that still holds a variable reference after expansion, names no real folder: used as it stands it
/// would create a folder literally named "$(NAME)" under the current folder.
class FolderParameter
{
  public:
    FolderParameter() = delete;

    /// Whether the text still holds a reference $(NAME) or %NAME% (NAME: letters, digits and '_').
    [[nodiscard]] static bool HoldsVariable(String const& text);
    /// Whether the expanded folder text can be used; when not, logs at level 150 a message naming the
    /// parameter (log may be null).
    [[nodiscard]] static bool IsUsable(String const& parameter, String const& value, InfoPipe* log);
    /// The path in folder form (ending with the separator) when it names an existing folder; else unchanged.
    [[nodiscard]] static File AsFolder(File const& path);
    /// Appends the folders directly inside a folder to a walk list; a folder that cannot be listed is passed
    /// over with a level-50 message.
    static void AppendSubfolders(File const& folder, FileBuffer& walk, InfoPipe* log);
    /// Logs "Cancel Requested" at level 150 and answers true when the run's cancel was requested.
    [[nodiscard]] static bool CancelRequested(InfoPipe* log);
};
} // namespace KALTO
