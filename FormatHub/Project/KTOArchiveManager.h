#pragma once
#include "Base/Compression/CompressionMode.h"
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "FormatHub/Formats/FileFormat.h"

namespace KALTO
{
class BinaryFile;

/// Template archives (".lkto"): files and folders packed as a sequence of records with 8-byte lengths. A
/// list is its entries followed by the end marker "./"; a file entry is its name record and its data
/// record, a folder entry its name followed by a backslash and then its own list.
///
/// Names read from an archive decide where files go: each must be a single name, optionally followed by
/// one folder marker ("\" or "/"). Anything else, a symbolic link in the way, nesting deeper than
/// MaxNesting or an archive cut short ends the pull with FileException INVALID_FILE; what was pulled
/// before stays. Every file is written beside its place and renamed when complete.
class KTOArchiveManager
{
  public:
    KTOArchiveManager() = delete;

    static constexpr unsigned MaxNesting = 64;

    [[nodiscard]] static FileFormat ArchiveFormat();

    /// Writes the files and folders as an archive that replaces `archive` only when complete; an empty
    /// list writes nothing.
    static void AddFilesToArchive(Buffer<File> const& files, File& archive, CompressionMode mode);
    /// Writes one list at the file's position.
    static void AddFilesToArchive(Buffer<File> const& files, BinaryFile& file, CompressionMode mode);

    /// Pulls the archive into the folder and returns the paths made (a folder's content before the folder).
    /// A project file in place of an archive is pulled as "<archive name>.kto".
    static Buffer<File> PullFilesFromArchive(File const& folder, File archive);
    /// Pulls one list at the file's position into the folder.
    static Buffer<File> PullFilesFromArchive(File const& folder, BinaryFile& file);

  private:
    static void WriteList(Buffer<File> const& files, BinaryFile& file, CompressionMode mode, unsigned depth);
    static void PullList(String const& folder, BinaryFile& file, Buffer<File>& result, unsigned depth);
};
} // namespace KALTO
