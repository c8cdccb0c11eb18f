#pragma once

#include <memory>

namespace KALTO
{
class UpdateChecker;

/// Holds the program's update checker (static members only). User-interface thread.
class UpdateCheckManager
{
  public:
    UpdateCheckManager() = delete;

    /// Keeps the checker until the process ends; a later call replaces (and deletes) the one before.
    static void SetApplicationUpdateChecker(UpdateChecker* checker);
    /// Null until a checker was set.
    [[nodiscard]] static UpdateChecker* ApplicationUpdateChecker();

  private:
    static std::unique_ptr<UpdateChecker> s_checker;
};
} // namespace KALTO
