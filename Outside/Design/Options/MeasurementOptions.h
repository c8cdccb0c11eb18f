#pragma once
#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
/// The user options of measuring: the group "Measurement Options". Leaders on for points and lines.
class MeasurementOptions
{
  public:
    MeasurementOptions() = delete;

    [[nodiscard]] static TranslatedString const& Group();

    /// A new measurement manager starts its leader flags from these.
    static ApplicationOption<bool> use_point_leaders;
    static ApplicationOption<bool> use_line_leaders;
};
} // namespace KALTO
