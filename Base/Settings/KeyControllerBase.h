#pragma once
#include "Base/Settings/SoftwareService.h"

namespace KALTO
{
struct KeyEvent;
// Types of the scene library; key controllers only pass them on.
class DesignObjectLookup;
class Camera;

/// Anything that can take a key event and say whether it handled it.
class KeyControllerBase : public SoftwareService
{
  public:
    /// True when the event was handled. The lookup and the camera are passed on unread.
    virtual bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) = 0;
    virtual ~KeyControllerBase() = default;
};
} // namespace KALTO
