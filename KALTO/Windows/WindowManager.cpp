#include "KALTO/Windows/WindowManager.h"

namespace KALTO
{
WindowManager::~WindowManager() = default;
} // namespace KALTO
