/*
 * Draws one camera's view into one window, either in a loop on its own thread or as single frames
 * on demand. While active it is listed as a manager with the device's updater; for a frame it
 * checks an update out, copies the shared arguments into its own, lets the pipeline draw and
 * checks in again. init must come first, because it finds the updater without which no frame is
 * drawn. Requests from other calls, such as redraws, pauses and scene changes, are kept in atomics
 * that the next frame picks up. Edits of what is shown go into the camera's draw filter and are
 * followed by a new change time, which tells the next frame that the scene differs.
 */
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/Thread.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/TimeSpan.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsPipeline.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <cmath>

namespace KALTO
{
Renderer::Renderer(DynamicPointer<GraphicsPipeline> const& pipeline, ConstPointer<Camera> const& camera,
                   WindowInstance* window, InfoPipe* log)
    : m_pipeline(pipeline), m_camera(camera), m_window(window), m_id(UUID::CreateUUID()), m_log(log)
{
}

// The atomics cannot be copied themselves, so their values are loaded one by one. The copy has the
// same id and therefore names the same manager entry in the updater.
Renderer::Renderer(Renderer const& other)
    : m_arguments(other.m_arguments), m_fps(other.m_fps), m_pipeline(other.m_pipeline), m_camera(other.m_camera),
      m_updater(other.m_updater), m_window(other.m_window), m_id(other.m_id), m_log(other.m_log),
      m_post_render(other.m_post_render), m_active(other.m_active.load()),
      m_redraw_requested(other.m_redraw_requested.load()), m_pause(other.m_pause.load()),
      m_scene_change_request(other.m_scene_change_request.load())
{
}

Renderer& Renderer::operator=(Renderer const& other)
{
    if (this == &other)
        return *this;
    m_arguments = other.m_arguments;
    m_fps = other.m_fps;
    m_pipeline = other.m_pipeline;
    m_camera = other.m_camera;
    m_updater = other.m_updater;
    m_window = other.m_window;
    m_id = other.m_id;
    m_log = other.m_log;
    m_post_render = other.m_post_render;
    m_active = other.m_active.load();
    m_redraw_requested = other.m_redraw_requested.load();
    m_pause = other.m_pause.load();
    m_scene_change_request = other.m_scene_change_request.load();
    return *this;
}

Renderer::~Renderer()
{
    if (m_pipeline)
        m_pipeline->setupSurface(nullptr);
    // Does nothing when setActive(false) has already removed the entry.
    if (m_updater)
        m_updater->removeManager(m_id);
}

void Renderer::setCamera(ConstPointer<Camera> const& camera)
{
    if (!(camera == m_camera))
        m_camera = camera;
}

void Renderer::init(DesignObjectLookup* lookup)
{
    if (m_pipeline)
        m_pipeline->setupSurface(m_window);
    m_arguments.log = m_log;
    m_arguments.lookup = lookup;
    // The size has to be in the arguments before the pipeline's init below receives them.
    if (m_window)
        m_arguments.pixelSize = m_window->pixelSize();
    if (m_pipeline)
        m_pipeline->init(m_arguments);
    m_updater = GraphicsUpdater::DefaultUpdater(lookup, m_log, device());
    if (m_updater)
    {
        // An updater that already existed ignored the lookup and log passed above, so they are set
        // here. It is shared by all renderers of the device, and the last one initialised decides
        // both.
        m_updater->setLookup(lookup);
        m_updater->setLog(m_log);
    }
}

void Renderer::setActive(bool active)
{
    WLock lock(this);
    if (active == m_active.load(std::memory_order_relaxed))
        return;
    // The state changes even if there is no valid device; the surface and the manager entry are
    // then left alone.
    m_active.store(active, std::memory_order_relaxed);
    DynamicPointer<GraphicsDevice> const& graphicsDevice = device();
    if (!graphicsDevice || !graphicsDevice->isValid())
        return;
    if (active)
    {
        if (m_pipeline)
            m_pipeline->setupSurface(m_window);
        // Comes after the surface is set up, because from here on updates count on this renderer
        // to draw and may call its ensureLastRenderComplete.
        if (m_updater)
            m_updater->addManager(m_id, this);
        requestRedraw();
        return;
    }
    if (!m_updater)
        return;
    try
    {
        if (ViewportOptions::default_multithreaded_render.value.get() && graphicsDevice->requiresCheckout())
        {
            // No frame of this renderer may be in flight while its surface goes.
            CheckoutLock const checkout = m_updater->checkout(m_id, false);
            if (m_pipeline)
                m_pipeline->releaseSurface();
        }
        else if (m_pipeline)
            m_pipeline->releaseSurface();
    }
    catch (DeviceLostException const&)
    {
        // The window recovers the device.
    }
    // An entry left behind would stay true after the next update with nobody to draw it, and the
    // scene's updates for all renderers of the device would stop.
    m_updater->removeManager(m_id);
}

void Renderer::render(bool wait, bool redraw)
{
    if (isActive())
    {
        _render(wait, redraw);
        m_redraw_requested.store(false, std::memory_order_relaxed);
        return;
    }
    // An inactive renderer becomes a manager for just this frame. Its entry starts at false, so
    // with wait the frame is drawn only after a further update.
    setActive(true);
    try
    {
        _render(wait, redraw);
    }
    catch (...)
    {
        // Deactivates before passing the error on, so that no manager entry is left behind to
        // block the updater.
        setActive(false);
        throw;
    }
    m_redraw_requested.store(false, std::memory_order_relaxed);
    setActive(false);
}

void Renderer::_render(bool wait, bool redraw)
{
    if (!m_updater)
        return;
    if (!redraw)
    {
        // A pause set while one is slept out is slept too.
        for (std::uint64_t pause = m_pause.exchange(0); pause != 0; pause = m_pause.exchange(0))
            ThreadFunctions::RequestSleep(pause);
    }
    CheckoutLock checkout;
    if (wait)
        checkout = m_updater->checkout(m_id, true);
    else if (m_updater->hasManager(m_id))
        checkout = m_updater->tryCheckout(m_id, false);
    if (!redraw)
    {
        // Without a redraw request, holding nothing means that there is no new update, and the
        // frame is skipped. With one, the frame is drawn even if nothing could be checked out.
        if (!checkout.isCheckedOut())
            return;
        // A wait also ends when the thread is told to stop. Returning here destroys the checkout,
        // which checks the manager in.
        if (!Thread::CurrentThread().isRunning() || (m_window && m_window->shouldExit()))
            return;
    }
    // Follows the checkout because the held read lock keeps an update from writing the shared
    // arguments while they are copied.
    updateArgs(redraw);
    if (m_pipeline)
    {
        RLock deviceLock(static_cast<void const*>(m_pipeline->device().get()));
        try
        {
            m_pipeline->render(m_arguments);
        }
        catch (DeviceLostException const&)
        {
            // The frame ends normally; the window recovers the device.
        }
    }
    // Released before the callback, so that a slow one does not hold up the next update. This line
    // is also reached after a lost device, so the update still counts as drawn.
    checkout.release();
    if (m_post_render)
        m_post_render();
}

void Renderer::renderLoop()
{
    setActive(true);
    // A window that is already closing gets no frame, but the renderer is still activated and
    // deactivated once.
    if (!(m_window && m_window->shouldExit()))
    {
        while (Thread::CurrentThread().isRunning())
        {
            Time const start = Time::SystemTime();
            // Taken before the frame: a request made while it is drawn stays for the next one.
            bool const redraw = m_redraw_requested.exchange(false);
            if (!m_window || m_window->visible())
                _render(true, redraw);
            else
                passUpdate();
            Time const end = Time::SystemTime();
            double const elapsed = TimeSpan(start, end).seconds();
            // A redraw requested during the frame skips the sleep and is served at once.
            if (!m_redraw_requested.load(std::memory_order_relaxed))
            {
                // At 50 frames per second the period is 0.02 s: a frame that took 0.015 s is
                // followed by a sleep of 0.005 s, while one that took 0.03 s gives a negative rest
                // and no sleep.
                double const remaining = 1.0 / m_fps - elapsed;
                if (remaining > 0)
                    ThreadFunctions::RequestSleep(TimeSpan(remaining));
            }
            if (m_window && m_window->shouldExit())
                break;
        }
    }
    setActive(false);
}

void Renderer::passUpdate()
{
    // Checks the update out and straight back in without drawing. A hidden window thus marks it as
    // drawn and does not keep the other renderers of the device from getting new ones.
    if (m_updater && m_updater->hasManager(m_id))
        m_updater->tryCheckout(m_id, false).release();
}

void Renderer::run()
{
    renderLoop();
    if (m_pipeline)
        m_pipeline->cleanup();
}

void Renderer::pause(TimeSpan const& span)
{
    double const milliseconds = span.seconds() * 1000.0;
    // Fractions of a millisecond are cut off, so 1.5 becomes 1, and a negative span becomes 0. A
    // new value replaces a pause that has not been slept yet.
    m_pause.store(milliseconds > 0 ? static_cast<std::uint64_t>(milliseconds) : 0, std::memory_order_relaxed);
}

void Renderer::grabImage(Image* image)
{
    // The pointer is only stored, so the image must stay alive until the frame that fills it is
    // done. An active renderer leaves that to its next frame; an inactive one draws it right here.
    m_arguments.grabImage = image;
    if (isActive())
        return;
    setActive(true);
    try
    {
        _render(true, true);
    }
    catch (...)
    {
        setActive(false);
        throw;
    }
    m_redraw_requested.store(false, std::memory_order_relaxed);
    setActive(false);
}

void Renderer::grabImageNextRender(Image* image)
{
    m_arguments.grabImage = image;
}

// The draw filter --------------------------------------------------------------------------------------------

DynamicPointer<Dictionary<UUID, bool>> Renderer::drawFilterForEdit(bool create) const
{
    if (!m_camera)
        return {};
    DynamicPointer<Dictionary<UUID, bool>> filter = m_camera->drawFilter();
    if (!filter && create)
    {
        // The new table is empty and hides whatever is not entered afterwards. The first addModel
        // on a camera without a filter therefore goes from showing everything to showing just that
        // model and its descendants.
        filter = DynamicPointer<Dictionary<UUID, bool>>(new Dictionary<UUID, bool>());
        m_camera->setDrawFilter(filter);
    }
    return filter;
}

void Renderer::noteSceneChange()
{
    // Only leaves a stamp, so it can be called from any thread; updateArgs moves it into the
    // change time of the next frame.
    m_scene_change_request.store(Time::SystemTime().time(), std::memory_order_relaxed);
}

// The scene's lock is taken before the filter's in every edit.
void Renderer::addModel(UUID const& id)
{
    DesignObjectLookup* const lookup = m_arguments.lookup;
    if (!lookup)
        return;
    RLock scene = lookup->readLock();
    Model const model = lookup->model(id, false);
    if (!model.isValid())
        return;
    DynamicPointer<Dictionary<UUID, bool>> const filter = drawFilterForEdit(true);
    if (!filter)
        return;
    {
        // The table is shared with the camera and with the arguments that point to it, so its
        // contents change only under the lock keyed by its address. The block ends the lock before
        // the change is stamped.
        WLock lock(filter.get());
        filter->add(model.uuid(), true);
        for (Model const& descendant : model.getDescendents(false, false))
            filter->add(descendant.uuid(), true);
    }
    noteSceneChange();
}

void Renderer::addScene(UUID const& id)
{
    DesignObjectLookup* const lookup = m_arguments.lookup;
    if (!lookup)
        return;
    RLock sceneLock = lookup->readLock();
    Scene const scene = lookup->scene(id, false);
    if (!scene.isValid())
        return;
    DynamicPointer<Dictionary<UUID, bool>> const filter = drawFilterForEdit(true);
    if (!filter)
        return;
    {
        WLock lock(filter.get());
        filter->add(scene.uuid(), true);
        for (Model const& model : scene.getSceneModels(false, false))
            filter->add(model.uuid(), true);
    }
    noteSceneChange();
}

void Renderer::removeModel(UUID const& id)
{
    DesignObjectLookup* const lookup = m_arguments.lookup;
    RLock scene = lookup ? lookup->readLock() : RLock(static_cast<void const*>(nullptr));
    // Without a filter everything is drawn; a filter made now would hide everything else.
    DynamicPointer<Dictionary<UUID, bool>> const filter = drawFilterForEdit(false);
    if (filter)
    {
        Model const model = lookup ? lookup->model(id, false) : Model();
        WLock lock(filter.get());
        // The id itself is hidden even when the lookup does not know the model; only the
        // descendants need a valid one.
        filter->add(id, false);
        if (model.isValid())
            for (Model const& descendant : model.getDescendents(false, false))
                filter->add(descendant.uuid(), false);
    }
    noteSceneChange();
}

void Renderer::clearModels()
{
    DynamicPointer<Dictionary<UUID, bool>> const filter = drawFilterForEdit(false);
    if (filter)
    {
        WLock lock(filter.get());
        // The filter stays in place but empty, so nothing is shown until something is added.
        // Without a filter the camera goes on showing everything.
        filter->clear();
    }
    noteSceneChange();
}

// The pipeline ---------------------------------------------------------------------------------------------

void Renderer::setupSurface()
{
    if (m_pipeline)
        m_pipeline->setupSurface(m_window);
}

void Renderer::updateArgs(bool redraw)
{
    if (!m_updater)
        return;
    // Only some of the shared fields are taken over; the drawing handle, the grab image and the
    // recreation flags stay this renderer's own.
    GraphicsUpdateArguments const& shared = m_updater->args();
    m_arguments.time = shared.time;
    m_arguments.multisample = shared.multisample;
    m_arguments.screenDraw = shared.screenDraw;
    // Marks this camera in the renderer's own arguments, so a forced redraw here does not make
    // other renderers draw.
    if (redraw && m_camera)
        m_arguments.screenDraw.add(m_camera->uuid(), true);
    // The change time becomes the latest of three and never goes back: with 100 here, 120 shared
    // and 110 requested it becomes 120; with 130 requested it becomes 130.
    Time const requested(m_scene_change_request.load(std::memory_order_relaxed));
    if (shared.sceneChangeTime > m_arguments.sceneChangeTime)
        m_arguments.sceneChangeTime = shared.sceneChangeTime;
    if (requested > m_arguments.sceneChangeTime)
        m_arguments.sceneChangeTime = requested;
    m_arguments.log = m_log;
    m_arguments.frameSlots[2] = 0;
    if (m_camera)
    {
        m_arguments.camera = m_camera->uuid();
        RGBColor const background = m_camera->backgroundColor();
        m_arguments.background[0] = background.r;
        m_arguments.background[1] = background.g;
        m_arguments.background[2] = background.b;
        m_arguments.background[3] = background.a;
    }
    m_arguments.time = shared.time;
    // Read for every frame, so a resized window is followed without further notice.
    if (m_window)
        m_arguments.pixelSize = m_window->pixelSize();
    if (m_camera)
    {
        DynamicPointer<Dictionary<UUID, bool>> const filter = m_camera->drawFilter();
        // Also takes over a null filter, after which everything is shown again.
        if (!(m_arguments.drawFilter == filter))
            m_arguments.drawFilter = filter;
    }
}

void Renderer::updateSingleThreaded()
{
    if (!m_updater)
        return;
    updateArgs(false);
    m_updater->update(m_arguments);
    // Written back after the update, so that the time, sample count and draw marks it produced are
    // what updateArgs reads for the next frame.
    m_updater->args() = m_arguments;
}

void Renderer::updatePipeline()
{
    if (m_pipeline)
        m_pipeline->createPipeline(m_arguments);
}

void Renderer::ensureLastRenderComplete()
{
    // The updater calls this for each manager before it rebuilds pipelines, so that none is
    // replaced while a frame still uses it.
    if (m_pipeline)
        m_pipeline->ensureLastRenderComplete();
}

void Renderer::cleanup()
{
    if (m_pipeline)
        m_pipeline->cleanup();
}

void Renderer::setWindowInstance(WindowInstance*)
{
    if (m_pipeline)
        m_pipeline->setupSurface(m_window);
    m_arguments.pixelSize = m_window ? m_window->pixelSize() : Vector<2, std::uint32_t>(0u, 0u);
}

DynamicPointer<GraphicsDevice> const& Renderer::device() const
{
    if (m_pipeline)
        return m_pipeline->device();
    // Lets init find an updater even for a renderer without a pipeline.
    return GraphicsDevice::DefaultGraphicsDevice();
}

void Renderer::setPostRenderFunction(std::function<void()> const& function)
{
    // Called at the end of each frame that was not skipped, on the thread that drew it; an empty
    // function turns it off.
    m_post_render = function;
}

void Renderer::setOverrideMaterial(UUID) {}
} // namespace KALTO
