// A camera pane for tests: a widget whose second part is the viewport manager, with the pane's signal.
#pragma once

#include "ScenePanels/Viewports/ViewportManager.h"

#include <QWidget>

namespace KALTO::Testing
{
class TestCameraPane : public QWidget, public ViewportManager
{
    Q_OBJECT

  public:
    bool removeView(DockPointer) override { return false; }
    bool addView(DockPointer) override { return false; }

    /// Makes the camera the active one and says so.
    void activate(UUID const& camera);

  signals:
    void activeCameraChangedSignal();
};
} // namespace KALTO::Testing
