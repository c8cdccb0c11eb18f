#pragma once

#include "Base/Settings/ApplicationOption.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
/// The user options of the main windows, group "Window Options" (static members only). Read and written
/// on the user-interface thread; writers set the value, which tells the listeners when it changed.
class WindowOptions
{
  public:
    WindowOptions() = delete;

    /// "Window Options".
    static TranslatedString options_label;

    static ApplicationOption<bool> is_right_sided;
    static ApplicationOption<bool> use_bottom_section;
    static ApplicationOption<bool> managed_wifi;
    static ApplicationOption<bool> reset_browse_directory;
    static ApplicationOption<bool> show_draw_options;
    static ApplicationOption<bool> show_measure_options;
    static ApplicationOption<bool> show_camera_pane;
    static ApplicationOption<bool> horizontal_selection_area;
    static ApplicationOption<bool> show_new_project_dialog;
    static ApplicationOption<bool> dock_design_editors;
    static ApplicationOption<bool> warn_on_delete;
    static ApplicationOption<bool> viewport_selection_dock_editor;
    static ApplicationOption<bool> allow_multiple_properties;
    static ApplicationOption<bool> spawn_new_process_on_new;
    static ApplicationOption<bool> show_exit_in_touch;
    static ApplicationOption<bool> allow_touch_desktop_selection;

    /// Sets every option of the group back to its default; only changed values tell their listeners.
    static void ResetOptionsToDefaults();
};
} // namespace KALTO
