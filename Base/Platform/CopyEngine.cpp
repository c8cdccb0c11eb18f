/*
 * Copies a file, link or folder tree by walking it recursively, with one run object holding the
 * byte counters, the first failure and a reusable buffer. The entry point rejects a copy onto
 * itself or into its own subtree, then measures the source so that progress has a total, and only
 * then copies. Helpers record a failure in the run and return false, which unwinds the recursion;
 * the code is read from the run at the end. Files and links share the last step, a rename from a
 * temporary name.
 */
#include "Base/Platform/CopyEngine.h"

#include "Base/Platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace KALTO::Platform
{
namespace
{
// 4 MiB for each request, which also sets how often a file copy reports progress and asks about
// cancelling.
constexpr std::size_t BlockSize = 4u << 20;

// A failure and the side of the copy on which it happened.
struct Failure
{
    int error = 0;
    bool on_source = false;
    std::uint32_t code = 0;
};

// An empty folder leaves the name relative, and a folder that ends in a slash gets no second one:
// "/" and "a" give "/a".
std::string Join(std::string const& folder, std::string const& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The root "/" keeps its slash. Without the stripping, "a/b/" would have an empty last name, and
// lstat on a link written with a trailing slash would look at the folder behind it.
std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string NameOf(std::string const& path)
{
    auto const slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Resolved(std::string const& path)
{
    return ResolvedPath(path);
}

// The names in a folder, sorted by their bytes, without "." and "..".
int ListNames(std::string const& folder, std::vector<std::string>& names)
{
    // Names found before an error are still handed over; measuring uses them and ignores the
    // error, while copying a folder fails on it.
    std::vector<FolderName> entries;
    int const error = ListFolderNames(folder.c_str(), entries, true);
    for (FolderName& entry : entries)
        names.push_back(std::move(entry.name));
    return error;
}

// Closes the descriptor on every return path. Whoever closes it earlier must set fd to -1, or the
// number would be closed twice.
struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};

class CopyRun
{
  public:
    CopyRun(CopySink* sink, bool sync) : m_sink(sink), m_sync(sync) {}

    std::uint64_t total = 0;
    std::uint64_t done = 0;

    // Sums the bytes of the regular files below a path (links are not followed).
    void measure(std::string const& path)
    {
        // Entries that cannot be examined are skipped here, so the total is an estimate; the copy
        // itself reports the error when it reaches them.
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return;
        if (S_ISREG(st.st_mode))
            total += std::uint64_t(st.st_size);
        else if (S_ISDIR(st.st_mode))
        {
            std::vector<std::string> names;
            ListNames(path, names);
            for (auto const& name : names)
                measure(Join(path, name));
        }
    }

    bool cancelled()
    {
        if (m_sink != nullptr && m_sink->cancelRequested())
        {
            m_failure.code = CopyEngine::UserCancelled;
            return true;
        }
        return false;
    }

    // Returns false so that callers can record and leave in one statement. Pass errno before any
    // other call can change it.
    bool fail(int error, bool on_source)
    {
        m_failure.error = error;
        m_failure.on_source = on_source;
        m_failure.code = CopyEngine::CodeOfError(error, on_source);
        return false;
    }

    bool failWith(std::uint32_t code)
    {
        m_failure.code = code;
        return false;
    }

    std::uint32_t result() const { return m_failure.code; }

    bool copyEntry(std::string const& source, std::string const& target)
    {
        if (cancelled())
            return false;
        // lstat describes a link itself, so a link to a folder goes to copyLink and is not
        // descended into.
        struct stat st;
        if (lstat(source.c_str(), &st) != 0)
            return fail(errno, true);
        if (S_ISDIR(st.st_mode))
            return copyFolder(source, target, st);
        if (S_ISLNK(st.st_mode))
            return copyLink(source, target);
        if (S_ISREG(st.st_mode))
            return copyFile(source, target, st);
        return true; // FIFOs, sockets and devices have no content to copy.
    }

  private:
    bool copyFolder(std::string const& source, std::string const& target, struct stat const& st)
    {
        struct stat existing;
        bool created = false;
        // An existing folder is merged into: entries absent from the source stay, and its own mode
        // and times are not set from the source.
        if (lstat(target.c_str(), &existing) == 0)
        {
            if (!S_ISDIR(existing.st_mode))
                return failWith(CopyEngine::FolderOntoFile);
        }
        else
        {
            // Owner-only until filled, so nobody sees a half-made folder with wider rights.
            if (mkdir(target.c_str(), 0700) != 0)
                return fail(errno, false);
            created = true;
        }
        std::vector<std::string> names;
        if (int const error = ListNames(source, names))
            return fail(error, true);
        for (auto const& name : names)
        {
            if (!copyEntry(Join(source, name), Join(target, name)))
                return false;
        }
        // Done after the children, because adding entries changes the modification time and a mode
        // such as 0555 could block creating them. Unlike the mode given to mkdir, chmod is not
        // reduced by the umask.
        if (created)
        {
            chmod(target.c_str(), st.st_mode & 07777);
            timespec times[2] = {st.st_atim, st.st_mtim};
            utimensat(AT_FDCWD, target.c_str(), times, 0);
        }
        return true;
    }

    bool copyLink(std::string const& source, std::string const& target)
    {
        // readlink writes no terminating zero, so one byte is kept back for it.
        std::vector<char> buffer(PATH_MAX + 1);
        ssize_t const length = readlink(source.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0)
            return fail(errno, true);
        buffer[std::size_t(length)] = 0;
        std::string const temporary = TemporaryNameBeside(target);
        // symlink refuses a name that exists, so replacing a target needs the temporary name and
        // the rename.
        if (symlink(buffer.data(), temporary.c_str()) != 0)
            return fail(errno, false);
        return placeTemporary(temporary, target);
    }

    bool placeTemporary(std::string const& temporary, std::string const& target)
    {
        if (rename(temporary.c_str(), target.c_str()) != 0)
        {
            // Saved first, since unlink may overwrite errno.
            int const error = errno;
            unlink(temporary.c_str());
            // rename(2) never replaces a folder by a file.
            if (error == EISDIR || error == ENOTEMPTY || error == EEXIST)
                return failWith(CopyEngine::FileOntoFolder);
            return fail(error, false);
        }
        // Syncing the folder makes the rename itself durable. The target is already in place by
        // then, so a failure here is reported but does not undo it.
        if (m_sync)
        {
            if (int const error = SyncParentFolder(target.c_str()))
                return fail(error, false);
        }
        return true;
    }

    bool copyFile(std::string const& source, std::string const& target, struct stat const& st)
    {
        // O_NOFOLLOW makes the open fail if the path has become a link since lstat saw a regular
        // file.
        FdCloser in{open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
        if (in.fd < 0)
            return fail(errno, true);
        std::string const temporary = TemporaryNameBeside(target);
        // O_EXCL refuses a temporary that already exists, and 0600 keeps the content private until
        // finishFile sets the source's mode.
        FdCloser out{open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (out.fd < 0)
            return fail(errno, false);
        bool const ok = copyContent(in.fd, out.fd) && finishFile(out.fd, st);
        // Closed before the rename or the unlink; the -1 keeps the destructor from closing it
        // again.
        close(out.fd);
        out.fd = -1;
        if (!ok)
        {
            unlink(temporary.c_str());
            return false;
        }
        return placeTemporary(temporary, target);
    }

    bool finishFile(int fd, struct stat const& st)
    {
        // Mode and times are set through the descriptor after the last write, which would change
        // the modification time, and before the sync and rename, so the target appears with them
        // in place.
        fchmod(fd, st.st_mode & 07777);
        timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(fd, times);
        if (m_sync)
        {
            if (int const error = SyncDescriptor(fd))
                return fail(error, false);
        }
        return true;
    }

    void report()
    {
        // A file that grew after measuring can push done past the total: 120 of 100 is reported as
        // 100 of 100.
        if (m_sink != nullptr)
            m_sink->updateProgress(total, std::min(done, total));
    }

    bool copyContent(int in, int out)
    {
        // Tried afresh for each file, since support depends on the pair of files.
        bool kernel_copy = true;
        while (true)
        {
            if (cancelled())
                return false;
            ssize_t got = -1;
            if (kernel_copy)
            {
                // Null offsets make the call advance both file positions, so the read and write
                // fallback continues exactly where the kernel copy stopped.
                got = copy_file_range(in, nullptr, out, nullptr, BlockSize, 0);
                if (got < 0 &&
                    (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM))
                {
                    // Not offered between these files: copy through user space from here on.
                    kernel_copy = false;
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                // The call does not tell which side failed; the error is counted as one of the
                // destination.
                if (got < 0)
                    return fail(errno, false);
            }
            else
            {
                // Allocated on the first fallback and kept for later files of the run.
                if (!m_buffer)
                    m_buffer.reset(new char[BlockSize]);
                got = read(in, m_buffer.get(), BlockSize);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return fail(errno, true);
                // write may take fewer bytes than asked, so the rest is offered again until the
                // block is out.
                for (ssize_t written = 0; written < got;)
                {
                    ssize_t const step = write(out, m_buffer.get() + written, std::size_t(got - written));
                    if (step < 0 && errno == EINTR)
                        continue;
                    if (step < 0)
                        return fail(errno, false);
                    written += step;
                }
            }
            // Zero means end of file; an empty file ends here in the first round without a
            // progress report.
            if (got == 0)
                return true;
            done += std::uint64_t(got);
            report();
        }
    }

    CopySink* m_sink;
    bool m_sync;
    Failure m_failure;
    std::unique_ptr<char[]> m_buffer;
};
} // namespace

// The side matters only for denied access and missing paths. Errors without a code of their own
// come back as the plain errno value.
std::uint32_t CopyEngine::CodeOfError(int error, bool on_source)
{
    switch (error)
    {
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    case EACCES:
    case EPERM:
        return on_source ? AccessDeniedSource : AccessDeniedDestination;
    case ENOENT:
        return on_source ? SourceNotFound : DestinationNotFound;
    case EFBIG:
        return FileTooLarge;
    case ENAMETOOLONG:
        return PathTooDeep;
    case EROFS:
        return ReadOnly;
    default:
        return std::uint32_t(error);
    }
}

std::uint32_t CopyEngine::Copy(std::string const& source, std::string const& destination_folder,
                               std::string const& new_name, CopySink* sink, bool sync)
{
    std::string const from = StripTrailingSlashes(source);
    std::string const name = new_name.empty() ? NameOf(from) : new_name;
    std::string const target = Join(destination_folder, name);

    CopyRun run(sink, sync);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return CodeOfError(errno, true);
    struct stat existing;
    // Equal device and inode numbers mean the same object, so this also catches two hard links to
    // one file and differently spelled paths.
    if (lstat(target.c_str(), &existing) == 0 && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
        return SameFile;
    if (S_ISDIR(st.st_mode))
    {
        // A copy into itself would never end.
        std::string const real_source = Resolved(from);
        std::string const real_target = Join(Resolved(destination_folder.empty() ? "." : destination_folder), name);
        // The slash is part of the compared prefix: with source "/a/b", the target "/a/b/c" is
        // refused but "/a/bc" is not. Both paths are resolved first so that links in them cannot
        // hide the nesting.
        if (real_target == real_source || real_target.compare(0, real_source.size() + 1, real_source + "/") == 0)
            return DestinationSubtree;
    }

    run.measure(from);
    if (sink != nullptr)
    {
        sink->start();
        sink->setOperation(ActionCopying);
    }
    // The returned flag is not needed, as the run keeps the code; finish is called after a failure
    // or cancellation too.
    run.copyEntry(from, target);
    if (sink != nullptr)
        sink->finish();
    return run.result();
}
} // namespace KALTO::Platform
