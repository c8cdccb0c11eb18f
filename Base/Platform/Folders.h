#pragma once
#include <string>

namespace KALTO::Platform
{
/// The standard folders of the user and of the system. Each is read from the environment at
/// every call and ends with '/'; an empty text when it cannot be found.
namespace Folders
{
/// $HOME, else the home folder of the account.
std::string Home();
/// $XDG_DATA_HOME when absolute, else ~/.local/share/.
std::string UserData();
/// $TMPDIR when absolute, else /tmp/.
std::string Temporary();
/// XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents/.
std::string Documents();
/// XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads/.
std::string Downloads();
/// /var/lib/.
std::string ProgramData();
/// /opt/.
std::string Programs();
/// $XDG_CONFIG_HOME when absolute, else ~/.config/.
std::string Config();
/// $XDG_CACHE_HOME when absolute, else ~/.cache/.
std::string Cache();
/// $XDG_RUNTIME_DIR when absolute; empty when it is not set.
std::string Runtime();
/// A folder only this user may enter, for files whose usual folder cannot be made: $XDG_RUNTIME_DIR when
/// it is such a folder, else one made for this process by mkdtemp (mode 0700) in Temporary(), the same
/// for every call. Its content is not kept beyond the session. Empty when neither can be had.
std::string PrivateFallback();
/// The same kind of folder, found again by every process of the user: Temporary() + "kalto-<uid>/",
/// made with mode 0700 when missing and used only while it is a folder (no link) of this user that
/// nobody else may enter. Empty otherwise.
std::string SharedPrivateFallback();
} // namespace Folders

/// The value of a variable of the process environment; empty when it is not set.
std::string EnvironmentValue(char const* name);
/// Whether the variable is set, and its value.
bool LookupEnvironmentValue(char const* name, std::string& value);
} // namespace KALTO::Platform
