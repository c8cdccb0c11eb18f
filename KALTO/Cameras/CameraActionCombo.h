#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;

namespace KALTO
{
class Button;

/// Turns a camera toolbar's mouse-mode button into a menu of the camera's mouse modes (Orbit, Pan, Look,
/// Zoom) and "Advanced". A mode is written to the left mouse button's record of the followed mouse
/// controller (its drag action, and the click action back to selection); the button shows the
/// controller's current drag action whoever changes it, from any thread.
///
/// Its Qt parent is the button, which must outlive it; the menu belongs to the button. The combo holds
/// one reference to the controller it follows. User-interface thread only.
class CameraActionCombo : public QObject
{
    Q_OBJECT

  public:
    explicit CameraActionCombo(Button* button);
    /// Detaches from the controller, then releases it.
    ~CameraActionCombo() override;
    CameraActionCombo(CameraActionCombo const&) = delete;
    CameraActionCombo& operator=(CameraActionCombo const&) = delete;

    /// Builds the menu, its entries and the group of the four modes (run once by the constructor).
    void setup();
    /// Follows another controller (empty: none) and shows its mode at once.
    void setMouseController(DynamicPointer<MouseController> const& controller);
    /// Shows the followed controller's drag action as the button's title and icon.
    void updateButton();

    [[nodiscard]] QMenu* menu() const { return m_menu; }
    [[nodiscard]] DynamicPointer<MouseController> const& mouseController() const { return m_controller; }

  signals:
    /// The user asked for the full mouse settings.
    void requestMenuSignal();

  private:
    void setMode(std::uint8_t drag_action);
    [[nodiscard]] MouseController::MouseActions& actions() const;

    DynamicPointer<MouseController> m_controller;
    QPointer<QTResourceListener> m_listener;
    Button* m_button;
    QPointer<QMenu> m_menu;
    QAction* m_orbit = nullptr;
    QAction* m_pan = nullptr;
    QAction* m_zoom = nullptr;
    QAction* m_look = nullptr;
    QAction* m_advanced = nullptr;
    QActionGroup* m_group = nullptr;
};
} // namespace KALTO
