#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Windows/KALTOWindow.h"

#include <QPointer>

class QCloseEvent;
class QEvent;
class QHideEvent;
class QKeyEvent;
class QMoveEvent;
class QResizeEvent;
class QShowEvent;

namespace KALTO
{
class CameraPane;
class ContainerWidget;
class GettingStartedDialog;
class KALTORibbon;
class QTModelManager;
class QTWindowManager;

/// One main window of the application: its dock container, ribbon, home page and camera pane. Made by
/// the window manager, which then calls init. The container is owned and deleted with the window.
class MainWindow : public KALTOWindow
{
    Q_OBJECT

  public:
    MainWindow(QTWindowManager* window_manager, QTModelManager* model_manager);
    ~MainWindow() override;

    /// Builds the contents: ribbon, home page, camera pane and their docks.
    void init(QTModelManager* model_manager, QTWindowManager* window_manager);

    bool event(QEvent* event) override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    [[nodiscard]] ContainerWidget* container() const { return m_container; }
    [[nodiscard]] KALTORibbon* ribbon() const;
    [[nodiscard]] DockWidget<GettingStartedDialog>* gettingStartedDock() const;
    [[nodiscard]] DockWidget<CameraPane>* cameraPaneDock() const;
    /// Null once the window manager is gone.
    [[nodiscard]] QTWindowManager* windowManager() const;
    [[nodiscard]] QTModelManager* modelManager() const { return m_model_manager; }
    [[nodiscard]] QWidget* cornerOverlay() const { return m_corner_overlay; }

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    ContainerWidget* m_container = nullptr;
    // Guarded: with several windows a dock may go with another window's floating section first.
    QPointer<KALTORibbon> m_ribbon;
    QPointer<DockWidget<GettingStartedDialog>> m_getting_started_dock;
    QPointer<QObject> m_window_manager;
    QTModelManager* m_model_manager = nullptr;
    QPointer<DockWidget<CameraPane>> m_camera_pane_dock;
    Buffer<Buffer<DynamicPointer<QObject>>> m_held;
    QWidget* m_corner_overlay = nullptr;
};
} // namespace KALTO
