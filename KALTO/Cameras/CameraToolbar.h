#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class Ui_CameraToolbarUI;

namespace KALTO
{
class Button;
class MouseEditorWidget;
class CameraActionCombo;
class CameraLocationCombo;
class ColorChannelCombo;
class QCustomDockWidget;
class QTModelManager;
class QTResourceListener;

/// The strip of controls of one camera view: the camera's settings, the view-direction and mouse-mode
/// menus, locking and swapping the view, the colour-by choice, the text about what the mouse selects and
/// the cursor's coordinates in the current coordinate unit.
///
/// Invariants: actions needing a camera or a manager do nothing without them; widgets given to
/// addWidgetLeft belong to their giver and are handed back, hidden and re-parented, when the toolbar goes.
class CameraToolbar : public QWidget
{
    Q_OBJECT
  public:
    explicit CameraToolbar(QWidget* parent = nullptr);
    ~CameraToolbar() override;

    CameraToolbar(CameraToolbar const&) = delete;
    CameraToolbar& operator=(CameraToolbar const&) = delete;

    void setManager(QTModelManager* manager);
    void setCamera(DynamicPointer<Camera> const& camera);
    void setTouchTheme(bool touch);
    void setSwapButton(bool visible, String const& icon);
    void addWidget(QPointer<QWidget> const& widget);
    void addWidgetLeft(QPointer<QWidget> const& widget);
    void removeWidget(QPointer<QWidget> const& widget);
    void setIconSizeMultiplier(float multiplier);

    [[nodiscard]] QTModelManager* manager() const { return m_manager; }
    [[nodiscard]] DynamicPointer<Camera> const& camera() const { return m_camera; }
    [[nodiscard]] bool isTouchTheme() const { return m_touch; }
    [[nodiscard]] ColorChannelCombo* colorCombo() const { return m_color_combo; }
    /// The dock of the camera's mouse editor; null until first asked for.
    [[nodiscard]] QCustomDockWidget* mouseEditorDock() const;

  signals:
    void layerSelected();
    void swapRequestSignal();
    void linkSelected(bool selected);

  public slots:
    void onColorComboChanged();
    void updateSelection(SelectionInfo const& info);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showSettings(Button* button);
    void showMouseEditor();
    void updateSettingsVisible();
    [[nodiscard]] Material cameraMaterial() const;

    /// Docked in the window manager's container, which may go first.
    QPointer<QCustomDockWidget> m_mouse_editor_dock;
    QPointer<MouseEditorWidget> m_mouse_editor;
    QTResourceListener* m_change_listener;
    QTResourceListener* m_mode_listener = nullptr;
    QTModelManager* m_manager = nullptr;
    DynamicPointer<Camera> m_camera;
    QList<QPointer<QWidget>> m_left_widgets;
    Ui_CameraToolbarUI* ui;
    CameraLocationCombo* m_location_combo = nullptr;
    ColorChannelCombo* m_color_combo = nullptr;
    CameraActionCombo* m_action_combo = nullptr;
    bool m_touch = false;
};
} // namespace KALTO
