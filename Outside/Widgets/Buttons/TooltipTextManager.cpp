#include "Outside/Widgets/Buttons/TooltipTextManager.h"

namespace KALTO
{
TranslatedString TooltipTextManager::tooltip(TooltipType type)
{
    switch (type)
    {
    case e_project_folder_tooltip:
        return TranslatedString("project_folder_tooltip", "Open the folder of the current project");
    case e_quick_start_tooltip:
        return TranslatedString("quick_start_tooltip", "Start a new project with the quick-start settings");
    case e_new_tooltip:
        return TranslatedString("new_tooltip", "Create a new project");
    case e_exit_tooltip:
        return TranslatedString("exit_tooltip", "Exit the program");
    case e_about_tooltip:
        return TranslatedString("about_tooltip", "Show information about the program");
    case e_log_tooltip:
        return TranslatedString("log_tooltip", "Show the log of the program");
    case e_settings_tooltip:
        return TranslatedString("settings_tooltip", "Change the settings of the program");
    case e_touch_mode_tooltip:
        return TranslatedString("touch_mode_tooltip", "Switch to the layout for touch screens");
    case e_desktop_mode_tooltip:
        return TranslatedString("desktop_mode_tooltip", "Switch to the layout for mouse and keyboard");
    case e_mouse_mode_tooltip:
        return TranslatedString("mouse_mode_tooltip", "Use the mouse to interact with the view");
    case e_save_tooltip:
        return TranslatedString("save_tooltip", "Save the current project");
    case e_save_as_tooltip:
        return TranslatedString("save_as_tooltip", "Save the current project under a new name");
    case e_export_tooltip:
        return TranslatedString("export_tooltip", "Export objects to a file");
    }
    return TranslatedString();
}
} // namespace KALTO
