#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Time/TimeSpan.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Types/SnapLocation.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QPointer>

class QAction;
class QActionGroup;
class QMenu;

namespace KALTO
{
class QTModelManager;

/// Turns a Button into the view-direction control of a camera: the button shows the direction the camera
/// looks from and zooms ("Zoom To") when clicked; its drop-down menu switches the projection, turns the
/// camera to Top, Bottom and the four sides, and opens the camera's settings.
///
/// The combo follows its camera's orientation and orthographic state from any thread; the notifications
/// are folded into one refresh, posted to the user-interface thread with the combo as target so that a
/// refresh never outlives it. With targets the click zooms onto them (the arrow opens the menu), without
/// targets any click opens the menu; a combo without the menu always zooms. The projection entries and
/// Settings exist only while there is a camera.
///
/// Its Qt parent is the button: it ends with it. It owns its menu. User-interface thread only.
class CameraLocationCombo : public QTResourceListener, public DesignObjectWidgetInterface
{
    Q_OBJECT

  public:
    CameraLocationCombo(QTModelManager* manager, Button* button, bool show_menu);
    CameraLocationCombo(QTModelManager* manager, DynamicPointer<Camera> camera, Button* button, bool show_menu);
    ~CameraLocationCombo() override;

    /// Sets the button up ("Zoom To") and, with show_menu, builds and hangs the menu (instant popup);
    /// without it drops any menu. Enables the button.
    void setup(bool show_menu);
    /// Builds a new menu in place of the previous one.
    void setupMenu();
    /// Follows another camera; the same camera changes nothing.
    void setCamera(DynamicPointer<Camera> const& camera);
    void setManager(QTModelManager* manager);
    /// Zooms the camera (or, without one, the views) onto the targets, else the selection, from the
    /// location. Nothing without a manager.
    void onZoom(SnapLocation location);
    /// Schedules one refresh for any number of camera changes.
    void valueChanged();

    void removeTarget(DynamicPointer<QTDesignObject> const& target) override;
    void addTarget(DynamicPointer<QTDesignObject> const& target) override;
    /// Enables the button when the targets have an extent of zero or more on some axis.
    void onTargetUpdated(UUID id) override;

    [[nodiscard]] DynamicPointer<Camera> const& camera() const { return m_camera; }
    [[nodiscard]] QMenu* menu() const { return m_menu; }
    [[nodiscard]] Button* button() const { return m_button; }

  signals:
    void requestSettingsSignal();

  private:
    void listenTo(Camera const& camera);
    void leave(Camera const& camera);
    void refresh();
    void refreshProjection();
    void switchProjection(bool orthographic);
    void setPopupMode(bool menu_button);
    void addMenuEntry(QAction*& entry, TranslatedString const& text, char const* icon);
    void clearEntries();

    DynamicPointer<Camera> m_camera;
    QPointer<Button> m_button;
    QTModelManager* m_manager;
    TimeSpan m_animation_time{1.0};
    QMenu* m_menu = nullptr;
    QAction* m_perspective = nullptr;
    QAction* m_orthographic = nullptr;
    QAction* m_top = nullptr;
    QAction* m_bottom = nullptr;
    QAction* m_front = nullptr;
    QAction* m_back = nullptr;
    QAction* m_left = nullptr;
    QAction* m_right = nullptr;
    QAction* m_settings = nullptr;
    QActionGroup* m_projection_group = nullptr;
    QActionGroup* m_direction_group = nullptr;
    bool m_relative_names = false;
    bool m_refresh_pending = false;
    bool m_show_menu = true;
};
} // namespace KALTO
