/*
 * Relays the scene changes a model manager announces to the graphics sessions kept in a table
 * under their device ids. The constructor wires the signals; addSession fills a session with the
 * scene as it stands and enters it in the table, and from then on the handlers keep it current by
 * walking that table. A session with a device is also entered with that device's updater as a
 * plain pointer, so the entry there has to go before the session does. Captures take a separate
 * path, through a capture manager built when a request first needs it.
 */
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"

#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOGraphics/Capture/QCaptureManager.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsDevice.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsSession.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Objects/Camera.h"

namespace KALTO
{
// A null model manager is accepted: nothing is connected then, and addSession turns every session
// away, so the table stays empty.
GraphicsManager::GraphicsManager(QTModelManager* modelManager) : m_model_manager(modelManager)
{
    m_sessions.max_load_factor(0.5f);
    if (!modelManager)
        return;
    // A direct handler finishes before the emit returns, so the sessions have followed a change
    // before the emitting code goes on. The context object passed to each connect ends the
    // connection with this manager, which the captured raw pointer relies on.
    auto const direct = Qt::DirectConnection;
    connect(
        modelManager, &QTModelManager::onDeleteModel, this,
        [this](UUID id) { forEachSession([&](GraphicsSession& s) { s.removeModel(id); }); }, direct);
    connect(
        modelManager, &QTModelManager::onDeleteGeometry, this,
        [this](UUID id) { forEachSession([&](GraphicsSession& s) { s.removeGeometry(id); }); }, direct);
    connect(
        modelManager, &QTModelManager::onDeleteMaterial, this,
        [this](UUID id) { forEachSession([&](GraphicsSession& s) { s.removeMaterial(id); }); }, direct);
    connect(
        modelManager, &QTModelManager::onDeleteCamera, this,
        [this](UUID id) { forEachSession([&](GraphicsSession& s) { s.removeCamera(id); }); }, direct);
    // Qt keeps a copy of this lambda for each of the three connections below, long after the
    // constructor has returned, so it may capture no locals.
    auto const addModels = [this](Buffer<UUID> const& ids)
    {
        forEachSession(
            [&](GraphicsSession& s)
            {
                for (UUID const& id : ids)
                    s.addModel(id);
            });
    };
    connect(modelManager, &QTModelManager::onAddModel, this, addModels, direct);
    connect(modelManager, &QTModelManager::onAddScene, this, addModels, direct);
    // A model that moved in the tree may head a scene of its own now (a group undone): the sessions hold
    // the scenes they drew, so each hears of it as of an added model.
    connect(modelManager, &QTModelManager::onModelTopLevelChange, this, addModels, direct);
    // The signal carries two ids; the sessions get the second, by the same call as any added
    // model.
    connect(
        modelManager, &QTModelManager::onAddCameraObject, this,
        [this](UUID, UUID object) { forEachSession([&](GraphicsSession& s) { s.addModel(object); }); }, direct);
    connect(
        modelManager, &QTModelManager::onAddGeometry, this,
        [this](Buffer<UUID> ids)
        {
            forEachSession(
                [&](GraphicsSession& s)
                {
                    for (UUID const& id : ids)
                        s.addGeometry(id);
                });
        },
        direct);
    connect(
        modelManager, &QTModelManager::onAddMaterial, this,
        [this](Buffer<UUID> ids)
        {
            forEachSession(
                [&](GraphicsSession& s)
                {
                    for (UUID const& id : ids)
                        s.addMaterial(id);
                });
        },
        direct);
    connect(
        modelManager, &QTModelManager::onAddCamera, this,
        [this](UUID id) { forEachSession([&](GraphicsSession& s) { s.addCamera(id); }); }, direct);
    connect(
        modelManager, &QTModelManager::onClearAllSignal, this, [this] { clearAll(); }, direct);
}

GraphicsManager::~GraphicsManager()
{
    // The updater keeps plain pointers to the sessions it updates: none may outlive its entry there.
    for (auto const& entry : m_sessions)
    {
        DynamicPointer<GraphicsSession> const& session = entry.second;
        if (GraphicsUpdater* updater = GraphicsUpdater::DefaultUpdater(m_model_manager, nullptr, session->device()))
            updater->removePipeline(session.get());
    }
    // Capture manager first, then sessions: the order the member destructors would follow too, as
    // m_capture_manager is declared after m_sessions.
    m_capture_manager = DynamicPointer<QCaptureManager>();
    m_sessions.clear();
}

// The function must not add or remove sessions, since the walk holds an iterator into the table.
// Entries are dereferenced untested because addSession refuses null sessions.
template <class Function> void GraphicsManager::forEachSession(Function const& function)
{
    for (auto const& entry : m_sessions)
        function(*entry.second);
}

bool GraphicsManager::hasSession(DynamicPointer<GraphicsDevice> const& device)
{
    return device && m_sessions.find(device->id()) != m_sessions.end();
}

// The result refers to the table's own entry, so a caller who keeps it beyond the next change of
// the table needs a copy. A null or unknown device yields the shared empty session.
DynamicPointer<GraphicsSession> const& GraphicsManager::session(DynamicPointer<GraphicsDevice> const& device)
{
    if (device)
    {
        auto const found = m_sessions.find(device->id());
        if (found != m_sessions.end())
            return found->second;
    }
    return EmptySession();
}

void GraphicsManager::addSession(DynamicPointer<GraphicsSession> const& session, bool addCameras)
{
    if (!session || !m_model_manager)
        return;
    // Both locks last to the end of the function. A change made under the scene lock therefore
    // falls either before the root ids are read or after the session is in the table, and the
    // session misses neither.
    WLock const sceneLock = m_model_manager->writeLock();
    WLock const sessionLock(static_cast<void const*>(session.get()));
    for (UUID const& id : m_model_manager->getRootObjectIDs(false))
        session->addScene(id);
    session->readShader(String("Normal"));
    session->readShader(String("Integer"));
    session->readShader(String("Gouraud"));
    // The background gradient's pipeline is selected by shading model 13: without its shader it fails.
    session->readShader(String("BackgroundGradiant"));
    if (addCameras)
    {
        CameraManager& cameras = m_model_manager->cameraManager();
        for (std::uint32_t i = 0; i < cameras.cameraCount(); ++i)
        {
            DynamicPointer<Camera> const camera = cameras.camera(i);
            // Only cameras with an empty file path are added: of three cameras where the second
            // has a path, the first and third reach the session.
            if (camera && camera->file().getPath().isEmpty())
                session->addCamera(camera->uuid());
        }
    }
    DynamicPointer<GraphicsDevice> const& device = session->device();
    // Without a device the session is filed under the device id it carries itself, and no updater
    // learns of it.
    UUID const deviceID = device ? device->id() : session->deviceID();
    GraphicsUpdater* updater = device ? GraphicsUpdater::DefaultUpdater(m_model_manager, nullptr, device) : nullptr;
    // A different session under the same id leaves the updater before the table gives its place
    // away, as the updater's plain pointer would not keep it alive.
    auto const previous = m_sessions.find(deviceID);
    if (previous != m_sessions.end() && updater && previous->second.get() != session.get())
        updater->removePipeline(previous->second.get());
    m_sessions.add(deviceID, session);
    // Comes last, so the updater is given a session that already has its scenes, shaders and
    // cameras.
    if (updater)
        updater->addPipeline(session.get());
}

bool GraphicsManager::hasSessions()
{
    return !m_sessions.empty();
}

// A null request is dropped before captureManager() is called, so it does not cause the capture
// manager to be built. The two methods below do the same.
void GraphicsManager::requestCapture(DynamicPointer<CaptureRequest> const& request)
{
    if (request)
        captureManager()->requestCapture(request);
}

void GraphicsManager::captureNow(DynamicPointer<CaptureRequest> const& request)
{
    if (request)
        captureManager()->captureNow(request);
}

void GraphicsManager::cancelCapture(DynamicPointer<CaptureRequest> const& request)
{
    if (request)
        captureManager()->cancelCapture(request);
}

void GraphicsManager::cleanupMemory()
{
    forEachSession([](GraphicsSession& s) { s.markChanged(); });
}

bool GraphicsManager::canCapture()
{
    DynamicPointer<GraphicsDevice> const& device = GraphicsDevice::DefaultGraphicsDevice();
    return device && device->isReady() && hasSession(device);
}

// The sessions are told to clear but stay in the table and with their updaters, so hasSessions()
// answers as before.
void GraphicsManager::clearAll()
{
    forEachSession([](GraphicsSession& s) { s.postClearAll(); });
}

bool GraphicsManager::deviceHasSurface()
{
    DynamicPointer<GraphicsDevice> const& device = GraphicsDevice::DefaultGraphicsDevice();
    return device && device->hasSurface();
}

DynamicPointer<QCaptureManager> const& GraphicsManager::captureManager()
{
    if (!m_capture_manager)
        createCaptureManager();
    return m_capture_manager;
}

// The pointer is tested again under the lock: of two threads that both found it empty, the second
// waits, then finds the first one's object and keeps it.
void GraphicsManager::createCaptureManager()
{
    WLock const lock(static_cast<void const*>(this));
    if (!m_capture_manager)
        m_capture_manager = DynamicPointer<QCaptureManager>(
            new QCaptureManager(GraphicsDevice::DefaultGraphicsDevice(), m_model_manager, 1));
}

// Nothing here keeps the new manager, so its end is up to the caller.
GraphicsManagerBase* KALTOGraphicsManagerFactory::create(QTModelManager* modelManager)
{
    return new GraphicsManager(modelManager);
}
} // namespace KALTO
