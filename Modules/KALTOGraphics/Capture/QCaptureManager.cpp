/*
 * Renders pictures of models, materials, cameras or whole scenes and hands them to callbacks.
 * QCaptureManager answers a request from its cache or gives it to the view with the shortest
 * queue. That view's thread takes it in processNext, which sets up camera and scene for one frame;
 * finishFrame delivers the image and calls processNext again, until an empty queue turns the view
 * inactive. To start work, enqueue must come before startThread, which does nothing for an
 * inactive view. Queue, cache and thread state have separate locks, and captureNow and
 * getModelImage render in the calling thread instead.
 */
#include "Modules/KALTOGraphics/Capture/QCaptureManager.h"

#include "Base/Errors/Exception.h"
#include "Base/Math/Angle.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsSession.h"
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"
#include "Outside/Design/Cameras/AutoZoomFocus.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Geometry/ShapeConstructors.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// Returns a reference, so the case without a manager or graphics needs an object that outlives the
// call: the shared empty session. Callers test the result before using it.
DynamicPointer<GraphicsSession> const& CaptureSessionOf(QTModelManager* manager,
                                                        DynamicPointer<GraphicsDevice> const& device)
{
    GraphicsManagerBase* graphics = manager ? manager->graphicsManager() : nullptr;
    return graphics ? graphics->session(device) : GraphicsManagerBase::EmptySession();
}

Exception CaptureException(char const* title, char const* message)
{
    return Exception(TranslatedString(Translator::DefaultLabel(title), String(title)),
                     TranslatedString(Translator::DefaultLabel(message), String(message)), true);
}

/// The bounds carried through the transform corner by corner; bounds with a NaN pass unchanged.
Bounds<3, double> TransformedCaptureBounds(Bounds<3, double> const& bounds, Matrix<double, 4, 4> const& matrix)
{
    for (unsigned i = 0; i < 3; ++i)
        if (std::isnan(bounds.minimum()[i]) || std::isnan(bounds.maximum()[i]))
            return bounds;
    // Low starts at plus infinity and high at minus infinity, so the first corner replaces both.
    Vector<3, double> low = Vector<3, double>::Filled(std::numeric_limits<double>::infinity());
    Vector<3, double> high = Vector<3, double>::Filled(-std::numeric_limits<double>::infinity());
    // The three bits of the number pick minimum or maximum per axis: corner 5 is binary 101, so it
    // takes maximum x, minimum y and maximum z. All eight are needed because a rotation can make
    // any of them the outermost. A box from 0 to 1 turned 45 degrees about z then spans about
    // -0.71 to 0.71 in x and 0 to 1.41 in y.
    for (unsigned corner = 0; corner < 8; ++corner)
    {
        Vector<4, double> const point((corner & 1) ? bounds.maximum()[0] : bounds.minimum()[0],
                                      (corner & 2) ? bounds.maximum()[1] : bounds.minimum()[1],
                                      (corner & 4) ? bounds.maximum()[2] : bounds.minimum()[2], 1.0);
        Vector<4, double> const moved = matrix * point;
        // A w of zero would divide by zero, so such a point is used undivided.
        double const w = moved[3] != 0.0 ? moved[3] : 1.0;
        for (unsigned i = 0; i < 3; ++i)
        {
            low[i] = std::min(low[i], moved[i] / w);
            high[i] = std::max(high[i], moved[i] / w);
        }
    }
    // Copied from the input so that anything else the bounds hold is kept; the loop replaces just
    // the two corners.
    Bounds<3, double> result = bounds;
    for (unsigned i = 0; i < 3; ++i)
    {
        result.minimum()[i] = low[i];
        result.maximum()[i] = high[i];
    }
    return result;
}

bool CaptureIdSet(UUID const& id)
{
    // A default-made id stands for "no object" in requests and for a sphere that was not made yet.
    return id != UUID();
}
} // namespace

// --- Thread --------------------------------------------------------------------------------------------------

QModelViewCaptureThread::QModelViewCaptureThread(QModelViewCapture* view)
    : Thread(String("KALTO Capture")), m_view(view)
{
}

QModelViewCaptureThread::~QModelViewCaptureThread()
{
    stopThread();
}

bool QModelViewCaptureThread::shouldExitThread() const
{
    return m_view->isActive();
}

void QModelViewCaptureThread::run()
{
    try
    {
        // Each round asks continueThread first, since that call also records, under the thread
        // mutex, that the loop is about to end.
        while (m_view->continueThread(Thread::CurrentThread().isRunning()))
        {
            if (!m_view->renderer())
                throw CaptureException("Model Capture", "Tried to run render loop prior to initialization");
            m_view->processNext();
            // When processNext finds an empty queue it turns the view inactive, and the render
            // loop is not entered for nothing.
            if (m_view->isActive())
                m_view->renderer()->renderLoop();
        }
    }
    catch (Exception const& exception)
    {
        // The dialog appears for the first failure only; while the flag stays set, further
        // failures are silent. The flag also makes the next enqueue set the renderer up again.
        if (!m_view->initFailed())
            QTErrorDialog::CreateErrorDialog(exception, QTTools::log());
        m_view->setInitFailed(true);
        m_view->threadEnded();
    }
}

// --- View ----------------------------------------------------------------------------------------------------

QModelViewCapture::QModelViewCapture(DynamicPointer<GraphicsDevice> const& device, QTModelManager* modelManager)
    : WindowInstance(modelManager), m_device(device), m_model_manager(modelManager)
{
    if (modelManager)
    {
        DynamicPointer<Camera> const camera = modelManager->createCamera(ViewportFormat(false));
        if (camera)
        {
            modelManager->addCamera(camera);
            WindowInstance::setCamera(camera->uuid());
        }
    }
    m_thread = new QModelViewCaptureThread(this);
    // Without a session yet the camera is registered when the renderer is made.
    if (DynamicPointer<GraphicsSession> const& session = CaptureSessionOf(m_model_manager, m_device))
        session->addCamera(cameraID());
}

QModelViewCapture::~QModelViewCapture()
{
    // The thread renders through this view's renderer: it ends before anything it uses goes.
    setActive(false);
    m_thread->stopThread();
    delete m_thread;
    m_thread = nullptr;
    if (m_model_manager)
    {
        UUID const camera = cameraID();
        // The camera may have been deleted from the manager already, or never have been made, so
        // it is looked up first.
        if (m_model_manager->hasCamera(camera))
            m_model_manager->deleteObject(camera);
    }
    delete m_renderer;
    m_renderer = nullptr;
    if (m_model_manager && CaptureIdSet(m_sphere_model) && m_model_manager->hasModelID(m_sphere_model))
        m_model_manager->deleteObject(m_sphere_model);
}

bool QModelViewCapture::shouldExit() const
{
    return !m_active_flag.load();
}

void* QModelViewCapture::surface() const
{
    // The view has no window to draw on; its pictures are taken through grabImageNextRender.
    return nullptr;
}

std::uint32_t QModelViewCapture::getGrabImageSize() const
{
    return 1;
}

void QModelViewCapture::setActive(bool active)
{
    m_active_flag.store(active);
    m_active.set(active);
}

void QModelViewCapture::registerCamera(UUID const& camera)
{
    if (DynamicPointer<GraphicsSession> const& session = CaptureSessionOf(m_model_manager, m_device))
        session->addCamera(camera);
}

void QModelViewCapture::setCamera(UUID const& camera)
{
    // Before the renderer exists only the base keeps the id; initRenderer later hands the camera
    // to the renderer itself.
    if (m_renderer && m_model_manager)
        m_renderer->setCamera(m_model_manager->cameraManager().getCamera(camera));
    WindowInstance::setCamera(camera);
}

void QModelViewCapture::initRenderer()
{
    try
    {
        DynamicPointer<GraphicsSession> const& session = CaptureSessionOf(m_model_manager, m_device);
        if (!session)
            throw CaptureException("Model Capture", "No graphics session for the capture device");
        // A view made before the first session draws through this camera too.
        session->addCamera(cameraID());
        // A renderer left from an earlier attempt is kept and only initialised again, so a retry
        // does not make a second one.
        if (!m_renderer)
            m_renderer = new Renderer(session->createRenderPipeline(), getCamera(), this, QTTools::log());
        m_renderer->init(m_model_manager);
        m_init_failed = false;
    }
    catch (Exception const& exception)
    {
        // Every enqueue after a failure tries again, so the dialog is limited to the first failure
        // in a row.
        if (!m_init_failed)
            QTErrorDialog::CreateErrorDialog(exception, nullptr);
        m_init_failed = true;
    }
    if (!m_init_failed)
        m_renderer->setCamera(getCamera());
}

void QModelViewCapture::enqueue(DynamicPointer<CaptureRequest> const& request)
{
    {
        // The address of the queue identifies the lock, so enqueue, cancel, queueSize, processNext
        // and renderNow all wait for one another here.
        WLock const lock(static_cast<void const*>(&m_queue));
        m_queue.add(request);
    }
    if (!m_renderer || m_init_failed)
        initRenderer();
    // The request stays in the queue, but the view is not activated, so a following startThread
    // starts nothing for it. A later enqueue that succeeds gets it drawn as well.
    if (m_init_failed)
        return;
    // Activated only after the request was added: processNext turns the flag off while it holds
    // the queue lock, so it either sees this request or its "off" comes before this "on".
    setActive(true);
}

void QModelViewCapture::startThread()
{
    std::lock_guard const lock(m_thread_mutex);
    // The live flag, not the state of the Thread object, tells whether a loop will still look at
    // the queue. Joining under the mutex cannot block on the old thread, because the flag turns
    // false in that thread's last step that needs the mutex.
    if (!m_thread_live && isActive())
    {
        // A thread that ended is joined before it starts again.
        m_thread->join();
        m_thread_live = true;
        m_thread->start();
    }
}

bool QModelViewCapture::continueThread(bool running)
{
    // The test and the clearing of the live flag form one step under the mutex. A startThread that
    // comes earlier finds a loop that will still see the active view; one that comes later finds
    // the flag cleared and starts a new thread.
    std::lock_guard const lock(m_thread_mutex);
    if (isActive() && running)
        return true;
    m_thread_live = false;
    return false;
}

void QModelViewCapture::threadEnded()
{
    std::lock_guard const lock(m_thread_mutex);
    // The request in work was dropped; the view must not stay active without a thread.
    setActive(false);
    m_thread_live = false;
}

std::uint32_t QModelViewCapture::queueSize() const
{
    WLock const lock(static_cast<void const*>(&m_queue));
    return static_cast<std::uint32_t>(m_queue.size());
}

void QModelViewCapture::cancel(UUID const& id)
{
    WLock const lock(static_cast<void const*>(&m_queue));
    Buffer<DynamicPointer<CaptureRequest>> kept;
    // Searches only the waiting requests; the one being rendered has left the queue and still
    // completes. Every entry with the id is dropped, and the others keep their order.
    for (DynamicPointer<CaptureRequest> const& queued : m_queue)
        if (queued->id != id)
            kept.add(queued);
    m_queue = kept;
}

void QModelViewCapture::addSceneOrModel(UUID const& id)
{
    if (m_model_manager->hasSceneID(id, false))
        m_renderer->addScene(id);
    else
        m_renderer->addModel(id);
}

void QModelViewCapture::createSphereModel()
{
    UUID const camera = cameraID();
    Model const model = m_model_manager->createCameraModel(camera);
    Geometry const geometry = model.createChildGeometry();
    model.setMaterial(PrimitiveProperty(1), model.createChildMaterial(false));
    model.setProperty(ModelProperty(16), false);
    geometry.setGeometryType(GeometryType(3));
    geometry.setupVertexTable(0, 5, 5, 0, 4, 5, 5, 0);
    ShapeConstructors::Sphere(geometry, 44, 32, Angle<double>(0.0), Angle<double>(65536.0), Angle<double>(0.0),
                              Angle<double>(32768.0));
    geometry.setProperty(183u, std::uint32_t(1));
    geometry.autoCalculateIndices(PrimitiveProperty(1), nullptr, nullptr, Matrix<double, 4, 4>::Identity());
    geometry.updateModifiedTime(Time::SystemTime());
    // The id is kept so that later material captures reuse the sphere. It is added as a model of
    // this view's camera, and the destructor deletes it.
    m_sphere_model = model.uuid();
    m_model_manager->addCameraModel(camera, model);
}

void QModelViewCapture::processNext()
{
    if (!m_renderer)
        return;
    // Drops what the previous capture added, so each picture shows just the models of its own
    // request.
    m_renderer->clearModels();
    // The camera is missing when the view was built without one or it was deleted since. The new
    // one is registered with the session and then set on the renderer and the base.
    if (!getCamera())
    {
        WLock const sceneLock = m_model_manager->writeLock();
        DynamicPointer<Camera> const camera = m_model_manager->createCamera(ViewportFormat(false));
        m_model_manager->addCamera(camera);
        registerCamera(camera->uuid());
        setCamera(camera->uuid());
    }
    DynamicPointer<CaptureRequest> request;
    {
        WLock const lock(static_cast<void const*>(&m_queue));
        if (m_queue.size() == 0)
        {
            // Done while the queue lock is held, so that a request added right after finds the
            // view already switched off and switches it on again.
            setActive(false);
            return;
        }
        // The oldest request goes first. The queue lock ends with this block, before the scene
        // lock is taken, so others can queue or cancel while the scene is prepared.
        request = m_queue[0];
        m_queue.removeAt(0);
    }
    m_current_callback = request->callback;
    CaptureInfo const& info = *request;
    WLock const sceneLock = m_model_manager->writeLock();
    DynamicPointer<Camera> const camera = getCamera();
    Model sphere = CaptureIdSet(m_sphere_model) ? m_model_manager->model(m_sphere_model) : Model();
    // Three cases follow from the object: a camera shows the root objects through a copy of its
    // settings, a model or material is shown alone and zoomed to, and no object means the listed
    // models or, with an empty list, the root objects.
    if (m_model_manager->hasCamera(info.object))
    {
        for (UUID const& id : m_model_manager->getRootObjectIDs(cameraID(), false))
            addSceneOrModel(id);
        // The sphere is kept between captures, so it is hidden whenever the picture is not of a
        // material.
        if (sphere)
            sphere.updateVisible(false);
        camera->copyFrom(*m_model_manager->getCamera(info.object));
        setSize(info.size);
        setReferenceSize(info.referenceSize);
    }
    else
    {
        setSize(info.size);
        setReferenceSize(info.referenceSize);
        Model focus;
        if (CaptureIdSet(info.object))
        {
            Model const model = m_model_manager->model(info.object);
            if (model)
            {
                m_renderer->addModel(info.object);
                if (sphere)
                    sphere.updateVisible(false);
                focus = model;
            }
            else if (m_model_manager->hasMaterialID(info.object))
            {
                if (!sphere)
                {
                    createSphereModel();
                    sphere = m_model_manager->model(m_sphere_model);
                }
                Material const material = sphere.getMaterial(PrimitiveProperty(1));
                // The source is copied into the sphere's own material, so the capture flags set
                // next do not touch the project's material.
                material.copyFrom(Material(m_model_manager->object(info.object)));
                material.setCaptureFlags(true, false, true);
                Time const now = Time::SystemTime();
                material.updateModifiedTime(now);
                sphere.updateModifiedTime(now);
                m_renderer->addModel(m_sphere_model);
                sphere.updateVisible(true);
                focus = sphere;
            }
            else
                throw CaptureException("Camera Capture", "Unknown Capture Object");
        }
        else if (info.models.size() == 0)
        {
            for (UUID const& id : m_model_manager->getRootObjectIDs(false))
                addSceneOrModel(id);
        }
        // Also runs when an object is set: listed models are then drawn along with it, while the
        // camera still zooms to the object.
        for (UUID const& id : info.models)
            addSceneOrModel(id);
        camera->setCaptureRequested(false);
        if (camera->isOrthographic() != info.orthographic)
            camera->setIsOrthographic(info.orthographic);
        double const weight = info.orthographic ? 1.0 : 0.0;
        if (camera->orthographicWeight() != weight)
            camera->setOrthographicWeight(weight);
        Bounds<3, double> bounds;
        if (focus)
        {
            Buffer<UUID> ids;
            ids.add(focus.uuid());
            AutoZoomFocus zoom(info.snapLocation, ids);
            // No time and no animation: the picture is a single frame, so the camera must reach
            // its place before it instead of moving there over several frames.
            zoom.time = TimeSpan(0.0);
            zoom.animate = false;
            camera->setAutoZoomFocus(zoom);
            camera->refreshMovement(Time::SystemTime(), m_model_manager, TimeSpan(0.2));
            // The model's own bounds are carried through its complete transform, since the light
            // below is placed from the camera's position and needs the centre in the same space.
            bounds = TransformedCaptureBounds(focus.getBounds(), focus.getCompleteTransform());
        }
        else
        {
            bounds = m_model_manager->boundsOfVisible();
            camera->addZoomToExtentsAnimation(info.snapLocation, bounds, TimeSpan(0.0), true, true, info.orientation);
        }
        Vector<3, double> const centre = (bounds.minimum() + bounds.maximum()) / 2.0;
        Vector<3, double> const eye = camera->positionResource().get();
        // Puts the light beside and above the camera. With the centre at the origin and the eye at
        // (0, -10, 0), s is (-1, 0, 0) and d becomes (-10, -10, 0); its length of about 14.1 is
        // added to z, so n is about (-0.5, -0.5, 0.71). The light ends near (-150, -160, 212).
        Vector<3, double> d = eye - centre;
        double const r = d.length();
        Vector<3, double> const s = d.cross(Vector<3, double>(0.0, 0.0, 1.0)).normalized();
        d = d + s * r;
        d[2] = d[2] + d.length();
        Vector<3, double> const n = d.normalized();
        camera->setLightPosition(eye + n * 300.0);
    }
    // Kept in a member because finishFrame, which crops, is not given the request.
    m_auto_crop = info.autoCrop;
    m_image.image() = QImage(int(info.size[0]), int(info.size[1]), QImage::Format_RGBA8888);
    camera->setBackgroundColor(RGBColor::CreateARGB32BitColor(info.background));
    // The grab is set up before the redraw is requested, so that the requested frame is the one
    // that lands in m_image.
    m_renderer->grabImageNextRender(&m_image);
    m_renderer->requestRedraw();
    // Keeps the request alive until its frame is finished and tells finishFrame what to store in
    // the cache.
    m_current = request;
}

void QModelViewCapture::finishFrame(GraphicsUpdateArguments& arguments)
{
    // A deep copy, because processNext below gives m_image a new picture while callbacks or the
    // cache may still hold this one.
    QImage image = m_image.image().copy();
    if (m_auto_crop)
        image = QTIconManager::AutoCrop(image, 0, true);
    if (m_current_callback)
        m_current_callback(image);
    if (m_cache_callback && m_current)
    {
        CaptureCache entry{*m_current, arguments.time, image};
        // The cache needs only the description of the capture; a stored callback would keep alive,
        // or point to, things of a caller long gone.
        entry.info.callback = nullptr;
        m_cache_callback(entry);
    }
    // Cleared before processNext, which fills both again for the next request; clearing afterwards
    // would lose that one's callback.
    m_current = DynamicPointer<CaptureRequest>();
    m_current_callback = nullptr;
    processNext();
}

void QModelViewCapture::renderNow(DynamicPointer<CaptureRequest> const& request)
{
    // Waiting requests are moved out of the way, so this one is first in line and the processNext
    // at the end of its frame does not go on with the others.
    Buffer<DynamicPointer<CaptureRequest>> aside;
    {
        WLock const lock(static_cast<void const*>(&m_queue));
        aside = m_queue;
        m_queue = Buffer<DynamicPointer<CaptureRequest>>();
    }
    enqueue(request);
    // Lets a worker that is still in its loop finish before this thread uses the same renderer.
    m_thread->join();
    try
    {
        if (!m_renderer)
            throw CaptureException("Model Capture", "No graphics session for the capture device");
        processNext();
        m_renderer->render(true, true);
    }
    catch (...)
    {
        setActive(false);
        WLock const lock(static_cast<void const*>(&m_queue));
        for (auto const& queued : aside)
            m_queue.add(queued);
        throw;
    }
    // The waiting requests return behind any that were queued meanwhile. Nothing starts the thread
    // here; they are drawn after the next startThread.
    WLock const lock(static_cast<void const*>(&m_queue));
    for (auto const& queued : aside)
        m_queue.add(queued);
}

QImage QModelViewCapture::getModelImage(CaptureInfo const& info)
{
    WLock const lock(static_cast<void const*>(this));
    QImage result;
    DynamicPointer<CaptureRequest> request(new CaptureRequest(info));
    request->id = UUID::CreateUUID();
    // Writes to a local by reference, so it depends on renderNow running the callback before it
    // returns. The lock above uses the view's address, as requestCapture does, which keeps the two
    // from mixing on one view.
    request->callback = [&result](QImage const& image) { result = image; };
    renderNow(request);
    return result;
}

// --- Manager -------------------------------------------------------------------------------------------------

QCaptureManager::QCaptureManager(DynamicPointer<GraphicsDevice> const& device, QTModelManager* modelManager,
                                 std::uint32_t count)
    : m_device(device), m_model_manager(modelManager)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto* view = new QModelViewCapture(device, modelManager);
        // Runs on the view's thread and reaches into this manager, so the views must be gone
        // before the cache is.
        view->setCacheCallback([this](CaptureCache const& entry) { storeCached(entry); });
        m_views.add(view);
    }
}

QCaptureManager::~QCaptureManager()
{
    // The view's destructor stops its thread, so after this loop no view can call storeCached any
    // more.
    for (QModelViewCapture* view : m_views)
        delete view;
}

void QCaptureManager::requestCapture(DynamicPointer<CaptureRequest> const& request)
{
    if (auto const index = findCached(*request))
    {
        QImage image;
        {
            WLock const lock(static_cast<void const*>(&m_cache));
            image = m_cache[*index].image;
        }
        // A cached picture is delivered at once on the calling thread, whereas a rendered one
        // arrives from the view that drew it.
        if (request->callback)
            request->callback(image);
        return;
    }
    // A new request replaces waiting ones with the same id in whichever view holds them, so an
    // image asked for repeatedly is not drawn once for each call.
    cancelCapture(request);
    QModelViewCapture* chosen = nullptr;
    // The comparison is strict, so a tie goes to the earlier view: queue sizes 3, 1 and 1 choose
    // the second. The request being rendered is not counted.
    for (QModelViewCapture* view : m_views)
        if (!chosen || view->queueSize() < chosen->queueSize())
            chosen = view;
    if (!chosen)
        return;
    WLock const lock(static_cast<void const*>(chosen));
    chosen->enqueue(request);
    chosen->startThread();
}

void QCaptureManager::cancelCapture(DynamicPointer<CaptureRequest> const& request)
{
    for (QModelViewCapture* view : m_views)
        view->cancel(request->id);
}

void QCaptureManager::captureNow(DynamicPointer<CaptureRequest> const& request)
{
    // A view of its own leaves the shared queues alone. It has no cache callback, so the picture
    // is not stored, and the cache is not asked either.
    QModelViewCapture view(m_device, m_model_manager);
    view.renderNow(request);
}

bool QCaptureManager::isCached(CaptureInfo const& info)
{
    return findCached(info).has_value();
}

std::uint32_t QCaptureManager::cacheSize()
{
    WLock const lock(static_cast<void const*>(&m_cache));
    return static_cast<std::uint32_t>(m_cache.size());
}

std::optional<std::uint32_t> QCaptureManager::findCached(CaptureInfo const& info)
{
    std::optional<std::uint32_t> found;
    Time entryTime;
    {
        WLock const lock(static_cast<void const*>(&m_cache));
        for (std::uint32_t i = 0; i < std::uint32_t(m_cache.size()); ++i)
            if (SameCapture(m_cache[i].info, info))
            {
                found = i;
                entryTime = m_cache[i].time;
                break;
            }
    }
    // Only captures of a single object can be checked for age, so a request without one is never
    // answered from the cache.
    if (!found || !CaptureIdSet(info.object) || !m_model_manager)
        return std::nullopt;
    Model const model = m_model_manager->model(info.object);
    Time const changed =
        model ? model.getDescModifiedTime(true) : m_model_manager->object(info.object).getModifiedTime();
    // A picture is current when its frame is no older than the object's last change: one drawn at
    // 10 serves while the change time is 10 or less, and is dropped once it is 12.
    if (entryTime >= changed)
        return found;
    WLock const lock(static_cast<void const*>(&m_cache));
    // The cache was unlocked while the manager was asked, so the index may now be past the end or
    // belong to another capture; the entry is compared again before it is erased.
    if (*found < m_cache.size() && SameCapture(m_cache[*found].info, info))
        m_cache.erase(m_cache.begin() + *found);
    return std::nullopt;
}

void QCaptureManager::storeCached(CaptureCache const& entry)
{
    WLock const lock(static_cast<void const*>(&m_cache));
    // Replaces the entry of an equal capture, so there is one per capture. A second one would stay
    // hidden behind the old, since findCached stops at the first match.
    for (CaptureCache& cached : m_cache)
        if (SameCapture(cached.info, entry.info))
        {
            cached.info = entry.info;
            cached.time = entry.time;
            cached.image = entry.image;
            return;
        }
    m_cache.push_back(entry);
}
} // namespace KALTO
