/*
 * Stores the new camera before emitting, so that slots called directly already read it.
 */
#include "KALTO/tests/TestCameraPane.h"

namespace KALTO::Testing
{
void TestCameraPane::activate(UUID const& camera)
{
    active_viewport = camera;
    emit activeCameraChangedSignal();
}
} // namespace KALTO::Testing
