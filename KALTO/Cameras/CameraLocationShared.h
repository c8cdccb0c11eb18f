#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Types/SnapLocation.h"

namespace KALTO
{
class DesignObjectWidgetInterface;
class QTModelManager;

/// What the view-direction menu and panel do alike.

/// Tells the main window manager (when there is one), then zooms the camera, or without one the
/// manager's views, onto the targets (the selection when there are none) from the location.
void ZoomCameraTo(QTModelManager* manager, DynamicPointer<Camera> const& camera, Buffer<UUID> targets,
                  SnapLocation location);

/// Animates the camera to the projection over the time and sets its request (telling the request's
/// listeners only on a change).
void SwitchCameraProjection(Camera const& camera, bool orthographic, TimeSpan const& time);

/// Whether the widget's targets reach at least zero (strict: more than zero) on some axis, read under the
/// targets' scene read lock; NaN extents count as none. True without targets.
[[nodiscard]] bool TargetsHaveExtent(DesignObjectWidgetInterface const& widget, bool strict);
} // namespace KALTO
