#pragma once

#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

#include <limits>

namespace KALTO
{
/// One piece of long-running work registered with the task manager, and what the user may do while it is
/// active. A plain value: copies and assignments take every member.
struct DesignTask
{
    UUID id = UUID::CreateUUID();
    TranslatedString name;
    TranslatedString description;
    double progress = std::numeric_limits<double>::quiet_NaN();
    bool allows_exit = true;
    bool allows_import = false;
    bool allows_open_project = false;
    /// Only an active task counts for the answers of the task manager.
    bool is_active = false;
};
} // namespace KALTO
