#pragma once
// A pane of docked camera views for tests: it docks nothing on screen and records what the viewport
// manager asks of it.

#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Viewports/ViewportManager.h"

#include <QWidget>

namespace KALTO::Testing
{
class RecordingViewportPane : public QWidget, public ViewportManager
{
    Q_OBJECT

  public:
    explicit RecordingViewportPane(QWidget* parent = nullptr);
    ~RecordingViewportPane() override;

    bool removeView(DockPointer dock) override;
    /// Keeps the dock as a child and enters it under its view's id; a null dock is only recorded.
    bool addView(DockPointer dock) override;

    // The tests steer the pane's own members.
    using ViewportManager::active_viewport;
    using ViewportManager::force_relayout;
    using ViewportManager::layout;
    using ViewportManager::viewports;

    /// Every dock given to addView, in order, nulls included.
    Buffer<DockPointer> added;
    int remove_calls = 0;
};
} // namespace KALTO::Testing
