#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace KALTO::Platform
{
/// What the file system reports about one object. Times are nanoseconds since 1970-01-01 UTC,
/// cut to whole milliseconds; all bits set means unknown.
struct FileStatus
{
    static constexpr std::uint64_t Unknown = ~std::uint64_t(0);

    std::uint64_t size = Unknown;
    std::uint64_t modified = Unknown;
    std::uint64_t accessed = Unknown;
    std::uint64_t created = Unknown;
    bool is_directory = false;
    bool is_symlink = false;
    bool is_regular = false;
};

/// One entry of a folder listing, with the status of the entry itself (links are not followed).
struct DirectoryEntry
{
    std::string name;
    FileStatus status;
};

/// Status of the object at the path; 0 or the errno of the failure. With follow set a link
/// reports its target.
int QueryFile(char const* path, FileStatus& status, bool follow = true);

/// Whether anything exists at the path, a dangling link included.
bool PathExists(char const* path);

/// Whether the path names a folder (links followed).
bool IsFolder(char const* path);

/// The entries of a folder sorted by their name bytes, without "." and "..". Names beginning
/// with '.' are included only when asked. 0 or the errno of the failure.
int ListFolder(char const* folder, std::vector<DirectoryEntry>& entries, bool include_dot_names);

/// One entry of a folder's names: whether it is a folder itself (a link never is).
struct FolderName
{
    std::string name;
    bool is_directory = false;
};

/// The names of a folder as ListFolder gives them (same order, same names), with only whether each is a
/// folder: the type comes with the listing, so no entry is queried unless the file system leaves it out.
/// Cost: one listing, no status query per entry on common file systems. 0 or the errno of the failure.
int ListFolderNames(char const* folder, std::vector<FolderName>& entries, bool include_dot_names);

/// mkdir; an existing folder is no error. 0 or errno.
int MakeFolder(char const* path, unsigned int mode = 0777);

/// Removes a file, a link (never its target) or an empty folder. 0 or errno; a missing object is ENOENT.
int RemoveEntry(char const* path);

/// rename(2): replaces the target atomically. 0 or errno.
int RenameEntry(char const* from, char const* to);

/// fsync of the folder that holds the path, so a rename within it is durable. 0 or errno.
int SyncParentFolder(char const* path);

/// fsync of a descriptor, through the hook that tests may set. 0 or errno.
int SyncDescriptor(int fd);

/// Replaces the call that SyncDescriptor makes; null restores fsync. Lets tests make syncing fail.
using SyncHook = int (*)(int fd);
void SetSyncHook(SyncHook hook);

/// Clears every write bit (read only) or sets the owner's. 0 or errno.
int SetReadOnly(char const* path, bool read_only);

/// Sets the access time, leaving the modification time as it is. 0 or errno.
int SetAccessTime(char const* path, std::uint64_t nanoseconds);

/// fopen with close-on-exec; error receives errno (0 on success).
std::FILE* OpenStream(char const* path, char const* mode, int& error);

/// Creates a new file that must not exist yet (O_EXCL) and opens a stream on it with the given
/// mode. The file takes the permission bits of like_path when that exists.
std::FILE* CreateExclusiveStream(char const* path, char const* mode, char const* like_path, int& error);

/// Flushes, syncs and closes a stream, reporting the first failure. 0 or errno. The stream is
/// closed in every case.
int CloseStreamDurably(std::FILE* stream);

/// A fresh hidden name beside the target for a replace that renames it over the target when complete:
/// ".<name>.<pid>.<32 random hex digits>.tmp" in the target's folder (a long name cut to fit), pid being the
/// writer's process. Temporaries of the same target left by writers that no longer run (killed before they
/// renamed or removed theirs) are removed first; those of running writers are never touched.
std::string TemporaryNameBeside(std::string const& target);

/// Removes every temporary of TemporaryNameBeside's form in the folder, whatever target it was for, whose
/// writer no longer runs. For folders whose targets change names (one per session), where no writer of the
/// same name comes to clear them.
void RemoveStaleTemporariesIn(std::string const& folder);

/// The path made absolute against the working folder and lexically normalised (no link resolution).
std::string AbsolutePath(std::string const& path);

/// The path as the kernel would reach it: the longest part that exists with every link resolved
/// (realpath), then the rest lexically normalised. No trailing separator except for "/". Two paths that
/// name one place give the same text, whether they get there through a link, "." or "..".
std::string ResolvedPath(std::string const& path);

/// Whether the object at the path, a trailing separator ignored, is a symbolic link itself.
bool IsLink(char const* path);

/// The text of an error number (strerror_r).
std::string ErrorText(int error);

/// The 64-bit device and inode numbers of a path; false on failure.
bool FileIdentity(char const* path, std::uint64_t& device, std::uint64_t& inode);
} // namespace KALTO::Platform
