#pragma once

#include <functional>

namespace KALTO
{
/// Looks for a newer version of the program. The base looks for nothing; a program that can update
/// itself derives from it and hands it to UpdateCheckManager.
class UpdateChecker
{
  public:
    UpdateChecker() = default;
    virtual ~UpdateChecker();
    /// The check at start-up; nothing in the base.
    virtual void appStartupCheck();
    /// What installs the newer version found; empty when none is available (always in the base).
    [[nodiscard]] virtual std::function<void()> availableUpdate();
};
} // namespace KALTO
