/*
 * Gives the do-nothing defaults that a program's own update checker overrides.
 */
#include "Outside/Widgets/Services/UpdateChecker.h"

namespace KALTO
{
UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::appStartupCheck() {}
std::function<void()> UpdateChecker::availableUpdate()
{
    return {};
}
} // namespace KALTO
