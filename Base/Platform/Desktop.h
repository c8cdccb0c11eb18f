#pragma once
#include <string>
#include <vector>

namespace KALTO::Platform::Desktop
{
/// The file:// address of an absolute path, every byte outside [A-Za-z0-9-._~/] percent-encoded.
std::string FileURL(std::string const& absolutePath);

/// The folders that shared desktop data is read from, most important first: $XDG_DATA_HOME (else
/// ~/.local/share/), then each absolute entry of $XDG_DATA_DIRS (else /usr/local/share/ and
/// /usr/share/). Each ends with '/'.
std::vector<std::string> DataFolders();

/// The MIME type the shared MIME globs (mime/globs2 of the data folders) give a file extension with
/// its leading dot: the pattern "*<extension>" of the highest weight (case-sensitive patterns
/// must match exactly, others without regard to ASCII case; the first folder wins a tie). Empty
/// when no pattern matches.
std::string MimeTypeOfExtension(std::string const& extension);
/// The same over the given globs2 files, in order.
std::string MimeTypeOfExtension(std::string const& extension, std::vector<std::string> const& globFiles);

/// The program of a desktop entry (such as "gimp.desktop", looked up in applications/ of the data
/// folders): the first word of the Exec= line of its [Desktop Entry] group, quotes removed. Empty
/// when the entry or the line is missing, or the name is not a plain file name.
std::string DesktopEntryProgram(std::string const& desktopId);
/// The same for one desktop entry file.
std::string DesktopEntryFileProgram(std::string const& file);
} // namespace KALTO::Platform::Desktop
