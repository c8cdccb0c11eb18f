#pragma once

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
};
} // namespace KALTO
