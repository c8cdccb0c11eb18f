#pragma once
#include <functional>

namespace KALTO
{
/// The hook that shows the magnetic declination dialog: the device panels set it, a sensor that needs the
/// declination calls it. Both from any thread.
class MagneticDeclinationDialogFactory
{
  public:
    /// Keeps the function (replacing the one before; an empty function removes it).
    static void SetMagneticDeclination(std::function<void()> function);
    /// Calls the kept function; nothing when there is none.
    static void OnRequestMagneticDeclination();
};
} // namespace KALTO
