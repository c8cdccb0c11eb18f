#include "Outside/Widgets/Services/UpdateCheckManager.h"

#include "Outside/Widgets/Services/UpdateChecker.h"

namespace KALTO
{
std::unique_ptr<UpdateChecker> UpdateCheckManager::s_checker;

void UpdateCheckManager::SetApplicationUpdateChecker(UpdateChecker* checker)
{
    if (checker != s_checker.get())
        s_checker.reset(checker);
}

UpdateChecker* UpdateCheckManager::ApplicationUpdateChecker()
{
    return s_checker.get();
}
} // namespace KALTO
