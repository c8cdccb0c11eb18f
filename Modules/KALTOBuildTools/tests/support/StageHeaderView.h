#pragma once
#include <string>

namespace KALTO::Testing
{
/// Lays a library of this repository out as the header generators expect a package tree:
/// "<dest>/<library>/Headers/" holds a symbolic link to every header (".h", ".hpp") of "<repository>/<library>"
/// outside its "tests" folders, and a one-line "DLLInfo.h" defining KALTO_<LIBRARY>_API as the export
/// macro; "<dest>/Include/KALTOConfig.h" links to the repository's KALTOConfig.h when it has one.
/// Answers an empty text on success, else why the staging failed (two headers of one name, a link that
/// could not be made).
std::string StageHeaderView(std::string const& repository, std::string const& library, std::string const& dest);
} // namespace KALTO::Testing
