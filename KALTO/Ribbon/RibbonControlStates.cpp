/*
 * Turns the ribbon options and the window state into visibility flags without touching any
 * control. For fills a fresh value from its inputs alone; options with an automatic setting go
 * through Shown, directly or by way of ExitShown and GroupShown, while the others are simply
 * compared with e_hide.
 */
#include "KALTO/Ribbon/RibbonControlStates.h"

namespace KALTO
{
// Any mode other than e_hide and e_automatic counts as shown, unknown values included.
bool RibbonControlStates::Shown(std::uint32_t mode, bool auto_value)
{
    if (mode == KALTORibbonOptions::e_hide)
        return false;
    if (mode == KALTORibbonOptions::e_automatic)
        return auto_value;
    return true;
}

bool RibbonControlStates::ExitShown(std::uint32_t mode, bool touch, bool show_exit_in_touch)
{
    return Shown(mode, touch && show_exit_in_touch);
}

// The scene is required even when the option forces the group: a mode that shows it still gives
// false while scene_visible is false.
bool RibbonControlStates::GroupShown(std::uint32_t mode, bool touch, bool scene_visible)
{
    return Shown(mode, !touch) && scene_visible;
}

RibbonControlStates RibbonControlStates::For(Inputs const& in)
{
    KALTORibbonOptions const& o = in.options;
    RibbonControlStates s;
    s.fixed_rows = in.vertical ? 255 : 3;
    // Automatic counts as shown here, but the option cannot override allow_touch_desktop.
    s.touch_desktop_shown = o.show_touch_desktop != KALTORibbonOptions::e_hide && in.allow_touch_desktop;
    s.color_theme_shown = o.show_color_theme != KALTORibbonOptions::e_hide;
    s.layers_shown = Shown(o.show_layers, !in.touch);
    s.snaps_and_layout_shown = !in.touch;
    s.main_button_shown = Shown(o.show_main_button, !in.touch);
    s.save_shown = o.show_save != KALTORibbonOptions::e_hide;
    s.save_as_shown = o.show_save_as != KALTORibbonOptions::e_hide;
    s.browse_shown = o.show_browse != KALTORibbonOptions::e_hide;
    s.about_shown = o.show_about != KALTORibbonOptions::e_hide;
    s.log_shown = o.show_log != KALTORibbonOptions::e_hide;
    // Opposite to layers and the main button: automatic shows Wi-Fi in touch mode and hides it on
    // a desktop.
    s.wifi_shown = Shown(o.show_wifi, in.touch);
    s.exit_shown = ExitShown(o.show_exit, in.touch, in.show_exit_in_touch);
    s.edit_shown = GroupShown(o.show_edit, in.touch, in.scene_visible);
    s.view_shown = GroupShown(o.show_view, in.touch, in.scene_visible);
    s.draw_shown = GroupShown(o.show_draw, in.touch, in.scene_visible);
    s.measure_shown = GroupShown(o.show_measure, in.touch, in.scene_visible);
    s.file_shown = o.show_file != KALTORibbonOptions::e_hide;
    s.general_shown = o.show_general != KALTORibbonOptions::e_hide;
    s.scene_controls_enabled = in.scene_visible;
    return s;
}
} // namespace KALTO
