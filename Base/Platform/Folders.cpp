/*
 * Works out the user's and system's standard folders from environment variables, falling back to
 * paths under the home folder or to fixed ones. Results carry a trailing slash so that callers can
 * append a name directly, and an empty string means not found and must be tested before appending.
 * Nothing is cached except the folder PrivateFallback creates, which a mutex guards, so a changed
 * variable takes effect at the next call. Most lookups only build text and do not check that the
 * folder exists; the two private fallbacks also create folders and check their owner and mode.
 */
#include "Base/Platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KALTO::Platform
{
namespace
{
// An empty path stays empty; adding the slash would turn "not found" into the root folder.
std::string WithSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// A relative value counts as unset, since what it names would change with the working folder.
std::string AbsoluteVariable(char const* name)
{
    std::string value = EnvironmentValue(name);
    if (value.empty() || value[0] != '/')
        return std::string();
    return WithSlash(value);
}

std::string ConfigFolder()
{
    std::string folder = AbsoluteVariable("XDG_CONFIG_HOME");
    if (folder.empty())
    {
        std::string const home = Folders::Home();
        if (!home.empty())
            folder = home + ".config/";
    }
    return folder;
}

// One entry of user-dirs.dirs: NAME="$HOME/Folder" or NAME="/absolute/folder".
std::string UserDirectory(char const* key, char const* fallback)
{
    std::string const home = Folders::Home();
    std::string const config = ConfigFolder();
    if (!config.empty())
    {
        std::ifstream in(config + "user-dirs.dirs");
        std::string line;
        std::string const prefix = std::string(key) + "=";
        // The first line that starts with the key decides: if its value is unusable, the loop ends
        // and the fallback applies, without looking at later lines.
        while (std::getline(in, line))
        {
            if (line.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::string value = line.substr(prefix.size());
            // The size test keeps a single quote character from counting as both the opening and
            // the closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (value.compare(0, 5, "$HOME") == 0)
            {
                if (home.empty())
                    break;
                // Home already ends with a slash, so the one after $HOME is skipped: with home
                // "/home/u/", "$HOME/Docs" gives "/home/u/" plus "Docs". A bare "$HOME" has size 5
                // and leaves an empty rest, giving home itself.
                value = home + value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
            }
            if (!value.empty() && value[0] == '/')
                return WithSlash(value);
            break;
        }
    }
    return home.empty() ? std::string() : home + fallback;
}
} // namespace

// Tells a variable set to nothing from one that is not set, which EnvironmentValue cannot; value
// is left untouched when the variable is missing.
bool LookupEnvironmentValue(char const* name, std::string& value)
{
    char const* found = std::getenv(name);
    if (found == nullptr)
        return false;
    value = found;
    return true;
}

std::string EnvironmentValue(char const* name)
{
    char const* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

namespace Folders
{
std::string Home()
{
    std::string home = EnvironmentValue("HOME");
    if (!home.empty())
        return WithSlash(home);
    // sysconf gives -1 when the system names no limit, hence the fixed size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // A missing account is reported as 0 with a null result, so both are tested. pw_dir points
    // into the local buffer and is copied into the returned string before that goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != 0)
        return WithSlash(found->pw_dir);
    return std::string();
}

std::string UserData()
{
    std::string folder = AbsoluteVariable("XDG_DATA_HOME");
    if (!folder.empty())
        return folder;
    std::string const home = Home();
    return home.empty() ? std::string() : home + ".local/share/";
}

std::string Temporary()
{
    std::string folder = AbsoluteVariable("TMPDIR");
    return folder.empty() ? std::string("/tmp/") : folder;
}

std::string Documents()
{
    return UserDirectory("XDG_DOCUMENTS_DIR", "Documents/");
}

std::string Downloads()
{
    return UserDirectory("XDG_DOWNLOAD_DIR", "Downloads/");
}

std::string ProgramData()
{
    return "/var/lib/";
}

std::string Programs()
{
    return "/opt/";
}

std::string Config()
{
    return ConfigFolder();
}

std::string Cache()
{
    std::string folder = AbsoluteVariable("XDG_CACHE_HOME");
    if (!folder.empty())
        return folder;
    std::string const home = Home();
    return home.empty() ? std::string() : home + ".cache/";
}

std::string Runtime()
{
    return AbsoluteVariable("XDG_RUNTIME_DIR");
}

namespace
{
/// A folder (no link) of this user that nobody else may enter.
bool IsPrivateFolder(std::string const& folder)
{
    struct stat info
    {
    };
    // The trailing slash has to go, because lstat on "link/" would follow the link and report its
    // target.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0 && access(path.c_str(), W_OK | X_OK) == 0;
}
} // namespace

std::string PrivateFallback()
{
    std::string const runtime = Runtime();
    if (!runtime.empty() && IsPrivateFolder(runtime))
        return runtime;
    static std::mutex mutex;
    static std::string made;
    // Held over check and creation, so that threads arriving together get one folder and not one
    // each.
    std::lock_guard<std::mutex> const lock(mutex);
    // Made again when it went (a cleaner of the temporary folder may remove it).
    if (made.empty() || !IsPrivateFolder(made))
    {
        // mkdtemp replaces the X characters in place, so after success the pattern holds the real
        // name.
        std::string pattern = Temporary() + "kalto-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            made = pattern + "/";
    }
    return made;
}

std::string SharedPrivateFallback()
{
    std::string const folder = Temporary() + "kalto-" + std::to_string(geteuid()) + "/";
    std::string const path = folder.substr(0, folder.size() - 1);
    // The name is predictable, for example "/tmp/kalto-1000/" for user 1000, so a folder already
    // there may be someone else's. EEXIST is therefore accepted only as far as the ownership and
    // mode check below.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    return IsPrivateFolder(folder) ? folder : std::string();
}
} // namespace Folders
} // namespace KALTO::Platform
