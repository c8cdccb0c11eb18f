#pragma once

#include "KALTO/Ribbon/KALTORibbon.h"

namespace KALTO
{
/// What the main ribbon shows and enables for one set of options and window states: a plain value, so the
/// rules are decided in one place and the ribbon only applies them to the controls it has.
struct RibbonControlStates
{
    /// The state the rules read.
    struct Inputs
    {
        KALTORibbonOptions options;
        bool touch = false;
        bool vertical = false;
        bool scene_visible = false;
        bool allow_touch_desktop = false;
        bool show_exit_in_touch = false;
    };

    unsigned fixed_rows = 3;
    bool touch_desktop_shown = false;
    bool color_theme_shown = false;
    bool layers_shown = false;
    /// The snaps widget and every viewport-layout button.
    bool snaps_and_layout_shown = false;
    bool main_button_shown = false;
    bool save_shown = false;
    bool save_as_shown = false;
    bool browse_shown = false;
    bool about_shown = false;
    bool log_shown = false;
    bool wifi_shown = false;
    bool exit_shown = false;
    bool edit_shown = false;
    bool view_shown = false;
    bool draw_shown = false;
    bool measure_shown = false;
    bool file_shown = false;
    bool general_shown = false;
    /// Enabled state of the controls that need a scene (layout buttons, Save, Save As, Export, Browse,
    /// snaps, layer chooser, Project and the buttons that follow the scene).
    bool scene_controls_enabled = false;

    [[nodiscard]] static RibbonControlStates For(Inputs const& inputs);
    /// The rule of a control that is shown unless hidden, or in automatic mode when auto_value holds.
    [[nodiscard]] static bool Shown(std::uint32_t mode, bool auto_value);
    /// The rule of the Exit button.
    [[nodiscard]] static bool ExitShown(std::uint32_t mode, bool touch, bool show_exit_in_touch);
    /// The rule of the Edit, View, Draw and Measure groups.
    [[nodiscard]] static bool GroupShown(std::uint32_t mode, bool touch, bool scene_visible);
};
} // namespace KALTO
