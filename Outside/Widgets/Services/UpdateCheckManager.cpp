/*
 * Keeps the current update checker and owns those set before it, so switching to another deletes
 * none of them.
 */
#include "Outside/Widgets/Services/UpdateCheckManager.h"

#include "Outside/Widgets/Services/UpdateChecker.h"

namespace KALTO
{
std::vector<std::unique_ptr<UpdateChecker>> UpdateCheckManager::s_checkers;
UpdateChecker* UpdateCheckManager::s_current = nullptr;

void UpdateCheckManager::SetApplicationUpdateChecker(UpdateChecker* checker)
{
    if (checker == nullptr || checker == s_current)
        return;
    // A checker set earlier is already owned; a second unique_ptr to it would delete it twice.
    for (auto const& kept : s_checkers)
        if (kept.get() == checker)
        {
            s_current = checker;
            return;
        }
    s_checkers.emplace_back(checker);
    s_current = checker;
}

UpdateChecker* UpdateCheckManager::ApplicationUpdateChecker()
{
    return s_current;
}
} // namespace KALTO
