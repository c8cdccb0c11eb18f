#pragma once
#include "Base/Math/Angle.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

namespace KALTO
{
/// Which coordinate projection positions are shown in, and the magnetic declination: user options of the
/// group "Coordinate Options" (static members only).
class CoordinateOptions
{
  public:
    CoordinateOptions() = delete;

    /// On: positions are shown in the current projection.
    static ApplicationOption<bool> use_projection;
    /// The projection in use; the unset identifier when none.
    static ApplicationOption<UUID> current_projection;
    /// The projection new projects start with; the unset identifier when none.
    static ApplicationOption<UUID> default_projection;
    /// The angle from grid north to magnetic north.
    static ApplicationOption<Angle<double>> magnetic_declination;
    static ApplicationOption<bool> allow_gnss_readings;

    /// The group of these options.
    static TranslatedString const& Group();
};
} // namespace KALTO
