#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"

#include <cstdint>

namespace KALTO
{
/// A graphics device as the graphics layer sees it; a renderer module derives its device from it. One
/// default device exists per process, set once by the renderer module before any view exists.
///
/// The virtual operations stand in this order on purpose: the renderer module is built against it.
class GraphicsDevice
{
  public:
    GraphicsDevice() = default;
    GraphicsDevice(GraphicsDevice const&) = default;
    GraphicsDevice& operator=(GraphicsDevice const&) = default;
    virtual ~GraphicsDevice();

    /// The identity under which the updater registry and the graphics manager keep per-device objects.
    [[nodiscard]] virtual UUID id() const = 0;
    /// The device is usable; a renderer only activates on a valid device.
    [[nodiscard]] virtual bool isValid() const = 0;
    [[nodiscard]] virtual std::uint32_t maxSampleCount() const = 0;
    virtual void initialize() = 0;
    /// Its address keys the write lock taken around initialize().
    [[nodiscard]] virtual std::uint8_t& readyFlag() = 0;
    /// True makes the updater throttle its updates to the frame rate and a renderer check out before it
    /// releases its surface, while multithreaded rendering is on. False here.
    [[nodiscard]] virtual bool requiresCheckout() const;
    /// initialize() has completed.
    [[nodiscard]] virtual bool isReady() const = 0;
    /// Design-object updates reach the updater only while true. True here.
    [[nodiscard]] virtual bool acceptsUpdates() const;
    /// The updater is registered with the scene, and its update write-locks the checkout table, only while
    /// true. True here.
    [[nodiscard]] virtual bool registersUpdater() const;
    /// False here.
    [[nodiscard]] virtual bool hasSurface() const;

    /// The process-wide default device (empty until a renderer module sets it).
    [[nodiscard]] static DynamicPointer<GraphicsDevice>& DefaultGraphicsDevice();
    /// Replaces the default device; nothing when it already shares that device. Not locked: called once at
    /// module set-up.
    static void SetDefaultGraphicsDevice(DynamicPointer<GraphicsDevice> const& device);
};
} // namespace KALTO
