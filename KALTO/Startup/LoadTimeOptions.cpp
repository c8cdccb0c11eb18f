// The user options this library registers when it is loaded. They are defined in one file so that their
// order is fixed: the image report option, the window group's label, then the window options that copy it.
#include "Base/Text/Translator.h"
#include "KALTO/Reports/ImageReportHandler.h"
#include "KALTO/Startup/WindowOptions.h"

namespace KALTO
{
namespace
{
// The English wording is used twice, as the input from which the translation id is made and as the
// text itself, so rewording a label here also changes what its id is computed from.
TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

ApplicationOption<ImageReportType> ImageReportHandler::s_report_type(Label("Image Report Options"),
                                                                     Label("Image Report Type"), e_best_fit);

// This has to stay above the options below. Objects at namespace scope in one file are initialised
// from top to bottom, and each window option reads this label in its constructor; placed lower, it
// would be read before it was constructed.
TranslatedString WindowOptions::options_label = Label("Window Options");

// The arguments are the group, the option's own label and its default value. A new window option
// needs a static declaration in WindowOptions and a definition below options_label.
ApplicationOption<bool> WindowOptions::is_right_sided(options_label, Label("Right Sided"), false);
ApplicationOption<bool> WindowOptions::use_bottom_section(options_label, Label("Use Bottom Section"), true);
ApplicationOption<bool> WindowOptions::managed_wifi(options_label, Label("Managed Wifi"), false);
ApplicationOption<bool> WindowOptions::reset_browse_directory(options_label, Label("Reset Browse Directory"), false);
ApplicationOption<bool> WindowOptions::show_draw_options(options_label, Label("Show Draw Options"), false);
ApplicationOption<bool> WindowOptions::show_measure_options(options_label, Label("Show Measure Options"), true);
ApplicationOption<bool> WindowOptions::show_camera_pane(options_label, Label("Show Camera Pane"), true);
ApplicationOption<bool> WindowOptions::horizontal_selection_area(options_label, Label("Horizontal Selection Tabs"),
                                                                 false);
ApplicationOption<bool> WindowOptions::show_new_project_dialog(options_label, Label("Show New Project Dialog"), true);
ApplicationOption<bool> WindowOptions::dock_design_editors(options_label, Label("Dock Design Editors"), false);
ApplicationOption<bool> WindowOptions::warn_on_delete(options_label, Label("Warn on Delete"), true);
ApplicationOption<bool> WindowOptions::viewport_selection_dock_editor(options_label,
                                                                      Label("Viewport Selection Dock Editor"), false);
ApplicationOption<bool> WindowOptions::allow_multiple_properties(options_label,
                                                                 Label("Allow Multiple Property Dialogs"), false);
ApplicationOption<bool> WindowOptions::spawn_new_process_on_new(options_label, Label("Spawn New Process On New"), true);
ApplicationOption<bool> WindowOptions::show_exit_in_touch(options_label, Label("Show Exit In Touch"), true);
ApplicationOption<bool> WindowOptions::allow_touch_desktop_selection(options_label, Label("Allow Touch Desktop"), true);

// The reset names a group rather than single options, so an option takes part by being constructed
// with options_label. The image report type is registered under its own group label and is not
// addressed here.
void WindowOptions::ResetOptionsToDefaults()
{
    ApplicationOptions::UserOptions().setToDefaults(options_label);
}
} // namespace KALTO
