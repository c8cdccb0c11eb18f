/*
 * Walks a copy of one process-wide list of raw factory pointers to answer requests for views and
 * streams. For a view the walk stops at the first factory that accepts the camera, so an earlier
 * registration wins over a later one; for streams it goes on to the end. Null entries are accepted
 * on registration and skipped in both walks.
 */
#include "ScenePanels/Viewports/ViewportFactory.h"

namespace KALTO
{
namespace
{
Buffer<ViewportFactory*>& Registry()
{
    // Built on the first call, so a factory can register however early it does so.
    static Buffer<ViewportFactory*> registry;
    return registry;
}
} // namespace

Buffer<DynamicPointer<Camera>> ViewportFactory::availableCameraStreams()
{
    return {};
}

void ViewportFactory::resetSettingsToDefaults() {}

void ViewportFactory::AddFactory(ViewportFactory* factory)
{
    Registry().add(factory);
}

Buffer<ViewportFactory*> ViewportFactory::RegisteredFactories()
{
    return Registry();
}

CameraView* ViewportFactory::CreateView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene,
                                        bool follow_scene, QWidget* parent)
{
    // A copy, so a factory that registers another while it is asked leaves the loop intact.
    for (ViewportFactory* factory : RegisteredFactories())
        if (factory != nullptr && factory->canCreateCameraView(camera, scene))
            return factory->createCameraView(camera, scene, follow_scene, parent);
    return nullptr;
}

Buffer<DynamicPointer<Camera>> ViewportFactory::AvailableCameraStreams()
{
    Buffer<DynamicPointer<Camera>> streams;
    for (ViewportFactory* factory : RegisteredFactories())
        if (factory != nullptr)
            streams.addAll(factory->availableCameraStreams());
    return streams;
}
} // namespace KALTO
