#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Time/TimeSpan.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Types/SnapLocation.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QPointer>
#include <QRadioButton>

class QWidget;

namespace KALTO
{
class QTModelManager;

/// The view-direction panel of the main ribbon: Perspective and Orthographic radio buttons and six
/// checkable buttons for Top, Bottom, Left, Right, Front and Back, marking the direction the camera
/// looks from.
///
/// It works on its own camera, else on the active camera of the window's camera pane, and follows the
/// pane's active camera when there is one (a later change replaces its own camera too). Camera
/// notifications from any thread fold into one refresh on the user-interface thread.
///
/// Its Qt parent is the model manager, but its panel (widget(), made without a parent) lives where the
/// caller places it; the widget holds the panel and its controls weakly and deletes itself once the panel
/// is gone, so that no refresh touches deleted controls. User-interface thread only.
class CameraLocationWidget : public QTResourceListener, public DesignObjectWidgetInterface
{
    Q_OBJECT

  public:
    explicit CameraLocationWidget(QTModelManager* manager);
    CameraLocationWidget(QTModelManager* manager, DynamicPointer<Camera> camera);
    /// Deletes the panel too when nobody has placed it.
    ~CameraLocationWidget() override;

    /// Follows another camera; the same camera changes nothing.
    void setCamera(DynamicPointer<Camera> const& camera);
    /// Its own camera, else the camera pane's active camera, else empty.
    [[nodiscard]] DynamicPointer<Camera> camera() const;
    /// The panel; null once it was destroyed.
    [[nodiscard]] QWidget* widget() const { return m_panel; }

    /// Zooms camera() onto the targets, else the selection, from the location.
    void onZoom(SnapLocation location);
    /// Schedules one refresh for any number of camera changes.
    void valueChanged();
    /// Enables the panel when the targets have an extent above zero on some axis.
    void onTargetUpdated(UUID id) override;

    [[nodiscard]] QRadioButton* perspectiveButton() const { return m_perspective; }
    [[nodiscard]] QRadioButton* orthographicButton() const { return m_orthographic; }
    /// Top, Bottom, Left, Right, Front, Back in layout order.
    [[nodiscard]] Button* directionButton(int index) const;

  public slots:
    /// Takes the camera pane's active camera (none when the pane has none or there is no pane).
    void setupAutoCamera();

  protected:
    void setup();
    void setupMenu();

  private:
    void refresh();
    void switchProjection(bool orthographic);
    [[nodiscard]] DynamicPointer<Camera> paneCamera() const;

    DynamicPointer<Camera> m_camera;
    QTModelManager* m_manager;
    TimeSpan m_animation_time{1.0};
    QPointer<QRadioButton> m_perspective;
    QPointer<QRadioButton> m_orthographic;
    QPointer<Button> m_directions[6];
    QPointer<QWidget> m_panel;
    bool m_refresh_pending = false;
};
} // namespace KALTO
