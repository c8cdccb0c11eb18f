#pragma once

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;

namespace KALTO
{
class Button;
class CameraManager;
struct ViewportLayout;

/// Turns a button into the chooser of a main window's view layout: a drop-down menu of five checkable
/// choices (one, two, three on the right or on the left, four panels) that sets the camera manager's
/// layout theme, while the button's title, icon and checked choice follow the manager's current layout.
/// A Qt child of the button. User-interface thread only.
///
/// Invariant: only the newest menu, its five actions and its group are kept; a language change replaces
/// them and the old ones are deleted.
class ViewportLayoutButton : public QObject
{
  public:
    /// The camera manager must outlive the button.
    ViewportLayoutButton(CameraManager* camera_manager, Button* button);

    /// Builds the five choices in the current menu and gives the menu to the button.
    void setup();
    /// Rebuilds the menu in the new language on a language change.
    bool event(QEvent* event) override;

  private:
    void showLayout(ViewportLayout const& layout);

    Button* m_button;
    QMenu* m_menu;
    QAction* m_one_panel = nullptr;
    QAction* m_two_panels = nullptr;
    QAction* m_three_panels_right = nullptr;
    QAction* m_three_panels_left = nullptr;
    QAction* m_four_panels = nullptr;
    QActionGroup* m_group = nullptr;
    CameraManager* m_camera_manager;
};
} // namespace KALTO
