#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"

namespace KALTO
{
GraphicsDevice::~GraphicsDevice() = default;

bool GraphicsDevice::requiresCheckout() const
{
    return false;
}

bool GraphicsDevice::acceptsUpdates() const
{
    return true;
}

bool GraphicsDevice::registersUpdater() const
{
    return true;
}

bool GraphicsDevice::hasSurface() const
{
    return false;
}

DynamicPointer<GraphicsDevice>& GraphicsDevice::DefaultGraphicsDevice()
{
    static DynamicPointer<GraphicsDevice> device;
    return device;
}

void GraphicsDevice::SetDefaultGraphicsDevice(DynamicPointer<GraphicsDevice> const& device)
{
    // Assignment keeps the pointer when it shares the same count, else releases the old device first.
    DefaultGraphicsDevice() = device;
}
} // namespace KALTO
