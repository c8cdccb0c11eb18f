/*
 * Runs one 3D view inside a native window, from creating its renderer to showing frames and
 * handing back grabbed images. An expose event initializes the view and turns animation on; frames
 * then come either from the render thread's loop or, without such a thread, from update requests
 * that keep asking for the next one. The two threads meet in atomic flags, which visible() and
 * shouldExit() combine, and in the grab image, which a mutex guards. Mouse controller changes are
 * pushed to the model manager and manager signals are pushed back, with comparisons on the way
 * back that stop an echo. Teardown has to end the thread before the renderer is deleted.
 */
#include "Modules/KALTOGraphics/Windows/QTGraphicsWindow.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/KALTOMouseManager.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsSession.h"
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QBackingStore>
#include <QExposeEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <chrono>

namespace KALTO
{
namespace
{
// A default-constructed UUID counts as "no ID" here, whether for a camera, a focus or a layer.
bool GraphicsWindowIdSet(UUID const& id)
{
    return id != UUID();
}

// Asked once, in the window's constructor, so changing the option later leaves existing windows in
// the mode they started with. A null device gives single-threaded rendering.
bool GraphicsWindowMultithreaded(DynamicPointer<GraphicsDevice> const& device)
{
    return ViewportOptions::default_multithreaded_render.value.get() && device && device->requiresCheckout();
}
} // namespace

// --- Render thread -------------------------------------------------------------------------------------------

RenderThread::RenderThread(String const& name, QTGraphicsWindow* window) : Thread(name), m_window(window) {}

// Stops the thread while the RenderThread part still exists: run() is an override that uses
// m_window, and both would be gone by the time the base destructor runs.
RenderThread::~RenderThread()
{
    stopThread();
}

// One pass of the thread: set up, wait briefly, render until the loop ends, deactivate the
// renderer. It does not restart itself; setAnimating(true) joins the ended thread and starts it
// again.
void RenderThread::run()
{
    // Shared by the normal exit and all three handlers. The null check matters because a failed
    // initialize() can leave the window without a renderer.
    auto const deactivate = [this]
    {
        if (m_window->m_renderer)
            m_window->m_renderer->setActive(false);
    };
    try
    {
        // Returns at once if exposeEvent() has already initialized the window. The sleep after it
        // adds the thread ID's remainder by 100, in thousandths, to 0.1: ID 1234 gives 0.1 + 0.034
        // = 0.134, so the delays lie between 0.1 and 0.199.
        m_window->initialize();
        // Several views must not start in step.
        ThreadFunctions::RequestSleep(TimeSpan(0.1 + double(ThreadFunctions::CurrentThreadID() % 100) / 1000.0));
        // Checked after the sleep, since a stop or a setAnimating(false) may have come in
        // meanwhile.
        if (isRunning() && m_window->m_animating.load())
        {
            // Thrown inside the try, so it ends in the Exception handler below and is reported in
            // a dialog.
            if (!m_window->m_renderer)
                throw Exception(
                    TranslatedString(Translator::DefaultLabel("Graphics Window"), String("Graphics Window")),
                    TranslatedString(Translator::DefaultLabel("Tried to run render loop prior to initialization"),
                                     String("Tried to run render loop prior to initialization")),
                    true);
            m_window->m_renderer->renderLoop();
            // Clears the flag once the loop has returned; otherwise exposeEvent() would take the
            // view as still animating and ask for a redraw instead of starting the thread again.
            m_window->m_animating.store(false);
        }
        deactivate();
    }
    catch (DeviceLostException const&)
    {
        // A lost device ends this run without a dialog, unlike the two handlers below.
        deactivate();
        ThreadFunctions::RequestSleep(TimeSpan(0.1));
    }
    catch (Exception const& exception)
    {
        deactivate();
        QTErrorDialog::CreateErrorDialog(exception, QTTools::log());
        ThreadFunctions::RequestSleep(TimeSpan(0.1));
    }
    catch (...)
    {
        // Catches what is not an Exception, so that nothing escapes the thread function. Such an
        // error has no known message to show, hence the general text.
        deactivate();
        QTErrorDialog::CreateErrorDialog(
            GraphicsException(TranslatedString(Translator::DefaultLabel("top_level_graphics_error"),
                                               String("Graphics Error Occured. 3D Rendering may not be functional"))),
            QTTools::log());
        ThreadFunctions::RequestSleep(TimeSpan(0.1));
    }
}

// --- Window --------------------------------------------------------------------------------------------------

QTGraphicsWindow::QTGraphicsWindow(DynamicPointer<GraphicsDevice> const& device, QWindow* parent,
                                   QFlags<Qt::WindowType> flags)
    : QWindow(parent), WindowInstance(), m_device(device)
{
    // Made with this window as its QObject parent, so Qt deletes it with the window. setCamera()
    // attaches it to the current camera's mouse controller.
    m_mouse_listener = new QTResourceListener([this] { mouseControllerChanged(); }, this);
    setFlags(flags);
    // The thread is created here but not started; setAnimating(true) does that. Its mere existence
    // marks the multithreaded mode, and the rest of the class tests the pointer for it.
    if (GraphicsWindowMultithreaded(m_device))
        m_render_thread = new RenderThread(String("KALTO Render"), this);
}

// The order matters: the render thread uses m_renderer and the window's flags, so it is stopped
// and deleted before the renderer, and the device reference is given up after both.
QTGraphicsWindow::~QTGraphicsWindow()
{
    KALTOMouseManager::defaultInstance().clearEvents(this);
    setAnimating(false);
    if (m_render_thread)
    {
        m_render_thread->stopThread();
        delete m_render_thread;
        m_render_thread = nullptr;
    }
    disconnectModelManager();
    delete m_renderer;
    m_renderer = nullptr;
    m_device = DynamicPointer<GraphicsDevice>();
}

// Creates the renderer on first success and returns the same one afterwards. Failure at any link
// of the chain, from manager to graphics manager, session and pipeline, stores nothing, so a later
// call tries again.
Renderer* QTGraphicsWindow::getRenderer()
{
    if (m_renderer)
        return m_renderer;
    GraphicsManagerBase* graphics = m_model_manager ? m_model_manager->graphicsManager() : nullptr;
    if (!graphics)
        return nullptr;
    DynamicPointer<GraphicsSession> const& session = graphics->session(m_device);
    if (!session)
        return nullptr;
    DynamicPointer<GraphicsPipeline> const pipeline = session->createRenderPipeline();
    if (!pipeline)
        return nullptr;
    // Owned by this window and deleted in its destructor. It starts with the present camera;
    // setCamera() passes on later changes.
    m_renderer = new Renderer(pipeline, getCamera(), this, QTTools::log());
    return m_renderer;
}

// Prepares the renderer and fills it with the scene, once: after success m_initialized makes
// further calls return at once, while after a failure the next call tries again. It is reached
// from the render thread, from setAnimating() in single-threaded mode and from exposeEvent().
void QTGraphicsWindow::initialize()
{
    if (!m_model_manager || !m_model_manager->graphicsManager() || m_initialized)
        return;
    try
    {
        // The lock is identified by the address of the device's ready flag, and is held for
        // reading until the renderer has been made and initialized.
        RLock const ready(static_cast<void const*>(&m_device->readyFlag()));
        if (!getRenderer())
        {
            m_initialization_failed.store(true);
            return;
        }
        m_renderer->init(m_model_manager);
        m_renderer->requestRedraw();
        setSurfaceUpdateTime(Time::SystemTime());
        m_initialization_failed.store(false);
    }
    catch (DeviceLostException const&)
    {
        m_initialization_failed.store(true);
    }
    catch (Exception const& exception)
    {
        // Repeated attempts would otherwise open a dialog for each failure. The flag is still
        // false at the first one, and a success resets it.
        if (!m_initialization_failed.load())
            QTErrorDialog::CreateErrorDialog(exception, nullptr);
        m_initialization_failed.store(true);
    }
    if (!m_initialization_failed.load())
    {
        // Must run before m_initialized is set. It talks to the renderer directly, because
        // addScene() and addModel() would still queue the IDs at this point.
        addRootModels();
        m_initialized = true;
        updateInstance();
        setSurfaceUpdateTime(Time::SystemTime());
    }
}

void QTGraphicsWindow::addRootModels()
{
    Buffer<UUID> ids;
    {
        // Held from reading the IDs to adding the last one, so the scene cannot change between the
        // two steps.
        RLock const scene = m_model_manager->readLock();
        // A following view takes the root objects the manager has for its camera, and the queued
        // IDs are dropped below. Otherwise the queue is the content; it mixes scenes and models,
        // so hasSceneID() sorts them in the loop.
        ids = m_follow_scene ? m_model_manager->getRootObjectIDs(cameraID(), true) : m_pending_ids;
        for (UUID const& id : ids)
        {
            if (m_model_manager->hasSceneID(id, false))
                m_renderer->addScene(id);
            else
                m_renderer->addModel(id);
        }
    }
    m_pending_ids = Buffer<UUID>();
}

void QTGraphicsWindow::stopRendering()
{
    setAnimating(false);
    if (m_render_thread)
        m_render_thread->stopThread();
}

// Starts or stops frame production. With a render thread, stopping just clears the flag and
// returns: the loop sees it through shouldExit(), and run() deactivates the renderer on its own
// thread. Callers that need the thread to have ended use stopRendering().
void QTGraphicsWindow::setAnimating(bool animating)
{
    // Written before the thread starts, because run() reads it to decide whether to enter the
    // loop. After a failed initialization it stays false even when animation is asked for.
    m_animating.store(animating && !m_initialization_failed.load());
    if (animating)
    {
        if (!getRenderer())
        {
            m_animating.store(false);
            return;
        }
        if (m_render_thread)
        {
            if (!m_render_thread->isRunning())
            {
                // A loop that ended is joined before it starts again.
                m_render_thread->join();
                m_render_thread->start();
            }
        }
        else
        {
            initialize();
            if (m_initialized)
                m_renderer->setActive(true);
            // Starts the single-threaded cycle: the UpdateRequest case in event() draws a frame
            // and requests the next update.
            requestUpdate();
        }
    }
    else if (!m_render_thread && m_renderer)
        m_renderer->setActive(false);
}

// Switches the view to another manager, or to none. The old connections go first, so that signals
// from the previous manager no longer reach this window.
void QTGraphicsWindow::setModelManager(QTModelManager* manager, bool follow)
{
    disconnectModelManager();
    m_model_manager = manager;
    // Done before the null check: with a null manager the lookup becomes null as well, which makes
    // shouldExit() true and ends a running loop.
    setLookup(manager);
    m_follow_scene = follow;
    if (!manager)
        return;
    // Additions are followed on request; selection, focus and deletion are connected in both
    // modes.
    if (follow)
    {
        m_connections.push_back(connect(manager, &QTModelManager::onAddScene, this, &QTGraphicsWindow::addScene));
        m_connections.push_back(connect(manager, &QTModelManager::onAddModel, this, &QTGraphicsWindow::addModel));
        m_connections.push_back(
            connect(manager, &QTModelManager::onAddCameraObject, this, &QTGraphicsWindow::addCameraObjectSlot));
    }
    m_connections.push_back(
        connect(manager, &QTModelManager::onSelectedSignal, this, &QTGraphicsWindow::onSelectionChanged));
    m_connections.push_back(connect(manager, &QTModelManager::onUpdateFocus, this, &QTGraphicsWindow::onFocusChanged));
    m_connections.push_back(connect(manager, &QTModelManager::onDeleteModel, this, &QTGraphicsWindow::removeModel));
}

void QTGraphicsWindow::disconnectModelManager()
{
    for (QMetaObject::Connection const& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
}

void QTGraphicsWindow::setSize(Vector<2, std::uint32_t> const& size)
{
    m_has_size.store(size[0] != 0 && size[1] != 0);
    WindowInstance::setSize(size);
    setReferenceSize(double(std::max(size[0], size[1])));
}

void QTGraphicsWindow::updateSize()
{
    // Negative sizes are clamped to 0 before the cast, which would otherwise wrap them to huge
    // unsigned values.
    Vector<2, std::uint32_t> const size(std::uint32_t(std::max(0, geometry().width())),
                                        std::uint32_t(std::max(0, geometry().height())));
    Vector<2, std::uint32_t> const stored = pixelSize();
    if (size[0] != stored[0] || size[1] != stored[1])
    {
        if (size[0] != 0 && size[1] != 0)
        {
            m_has_size.store(true);
            WindowInstance::setSize(size);
            setReferenceSize(double(std::max(size[0], size[1])));
        }
        else
            m_has_size.store(false);
        updateFallbackStore();
        if (m_renderer)
            m_renderer->requestRedraw();
    }
    // Outside the size check, since moving to a screen with another scale can change the ratio
    // while the size stays the same.
    setDevicePixelRatio(QWindow::devicePixelRatio());
}

// All four conditions must hold, and they change independently: the derived window reports its
// instance, platform surface events the surface, expose and show events the exposure, and the size
// updates the size.
bool QTGraphicsWindow::visible() const
{
    return m_instance_ready.load() && m_surface_exists.load() && m_exposed.load() && m_has_size.load();
}

bool QTGraphicsWindow::shouldExit() const
{
    DesignObjectLookup* scene = lookup();
    // The loop goes on while animation is wanted, the calling thread has not been stopped, and the
    // scene still contains this window's camera. Deleting the camera therefore ends rendering too.
    return !(m_animating.load() && Thread::CurrentThread().isRunning() && scene && scene->hasCamera(cameraID()));
}

void QTGraphicsWindow::finishFrame(GraphicsUpdateArguments& arguments)
{
    // The rectangle is invalid until a first frame has finished, so renderShowing announces that
    // the view has something to show.
    if (!m_last_frame_rect.isValid())
        emit renderShowing();
    m_last_frame_rect = QRect(mapToGlobal(QPoint(0, 0)), QWindow::size());
    std::lock_guard const lock(m_grab_mutex);
    // The pointer comparison ignores frames that fill some other image. Clearing m_grab_pending
    // under the mutex is what releases the wait in getImage().
    if (m_grab_pending && arguments.grabImage == &m_grab_image)
    {
        // One grab, one frame: later frames leave the image as it is.
        arguments.grabImage = nullptr;
        m_grab_pending = false;
        m_grab_done.notify_all();
    }
}

void QTGraphicsWindow::setShownInWindow(UUID const& camera, bool shown)
{
    if (!m_model_manager)
        return;
    if (DynamicPointer<Camera> const found = m_model_manager->cameraManager().getCamera(camera))
        found->shownInWindowResource().set(shown);
}

// Moves the window from one camera to another. The listener leaves the old controller before
// WindowInstance::setCamera() changes the current camera; the same getMouseController() call
// afterwards fetches the new one.
void QTGraphicsWindow::setCamera(UUID const& camera)
{
    UUID const old = cameraID();
    if (GraphicsWindowIdSet(old))
    {
        if (DynamicPointer<MouseController> const controller = getMouseController())
            controller->changed.removeListener(m_mouse_listener);
        setShownInWindow(old, false);
    }
    if (m_renderer && m_model_manager)
        m_renderer->setCamera(m_model_manager->cameraManager().getCamera(camera));
    setShownInWindow(camera, isExposed());
    WindowInstance::setCamera(camera);
    if (DynamicPointer<MouseController> const controller = getMouseController())
        controller->changed.addListener(m_mouse_listener);
}

// Carries the controller's state to the model manager: focus first, then selection and active
// layer, then a context menu request. An unset focus ID pops the manager's focus.
void QTGraphicsWindow::mouseControllerChanged()
{
    DynamicPointer<MouseController> const controller = getMouseController();
    if (!controller || !m_model_manager || !GraphicsWindowIdSet(cameraID()))
        return;
    UUID const focus = controller->focusID();
    if (!GraphicsWindowIdSet(focus))
        m_model_manager->popFocus();
    else
        m_model_manager->setFocus(focus);
    if (controller->takeSelectionChanged())
    {
        Buffer<UUID> selection = controller->selectedIDs();
        {
            // Selection and active layer change under one write lock, so readers of the scene do
            // not see one without the other. The block ends before the signal is emitted, so its
            // receivers can lock the scene themselves.
            WLock const scene = m_model_manager->writeLock();
            // The qualified name calls DesignObjectLookup's own version, not one that
            // QTModelManager may define over it.
            m_model_manager->DesignObjectLookup::setSelected(selection);
            UUID const layer = controller->activeLayerID();
            if (GraphicsWindowIdSet(layer))
                m_model_manager->DesignObjectLookup::setActiveLayer(layer);
        }
        emit onSelectedSignal(selection);
    }
    Vector<2, double> position;
    if (controller->takeContextMenuRequest(position))
        emit requestContextMenu(mapToGlobal(QPoint(int(position[0]), int(position[1]))));
}

void QTGraphicsWindow::onFocusChanged(UUID focus, bool focussed)
{
    DynamicPointer<MouseController> const controller = getMouseController();
    if (!controller)
        return;
    if (focussed)
    {
        // Setting an equal ID again would send the change back through mouseControllerChanged().
        if (controller->focusID() != focus)
            controller->setFocusID(focus);
    }
    else if (controller->focusID() == focus && GraphicsWindowIdSet(focus))
        controller->setFocusID(UUID());
}

// Applies a change from the manager to the controller's list. With A and B selected, selecting B
// and C gives A, B, C, and deselecting B gives A.
void QTGraphicsWindow::onSelectionChanged(Buffer<UUID> ids, bool selected)
{
    DynamicPointer<MouseController> const controller = getMouseController();
    if (!controller)
        return;
    Buffer<UUID> const current = controller->selectedIDs();
    Buffer<UUID> result = current;
    for (UUID const& id : ids)
    {
        if (selected)
        {
            if (!result.contains(id))
                result.add(id);
        }
        else
            for (auto i = result.size(); i > 0; --i)
                if (result[i - 1] == id)
                {
                    result.removeAt(i - 1);
                    break;
                }
    }
    // Compares size, then order and content. An unchanged list is not set again, which stops a
    // selection that came from this controller from going round once more.
    bool differs = result.size() != current.size();
    for (decltype(result.size()) i = 0; !differs && i < result.size(); ++i)
        differs = result[i] != current[i];
    if (differs)
        controller->setSelection(result);
}

void QTGraphicsWindow::contextMenu(QPoint const&) {}

void QTGraphicsWindow::addCameraObjectSlot(UUID camera_id, UUID model)
{
    // The manager announces objects for any camera; those for other views are ignored.
    if (camera_id != cameraID() || !m_model_manager)
        return;
    Buffer<UUID> ids;
    ids.add(model);
    // An ID that is neither a scene nor a model of the manager is dropped.
    if (m_model_manager->hasSceneID(model, false))
        addScene(ids);
    else if (m_model_manager->hasModelID(model, false))
        addModel(ids);
}

void QTGraphicsWindow::addScene(Buffer<UUID> ids)
{
    // The renderer is not filled yet, so the IDs wait in m_pending_ids, the same queue addModel()
    // uses, until addRootModels() runs.
    if (!m_initialized)
    {
        for (UUID const& id : ids)
            m_pending_ids.add(id);
        return;
    }
    if (m_renderer)
        for (UUID const& id : ids)
            m_renderer->addScene(id);
}

void QTGraphicsWindow::addModel(Buffer<UUID> ids)
{
    if (!m_initialized)
    {
        for (UUID const& id : ids)
            m_pending_ids.add(id);
        return;
    }
    if (m_renderer)
        for (UUID const& id : ids)
            m_renderer->addModel(id);
}

void QTGraphicsWindow::clearModels()
{
    if (!m_initialized)
        m_pending_ids = Buffer<UUID>();
    else if (m_renderer)
        m_renderer->clearModels();
}

void QTGraphicsWindow::removeModel(UUID id)
{
    if (m_initialized && m_renderer)
        m_renderer->removeModel(id);
}

void QTGraphicsWindow::setOverrideMaterial(UUID material)
{
    if (m_initialized && m_renderer)
        m_renderer->setOverrideMaterial(material);
}

void QTGraphicsWindow::pause(TimeSpan const& span)
{
    if (m_renderer)
        m_renderer->pause(span);
}

QImage QTGraphicsWindow::grabbedImage() const
{
    std::lock_guard const lock(m_grab_mutex);
    // QImage shares its pixels between plain copies; copy() makes separate ones while the mutex is
    // held, so a later grab cannot alter the result.
    return m_grab_image.image().copy();
}

// Allows one grab at a time. m_grab_pending is raised here and lowered by finishFrame() when the
// frame is done, so its value afterwards tells whether the image was filled.
QImage QTGraphicsWindow::getImage()
{
    if (!m_renderer)
        return QImage();
    {
        std::unique_lock lock(m_grab_mutex);
        // A late frame may still be writing the image of an earlier grab: it is left alone.
        if (m_grab_pending)
            return QImage();
        // At least one pixel each way: a 0 by 0 window gives a 1 by 1 transparent target instead
        // of a null image.
        m_grab_image.image() = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGBA8888);
        m_grab_image.image().fill(Qt::transparent);
        m_grab_pending = true;
    }
    if (m_render_thread && m_renderer->isActive())
    {
        // The render thread fills it with its next frame.
        m_renderer->grabImageNextRender(&m_grab_image);
        m_renderer->requestRedraw();
        std::unique_lock lock(m_grab_mutex);
        // The predicate covers a frame that finished before the wait began as well as spurious
        // wake-ups. On a timeout the grab stays pending, so further grabs return empty until the
        // late frame arrives.
        if (!m_grab_done.wait_for(lock, std::chrono::seconds(1), [this] { return !m_grab_pending; }))
            return QImage();
        return m_grab_image.image().copy();
    }
    try
    {
        // The mutex is not held here, because finishFrame() locks it and std::mutex cannot be
        // locked twice by one thread. An exception is swallowed; it shows below as a grab that is
        // still pending.
        m_renderer->grabImage(&m_grab_image);
        if (m_renderer->isActive())
            m_renderer->render(true, true);
    }
    catch (Exception const&)
    {
    }
    std::lock_guard const lock(m_grab_mutex);
    if (m_grab_pending)
    {
        // No frame was drawn: nothing holds the image any more.
        m_renderer->grabImageNextRender(nullptr);
        m_grab_pending = false;
        return QImage();
    }
    return m_grab_image.image().copy();
}

void QTGraphicsWindow::updateFallbackStore()
{
    if (!m_fallback_store || !m_initialized || width() <= 0 || height() <= 0 || !m_model_manager)
        return;
    DynamicPointer<Camera> const camera = getCamera();
    if (!camera)
        return;
    QSize const store = m_fallback_store->size();
    if (store.width() < width() || store.height() < height())
        m_fallback_store->resize(QSize(width() * 2, height() * 2));
    Vector<2, std::uint32_t> const stored = pixelSize();
    if (int(stored[0]) >= width() && int(stored[1]) >= height())
        return;
    QColor const colour = QTTools::convert(camera->backgroundColor());
    QRegion strips;
    if (int(stored[0]) < width())
        strips += QRect(int(stored[0]), 0, width() - int(stored[0]), height());
    if (int(stored[1]) < height())
        strips += QRect(0, int(stored[1]), width(), height() - int(stored[1]));
    m_fallback_store->beginPaint(strips);
    {
        QPainter painter(m_fallback_store->paintDevice());
        for (QRect const& rect : strips)
            painter.fillRect(rect, colour);
    }
    m_fallback_store->endPaint();
}

bool QTGraphicsWindow::event(QEvent* event)
{
    // After a failed initialization, the next event of whatever kind turns animation off before it
    // is handled.
    if (m_initialization_failed.load())
        setAnimating(false);
    // The base class goes first and dispatches to exposeEvent() and resizeEvent(), so the size is
    // already up to date when the Resize case below runs.
    bool const result = QWindow::event(event);
    auto const toMouseManager = [this, event]
    { KALTOMouseManager::defaultInstance().addMouseEvent(event, pixelSize(), this); };
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseTrackingChange:
        // The size is refreshed first, because pixelSize() is handed over together with the mouse
        // event.
        updateSize();
        toMouseManager();
        break;
    case QEvent::Wheel:
    case QEvent::TouchUpdate:
        toMouseManager();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        WindowInstance::createEvent(QTTools::convert(static_cast<QKeyEvent const*>(event)));
        break;
    case QEvent::FocusIn:
    case QEvent::Gesture:
        requestActivate();
        break;
    case QEvent::Enter:
    case QEvent::DragEnter:
    case QEvent::TouchBegin:
        emit mouseInScreenSignal(true);
        break;
    case QEvent::Leave:
    case QEvent::DragLeave:
    case QEvent::TouchEnd:
        toMouseManager();
        emit mouseInScreenSignal(false);
        break;
    case QEvent::Resize:
        if (InfoPipe* log = QTTools::log())
        {
            String line("Resizing Graphics Window: ");
            line.append(width());
            line.append(":");
            line.append(height());
            log->addMessage(line, 2);
        }
        [[fallthrough]];
    case QEvent::Move:
        if (m_renderer)
            m_renderer->requestRedraw();
        break;
    case QEvent::Destroy:
    case QEvent::Hide:
    case QEvent::Close:
        setSurfaceUpdateTime(Time::SystemTime());
        break;
    case QEvent::Show:
        if (InfoPipe* log = QTTools::log())
            log->addMessage("Showing Graphics Window", 2);
        if (m_initialized)
        {
            setSurfaceUpdateTime(Time::SystemTime());
            updateInstance();
        }
        if (!m_render_thread)
            requestUpdate();
        m_exposed.store(true);
        break;
    case QEvent::UpdateRequest:
        updateSize();
        // One step of the single-threaded cycle. A frame is drawn if refreshMovement() returns
        // true, but the next update is requested either way; the cycle ends when animation stops
        // or the camera is gone.
        if (!m_render_thread && m_animating.load() && m_initialized)
        {
            if (DynamicPointer<Camera> const camera = getCamera())
            {
                if (camera->refreshMovement(Time::SystemTime(), m_model_manager, TimeSpan(1.0)) && m_renderer)
                {
                    try
                    {
                        m_renderer->updateSingleThreaded();
                        m_renderer->render(true, false);
                    }
                    catch (...)
                    {
                        // The frame is dropped; the next update request tries again.
                    }
                }
                requestUpdate();
            }
        }
        break;
    case QEvent::PlatformSurface:
    {
        // The lock goes by address. With two base classes the WindowInstance part can lie at
        // another address than the window itself, so the cast decides which lock is taken.
        WLock const lock(static_cast<void const*>(static_cast<WindowInstance*>(this)));
        setSurfaceUpdateTime(Time::SystemTime());
        m_surface_exists.store(static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() !=
                               QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed);
        break;
    }
    default:
        break;
    }
    return result;
}

// Ties rendering to visibility: an exposed window starts animating, or redraws if it already does,
// and a hidden one stops. The camera is told as well whether it is shown.
void QTGraphicsWindow::exposeEvent(QExposeEvent* event)
{
    if (!m_initialized)
        initialize();
    QWindow::exposeEvent(event);
    m_exposed.store(isExposed());
    if (GraphicsWindowIdSet(cameraID()))
        setShownInWindow(cameraID(), m_exposed.load());
    if (m_exposed.load())
    {
        if (m_animating.load() && m_renderer)
            m_renderer->requestRedraw();
        else
        {
            updateFallbackStore();
            setAnimating(true);
        }
    }
    else
        setAnimating(false);
}

void QTGraphicsWindow::resizeEvent(QResizeEvent* event)
{
    QWindow::resizeEvent(event);
    updateSize();
}
} // namespace KALTO
