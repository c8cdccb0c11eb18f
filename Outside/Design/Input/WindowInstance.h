#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace KALTO
{
class Camera;
class DesignObjectLookup;
class GraphicsUpdateArguments;
class MouseController;
struct MouseEvent;
struct KeyEvent;

/// A window that shows one camera of a lookup: its size in pixels, its device pixel ratio, the reference size
/// its drawing scales by and the time its surface last changed. Mouse input reaches the camera through
/// createEvent, which hands it to the camera's mouse controller.
///
/// Thread safety: the members are guarded by the window's own lock, so events may be created on a delivery
/// thread while the user-interface thread resizes the window; the lookup must outlive the window.
class WindowInstance
{
  public:
    explicit WindowInstance(DesignObjectLookup* lookup = nullptr, UUID const& camera = UUID());
    WindowInstance(WindowInstance const&) = delete;
    WindowInstance& operator=(WindowInstance const&) = delete;
    virtual ~WindowInstance();

    // --- Size -------------------------------------------------------------------------------------------
    [[nodiscard]] virtual Vector<2, std::uint32_t> pixelSize() const;
    /// The pixel size divided by the device pixel ratio (the pixel size itself for a ratio that is no
    /// positive number).
    [[nodiscard]] virtual Vector<2, double> size() const;
    [[nodiscard]] virtual double referenceSize() const;
    /// The reference size in pixels (times the device pixel ratio), rounded.
    [[nodiscard]] virtual std::uint32_t referencePixelSize() const;
    /// Stores the pixel size and hands it to the camera's window size.
    virtual void setSize(Vector<2, std::uint32_t> const& pixels);
    virtual void setReferenceSize(double size);
    [[nodiscard]] virtual bool visible() const;
    [[nodiscard]] virtual bool shouldExit() const;
    /// The drawing surface; none here.
    [[nodiscard]] virtual void* surface() const;
    /// Notes the surface changed now.
    virtual void updateInstance();
    /// The number of images a frame grab keeps: 1.
    [[nodiscard]] virtual std::uint32_t getGrabImageSize() const;
    /// Called when a frame was drawn; nothing here.
    virtual void finishFrame(GraphicsUpdateArguments& arguments);
    virtual void setCamera(UUID const& camera);
    /// The camera of the window in its lookup; empty when the lookup has none of that id.
    [[nodiscard]] virtual DynamicPointer<Camera> getCamera() const;

    // --- Input ------------------------------------------------------------------------------------------
    /// Hands the event to the camera's controller (nothing when there is none).
    virtual void createEvent(MouseEvent const& event);
    /// Hands a key of the window to the default key controller, with the window's lookup and camera.
    virtual void createEvent(KeyEvent const& event);
    [[nodiscard]] DynamicPointer<MouseController> getMouseController() const;

    // --- Members the window writes -------------------------------------------------------------------
    [[nodiscard]] UUID cameraID() const;
    [[nodiscard]] DesignObjectLookup* lookup() const noexcept { return m_lookup.load(std::memory_order_acquire); }
    void setLookup(DesignObjectLookup* lookup) noexcept { m_lookup.store(lookup, std::memory_order_release); }
    [[nodiscard]] double devicePixelRatio() const;
    void setDevicePixelRatio(double ratio);
    [[nodiscard]] Time getSurfaceUpdateTime() const;
    void setSurfaceUpdateTime(Time const& time);

  private:
    mutable std::mutex m_mutex;
    UUID m_camera;
    std::atomic<DesignObjectLookup*> m_lookup;
    Vector<2, std::uint32_t> m_pixel_size{0u, 0u};
    double m_reference_size = 1.0;
    double m_device_pixel_ratio = 1.0;
    Time m_surface_update_time{0};
};
} // namespace KALTO
