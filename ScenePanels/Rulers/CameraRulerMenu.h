#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/Camera.h"

#include <QObject>
#include <QPointer>

class QMenu;
class QWidgetAction;

namespace KALTO
{
class Button;
class Toggle;

/// The drop-down menu of a view's ruler button: toggles for the camera's grid, a locked grid spacing and the
/// vertical and horizontal rulers. The grid entries may be left out (setShowRuler). The ruler toggles only
/// ask for rulers (requestShowRuler); the view shows them.
class CameraRulerMenu : public QObject
{
    Q_OBJECT

  public:
    /// lock: the scene's lock address, handed to the camera background when the grid changes.
    CameraRulerMenu(Button* ruler_button, void const* lock);
    CameraRulerMenu(DynamicPointer<Camera> const& camera, Button* ruler_button, void const* lock);
    ~CameraRulerMenu() override;

    void setCamera(DynamicPointer<Camera> const& camera) { m_camera = camera; }
    void setLockPointer(void const* lock) { m_lock = lock; }
    /// Checks the ruler toggles; puts the grid entries in front of them or takes them out; retitles the ruler
    /// toggles "Vertical <name>" and "Horizontal <name>".
    void setShowRuler(TranslatedString const& name, bool vertical, bool horizontal, bool show_grid_entries);
    /// The grid toggles take the camera's grid flag and whether its grid spacing is locked.
    void updateFromModel();

    [[nodiscard]] QMenu* menu() const { return m_menu; }
    [[nodiscard]] Toggle* showGridToggle() const { return m_show_grid; }
    [[nodiscard]] Toggle* lockGridToggle() const { return m_lock_grid; }
    [[nodiscard]] Toggle* verticalToggle() const { return m_vertical; }
    [[nodiscard]] Toggle* horizontalToggle() const { return m_horizontal; }
    [[nodiscard]] bool gridLocked() const { return m_grid_locked; }

  signals:
    void requestShowRuler(bool show_vertical, bool show_horizontal);

  private:
    void init();
    void retitle();

    QPointer<Button> m_button;
    QMenu* m_menu = nullptr;
    Toggle* m_show_grid = nullptr;
    Toggle* m_lock_grid = nullptr;
    Toggle* m_vertical = nullptr;
    Toggle* m_horizontal = nullptr;
    QWidgetAction* m_show_grid_action = nullptr;
    QWidgetAction* m_lock_grid_action = nullptr;
    QWidgetAction* m_vertical_action = nullptr;
    QWidgetAction* m_horizontal_action = nullptr;
    TranslatedString m_name;
    DynamicPointer<Camera> m_camera;
    void const* m_lock = nullptr;
    bool m_grid_entries = true;
    bool m_grid_locked = false;
};
} // namespace KALTO
