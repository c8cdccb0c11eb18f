#pragma once

#include <QObject>

namespace KALTO
{
class Button;
class WindowManager;

/// Makes a button switch the interface's widget mode between desktop and tablet use; the button shows
/// the mode a press selects ("Tablet" in the desktop and mobile modes, "Desktop" in the tablet mode). A
/// Qt child of the button. User-interface thread only.
class TouchDesktopThemeButton : public QObject
{
    Q_OBJECT

  public:
    /// The window manager is only kept.
    TouchDesktopThemeButton(WindowManager* window_manager, Button* button);

    /// Shows the look for the current widget mode. Call it after changing alternate_mouse_icon.
    void updateIcon();

  private:
    Button* m_button;
    WindowManager* m_window_manager;

  public:
    /// The desktop look shows "mouse_1" instead of "mouse".
    bool alternate_mouse_icon = false;
};
} // namespace KALTO
