#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Cameras/ViewportLayout.h"
#include "Outside/Design/Cameras/ViewportLayoutTheme.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/Docks/DropArea.h"
#include "ScenePanels/Viewports/ViewportManager.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

namespace KALTO
{
class ContainerWidget;
class CustomDockButton;
class DesignObjectLookup;
class QTModelManager;
class QTResourceListener;
class QTWindowManager;
class Toolbar;

/// The pane of a main window's docked 3D views. It is the window's ViewportManager as well: the base turns
/// a viewport layout into camera views, and the pane docks each view by its place in the layout, keeps one
/// view active, hosts the active view's toolbar in a shared strip below the views (desktop theme) or lets
/// every view keep its own toolbar and offers a "+ Add View" tab (touch theme).
///
/// Invariants: every key of the view map has its selection and activation listener; the active viewport is
/// a key of the view map or unset; the shared toolbar holds at most the active view's toolbar and is hidden
/// in the touch theme. The window manager, when given, is reached only through a connection made by slot
/// name and through its virtual onViewportSelection. User-interface thread only.
class CameraPane : public QWidget, public ViewportManager
{
    Q_OBJECT
  public:
    CameraPane(QTWindowManager* window_manager, QTModelManager* manager, QWidget* parent = nullptr);
    ~CameraPane() override;

    CameraPane(CameraPane const&) = delete;
    CameraPane& operator=(CameraPane const&) = delete;

    // ViewportManager, in the base's order.
    bool removeView(DockPointer dock) override;
    bool addView(DockPointer dock) override;
    void onViewsSwapped(Dock* a, Dock* b) override;
    void layoutViews(ViewportLayout new_layout, DesignObjectLookup* scene, Buffer<DockPointer>& removed) override;

    /// Takes the camera's view out of the pane (the dock is not deleted); false when it had none.
    bool removeCamera(UUID const& id);
    bool removeCamera(DynamicPointer<Camera> const& camera);

    /// Makes the camera's view the active one; an id without a view leaves no view active.
    void setSelectedCamera(UUID id);
    void setTouchTheme(bool touch);
    void setRibbonArea(RibbonArea area);
    /// Widgets shown on whichever view is active, in the order given.
    void addWidget(QPointer<QWidget> const& widget);
    void removeWidget(QPointer<QWidget> const& widget);
    /// Creates the camera's selection and activation listeners when missing.
    void createListeners(UUID id);
    void updateCamerasClosable() const;
    /// The "+ Add View" tab, created on the first call.
    CustomDockButton* addCameraButton();
    /// Makes the current theme the default theme of new windows.
    void makeCurrentConfigDefault();
    [[nodiscard]] ViewportLayoutTheme cameraTheme() const;
    /// Whether the active view's toolbar lives in the shared strip (desktop theme).
    [[nodiscard]] bool sharedToolbar() const;
    [[nodiscard]] QSize sizeHint() const override;

    /// The docks' container and the shared strip, for the window that lays them out.
    [[nodiscard]] ContainerWidget* container() const { return m_container; }
    [[nodiscard]] Toolbar* toolbar() const { return m_toolbar; }
    [[nodiscard]] RibbonArea ribbonArea() const { return m_ribbon_area; }
    [[nodiscard]] bool isTouchTheme() const { return m_touch; }
    /// The laid-out layout, as the views show it.
    [[nodiscard]] ViewportLayout const& currentLayout() const { return ViewportManager::layout; }
    [[nodiscard]] bool hasListeners(UUID const& id) const;
    [[nodiscard]] std::size_t listenerCount() const;

  signals:
    void cameraThemeChanged(ViewportLayoutTheme theme);
    void activeCameraChangedSignal();

  public slots:
    void onClearAllSlot();
    void onCameraDelete(UUID camera);

  private:
    void setCameraActive(UUID const& id, bool active);
    using ListenerMap = Dictionary<UUID, QTResourceListener*>;
    void addListener(ListenerMap& listeners, UUID const& id, std::function<void()> function);
    /// Attaches (or detaches) the camera's listeners to its mouse controller, when the scene has the camera.
    void attachListeners(UUID const& id, bool attach);
    void deleteListeners(UUID const& id);
    void showActiveToolbar(CameraView* view);
    void onSelectionChanged(UUID const& id);
    void addViewFromButton();
    /// Forgets the view of a dock being destroyed, touching nothing of the dock.
    void onViewDestroyed(UUID const& id, QObject const* dock);

    CustomDockButton* m_add_button = nullptr;
    QTModelManager* m_manager;
    QTWindowManager* m_window_manager;
    Buffer<QPointer<QWidget>> m_widgets;
    ContainerWidget* m_container;
    Dictionary<UUID, QTResourceListener*> m_selection_listeners;
    Dictionary<UUID, QTResourceListener*> m_activation_listeners;
    Toolbar* m_toolbar = nullptr;
    RibbonArea m_ribbon_area = e_tabs_top_left;
    bool m_touch = false;
    /// Connections to the docks' and listeners' destruction, cut first when the pane goes.
    QList<QMetaObject::Connection> m_destroy_connections;
};
} // namespace KALTO
