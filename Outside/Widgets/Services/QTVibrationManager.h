#pragma once

#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/Resource.h"
#include "Base/Time/TimeSpan.h"

namespace KALTO
{
/// Short vibrations as feedback on touch devices. This platform has no vibrator: requests do nothing.
class QTVibrationManager
{
  public:
    /// The user's switch for vibrations (group "Widget Options"); on by default.
    static ApplicationOption<bool> global_vibrate;
    /// The length of a feedback buzz; 50 ms.
    static Resource<TimeSpan> default_buzz_length;

    /// The application's manager, made on the first call and kept until the process ends.
    [[nodiscard]] static QTVibrationManager& DefaultInstance();
    /// Vibrates for the length when vibrations are on; nothing on this platform.
    void requestVibrate(TimeSpan const& length);

  private:
    QTVibrationManager() = default;
};
} // namespace KALTO
