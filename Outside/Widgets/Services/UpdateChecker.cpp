#include "Outside/Widgets/Services/UpdateChecker.h"

namespace KALTO
{
UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::appStartupCheck() {}
} // namespace KALTO
