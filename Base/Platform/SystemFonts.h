#pragma once
#include <string>
#include <vector>

namespace KALTO::Platform
{
/// The font folders of the system and an index of the files in them. The folders are
/// $XDG_DATA_HOME/fonts (else ~/.local/share/fonts), ~/.fonts and fonts/ under each entry of
/// $XDG_DATA_DIRS (else /usr/local/share and /usr/share). They are scanned recursively, without
/// following linked folders, on first use; the index is kept until the folders are set.
namespace SystemFonts
{
/// The font folders, each ending with '/'.
std::vector<std::string> Folders();
/// Replaces the font folders (an empty list goes back to the environment's) and rebuilds the index
/// at its next use.
void SetFolders(std::vector<std::string> const& folders);
/// The full path of the indexed file of this name, the name compared ignoring ASCII case; the first
/// found in folder order wins. Empty when there is none.
std::string FindFile(std::string const& name);
/// The path with every link, "." and ".." resolved; empty when it does not exist.
std::string CanonicalPath(std::string const& path);
} // namespace SystemFonts
} // namespace KALTO::Platform
