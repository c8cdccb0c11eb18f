#pragma once

#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"

namespace KALTO::ProjectFolders
{
/// The English word in the current user-interface language, as project folders are named.
[[nodiscard]] String Word(char const* english);
/// folder + Word(english) + "/".
[[nodiscard]] File Child(File const& folder, char const* english);
[[nodiscard]] bool UseProjectFolders();
/// The id is not the unset id.
[[nodiscard]] bool IsSet(UUID const& id);
/// inner lies below outer (not equal to it); false for an empty outer.
[[nodiscard]] bool IsInside(File const& inner, File const& outer);
} // namespace KALTO::ProjectFolders
