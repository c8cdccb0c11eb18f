// A left click at a world point of a 400 by 400 camera window, as a view hands it on to the camera's mouse
// controller.
#pragma once

#include "Base/Math/Vector.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Snaps/SnapController.h"

#include <gtest/gtest.h>

namespace KALTO::Testing
{
/// Clicks where the camera shows the world point; a point the camera cannot show fails the test.
inline void ClickAtWorldPoint(WindowInstance& window, Camera const& camera, Vector<3, double> const& world)
{
    Vector<2, double> at;
    ASSERT_TRUE(SnapController::WorldToPixel(camera.getLookatTransform(), Vector<2, double>{400.0, 400.0}, world, at));
    MouseEvent event;
    event.type = MouseEvent::CLICK;
    event.button = MouseEvent::LEFT;
    event.click_count = 1;
    event.position = Vector<2, float>(float(at[0]), float(at[1]));
    event.window = &window;
    window.createEvent(event);
}
} // namespace KALTO::Testing
