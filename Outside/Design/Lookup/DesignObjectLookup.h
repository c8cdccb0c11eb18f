#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Settings/Resource.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Design/Cameras/AutoZoomFocus.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Design/Lookup/DesignObjectUpdateTarget.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Selection/DesignSelection.h"
#include "Outside/Design/Selection/SelectionEffect.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KALTO
{
class DesignTaskManager;
class ModelEditController;
class SelectionController;
class Exception;
class LogManager;
class RWLock;
class Thread;

/// The registry of the design objects of one project: every held object by id, the top-level models
/// (scenes) in the order added, materials, layers, cameras and their models, the selection and the
/// active project and layer, guarded by one re-entrant lock of the lock registry keyed by lockPtr().
///
/// Every table change takes the write lock itself; derived classes read the tables through the
/// protected accessors while they hold the read lock. The lookup's lock is taken before any object's.
/// Deleted and erased objects stay in the tree and the object table, invisible to live calls, until
/// cleanupMemory lets them go. Handles of held objects stay usable after the lookup is gone.
class DesignObjectLookup
{
  public:
    DesignObjectLookup();
    /// Derived destructors stop the update thread first.
    virtual ~DesignObjectLookup();
    DesignObjectLookup(DesignObjectLookup const&) = delete;
    DesignObjectLookup& operator=(DesignObjectLookup const&) = delete;

    // --- Locks ---------------------------------------------------------------------------------------
    [[nodiscard]] RLock readLock() const;
    [[nodiscard]] WLock writeLock() const;
    /// Waits at most that many milliseconds; isLocked() is false when the lock was not obtained.
    [[nodiscard]] RLock tryReadLock(unsigned milliseconds) const;
    /// Waits at most that many milliseconds, counted as a waiting writer meanwhile.
    [[nodiscard]] WLock tryWriteLock(unsigned milliseconds) const;
    /// The address that keys the lookup's lock in the lock registry.
    [[nodiscard]] void const* lockPtr() const noexcept { return this; }

    // --- Virtual operations --------------------------------------------------------------------------
    /// Takes the scene and every object below it into the lookup.
    virtual void addScene(Scene const& scene, bool application_owned);
    virtual void addMaterial(Material const& material);
    virtual void addGeometry(Geometry const& geometry);
    /// Takes the model's tree in; its top-level model goes through addScene first when it is unknown.
    virtual void addModel(Model const& model);
    virtual void addCameraModel(UUID const& camera, Model const& model);
    virtual void addLayer(Model const& layer);
    virtual void clearSelected();
    /// Makes the ids the selection (kept sorted); objects that enter or leave it get their selected cell
    /// written and are stamped.
    virtual void setSelected(Buffer<UUID> ids);
    virtual void appendSelected(Buffer<UUID> ids);
    /// Registers the models made under the scene since it was added; with stamp, stamps the scene.
    virtual void refreshScene(UUID const& scene, bool stamp);
    /// Re-files a model whose parent changed.
    virtual void updateModelTopLevel(Model const& model);
    /// Marks the object and its subtree deleted; nothing for an unknown id.
    virtual void deleteObject(UUID const& id);
    /// Marks the model and its subtree deleted and erased; nothing for an unknown id.
    virtual void eraseModel(UUID const& id);
    /// Clears the marks of a held model and returns it; empty when the lookup does not hold it.
    virtual Model restoreModel(UUID const& id);
    virtual void setActiveLayer(UUID const& id);
    virtual void setActiveProject(UUID const& id);
    virtual void addCamera(DynamicPointer<Camera> const& camera);
    /// Made on first request.
    virtual LogManager* logManager();
    /// None here; a model manager builds one.
    virtual DesignTaskManager* taskManager();
    /// Empties every table, the selection and the active project and layer; handles elsewhere keep their
    /// objects.
    virtual void clearAll();
    /// The periodic work: with a project active and changes since the last call, raises change_time and
    /// requests an auto-save (and a checkpoint once per checkpoint period). Without changes it reads one
    /// atomic only.
    virtual void update(Time const& time, std::function<void()> const& service);
    /// Registers a target told of every update (after commands and cameras), in the order added; a target
    /// added twice is told once. Null is ignored.
    void addUpdateTarget(DesignObjectUpdateTarget* target);
    /// Unregisters the target. When another thread is telling it of an update, waits until that call has
    /// returned: afterwards the target is never called again and may be deleted. From within the target's
    /// own update call it returns at once.
    void removeUpdateTarget(DesignObjectUpdateTarget* target);

    // --- Queries -------------------------------------------------------------------------------------
    [[nodiscard]] DesignObject object(UUID const& id) const;
    [[nodiscard]] Model model(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] Model modelOrLayer(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] Scene scene(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] Model layer(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] Material material(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] Geometry geometry(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] bool hasObjectID(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] bool hasModelID(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] bool hasSceneID(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] bool hasLayerID(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] bool hasMaterialID(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] bool hasGeometryID(UUID const& id, bool with_deleted = false) const;
    [[nodiscard]] bool hasCamera(UUID const& id) const;

    // --- Borrowed records (the caller holds the read lock) -------------------------------------------
    /// The share of the model that model(id, with_deleted) would hand out, as the object table keeps it:
    /// no share is taken. Valid only while the caller holds the read lock; copy it into a handle to keep
    /// it. The null share when model(id, with_deleted) would be empty.
    [[nodiscard]] DesignObjectBase::Pointer const& borrowModel(UUID const& id, bool with_deleted = false) const;
    /// As borrowModel, for what modelOrLayer(id, with_deleted) would hand out.
    [[nodiscard]] DesignObjectBase::Pointer const& borrowModelOrLayer(UUID const& id, bool with_deleted = false) const;
    /// The ids of the live materials of the material table, in table order.
    [[nodiscard]] Buffer<UUID> getMaterialIDs() const;
    [[nodiscard]] DynamicPointer<Camera> getCamera(UUID const& id) const;
    /// The unset id (sixteen 0xFF bytes) when no project is active.
    [[nodiscard]] UUID activeProject() const;
    [[nodiscard]] Model activeProjectModel() const;
    [[nodiscard]] Buffer<UUID> getRootObjectIDs(bool with_application_owned) const;
    /// The ids of the live models of that type, in pre-order over the roots.
    [[nodiscard]] Buffer<UUID> getModelIDsByType(String const& type) const;
    /// The world box of the visible geometry of the root models; the NaN box when there is none.
    [[nodiscard]] Bounds<3, double> boundsOfVisible() const;
    /// Adds one empty, application-owned scene that is not a project; returns its id.
    UUID setupDefaultScene();
    /// Lets the deleted objects of those ids (with their subtrees) go.
    void cleanupMemory(Buffer<UUID> const& ids);
    /// The lookup's own design object: none.
    [[nodiscard]] DesignObject designObject() const { return DesignObject(); }

    // --- Periodic work -------------------------------------------------------------------------------
    /// Calls update(Time::SystemTime(), {}) every period on one thread; a second call changes the period.
    /// What update throws goes to on_error and the thread goes on. A period that is not positive (or not
    /// valid) stops the thread.
    void startUpdateThread(TimeSpan const& period, std::function<void(Exception const&)> on_error);
    [[nodiscard]] Thread* updateThread() const;
    void stopUpdateThread();

    // --- Change and save times -----------------------------------------------------------------------
    /// The latest change that update acted on; 0 when none.
    Resource<Time> change_time{Time(0)};
    /// The active layer's id.
    Resource<UUID> active_layer;
    void requestAutoSave();
    void requestAutoSaveCheckpoint();
    /// 0 when none was requested.
    [[nodiscard]] Time autoSaveRequestTime() const;
    [[nodiscard]] Time checkpointRequestTime() const;

  protected:
    using RecordTable = Dictionary<UUID, DesignObjectBase::Pointer>;

    /// A held object as the object table keeps it: the record with its kind and deleted mark beside it, so
    /// that a query by id reads the table's slot only. The mark follows the record's own (markSubtree tells
    /// every holder); it is written under the record's leaf lock while the holder's lock is held.
    struct HeldRecord
    {
        DesignObjectBase::Pointer record;
        std::uint8_t kind = 0;
        std::atomic<bool> deleted{false};

        HeldRecord() noexcept = default;
        HeldRecord(DesignObjectBase::Pointer held, bool deleted_mark) noexcept
            : record(std::move(held)), kind(record ? record->kind() : std::uint8_t(0)), deleted(deleted_mark)
        {
        }
        HeldRecord(HeldRecord const& other) noexcept
            : record(other.record), kind(other.kind), deleted(other.deleted.load(std::memory_order_relaxed))
        {
        }
        HeldRecord(HeldRecord&& other) noexcept
            : record(std::move(other.record)), kind(other.kind), deleted(other.deleted.load(std::memory_order_relaxed))
        {
        }
        HeldRecord& operator=(HeldRecord const& other) noexcept
        {
            record = other.record;
            kind = other.kind;
            deleted.store(other.deleted.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
        HeldRecord& operator=(HeldRecord&& other) noexcept
        {
            record = std::move(other.record);
            kind = other.kind;
            deleted.store(other.deleted.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
        /// All bits of the mask are set in the kind (as DesignObjectBase::isKind).
        [[nodiscard]] bool isKind(std::uint8_t mask) const noexcept { return mask != 0 && (kind & mask) == mask; }
        [[nodiscard]] bool isDeleted() const noexcept { return deleted.load(std::memory_order_relaxed); }
        operator DesignObjectBase::Pointer const&() const noexcept { return record; }
        DesignObjectBase* operator->() const noexcept { return record.get(); }
    };
    /// UUID::hash (the halves' exclusive or, first byte highest) without the call.
    struct HeldIdHash
    {
        std::size_t operator()(UUID const& id) const noexcept
        {
            std::uint64_t first = 0;
            std::uint64_t second = 0;
            std::memcpy(&first, id.bytes, sizeof(first));
            std::memcpy(&second, id.bytes + sizeof(first), sizeof(second));
            return static_cast<std::size_t>(__builtin_bswap64(first ^ second));
        }
    };
    using ObjectTable = Dictionary<UUID, HeldRecord, HeldIdHash>;

    // Read these while holding the read lock.
    [[nodiscard]] ObjectTable const& objectTable() const noexcept { return m_objects; }
    [[nodiscard]] Buffer<UUID> const& rootIDs() const noexcept { return m_roots; }
    [[nodiscard]] RecordTable const& materialTable() const noexcept { return m_materials; }
    [[nodiscard]] RecordTable const& layerTable() const noexcept { return m_layers; }
    [[nodiscard]] Dictionary<UUID, DynamicPointer<Camera>> const& cameraTable() const noexcept { return m_cameras; }
    [[nodiscard]] Dictionary<UUID, Buffer<UUID>> const& cameraModelTable() const noexcept { return m_camera_models; }
    /// The selection, sorted.
    [[nodiscard]] Buffer<UUID> const& selection() const noexcept { return m_selected; }

  private:
    friend class DesignObjectBase;
    class UpdateThread;

    /// Enters the record and its subtree (deleted ones included); refuses ids that other live objects
    /// hold with an Exception before anything changes.
    void registerTree(DesignObjectBase::Pointer const& top);
    /// A child just made under a held record.
    void registerCreated(DesignObjectBase::Pointer const& record);
    /// Throws the id-clash Exception when another live object holds the id.
    void checkNewID(DesignObjectBase const& record, UUID const& id) const;
    void rekeyObject(DesignObjectBase& record, UUID const& old_id, UUID const& id);
    void fileRoot(DesignObjectBase::Pointer const& record);
    void forgetRecord(DesignObjectBase::Pointer const& record);
    /// The held record of the id, or null; live only unless asked.
    DesignObjectBase* findRecord(UUID const& id, bool with_deleted) const;
    /// The table's entry of the id, or null; live only unless asked. Its kind and mark need no record read.
    HeldRecord const* findHeld(UUID const& id, bool with_deleted) const;
    DesignObjectBase::Pointer findShared(UUID const& id, bool with_deleted) const;
    void markDeleted(UUID const& id, bool erased);
    /// Copies the deleted marks of those records (as they are now) to their entries in the object table;
    /// records the table holds under another id or not at all are passed over.
    void followDeletedMarks(Buffer<DesignObjectBase::Pointer> const& records);
    /// Empties the tables under the lock (clearAll without the camera manager).
    void clearTables();
    void writeSelected(Buffer<UUID> const& ids, bool selected);

    RWLock* m_lock;
    DynamicPointer<DesignChangeClock> m_clock;
    std::atomic<std::uint64_t> m_acted_on{0};
    std::atomic<std::uint64_t> m_autosave_request{0};
    std::atomic<std::uint64_t> m_checkpoint_request{0};
    ObjectTable m_objects;
    Buffer<UUID> m_roots;
    RecordTable m_materials;
    RecordTable m_layers;
    Dictionary<UUID, DynamicPointer<Camera>> m_cameras;
    Dictionary<UUID, Buffer<UUID>> m_camera_models;
    Buffer<UUID> m_selected;
    UUID m_active_project;
    std::unique_ptr<LogManager> m_log_manager;
    std::unique_ptr<UpdateThread> m_update_thread;

    /// Tells the update targets, each one only while it is still registered.
    void updateTargets(Time const& time);
    struct RunningTarget
    {
        DesignObjectUpdateTarget* target;
        std::thread::id thread;
    };
    std::mutex m_targets_mutex;
    std::condition_variable m_target_returned;
    std::vector<DesignObjectUpdateTarget*> m_targets;
    std::vector<RunningTarget> m_running_targets;

    // --- Commands, selection and cameras -------------------------------------------------------------
  public:
    /// Queues the command with the command manager, from any thread (see DesignCommandManager::postCommand);
    /// update runs the queue.
    virtual void postCommand(DynamicPointer<DesignCommand> const& command);
    /// Runs the command at once on the calling thread.
    virtual void runCommand(DynamicPointer<DesignCommand> const& command);
    /// Called on the running thread after every run of a command, forward, undo or redo; nothing here.
    virtual void finishCommand(DynamicPointer<DesignCommand> const& command);
    [[nodiscard]] DesignCommandManager& commandManager() noexcept { return m_command_manager; }
    /// A CommandLockObject holds the command lock.
    [[nodiscard]] bool isCommandLocked() const { return m_command_manager.isCommandLocked(); }
    [[nodiscard]] CameraManager& cameraManager() noexcept { return m_camera_manager; }
    /// Installs the effect told of each model entering or leaving the selection; null removes it.
    void setSelectionEffect(std::unique_ptr<SelectionEffect> effect);
    [[nodiscard]] SelectionEffect* selectionEffect() const noexcept { return m_selection_effect.get(); }
    /// What is picked of an object: nothing is recorded until the views record picks.
    [[nodiscard]] bool hasSelectionInfo(UUID const& id) const;
    [[nodiscard]] DesignSelection getSelectionInfo(UUID const& id) const;
    /// Hands the request to the camera manager, which keeps it for the views, and to every user camera.
    void setViewportFocus(AutoZoomFocus const& focus);
    /// A new camera, not yet in the scene: a fresh random id, the format's settings, its name in property 5
    /// and a material of its own for solid primitives.
    [[nodiscard]] virtual DynamicPointer<Camera> createCamera(ViewportFormat const& format);
    /// The live top-level models of getRootObjectIDs(false).
    [[nodiscard]] Buffer<Model> getRootObjects() const;
    /// Runs the pick over the root models under the read lock.
    void processSelection(SelectionInfo& info) const;

    // --- Model queries (Lookup/DesignObjectLookupQueries.cpp) -----------------------------------------
    /// The live models of that type, in pre-order over the roots.
    [[nodiscard]] ModelBuffer getModelsByType(String const& type) const;
    /// The live models and layers of those ids, in the order given; unknown ids are left out.
    [[nodiscard]] ModelBuffer getModelsByID(Buffer<UUID> const& ids) const;
    /// The live layers of that type (any type for the empty text).
    [[nodiscard]] ModelBuffer getLayersByType(String const& type) const;
    /// The live models below those of the ids (with them, when with_self), each once, in pre-order.
    [[nodiscard]] ModelBuffer getDescendentsOf(Buffer<UUID> const& ids, bool with_self) const;
    /// The ids of the live models (layers left out) that are none of those, hold none of them and are held
    /// by none of them, in pre-order over the roots.
    [[nodiscard]] Buffer<UUID> getInverseOf(Buffer<UUID> const& ids) const;
    /// The root ids without the models of other cameras, and with the camera's own models.
    [[nodiscard]] Buffer<UUID> getRootObjectIDs(UUID const& camera, bool with_application_owned) const;
    /// A new top-level model of the camera (addCameraModel).
    Model createCameraModel(UUID const& camera);
    /// A new layer titled so under the scene (an empty handle: the active project), entered as a layer;
    /// empty without either.
    Model createLayer(Model const& scene, TranslatedString const& title);
    /// A new model for the caller to fill and then addModel: a child of the active project, or a new
    /// top-level model without one.
    Model createModel();
    /// The layer index: the live models on the layer, in pre-order over the roots.
    [[nodiscard]] ModelBuffer getModelsOnLayer(UUID const& layer_id) const;

  private:
    /// Tells the selection effect of a model that entered or left the selection.
    void tellSelectionEffect(UUID const& id, bool selected);

    /// Advances the cameras that animate; the update's only camera work while none does is one atomic read.
    void moveCameras(Time const& time);

    DesignCommandManager m_command_manager{this};
    CameraManager m_camera_manager;
    // Raised by a camera of this lookup that starts animating; update clears it while it moves them.
    std::shared_ptr<std::atomic<bool>> m_camera_motion = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<SelectionEffect> m_selection_effect;

    // --- Interactive controllers (Lookup/DesignObjectLookupControllers.cpp) ----------------------------
  public:
    /// The edit controller of the views, made on first request; one per lookup.
    [[nodiscard]] DynamicPointer<ModelEditController> editManager();
    /// The selection controller of the views, made on first request; one per lookup.
    [[nodiscard]] DynamicPointer<SelectionController> selectionController();
    /// Records what is picked of an object (its elements, such as the vertices of a point geometry).
    void setPickedElements(DesignSelection const& selection);
    /// Forgets every recorded pick.
    void clearPickedElements();
    /// A copy of the selection (sorted), taken under the read lock. A lookup keeping its selection elsewhere
    /// answers with that one.
    [[nodiscard]] virtual Buffer<UUID> selectedIDs() const;

  private:
    struct ControllerSlots;
    static std::shared_ptr<ControllerSlots> MakeControllerSlots();
    // Last, so the controllers go before everything they use.
    std::shared_ptr<ControllerSlots> m_controller_slots = MakeControllerSlots();
};
} // namespace KALTO
