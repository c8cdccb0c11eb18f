#pragma once

#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
/// How the interface is laid out: for a mouse and keyboard, for a tablet, or for a phone.
enum WidgetMode : std::int32_t
{
    e_desktop = 0,
    e_tablet = 1,
    e_mobile = 2
};

/// Text form: the number; a text that is no known mode reads as desktop.
template <> class StringStream<WidgetMode>
{
  public:
    static void toString(WidgetMode const& value, String& text);
    static void fromString(String const& text, WidgetMode& value);
};
} // namespace KALTO
