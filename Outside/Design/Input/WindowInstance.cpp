/*
 * Ties a window's size, pixel ratio and camera id to the camera and mouse controller that a lookup
 * holds. Just the camera's id is stored, and the lookup is asked for the camera on each call, so a
 * replaced or removed camera is noticed at the next one. New sizes go into the members first and
 * then on to the camera. The lookup pointer is atomic and is loaded once into a local, so a
 * setLookup during a call cannot swap it halfway. Without a lookup mouse events are dropped, while
 * key events still go to the default key controller.
 */
#include "Outside/Design/Input/WindowInstance.h"

#include "Base/Settings/KeyController.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <cmath>

namespace KALTO
{
WindowInstance::WindowInstance(DesignObjectLookup* lookup, UUID const& camera) : m_camera(camera), m_lookup(lookup) {}

WindowInstance::~WindowInstance() = default;

Vector<2, std::uint32_t> WindowInstance::pixelSize() const
{
    std::lock_guard lock(m_mutex);
    return m_pixel_size;
}

Vector<2, double> WindowInstance::size() const
{
    std::lock_guard lock(m_mutex);
    // The comparison alone turns away zero, negative and NaN ratios; isfinite is needed for
    // infinity, which would make the size 0. At ratio 2, 1920 pixels give 960.
    double const ratio = m_device_pixel_ratio > 0 && std::isfinite(m_device_pixel_ratio) ? m_device_pixel_ratio : 1.0;
    return Vector<2, double>(m_pixel_size[0] / ratio, m_pixel_size[1] / ratio);
}

double WindowInstance::referenceSize() const
{
    std::lock_guard lock(m_mutex);
    return m_reference_size;
}

std::uint32_t WindowInstance::referencePixelSize() const
{
    std::lock_guard lock(m_mutex);
    double const pixels = std::round(m_reference_size * m_device_pixel_ratio);
    // Written as a negation so that NaN also ends here, since casting it to an integer is
    // undefined.
    if (!(pixels > 0))
        return 0;
    // Clamped before the cast, as a double beyond the range must not be converted. A reference
    // size of 1.0 at ratio 1.5 rounds to 2.
    return pixels >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(pixels);
}

void WindowInstance::setSize(Vector<2, std::uint32_t> const& pixels)
{
    {
        std::lock_guard lock(m_mutex);
        m_pixel_size = pixels;
    }
    // The lock has been given back by now: getCamera reads the id through cameraID, which locks
    // the same non-recursive mutex and would deadlock.
    if (DynamicPointer<Camera> const camera = getCamera())
        camera->setWindowSize(pixels);
}

void WindowInstance::setReferenceSize(double size)
{
    {
        std::lock_guard lock(m_mutex);
        m_reference_size = size;
    }
    if (DynamicPointer<Camera> const camera = getCamera())
        camera->setReferenceSize(size);
}

bool WindowInstance::visible() const
{
    return true;
}

bool WindowInstance::shouldExit() const
{
    return false;
}

void* WindowInstance::surface() const
{
    return nullptr;
}

void WindowInstance::updateInstance()
{
    setSurfaceUpdateTime(Time::SystemTime());
}

std::uint32_t WindowInstance::getGrabImageSize() const
{
    return 1;
}

void WindowInstance::finishFrame(GraphicsUpdateArguments&) {}

void WindowInstance::setCamera(UUID const& camera)
{
    std::lock_guard lock(m_mutex);
    m_camera = camera;
}

DynamicPointer<Camera> WindowInstance::getCamera() const
{
    DesignObjectLookup* const lookup = m_lookup.load(std::memory_order_acquire);
    return lookup ? lookup->getCamera(cameraID()) : DynamicPointer<Camera>();
}

void WindowInstance::createEvent(MouseEvent const& event)
{
    DesignObjectLookup* const lookup = m_lookup.load(std::memory_order_acquire);
    if (!lookup)
        return;
    // Read once, so that the controller and the camera below belong to the same id even if
    // setCamera runs in between.
    UUID const id = cameraID();
    DynamicPointer<MouseController> const controller = lookup->cameraManager().mouseController(id);
    if (!controller)
        return;
    DynamicPointer<Camera> const camera = lookup->getCamera(id);
    controller->processMouseEvent(event, lookup, camera.get());
}

void WindowInstance::createEvent(KeyEvent const& event)
{
    DesignObjectLookup* const lookup = m_lookup.load(std::memory_order_acquire);
    // Unlike a mouse event, a key is passed on even with no lookup or camera; the controller then
    // receives null for what is missing.
    DynamicPointer<Camera> const camera = lookup ? lookup->getCamera(cameraID()) : DynamicPointer<Camera>();
    KeyController::DefaultKeyController().processKeyEvent(event, lookup, camera.get());
}

DynamicPointer<MouseController> WindowInstance::getMouseController() const
{
    DesignObjectLookup* const lookup = m_lookup.load(std::memory_order_acquire);
    return lookup ? lookup->cameraManager().mouseController(cameraID()) : DynamicPointer<MouseController>();
}

UUID WindowInstance::cameraID() const
{
    std::lock_guard lock(m_mutex);
    return m_camera;
}

double WindowInstance::devicePixelRatio() const
{
    std::lock_guard lock(m_mutex);
    return m_device_pixel_ratio;
}

void WindowInstance::setDevicePixelRatio(double ratio)
{
    std::lock_guard lock(m_mutex);
    m_device_pixel_ratio = ratio;
}

Time WindowInstance::getSurfaceUpdateTime() const
{
    std::lock_guard lock(m_mutex);
    return m_surface_update_time;
}

void WindowInstance::setSurfaceUpdateTime(Time const& time)
{
    std::lock_guard lock(m_mutex);
    m_surface_update_time = time;
}
} // namespace KALTO
