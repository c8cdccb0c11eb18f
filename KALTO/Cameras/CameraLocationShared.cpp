/*
 * Carries out the steps the view-direction menu and panel share: one free function each for
 * zooming, for switching the projection and for testing the targets' size. They keep no state and
 * work only on the manager, camera or widget passed in.
 */
#include "KALTO/Cameras/CameraLocationShared.h"

#include "KALTO/Cameras/CameraPaneAccess.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"
#include "KALTO/Windows/QTWindowManager.h"

namespace KALTO
{
void ZoomCameraTo(QTModelManager* manager, DynamicPointer<Camera> const& camera, Buffer<UUID> targets,
                  SnapLocation location)
{
    if (QTWindowManager* const window_manager = MainWindowManagerOf(manager))
        window_manager->userZoomToModel(camera ? camera->uuid() : UUID());
    if (targets.isEmpty())
        targets = manager->selected();
    AutoZoomFocus const focus(location, std::move(targets));
    if (camera)
        camera->setAutoZoomFocus(focus);
    else
        manager->setViewportFocus(focus);
}

void SwitchCameraProjection(Camera const& camera, bool orthographic, TimeSpan const& time)
{
    camera.addIsOrthographicAnimation(orthographic, time, true);
    if (camera.orthographicRequest() != orthographic)
        camera.setOrthographicRequest(orthographic);
}

bool TargetsHaveExtent(DesignObjectWidgetInterface const& widget, bool strict)
{
    QTModelManager* const lookup = widget.manager();
    if (lookup == nullptr)
        return true;
    RLock const guard = lookup->readLock();
    Bounds<3, double, Vertex<3, double>> const box = widget.bounds();
    for (unsigned i = 0; i < 3; ++i)
    {
        // A single point has 0 on each axis and passes only the loose test; a flat 2 by 2 by 0 box
        // passes both through its first axis; an inverted box, with maximum below minimum
        // throughout, passes neither.
        double const extent = box.maximum()[i] - box.minimum()[i];
        // A NaN extent passes neither test.
        if (strict ? extent > 0.0 : extent >= 0.0)
            return true;
    }
    return false;
}
} // namespace KALTO
