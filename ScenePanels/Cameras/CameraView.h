#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Files/File.h"
#include "Base/Math/Angle.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Objects/Camera.h"

#include <QFrame>
#include <QPointer>
#include <QSize>
#include <cstdint>

namespace KALTO
{
/// Adds entries to a view's context menu; an application-library class, only named here.
class ContextMenuCallback;

/// The abstract widget of every view of a camera (the 3D view and the live camera view). Panes, main windows
/// and the viewport manager hold views only through this interface. A view's id is the UUID of the camera it
/// shows and stays the same while it shows that camera. Views live on the user-interface thread; signals
/// other threads cause arrive queued (RecordingState is a registered meta type for that).
class CameraView : public QFrame
{
    Q_OBJECT

  public:
    /// How a view's recording stands.
    enum RecordingState : std::uint32_t
    {
        recording = 0,
        paused = 1,
        /// No recording runs: every view at construction and every view that cannot record.
        stopped = 2,
    };
    Q_ENUM(RecordingState)

    /// Whether a view offers to swap places with another; 1 and 2 both show the swap control.
    enum SwapMode : std::uint32_t
    {
        no_swap = 0,
        swap = 1,
        swap_between_containers = 2,
    };
    Q_ENUM(SwapMode)

    explicit CameraView(QWidget* parent = nullptr);
    ~CameraView() override;

    // Required of every view -------------------------------------------------------------------------------
    virtual void updateView() = 0;
    virtual void setTouchTheme(bool touch) = 0;
    virtual void setSwapMode(SwapMode mode) = 0;
    /// The UUID of the camera shown; the invalid UUID without one.
    [[nodiscard]] virtual UUID id() const = 0;
    virtual DynamicPointer<Camera> camera() = 0;
    [[nodiscard]] virtual ConstPointer<Camera> camera() const = 0;

    // Optional; the defaults do nothing ---------------------------------------------------------------------
    virtual void setIconSizeMultiplier(float multiplier);
    /// Shows the widget in the view's toolbar.
    virtual void addWidget(QPointer<QWidget> const& widget);
    virtual void removeWidget(QPointer<QWidget> const& widget);
    /// Rotation of the picture.
    virtual void setCameraRotation(Angle<double> rotation);
    virtual void setCameraZoom(double zoom);
    /// 0 unless a view turns its picture.
    [[nodiscard]] virtual Angle<double> cameraRotation();
    /// Takes the toolbar back into the view after someone else showed it.
    virtual void resetToolRibbon();
    virtual void showToolRibbon(bool show);
    /// Null unless the view has a toolbar.
    [[nodiscard]] virtual QWidget* cameraToolbar();
    virtual void addModels(Buffer<UUID> const& models);
    virtual void clearModels();
    /// stopped unless the view records.
    [[nodiscard]] virtual RecordingState recordingState() const;
    virtual void addContextCustomMenu(UUID const& object, ContextMenuCallback* callback);
    virtual void requestShowInfoDisplay(bool show);

    /// A fifth of the primary screen's width narrower than the screen (width / 1.3), the screen's height.
    [[nodiscard]] QSize sizeHint() const override;

  signals:
    /// The user selected objects in the view: the view's id and the objects.
    void viewportSelectionSignal(KALTO::UUID camera, KALTO::Buffer<KALTO::UUID> selection);
    /// The picture starts to show.
    void viewportShowing();
    void requestCameraCopy(KALTO::UUID signal, bool);
    /// The view asks to swap places with another view; the argument is its id.
    void requestSwapSignal(KALTO::UUID signal);
    void requestRedrawAllSignal();
    /// Emitted on every hide event, before the frame handles it.
    void viewHiddenSignal();
    void recordingStateChangedSignal(KALTO::CameraView::RecordingState state);
    void onScreenshotSaved(KALTO::File file);
    void onVideoSaved(KALTO::File file);
    /// The view asks to become the selected view (a press in it).
    void requestSelectedSignal();
    /// The view asks its dock to become movable (true) or fixed (false).
    void requestMoveable(bool moveable);

  protected:
    bool event(QEvent* event) override;
};
} // namespace KALTO

Q_DECLARE_METATYPE(KALTO::CameraView::RecordingState)
