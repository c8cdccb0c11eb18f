#pragma once

#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"

#include <cstdint>

namespace KALTO
{
/// The colour scheme of the interface.
enum KALTOLightingTheme : std::int32_t
{
    e_light_theme = 0,
    e_dark_theme = 1
};

/// Text form: "Light", "Dark"; other values as their number.
template <> class StringStream<KALTOLightingTheme>
{
  public:
    static void toString(KALTOLightingTheme const& value, String& text);
    /// "Light" and "Dark" (exact case), else the number; a text that is neither reads as light.
    static void fromString(String const& text, KALTOLightingTheme& value);
    /// The theme's name for the user.
    static void toDisplayString(KALTOLightingTheme const& value, TranslatedString& display);
};
} // namespace KALTO
