#pragma once

#include <string>

namespace KALTO::Platform
{
/// The user's own key for secrets kept in settings files: 32 random bytes in
/// $XDG_CONFIG_HOME/KALTO/secret.key (~/.config when unset), in a folder only the user can enter. A key
/// file is trusted only when it is a regular file of exactly 32 bytes owned by the user without group
/// or other access; any other file is left alone and no key is used. Copied to another account or
/// machine, a settings file therefore cannot be read back.
namespace SecretKey
{
/// Number of key bytes.
constexpr std::size_t Length = 32;
/// The key file's path; empty when no configuration folder is known.
[[nodiscard]] std::string Path();
/// The key; empty when none is usable. With `create`, a missing key file is made first (folder 0700,
/// file 0600, created exclusively: a start that loses the race reads the winner's key).
[[nodiscard]] std::string Load(bool create);
/// The key's id: the first 16 hex digits of its MD5.
[[nodiscard]] std::string Id(std::string const& key);
} // namespace SecretKey
} // namespace KALTO::Platform
