#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Outside/Design/Objects/Camera.h"

class QWidget;

namespace KALTO
{
class CameraView;
class DesignObjectLookup;

/// Makes camera views, and keeps the process-wide registry of factories. Modules register one factory each
/// while they set up their factories; views are asked of the registry, which takes the first factory that
/// accepts the camera. The registry only grows (no removal, no duplicate check) and has no lock: it is
/// filled on the user-interface thread during start-up, before any view is made. Registered factories are
/// never deleted through the registry; they live until the process ends.
class ViewportFactory
{
  public:
    /// A new view of the camera, owned by the caller (Qt parent rules). The follow-scene flag is handed to
    /// the view unchanged.
    virtual CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene,
                                         bool follow_scene, QWidget* parent) = 0;
    [[nodiscard]] virtual bool canCreateCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene) = 0;
    /// Cameras of streams that this factory offers (live cameras); none by default.
    [[nodiscard]] virtual Buffer<DynamicPointer<Camera>> availableCameraStreams();
    /// Resets the settings that the factory keeps for its views; nothing by default.
    virtual void resetSettingsToDefaults();

    // Registry ------------------------------------------------------------------------------------------

    /// Appends the factory; the caller keeps ownership and keeps it alive for the rest of the process.
    static void AddFactory(ViewportFactory* factory);
    /// A copy of the registry in registration order.
    [[nodiscard]] static Buffer<ViewportFactory*> RegisteredFactories();
    /// The view made by the first registered factory that accepts the camera; null when none does.
    [[nodiscard]] static CameraView* CreateView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene,
                                                bool follow_scene, QWidget* parent);
    /// Every factory's streams, in registration order.
    [[nodiscard]] static Buffer<DynamicPointer<Camera>> AvailableCameraStreams();

  protected:
    ViewportFactory() = default;
    ViewportFactory(ViewportFactory const&) = default;
    ViewportFactory& operator=(ViewportFactory const&) = default;
    /// Protected: nothing deletes a factory through this base.
    ~ViewportFactory() = default;
};
} // namespace KALTO
