#pragma once

#include <memory>
#include <vector>

namespace KALTO
{
class UpdateChecker;

/// Holds the program's update checker (static members only). User-interface thread.
class UpdateCheckManager
{
  public:
    UpdateCheckManager() = delete;

    /// Keeps the checker until the process ends; a later call makes another one current (the earlier one
    /// still lives, as callers may hold it).
    static void SetApplicationUpdateChecker(UpdateChecker* checker);
    /// Null until a checker was set.
    [[nodiscard]] static UpdateChecker* ApplicationUpdateChecker();

  private:
    static std::vector<std::unique_ptr<UpdateChecker>> s_checkers;
    static UpdateChecker* s_current;
};
} // namespace KALTO
