#pragma once
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
/// The user options of the measuring stations: the group "Station Options", which holds no option of this
/// library; the settings dialog resets it as a whole.
class StationOptions
{
  public:
    StationOptions() = delete;

    /// The group of these options.
    static TranslatedString const& Group();
    /// Sets every option of the group to its default.
    static void ResetOptionsToDefaults();
};
} // namespace KALTO
