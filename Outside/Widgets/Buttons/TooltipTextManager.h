#pragma once

#include "Base/Text/TranslatedString.h"

#include <cstdint>

namespace KALTO
{
/// The kinds of standard tooltips the library can write. Kinds without a text of their own give the
/// empty text; their values are still accepted and kept apart.
enum TooltipType : std::uint8_t
{
    e_project_folder_tooltip = 0,
    e_quick_start_tooltip = 1,
    e_new_tooltip = 2,
    e_exit_tooltip = 3,
    e_about_tooltip = 4,
    e_log_tooltip = 5,
    e_settings_tooltip = 6,
    e_touch_mode_tooltip = 9,
    e_desktop_mode_tooltip = 10,
    e_mouse_mode_tooltip = 29,
    e_save_tooltip = 52,
    e_save_as_tooltip = 54,
    e_export_tooltip = 55
};

/// The texts of the standard tooltips (static members only).
class TooltipTextManager
{
  public:
    TooltipTextManager() = delete;

    /// The text of the kind; empty for a kind without a text.
    [[nodiscard]] static TranslatedString tooltip(TooltipType type);
};
} // namespace KALTO
