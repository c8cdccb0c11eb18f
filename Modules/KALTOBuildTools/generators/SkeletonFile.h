#pragma once
#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// Writing of generated source and project files. A new file is created only while no file of that name
/// exists (never truncating one that appeared meanwhile); a file that replaces an existing one is written
/// beside it and renamed over it when complete, so a failure leaves the old file as it was.
class SkeletonFile
{
  public:
    SkeletonFile() = delete;

    /// The text with each line feed turned into CR LF, for files that Windows tools read.
    [[nodiscard]] static String WithWindowsLineEnds(String const& text);
    /// Writes the bytes of the text to the file, creating missing parent folders. With replace false the
    /// file must not exist; with replace true an existing file is replaced whole. Throws FileException on
    /// any failure; a new file that could not be completed is removed.
    static void Write(File const& file, String const& text, bool replace);
};
} // namespace KALTO
