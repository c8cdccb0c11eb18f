#pragma once
#include "Base/Settings/SoftwareService.h"

namespace KALTO
{
class Camera;
class DesignObjectLookup;
struct MouseEvent;

/// What turns one camera's mouse input into actions: a service that receives each event of the camera's
/// windows, on the thread that delivers them.
class MouseControllerBase : public SoftwareService
{
  public:
    MouseControllerBase() = default;
    MouseControllerBase(MouseControllerBase const&) = delete;
    MouseControllerBase& operator=(MouseControllerBase const&) = delete;
    virtual ~MouseControllerBase() = default;

    /// Handles one event of the camera (either may be null); nothing here.
    virtual void processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera);
    /// A controller registered with the camera manager takes the left button and the moves while this is
    /// true (its mode is not 0); false here. Called on the mouse thread under the manager's table lock, so
    /// it must not wait on anything.
    [[nodiscard]] virtual bool isActive() const { return false; }
    /// Whether this controller takes the event (a left-button event or a move) from the camera's own
    /// actions; isActive() here. Called like isActive(), with the camera of the event (possibly null).
    [[nodiscard]] virtual bool acceptsMouseEvent(MouseEvent const&, Camera const*) const { return isActive(); }
};
} // namespace KALTO
