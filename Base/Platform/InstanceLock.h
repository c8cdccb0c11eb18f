#pragma once
#include <string>

namespace KALTO::Platform
{
enum class InstanceLockResult
{
    Taken, ///< this process holds the lock now
    InUse, ///< another holder has it (this process too, through an earlier lock)
    Failed ///< the lock file could not be made or locked; the error tells why
};

/// Takes an exclusive lock on "<folder>kalto-<key>.lock" without waiting. The folder is made (owner
/// only) when missing; the file is opened without following links and with mode 0600, and its
/// descriptor stays open, out of reach of child processes, until the process ends. Bytes of the key
/// outside [A-Za-z0-9._-] become "_".
InstanceLockResult TakeInstanceLock(std::string const& folder, std::string const& key, int& error);

/// The folder of instance locks: $XDG_RUNTIME_DIR, else KALTO/ in the user's cache folder when it can be
/// made and written, else Folders::SharedPrivateFallback().
std::string InstanceLockFolder();

/// The audit session id of the process (/proc/self/sessionid) as 16 upper-case hexadecimal digits;
/// empty when it cannot be read.
std::string LogonSessionID();
} // namespace KALTO::Platform
