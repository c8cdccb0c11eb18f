/*
 * Puts the POSIX file calls behind functions that mostly return 0 or an errno value. Replacing a
 * file durably takes several of them in order: TemporaryNameBeside(), CreateExclusiveStream(),
 * CloseStreamDurably(), RenameEntry() and SyncParentFolder(). The temporary names carry the
 * writer's pid, which lets a later call remove those left by processes that have ended. Folder
 * listings share ReadFolder(), and syncing goes through SyncDescriptor(), where one hook shared by
 * the process can stand in for fsync().
 */
#include "Base/Platform/FileSystem.h"

#include "Base/Platform/Random.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace KALTO::Platform
{
namespace
{
// Null means the real fsync() is used.
std::atomic<SyncHook> s_sync_hook{nullptr};

// Nanoseconds cut to whole milliseconds; times before 1970 are unknown.
std::uint64_t ToNanoseconds(std::int64_t seconds, std::int64_t nanoseconds)
{
    if (seconds < 0)
        return FileStatus::Unknown;
    // 1 s and 234567891 ns give 1234000000: the part below a millisecond is cut, not rounded.
    return std::uint64_t(seconds) * 1000000000ull + std::uint64_t(nanoseconds / 1000000) * 1000000ull;
}

void FillStatus(struct statx const& st, FileStatus& status)
{
    status.size = st.stx_size;
    status.modified = ToNanoseconds(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    status.accessed = ToNanoseconds(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    // Not every file system records a creation time; the returned mask tells whether the field was
    // filled.
    status.created =
        (st.stx_mask & STATX_BTIME) ? ToNanoseconds(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : FileStatus::Unknown;
    status.is_directory = S_ISDIR(st.stx_mode);
    status.is_symlink = S_ISLNK(st.stx_mode);
    status.is_regular = S_ISREG(st.stx_mode);
}

// A relative path is looked up from dirfd. On failure status is left untouched.
int QueryAt(int dirfd, char const* path, FileStatus& status, int flags)
{
    struct statx st;
    unsigned int const mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
    if (statx(dirfd, path, flags, mask, &st) != 0)
        return errno;
    FillStatus(st, status);
    return 0;
}

/// Calls `take` (folder descriptor, entry) for each entry of the folder but "." and "..", and those beginning
/// with '.' unless asked. 0 or the errno of the failure.
template <typename Take> int ReadFolder(char const* folder, bool include_dot_names, Take take)
{
    int const fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // On success the stream owns the descriptor and closedir() closes it; on failure it must be
    // closed here, with errno saved first.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr)
    {
        int const error = errno;
        close(fd);
        return error;
    }
    int error = 0;
    while (true)
    {
        // readdir() returns null both at the end and on an error, and just the error sets errno.
        // It is cleared each time because `take` may have changed it.
        errno = 0;
        dirent* entry = readdir(dir);
        if (entry == nullptr)
        {
            error = errno;
            break;
        }
        char const* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (name[0] == '.' && !include_dot_names)
            continue;
        // The descriptor and the entry are valid during this call alone, so `take` must copy what
        // it keeps.
        take(fd, *entry);
    }
    closedir(dir);
    return error;
}

std::string ParentOf(std::string const& path)
{
    // Starting at the second last character skips one trailing slash: "a/b/" gives "a", "/x" gives
    // "/" and "x" gives ".".
    auto const slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : std::string::npos);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}
} // namespace

int QueryFile(char const* path, FileStatus& status, bool follow)
{
    // Reset first, so a failed query does not leave values of an earlier file behind.
    status = FileStatus();
    return QueryAt(AT_FDCWD, path, status, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

// Looks at the entry itself, so a link whose target is gone still exists.
bool PathExists(char const* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// Follows links, so a link to a folder counts as one.
bool IsFolder(char const* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int ListFolder(char const* folder, std::vector<DirectoryEntry>& entries, bool include_dot_names)
{
    // Entries are appended; those the caller already had keep their place and are left out of the
    // sort. After a read error the ones found so far remain.
    std::size_t const first = entries.size();
    int const error = ReadFolder(folder, include_dot_names,
                                 [&entries](int fd, dirent const& entry)
                                 {
                                     DirectoryEntry item;
                                     item.name = entry.d_name;
                                     // An entry that vanished since readdir keeps the unknown status.
                                     QueryAt(fd, entry.d_name, item.status, AT_SYMLINK_NOFOLLOW);
                                     entries.push_back(std::move(item));
                                 });
    std::sort(entries.begin() + std::ptrdiff_t(first), entries.end(),
              [](DirectoryEntry const& a, DirectoryEntry const& b) { return a.name < b.name; });
    return error;
}

int ListFolderNames(char const* folder, std::vector<FolderName>& entries, bool include_dot_names)
{
    std::size_t const first = entries.size();
    int const error =
        ReadFolder(folder, include_dot_names,
                   [&entries](int fd, dirent const& entry)
                   {
                       FolderName item;
                       item.name = entry.d_name;
                       // The type usually comes with the entry and saves a stat call. Some file
                       // systems leave it unknown, and then it is looked up. Both ways a link to a
                       // folder is not a directory.
                       if (entry.d_type == DT_UNKNOWN)
                       {
                           struct stat info;
                           item.is_directory =
                               fstatat(fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
                       }
                       else
                           item.is_directory = entry.d_type == DT_DIR;
                       entries.push_back(std::move(item));
                   });
    std::sort(entries.begin() + std::ptrdiff_t(first), entries.end(),
              [](FolderName const& a, FolderName const& b) { return a.name < b.name; });
    return error;
}

// Tries mkdir() first instead of testing beforehand, so a folder made by another process in
// between is still a success. An existing file of that name gives EEXIST.
int MakeFolder(char const* path, unsigned int mode)
{
    if (mkdir(path, mode) == 0)
        return 0;
    int const error = errno;
    if (error == EEXIST && IsFolder(path))
        return 0;
    return error;
}

int RemoveEntry(char const* path)
{
    struct stat st;
    // Does not follow links, so a link to a folder is itself unlinked. A folder must be empty for
    // rmdir().
    if (lstat(path, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return rmdir(path) == 0 ? 0 : errno;
    return unlink(path) == 0 ? 0 : errno;
}

// Replaces an existing target file in one step, but cannot move between file systems.
int RenameEntry(char const* from, char const* to)
{
    return rename(from, to) == 0 ? 0 : errno;
}

int SyncDescriptor(int fd)
{
    // The hook's result is returned as it is, in place of the errno of fsync().
    if (SyncHook hook = s_sync_hook.load())
        return hook(fd);
    while (fsync(fd) != 0)
    {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

void SetSyncHook(SyncHook hook)
{
    s_sync_hook.store(hook);
}

// A rename changes the folder, so the folder must be synced for the new name to outlast a power
// loss.
int SyncParentFolder(char const* path)
{
    std::string const parent = ParentOf(path);
    int const fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = SyncDescriptor(fd);
    // Some file systems cannot sync a folder; the rename is still done.
    if (error == EINVAL || error == EROFS)
        error = 0;
    close(fd);
    return error;
}

int SetReadOnly(char const* path, bool read_only)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return errno;
    mode_t mode = st.st_mode & 07777;
    // Read-only clears the write bits of owner, group and others, while going back sets the
    // owner's alone: 0664 becomes 0444 and then 0644.
    mode = read_only ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return chmod(path, mode) == 0 ? 0 : errno;
}

int SetAccessTime(char const* path, std::uint64_t nanoseconds)
{
    timespec times[2];
    // 1500000000 splits into 1 s and 500000000 ns. The second element is the modification time,
    // which UTIME_OMIT leaves alone.
    times[0].tv_sec = time_t(nanoseconds / 1000000000ull);
    times[0].tv_nsec = long(nanoseconds % 1000000000ull);
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_OMIT;
    return utimensat(AT_FDCWD, path, times, 0) == 0 ? 0 : errno;
}

std::FILE* OpenStream(char const* path, char const* mode, int& error)
{
    std::string full(mode);
    // The "e" makes the descriptor close on exec, so child programs do not inherit it.
    full += 'e';
    errno = 0;
    std::FILE* stream = std::fopen(path, full.c_str());
    // errno was cleared before, so a failure that sets none still gives a nonzero error.
    error = stream ? 0 : (errno ? errno : EINVAL);
    return stream;
}

// Fails with EEXIST when the path already exists, a link included. The open flags are derived from
// `mode`, because fdopen() cannot change how the descriptor was opened.
std::FILE* CreateExclusiveStream(char const* path, char const* mode, char const* like_path, int& error)
{
    bool const readable = std::strchr(mode, '+') != nullptr;
    int const flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC | (mode[0] == 'a' ? O_APPEND : 0);
    int const fd = open(path, flags, 0666);
    if (fd < 0)
    {
        error = errno;
        return nullptr;
    }
    struct stat st;
    // fchmod() is not limited by the umask, so the copy gets the same permission bits. Without a
    // readable like_path the file keeps 0666 less the umask.
    if (like_path != nullptr && stat(like_path, &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr)
    {
        error = errno;
        close(fd);
        // The file was created by this call, so it is removed again instead of being left empty.
        unlink(path);
        return nullptr;
    }
    error = 0;
    return stream;
}

// The stream is closed whatever happens and must not be used afterwards. The first error is the
// one returned.
int CloseStreamDurably(std::FILE* stream)
{
    int error = 0;
    if (std::fflush(stream) != 0)
        error = errno ? errno : EIO;
    // Catches a write that failed earlier, which a successful flush would not show.
    if (error == 0 && std::ferror(stream))
        error = EIO;
    // Must follow the flush, since fsync() does not see bytes still in the stream's buffer, and
    // come before the close, which ends the descriptor.
    if (error == 0)
        error = SyncDescriptor(fileno(stream));
    if (std::fclose(stream) != 0 && error == 0)
        error = errno ? errno : EIO;
    return error;
}

namespace
{
constexpr std::size_t TemporaryHexDigits = 32;

/// Whether the process that wrote a temporary may still run: only a pid that surely names no process
/// lets its temporary go (a process of another user still counts as running).
bool WriterMayRun(std::string_view pid_text)
{
    // In doubt the answer is true, which keeps the file. Nine digits always fit a pid_t, so the
    // number cannot overflow, and a leading 0 is refused since kill() treats pid 0 as a process
    // group.
    if (pid_text.empty() || pid_text.size() > 9 || pid_text[0] == '0')
        return true;
    long pid = 0;
    for (char c : pid_text)
    {
        if (c < '0' || c > '9')
            return true;
        pid = pid * 10 + (c - '0');
    }
    // This process may have other temporaries in use, for example in another thread.
    if (pid == static_cast<long>(getpid()))
        return true;
    // Signal 0 sends nothing and just checks the pid. ESRCH alone proves that the process is gone;
    // a refused permission means it exists.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

/// The writer's pid of a temporary ".<name>.<pid>.<hex>.tmp" whose name is `name` (any non-empty name when
/// `name` is null); empty when the entry is not such a temporary.
std::string_view TemporaryWriter(std::string_view entry, std::string const* name)
{
    constexpr std::string_view Suffix = ".tmp";
    // The shortest form: ".", one name byte, ".", one pid digit, ".", the hex digits, ".tmp".
    if (entry.size() < 5 + TemporaryHexDigits + Suffix.size() || entry[0] != '.' ||
        entry.compare(entry.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        return {};
    // ".a.conf.123.<hex>.tmp" loses its first dot and suffix here, then the hex digits and the dot
    // before them. That leaves "a.conf.123". The length test above guarantees enough characters
    // for these cuts.
    std::string_view rest = entry.substr(1, entry.size() - 1 - Suffix.size());
    std::string_view const hex = rest.substr(rest.size() - TemporaryHexDigits);
    if (!std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return {};
    rest.remove_suffix(TemporaryHexDigits);
    if (rest.empty() || rest.back() != '.')
        return {};
    rest.remove_suffix(1);
    // The last dot, as the name may contain dots itself: "a.conf.123" splits into "a.conf" and
    // "123".
    std::size_t const dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size())
        return {};
    std::string_view const pid = rest.substr(dot + 1);
    if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    if (name != nullptr && rest.substr(0, dot) != *name)
        return {};
    return pid;
}

/// Removes the temporaries in the folder whose writer no longer runs (those of the target name, or all when
/// name is null): a writer killed before it could rename or remove its temporary leaves it behind.
void RemoveStaleTemporaries(std::string const& folder, std::string const* name)
{
    // The folder text is empty for a target without a slash, which means the current folder. One
    // that cannot be opened is skipped quietly.
    DIR* const dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent const* entry = readdir(dir))
    {
        std::string_view const pid = TemporaryWriter(entry->d_name, name);
        if (pid.empty() || WriterMayRun(pid))
            continue;
        // Only files: a folder of that name is none of ours.
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}
} // namespace

void RemoveStaleTemporariesIn(std::string const& folder)
{
    RemoveStaleTemporaries(folder, nullptr);
}

// Also clears stale temporaries of the same target as a side effect. The name lies in the target's
// folder, so that the later rename stays on one file system. No file is created here.
std::string TemporaryNameBeside(std::string const& target)
{
    std::string path = target;
    // Trailing slashes would leave an empty name: "/a/b/" is treated as folder "/a/" and name "b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto const slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string const pid = std::to_string(getpid());
    // The dots, the pid, the hex digits and ".tmp" must fit the 255-byte name limit with the longest pid.
    constexpr std::size_t MaxName = 255 - 3 - 9 - TemporaryHexDigits - 4;
    if (name.size() > MaxName)
    {
        std::size_t cut = MaxName;
        // name[cut] is the first byte dropped. If it continues a UTF-8 character, the cut moves
        // back to that character's start: with a two-byte one at 206 and 207, the name ends after
        // 206 bytes instead of 207.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    // Comes after the shortening, because older temporaries of a long name carry the shortened
    // form.
    RemoveStaleTemporaries(folder, &name);
    unsigned char random[TemporaryHexDigits / 2];
    FillRandomBytes(random, sizeof random);
    static char const digits[] = "0123456789abcdef";
    std::string text = folder + "." + name + "." + pid + ".";
    for (unsigned char byte : random)
    {
        // Two lower-case digits per byte give the 32 that TemporaryWriter() expects; the two must
        // stay in step.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text + ".tmp";
}

std::string AbsolutePath(std::string const& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error)
        return path;
    // Works on the text alone: "/a/link/../b" becomes "/a/b" wherever the link leads.
    std::string text = absolute.lexically_normal().string();
    return text;
}

// Also works for a path that does not exist yet. If /tmp/link leads to /data, "/tmp/link/new/x"
// fails twice, then /tmp/link resolves and "new/x" is put back: "/data/new/x".
std::string ResolvedPath(std::string const& path)
{
    std::filesystem::path const absolute(AbsolutePath(path.empty() ? std::string(".") : path));
    // Walk up to the longest part that exists, resolve that, and put the rest back on.
    std::filesystem::path existing = absolute;
    std::filesystem::path rest;
    while (true)
    {
        std::string text = existing.string();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        if (char* real = realpath(text.c_str(), nullptr))
        {
            std::filesystem::path resolved(real);
            std::free(real);
            std::string result = (resolved / rest).lexically_normal().string();
            while (result.size() > 1 && result.back() == '/')
                result.pop_back();
            return result;
        }
        // Nothing is left but the root, so the walk ends and the unresolved absolute path is
        // returned.
        if (!existing.has_relative_path())
            break;
        std::filesystem::path const name = existing.filename();
        existing = existing.parent_path();
        // A path ending in "/" has an empty last name, which adds nothing to the rest.
        if (!name.empty())
            rest = name / rest;
    }
    std::string result = absolute.string();
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

bool IsLink(char const* path)
{
    std::string text(path);
    // With a slash at the end lstat() would follow the link and describe its target.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    struct stat st;
    return lstat(text.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string ErrorText(int error)
{
    char buffer[256];
    // This form of strerror_r() returns the text, which need not lie in the buffer, so the
    // returned pointer is the one to use.
    char const* text = strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

// Two paths with the same device and inode name the same file. Links are followed, and on failure
// both outputs stay unchanged.
bool FileIdentity(char const* path, std::uint64_t& device, std::uint64_t& inode)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    device = std::uint64_t(st.st_dev);
    inode = std::uint64_t(st.st_ino);
    return true;
}
} // namespace KALTO::Platform
