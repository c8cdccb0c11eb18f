#include "Base/Platform/InstanceLock.h"

#include "Base/Platform/Folders.h"
#include "Base/Platform/SystemInfo.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KALTO::Platform
{
std::string InstanceLockFolder()
{
    std::string const runtime = Folders::Runtime();
    if (!runtime.empty())
        return runtime;
    std::string const cache = Folders::Cache();
    if (!cache.empty())
    {
        // Usable when it can be made (owner only) and written; a home that cannot be written has none.
        std::string const folder = cache + "KALTO/";
        bool made = true;
        for (std::size_t slash = folder.find('/', 1); made && slash != std::string::npos;
             slash = folder.find('/', slash + 1))
            made = mkdir(folder.substr(0, slash).c_str(), 0700) == 0 || errno == EEXIST;
        if (made && access(folder.c_str(), W_OK | X_OK) == 0)
            return folder;
    }
    // Every start of the user must find the same lock, or several would run side by side.
    return Folders::SharedPrivateFallback();
}

InstanceLockResult TakeInstanceLock(std::string const& folder, std::string const& key, int& error)
{
    error = 0;
    if (folder.empty())
    {
        error = ENOENT;
        return InstanceLockResult::Failed;
    }
    // The cache folder may lack KALTO/ (and the cache folder itself) on a fresh account.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        if (mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
        {
            error = errno;
            return InstanceLockResult::Failed;
        }
    std::string name = "kalto-";
    for (char const c : key)
    {
        bool const plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        name += plain ? c : '_';
    }
    name += ".lock";
    std::string const path = folder + (folder.back() == '/' ? "" : "/") + name;
    int fd;
    do
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        error = errno;
        return InstanceLockResult::Failed;
    }
    int result;
    do
        result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return InstanceLockResult::Taken; // the descriptor is kept open on purpose: it is the lock
    error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceLockResult::InUse : InstanceLockResult::Failed;
}

std::string LogonSessionID()
{
    std::ifstream in(SystemRoot() + "proc/self/sessionid");
    std::string text;
    if (!(in >> text))
        return std::string();
    std::uint64_t value = 0;
    auto const [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size())
        return std::string();
    static char const digits[] = "0123456789ABCDEF";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[std::size_t(i)] = digits[value & 15];
    return out;
}
} // namespace KALTO::Platform
