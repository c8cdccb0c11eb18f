#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/SoftwareService.h"
#include "KALTO/Graphics/CaptureInfo.h"

#include <QObject>

namespace KALTO
{
/// The graphics module's manager of sessions, views and captures, as the application library sees it.
/// The graphics module implements it; the model manager owns the one it gets from the default factory.
class GraphicsManagerBase : public QObject, public SoftwareService
{
    Q_OBJECT

  public:
    GraphicsManagerBase() = default;
    ~GraphicsManagerBase() override;

    /// Queues the capture; its callback receives the image later, on a capture thread.
    virtual void requestCapture(DynamicPointer<CaptureInfo> const& capture) = 0;
    /// Renders the capture at once on the calling thread and calls its callback.
    virtual void captureNow(DynamicPointer<CaptureInfo> const& capture) = 0;
    /// Drops a queued request made with that pointer; one already rendering still answers.
    virtual void cancelCapture(DynamicPointer<CaptureInfo> const& capture) = 0;
    /// Lets the graphics sessions drop what they hold of deleted objects; called under the lookup's
    /// write lock before the lookup releases them.
    virtual void cleanupMemory() = 0;
    /// Whether a capture can be rendered now.
    [[nodiscard]] virtual bool canCapture() = 0;
};
} // namespace KALTO
