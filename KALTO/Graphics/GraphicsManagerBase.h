#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/SoftwareService.h"
#include "KALTO/Graphics/CaptureInfo.h"

#include <QObject>

namespace KALTO
{
class GraphicsDevice;
class GraphicsSession;

/// The graphics module's manager of sessions, views and captures, as the application library sees it.
/// The graphics module implements it; the model manager owns the one it gets from the default factory.
class GraphicsManagerBase : public QObject, public SoftwareService
{
    Q_OBJECT

  public:
    GraphicsManagerBase() = default;
    ~GraphicsManagerBase() override;

    /// Whether a session of that device is registered.
    [[nodiscard]] virtual bool hasSession(DynamicPointer<GraphicsDevice> const& device) = 0;
    /// The session of that device, or an empty pointer (EmptySession()).
    [[nodiscard]] virtual DynamicPointer<GraphicsSession> const&
    session(DynamicPointer<GraphicsDevice> const& device) = 0;
    /// Registers the session of its device, replacing an earlier one; with addCameras it also draws the
    /// scene's cameras.
    virtual void addSession(DynamicPointer<GraphicsSession> const& session, bool addCameras) = 0;
    [[nodiscard]] virtual bool hasSessions() = 0;

    /// Queues the capture; its callback receives the image later, on a capture thread.
    virtual void requestCapture(DynamicPointer<CaptureInfo> const& capture) = 0;
    /// Renders the capture at once on the calling thread and calls its callback.
    virtual void captureNow(DynamicPointer<CaptureInfo> const& capture) = 0;
    /// Drops the queued requests with the request's id; one already rendering still answers.
    virtual void cancelCapture(DynamicPointer<CaptureInfo> const& capture) = 0;
    /// Lets the graphics sessions drop what they hold of deleted objects; called under the lookup's
    /// write lock before the lookup releases them.
    virtual void cleanupMemory() = 0;
    /// Whether a capture can be rendered now.
    [[nodiscard]] virtual bool canCapture() = 0;
    /// Tells every session to drop what it draws.
    virtual void clearAll() = 0;
    /// Whether the default graphics device has a surface.
    [[nodiscard]] virtual bool deviceHasSurface() = 0;

    /// One process-wide empty session pointer, never destroyed (the session type is not complete here).
    [[nodiscard]] static DynamicPointer<GraphicsSession> const& EmptySession();
};
} // namespace KALTO
