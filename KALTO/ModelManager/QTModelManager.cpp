/*
 * Connects the design lookup to the Qt user interface: additions, deletions and changes are queued
 * or time-stamped where they happen, and a timer tick turns them into signals. A tick takes
 * deletions first, then additions, then modifications, which it finds by comparing stamps with the
 * time of the last complete tick. The queues it reads have a lock and an atomic count each, so
 * that an idle tick can pass them without locking. Memory of deleted objects is released later,
 * through a queued signal. Helper managers are made on first use and taken down in a fixed order.
 */
#include "KALTO/ModelManager/QTModelManager.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/Thread.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/IO/CachedFactoryIOThread.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Graphics/GraphicsManagerFactory.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/ModelManager/QTTaskManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "Outside/Design/Cameras/Skybox.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Selection/DefaultSelectionEffect.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <cmath>
#include <cstring>

namespace KALTO
{
namespace
{
/// Clears a flag on every exit of a scope.
class FlagGuard
{
  public:
    // Raises the flag at once. The destructor lowers it even when an exception leaves the scope;
    // otherwise one failed tick would block all later ones.
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(FlagGuard const&) = delete;
    FlagGuard& operator=(FlagGuard const&) = delete;

  private:
    bool& m_flag;
};

/// The lookup's update period for a frame rate; invalid for a rate that is not a positive finite number,
/// and never below one millisecond.
TimeSpan UpdatePeriod(double fps)
{
    if (!std::isfinite(fps) || fps <= 0.0)
        return TimeSpan();
    // At 50 frames per second this gives 20,000,000 ns, so 0.02 s. At 2000 it gives 500,000 ns,
    // which is raised to 1,000,000 ns, so 0.001 s.
    double const nanoseconds = std::max(std::trunc(1.0 / fps * 1'000'000'000.0), 1'000'000.0);
    return TimeSpan(nanoseconds / 1'000'000'000.0);
}
} // namespace

// --- Construction ------------------------------------------------------------------------------------

void QTModelManager::RegisterMetaTypes()
{
    // Each type is registered under its full name and again under the short one, because Qt looks
    // up the arguments of queued signals by the type name as the signal's declaration spells it.
    qRegisterMetaType<UUID>();
    qRegisterMetaType<UUID>("UUID");
    qRegisterMetaType<Buffer<UUID>>();
    qRegisterMetaType<Buffer<UUID>>("Buffer<UUID>");
    qRegisterMetaType<SnapLocation>();
    qRegisterMetaType<SnapLocation>("SnapLocation");
}

// Orders ids by their raw bytes, the first differing byte deciding, compared as unsigned values.
// Equal ids give false in both directions, as a strict ordering requires.
bool QTModelManager::IDLess(UUID const& a, UUID const& b) noexcept
{
    return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) < 0;
}

QTModelManager::QTModelManager() : QObject(nullptr), DesignObjectLookup()
{
    RegisterMetaTypes();
    m_context_menu_manager = std::make_unique<ContextMenuManager>(this);
    m_project_file_manager = std::make_unique<ProjectFileManager>(this);

    auto effect = std::make_unique<DefaultSelectionEffect>();
    effect->setUseGrips(true);
    setSelectionEffect(std::move(effect));

    UUID const scene = DesignObjectLookup::setupDefaultScene();
    DesignObjectLookup::refreshScene(scene, true);

    // Queued on purpose: the signal is sent while the tick still holds the lookup's write lock and
    // the queue's lock. The clean-up therefore runs from the event loop once the tick has let go
    // of them.
    connect(this, &QTModelManager::onCleanupRequestSignal, this, &QTModelManager::_cleanupMemory, Qt::QueuedConnection);
    connect(&m_update_timer, &QTimer::timeout, this, &QTModelManager::qtUpdate);

    m_selection_tree_manager.startLoop(this, TimeSpan(1.0));

    // The listeners are made children of this manager. The destructor finds them through that
    // parentage, so a listener added without it would be missed there.
    ViewportOptions::default_render_engine_fps.value.addListener(
        new QTResourceListener([this] { onFrameRateChanged(); }, this), false);
    CoordinateOptions::use_projection.value.addListener(
        new QTResourceListener([this] { onUseProjectionChanged(); }, this), false);
}

// Takes things down from the users to what they use: the view, the timer, graphics, option
// listeners, the update thread, running writers, and last the cached handles. The base class with
// the lookup's tables goes only after this body, so all of these still find it whole.
QTModelManager::~QTModelManager()
{
    // The shared scene item model goes while the tables it was built from are still there.
    m_model_manager_view.reset();
    m_update_timer.stop();
    // The graphics manager's capture views remove their cameras from this manager and its sessions
    // leave the updaters as it goes: everything they reach is still whole here. A queued clean-up or a
    // late ask finds no graphics manager, and none is made again.
    m_graphics_released = true;
    m_graphics_manager = nullptr;
    // Taken from the back, so the manager made last goes first.
    while (!m_made_graphics_managers.empty())
        m_made_graphics_managers.pop_back();
    // The listeners go first so that no option change restarts the thread stopped next.
    for (QTResourceListener* listener : findChildren<QTResourceListener*>(Qt::FindDirectChildrenOnly))
        delete listener;
    stopUpdateThread();
    // The project's writers read the lookup: they finish before it goes.
    m_project_file_manager->waitForWriters();
    if (m_save_thread)
    {
        // Joined before the lookup that its write reads goes.
        m_save_thread->detach();
        m_save_thread.reset();
    }
    {
        // A library icon answered from now on finds no manager to write to this project.
        std::lock_guard<std::mutex> const lock(m_library_mutex);
        m_library_manager.reset();
    }
    m_request_deployment_callbacks.clear();
    {
        WLock guard(&m_qt_objects);
        m_qt_objects.clear();
    }
}

// A usable rate gives the lookup a thread of its own with the matching period. Otherwise the
// thread is stopped, and _qtUpdate, finding none running, does that work itself.
void QTModelManager::onFrameRateChanged()
{
    TimeSpan const period = UpdatePeriod(ViewportOptions::default_render_engine_fps.value.get());
    if (!period.isValid())
    {
        // No thread of its own: the tick runs the lookup's update.
        stopUpdateThread();
        return;
    }
    startUpdateThread(period, [](Exception const& error) { QTErrorDialog::CreateErrorDialog(error, nullptr); });
}

void QTModelManager::onUseProjectionChanged()
{
    // Stays an empty id when projection is switched off. When it is on, the active project's own
    // projection wins, and the default option serves if there is no valid project or it names
    // none.
    UUID projection;
    if (CoordinateOptions::use_projection.value.get())
    {
        Model const active = model(activeProject(), false);
        if (active.isValid() && Project(active).projectionID() != UUID())
            projection = Project(active).projectionID();
        else
            projection = CoordinateOptions::default_projection.value.get();
    }
    CoordinateOptions::current_projection.value.set(projection);
}

// --- Registering additions ---------------------------------------------------------------------------

void QTModelManager::queueAdded(UUID const& id, AddedKind kind)
{
    WLock guard(&m_added);
    AddedEntry& entry = m_added_ids[id];
    // The place must take the old last before the entry is moved on, or the link to the earlier
    // place would be lost.
    m_added.add(AddedPlace{id, entry.last, true});
    entry.kind = kind;
    entry.last = m_added.size() - 1;
    ++entry.count;
    // The relaxed load is enough because writers hold the queue's lock. The release store pairs
    // with the acquire loads that look at the count without the lock.
    m_added_count.store(m_added_count.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// Withdraws the id's newest place and steps back to the one before; the caller must hold the
// queue's write lock. With places 3 and 7, the first call withdraws 7 and leaves last 3 and count
// 1, the second withdraws 3 and erases the entry. Returns false when the id is not queued.
bool QTModelManager::unqueueLatestAdded(UUID const& id)
{
    auto const found = m_added_ids.find(id);
    if (found == m_added_ids.end())
        return false;
    AddedEntry& entry = found.value();
    AddedPlace& place = m_added[entry.last];
    // The place is only marked, not removed: removing it would shift the later places and make the
    // indices kept in entries and links wrong.
    place.queued = false;
    entry.last = place.previous;
    // The count tells where the chain ends; the first place's previous index is never followed.
    if (--entry.count == 0)
        m_added_ids.erase(found);
    m_added_count.store(m_added_count.load(std::memory_order_relaxed) - 1, std::memory_order_release);
    return true;
}

// Withdraws all of the id's places, so that the next tick does not announce an object that has
// gone. The unlocked look at the count spares the lock when nothing is queued.
void QTModelManager::removeFromAdded(UUID const& id)
{
    if (m_added_count.load(std::memory_order_acquire) == 0)
        return;
    WLock guard(&m_added);
    while (unqueueLatestAdded(id))
    {
    }
}

void QTModelManager::addGeometry(Geometry const& geometry)
{
    DesignObjectLookup::addGeometry(geometry);
    queueAdded(geometry.uuid(), AddedKind::geometry);
}

void QTModelManager::addMaterial(Material const& material)
{
    DesignObjectLookup::addMaterial(material);
    queueAdded(material.uuid(), AddedKind::material);
}

void QTModelManager::addLayer(Model const& layer)
{
    UUID const id = layer.uuid();
    DesignObjectLookup::addLayer(layer);
    // A layer made under a known scene is registered with the scene's tree before it gets here, so being
    // known does not mean it was announced: announce it unless it waits for the next tick already.
    bool queued = false;
    {
        WLock guard(&m_added);
        queued = m_added_ids.contains(id);
    }
    // The lock has been let go by now, as queueAdded takes it itself.
    if (!queued)
        queueAdded(id, AddedKind::layer);
}

void QTModelManager::addModel(Model const& model)
{
    UUID const id = model.uuid();
    {
        WLock guard(&m_added);
        // A model added again gives up its newest waiting place, so that it is announced from the
        // place it gets below, if it gets one.
        unqueueLatestAdded(id);
    }
    // Asked before the lookup takes the model in, so the answer describes the scene as it was
    // before this addition. A model of a scene not known by then is not queued here.
    bool const scene_known = hasSceneID(model.getScene().uuid(), false);
    DesignObjectLookup::addModel(model);
    if (scene_known && model.getProperty<bool>(ModelProperty::ANNOUNCE_ON_ADD))
        queueAdded(id, AddedKind::model);
}

void QTModelManager::addScene(Scene const& scene, bool application_owned)
{
    bool const is_project = scene.isOfType(Project::TypeName());
    // A new project replaces the active one: everything is cleared before the new scene comes in, so
    // that clearing never takes the new project with it.
    if (is_project && activeProject() != UUID())
        deleteObject(activeProject());
    DesignObjectLookup::addScene(scene, application_owned || scene.isApplicationOwned());
    scene.setProperty(ModelProperty::IN_FOCUS, true);
    setFocus(UUID());
    if (is_project)
        setActiveProject(scene.uuid());
    queueAdded(scene.uuid(), AddedKind::scene);
}

void QTModelManager::addCamera(DynamicPointer<Camera> const& camera)
{
    DesignObjectLookup::addCamera(camera);
    // The skybox is made as a child of the camera's own model, and the model is stamped afterwards
    // so that the change counts as a modification.
    Model const camera_model(*camera);
    Skybox skybox(camera_model.createChild());
    skybox.setupSkybox();
    camera_model.updateModifiedTime(Time::SystemTime());
    UUID const id = camera->uuid();
    // The camera manager must know the camera before a skybox is set for its id; a camera it
    // already has is not added twice.
    if (!cameraManager().hasCamera(id))
        cameraManager().addCamera(camera);
    cameraManager().setSkybox(id, skybox);
    addCameraModel(id, skybox);
    queueAdded(id, AddedKind::camera);
}

void QTModelManager::addCameraModel(UUID const& camera, Model const& model)
{
    DesignObjectLookup::addCameraModel(camera, model);
    emit onAddCameraObject(camera, model.uuid());
}

void QTModelManager::updateModelTopLevel(Model const& model)
{
    DesignObjectLookup::updateModelTopLevel(model);
    WLock guard(&m_top_level_changed);
    m_top_level_changed.add(model.uuid());
    // The count is taken from the size while the lock is held, so it matches the list. A model
    // changed twice before a tick stands in the list twice.
    m_top_level_count.store(m_top_level_changed.size(), std::memory_order_release);
}

void QTModelManager::refreshScene(UUID const& scene, bool stamp)
{
    DesignObjectLookup::refreshScene(scene, stamp);
}

Buffer<UUID> QTModelManager::sceneIDs() const
{
    Buffer<UUID> scenes;
    // Held through the loop because the root ids are walked in place; callers get a list of their
    // own and need no lock to use it.
    RLock guard = readLock();
    for (UUID const& id : rootIDs())
        if (hasSceneID(id, false))
            scenes.add(id);
    return scenes;
}

void QTModelManager::_refreshModelList()
{
    // Works on the copied list, so the read lock is no longer held by sceneIDs when a scene is
    // refreshed.
    for (UUID const& id : sceneIDs())
        refreshScene(id, false);
}

// --- Accessors -----------------------------------------------------------------------------------------

QTModelManagerView* QTModelManager::modelManagerView()
{
    if (!m_model_manager_view)
    {
        m_model_manager_view = std::make_unique<QTModelManagerView>(this, nullptr);
        // The active project is listed as it would be had it been added after the view was made: as a row
        // with its objects below it. A plain root list leaves it out as a row, and with it all it holds.
        UUID const active = activeProject();
        Buffer<UUID> roots;
        for (UUID const& id : getRootObjectIDs(false))
            if (id != active)
                roots.add(id);
        m_model_manager_view->setRootModels(roots);
        if (active != UUID() && model(active, false).isValid())
            m_model_manager_view->addModel(active);
    }
    return m_model_manager_view.get();
}

void QTModelManager::setWindowManager(WindowManager* window_manager)
{
    m_window_manager = window_manager;
}

bool QTModelManager::hasBeenModified() const
{
    return m_project_file_manager->lastSaveTime().time() < change_time.get().time();
}

// True only when three things hold: there is a valid active project, it is not a temporary one,
// and its directory has a path and exists on disk.
bool QTModelManager::hasUserSavedProject() const
{
    Model const active = model(activeProject(), false);
    if (!active.isValid() || Project(active).isTemp())
        return false;
    File const directory = m_project_file_manager->projectDirectory();
    return !directory.getPath().isEmpty() && directory.exists();
}

void QTModelManager::setProjectTimeZone() {}

bool QTModelManager::useProjectFolders() const
{
    return FileAndFolderOptions::use_project_folders.value.get();
}

DesignTaskManager* QTModelManager::taskManager()
{
    if (!m_task_manager)
        m_task_manager = std::make_unique<QTTaskManager>(this);
    return m_task_manager.get();
}

void QTModelManager::setGraphicsManager(GraphicsManagerBase* manager)
{
    m_graphics_manager = manager;
}

// Returns the manager that was set, or makes one through the default factory on the first call.
// The result may be null: without a factory, when the factory makes none, or once destruction has
// begun.
GraphicsManagerBase* QTModelManager::graphicsManager()
{
    if (m_graphics_manager == nullptr && !m_graphics_released)
    {
        if (GraphicsManagerFactory* factory = GraphicsManagerFactory::DefaultFactory())
        {
            m_graphics_manager = factory->create(this);
            // Only managers made here enter this list, which the destructor empties; one handed in
            // through setGraphicsManager stays out of it.
            if (m_graphics_manager != nullptr)
                m_made_graphics_managers.emplace_back(m_graphics_manager);
        }
    }
    return m_graphics_manager;
}

// The mutex lets several threads ask at once and still get the same manager. The caller receives a
// shared pointer, so the library manager stays alive for as long as it is in use, even after the
// destructor drops its own reference.
DynamicPointer<LibraryManager> QTModelManager::libraryManager()
{
    std::lock_guard<std::mutex> const lock(m_library_mutex);
    // The folder is not made here: a missing folder is an empty library.
    if (m_library_manager.isNull())
        m_library_manager = DynamicPointer<LibraryManager>(new LibraryManager(this, FileResource::PathToUserLibrary()));
    return m_library_manager;
}

void QTModelManager::setRequestDeploymentCallback(String const& name, std::function<void(UUID const&)> const& callback)
{
    m_request_deployment_callbacks.insert_or_assign(name, callback);
}

// --- Timed update ----------------------------------------------------------------------------------

void QTModelManager::startQTUpdate(TimeSpan const& period)
{
    // The timer counts whole milliseconds and the fraction is cut off: 0.5 s becomes 500, and
    // 0.0105 s becomes 10.
    m_update_timer.start(static_cast<int>(std::trunc(period.seconds() * 1000.0)));
}

void QTModelManager::stopQTUpdate()
{
    m_update_timer.stop();
}

void QTModelManager::stopAll()
{
    stopQTUpdate();
}

// Runs a tick at once on the caller's thread. Exceptions reach the caller here, unlike in
// qtUpdate.
void QTModelManager::requestQTUpdate()
{
    _qtUpdate(Time::SystemTime());
}

// The timer's slot. Exceptions must not travel through Qt's event loop, so each kind ends here in
// an error dialog, and the timer goes on with the next tick.
void QTModelManager::qtUpdate()
{
    try
    {
        _qtUpdate(Time::SystemTime());
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(Exception(error), nullptr);
    }
    catch (std::exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(
            Exception(TranslatedString(Translator::DefaultLabel("Internal UI Error"), "Internal UI Error"),
                      TranslatedString(String(error.what()))),
            nullptr);
    }
    catch (...)
    {
        QTErrorDialog::CreateErrorDialog(
            Exception(TranslatedString(Translator::DefaultLabel("UI Error"), "UI Error"),
                      TranslatedString(Translator::DefaultLabel("Unknown error while updating the scene structure"),
                                       "Unknown error while updating the scene structure")),
            nullptr);
    }
}

void QTModelManager::update(Time const& time, std::function<void()> const& service)
{
    DesignObjectLookup::update(time, service);
    m_project_file_manager->update(time);
}

void QTModelManager::_qtUpdate(Time const& time)
{
    // A slot or the service callback can lead back here while a tick is running, for instance
    // through requestQTUpdate. The inner call returns at once, as the outer one is still working
    // through the queues.
    if (m_updating)
        return;
    FlagGuard updating(m_updating);
    Thread* const thread = updateThread();
    if (thread == nullptr || !thread->isRunning())
        update(time, [] { QTTools::ServiceQT(); });
    // Deletions go before additions, and additions before modifications, so a listener hears of a
    // new object before it hears of changes to it.
    _qtUpdateDeleted();
    _qtUpdateAdded();
    // Tried like every other lock of the tick, so that a long write elsewhere never stalls the user
    // interface; the modifications then wait for a later tick.
    RLock guard = tryReadLock(10);
    if (guard.isLocked())
    {
        _qtUpdateModified();
        // This time was taken before the tick began its work, so a change stamped while the tick
        // runs is not older than it and is found next time. When the lock was not free the old
        // time stays, and the next comparison covers the longer span.
        m_last_ui_update_time = time;
    }
}

// Announces the queued ids and empties the queue, all under the lookup's write lock. If that lock
// is not free, queue and count stay as they are and a later tick tries again.
void QTModelManager::drainDeletions(Buffer<UUID>& queue, std::atomic<std::uint32_t>& count, bool release_memory)
{
    if (count.load(std::memory_order_acquire) == 0)
        return;
    WLock lookup_guard = tryWriteLock(10);
    if (!lookup_guard.isLocked())
        return;
    WLock queue_guard(&queue);
    Buffer<UUID> const ids = queue;
    // The whole batch is announced before the single objects, while their records are still in the
    // lookup's table.
    emit onDeleteObjects(ids);
    for (UUID const& id : ids)
        _qtUpdateDeleted(id);
    if (release_memory)
    {
        WLock cleanup_guard(&m_cleanup);
        m_cleanup.addAll(ids);
    }
    queue.clear();
    count.store(0, std::memory_order_release);
    // Only the first batch since the last clean-up sends the signal; later ones add their ids to
    // the list that the waiting clean-up will take.
    if (release_memory && !m_cleanup_requested.exchange(true))
        emit onCleanupRequestSignal();
}

void QTModelManager::_qtUpdateDeleted()
{
    // Both queues are announced alike, but only the ids of the first are handed on to have their
    // memory released.
    drainDeletions(m_deleted, m_deleted_count, true);
    drainDeletions(m_erased, m_erased_count, false);
}

void QTModelManager::_qtUpdateDeleted(UUID id)
{
    DesignObject object;
    {
        RLock guard = readLock();
        auto const found = objectTable().find(id);
        if (found == objectTable().end())
            return;
        // Taken out of the table here because the type tests below need it. An id with no record
        // is passed over without a signal.
        object = DesignObject(found->second);
    }
    Buffer<UUID> const selection = selected();
    // The selection falls back to the object before the deleted one. With A, B and C selected,
    // deleting B leaves A alone selected, and deleting A leaves nothing selected.
    std::uint32_t const position = selection.indexOf(id);
    if (position != Buffer<UUID>::npos)
    {
        WLock guard(&m_selection);
        if (position == 0)
            setSelected(Buffer<UUID>());
        else
            setSelected(Buffer<UUID>{selection[position - 1]});
    }
    if (DynamicPointer<QTDesignObject> const handle = cachedQTObject(id))
        handle->deleteModel(id);
    // The first matching type decides, so an object gives at most one typed signal. The general
    // signal below follows in any case.
    if (object.isDesignType(0x80))
        emit onDeleteCamera(id);
    else if (object.isDesignType(0x40))
        emit onDeleteModel(id);
    else if (object.isDesignType(0x01))
        emit onDeleteModel(id);
    else if (object.isDesignType(0x02))
        emit onDeleteGeometry(id);
    else if (object.isDesignType(0x04))
        emit onDeleteMaterial(id);
    emit onDeleteObject(id);
}

// Finds what the id is in the lookup now, the first match deciding. Returns false and leaves kind
// untouched when no table has the id.
bool QTModelManager::classifyAdded(UUID const& id, AddedKind& kind) const
{
    // Cameras first: a camera's record also counts as a model, so it would otherwise never be announced
    // as a camera.
    if (hasCamera(id))
        kind = AddedKind::camera;
    else if (hasSceneID(id, false))
        kind = AddedKind::scene;
    else if (hasLayerID(id, false))
        kind = AddedKind::layer;
    else if (hasModelID(id, false))
        kind = AddedKind::model;
    else if (hasGeometryID(id, false))
        kind = AddedKind::geometry;
    else if (hasMaterialID(id, false))
        kind = AddedKind::material;
    else
        return false;
    return true;
}

void QTModelManager::_qtUpdateAdded()
{
    if (m_added_count.load(std::memory_order_acquire) == 0)
        return;
    Buffer<AddedPlace> places;
    Dictionary<UUID, AddedEntry> entries;
    {
        WLock guard(&m_added);
        // Both containers are swapped out together, since the entries belong to these places. The
        // signals then go out without the queue's lock, and what a slot adds meanwhile waits for
        // the next tick.
        places.swap(m_added);
        entries.swap(m_added_ids);
        m_added_count.store(0, std::memory_order_release);
    }
    Buffer<UUID> scenes;
    Buffer<UUID> layers;
    Buffer<UUID> models;
    Buffer<UUID> geometries;
    Buffer<UUID> materials;
    // A writer elsewhere must not delay the additions: without the lookup's lock they are sorted by what
    // they were when queued (deletions take ids out of the queue, so every id is still held).
    RLock lookup_guard = tryReadLock(10);
    bool const checked = lookup_guard.isLocked();
    for (AddedPlace const& place : places)
    {
        if (!place.queued)
            continue;
        UUID const& id = place.id;
        AddedKind kind = AddedKind::model;
        if (checked)
        {
            // An id the lookup no longer knows is dropped without a signal.
            if (!classifyAdded(id, kind))
                continue;
        }
        else
        {
            auto const found = entries.find(id);
            if (found == entries.end())
                continue;
            kind = found->second.kind;
        }
        switch (kind)
        {
        case AddedKind::camera:
            // Cameras are announced one by one during the loop, so ahead of the grouped signals
            // and, if the lookup's lock was obtained, while it is held.
            emit onAddCamera(id);
            break;
        case AddedKind::scene:
            scenes.add(id);
            break;
        case AddedKind::layer:
            layers.add(id);
            break;
        case AddedKind::model:
            models.add(id);
            break;
        case AddedKind::geometry:
            geometries.add(id);
            break;
        case AddedKind::material:
            materials.add(id);
            break;
        }
    }
    // Lets go of the lookup's lock before the grouped signals, so that their slots do not run
    // under it.
    lookup_guard = RLock(nullptr);
    // Containers come first: scenes, then layers, then models. A listener thus hears of a new
    // scene before the models that came with it.
    if (!scenes.isEmpty())
        emit onAddScene(scenes);
    if (!layers.isEmpty())
        emit addLayerSignal(layers);
    if (!models.isEmpty())
        emit onAddModel(models);
    if (!materials.isEmpty())
        emit onAddMaterial(materials);
    if (!geometries.isEmpty())
        emit onAddGeometry(geometries);
}

void QTModelManager::_qtUpdateModified()
{
    RLock guard = tryReadLock(10);
    if (!guard.isLocked())
        return;
    Time const last = m_last_ui_update_time;
    Model const active = model(activeProject(), false);
    if (active.isValid() && active.getModifiedTime().time() > last.time())
        m_project_file_manager->updateActiveProjectFolder(ProjectFileManager::move, nullptr);

    // Cleared here as well as at the end, because an exception from a slot could have left ids of
    // an earlier tick behind.
    m_modified_geometries.clear();
    Buffer<UUID> list;
    // The models whose own material changed: panes that show a model's material follow the model's handle.
    Buffer<UUID> material_owners;
    for (auto const& [id, record] : materialTable())
    {
        DesignObject const material(record);
        if (material.getModifiedTime().time() > last.time() && !material.getProperty<bool>(ModelProperty::INTERNAL))
        {
            list.add(id);
            Model const owner = Material(material).getParent();
            // Several changed materials of one model yield a single entry, so its handle is not
            // told once for each of them.
            if (owner.isValid() && !material_owners.contains(owner.uuid()))
                material_owners.add(owner.uuid());
        }
    }
    for (UUID const& id : rootIDs())
        _qtUpdateModelModified(id, list);

    if (m_top_level_count.load(std::memory_order_acquire) != 0)
    {
        Buffer<UUID> changed;
        {
            WLock queue_guard(&m_top_level_changed);
            // Swapped out under the queue's lock and announced after it is released, so a slot may
            // cause further top-level changes.
            changed.swap(m_top_level_changed);
            m_top_level_count.store(0, std::memory_order_release);
        }
        emit onModelTopLevelChange(changed);
    }

    for (auto const& [id, record] : layerTable())
    {
        DesignObject const layer(record);
        if (layer.getModifiedTime().time() > last.time() && !layer.getProperty<bool>(ModelProperty::INTERNAL))
        {
            list.add(id);
            emit layerUpdatedSignal(id);
        }
    }

    // The list holds materials first, then models, then layers. It is announced as a whole, and
    // then once for each id, with the handle's own signal if a handle is cached.
    if (!list.isEmpty())
    {
        emit onObjectUpdatedSignal(list);
        for (UUID const& id : list)
        {
            emit onRefreshObject(id);
            if (DynamicPointer<QTDesignObject> const handle = cachedQTObject(id))
                handle->updateObject();
        }
        // An owner that is itself in the list has had its update just above and is not told again.
        for (UUID const& id : material_owners)
            if (!list.contains(id))
                if (DynamicPointer<QTDesignObject> const handle = cachedQTObject(id))
                    handle->updateObject();
    }
    // Changed geometries are told only to their own handles (the panes that show them): the scene-wide
    // signals stay about models, materials and layers.
    for (UUID const& id : m_modified_geometries)
        if (DynamicPointer<QTDesignObject> const handle = cachedQTObject(id))
            handle->updateObject();
    m_modified_geometries.clear();
}

// Walks one root's tree and collects the models and geometries stamped at or after the last tick.
// The caller must hold the lookup's read lock, as the table and the tree are read without taking
// it here.
void QTModelManager::_qtUpdateModelModified(UUID id, Buffer<UUID>& list)
{
    auto const found = objectTable().find(id);
    if (found == objectTable().end())
        return;
    Model const root(found->second);
    std::uint64_t const last = m_last_ui_update_time.time();
    if (!root.isValid() || root.getDescModifiedTime(true).time() < last)
        return;
    // A geometry's stamp raises its owner's descendant time, so the walk reaches every changed geometry.
    BasicModelIterator iterator(
        [&](Model const&, Geometry const& geometry)
        {
            // A stamp equal to the last tick's time counts as changed: with a last tick at 100, a
            // geometry stamped 100 is taken and one stamped 99 is not.
            if (geometry.getModifiedTime().time() >= last)
                m_modified_geometries.add(geometry.uuid());
            return ModelIterator::parse_children;
        });
    // Internal models are filtered out of the walk, as internal materials and layers are left out
    // of the list.
    iterator.setModelFilter([](Model const& model) { return !model.getProperty<bool>(ModelProperty::INTERNAL); });
    iterator.setModelCallback(
        [&](Model const& model)
        {
            UUID const model_id = model.uuid();
            if (model.getModifiedTime().time() >= last)
                list.add(model_id);
            // Prunes subtrees without recent changes. With a last tick at 100, a model stamped 90
            // whose descendants reach 120 is not listed itself, but its handle reports a changed
            // descendant and the walk goes on below it.
            if (model.getDescModifiedTime(false).time() < last)
                return ModelIterator::skip_children;
            if (DynamicPointer<QTDesignObject> const handle = cachedQTObject(model_id))
                handle->updateDescendent();
            return ModelIterator::parse_children;
        });
    iterator.parseAll(root);
}

// Releases the memory of deleted objects under the lookup's write lock. The graphics manager goes
// first, while the lookup still has the objects, and it is asked even when no ids are waiting.
void QTModelManager::_cleanupMemory()
{
    WLock guard = writeLock();
    if (m_graphics_manager != nullptr)
        m_graphics_manager->cleanupMemory();
    // Lowered before the ids are taken: the next batch of deletions finds the flag down and sends
    // a signal of its own.
    if (!m_cleanup_requested.exchange(false))
        return;
    Buffer<UUID> ids;
    {
        WLock cleanup_guard(&m_cleanup);
        ids.swap(m_cleanup);
    }
    DesignObjectLookup::cleanupMemory(ids);
    // The cache gives up its handles last. A handle that something else still shares lives on, but
    // only as an id.
    WLock cache_guard(&m_qt_objects);
    for (UUID const& id : ids)
        m_qt_objects.erase(id);
}
} // namespace KALTO
