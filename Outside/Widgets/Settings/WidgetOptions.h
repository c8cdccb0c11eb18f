#pragma once

#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Settings/WidgetMode.h"

#include <functional>

class QWidget;

namespace KALTO
{
class InfoPipe;
class PopupInfo;

/// The user options of the widget library (group "Widget Options") and its process-wide settings
/// (static members only). Values are read and written on the user-interface thread; ui_log is set once
/// at start and then only read.
class WidgetOptions
{
  public:
    WidgetOptions() = delete;

    /// "Widget Options".
    static TranslatedString options_label;
    /// Desktop, tablet or mobile layout; desktop by default.
    static ApplicationOption<WidgetMode> widget_mode;
    /// Whether the interface is in field mode (the mobile widget mode); follows widget_mode.
    static Resource<bool> field_mode;
    /// Whether field mode shows the main window full screen; on by default.
    static ApplicationOption<bool> field_mode_fullscreen;
    /// Scale of the interface and of its fonts; 1 by default.
    static ApplicationOption<double> ui_scale;
    static ApplicationOption<double> font_scale;
    /// Speed factor of animations; 0 switches them off. 1 by default.
    static ApplicationOption<double> animation_scale;
    /// Whether users may drag and float dock tabs; off by default.
    static ApplicationOption<bool> global_allow_docking;
    /// Whether fields pop the on-screen keypad up in the touch modes; on by default.
    static ApplicationOption<bool> use_keypad_in_touch;
    /// The parent (for the window system, the transient owner) of pop-up windows made from now on;
    /// null: none.
    static Resource<QWidget*> new_window_parent;
    /// Where the library logs (refusals, notes); null when nothing listens.
    static Resource<InfoPipe*> ui_log;
    /// Asks the program to exit (true: start again); set by the window manager, empty until then.
    static std::function<void(bool relaunch, PopupInfo const& popup)> request_exit_function;

    /// True in the tablet and mobile modes.
    [[nodiscard]] static bool IsTouchOptimized();
    /// Reads field_mode: true in the mobile mode.
    [[nodiscard]] static bool IsFieldMode();
    /// Switches to the mobile mode, or from it back to the system's default mode.
    static void SetFieldMode(bool on);
    /// Tablet when the system lists a touch screen, else desktop. Needs a Qt GUI application for the
    /// device list; without one, desktop.
    [[nodiscard]] static WidgetMode DefaultSystemWidgetMode();
};
} // namespace KALTO
