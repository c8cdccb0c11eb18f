#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"
#include "KALTO/ModelManager/DesignMetaTypes.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Selection/SelectionTreeManager.h"
#include "Outside/Design/Types/SnapLocation.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QMetaType>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QMimeData;

namespace KALTO
{
class CachedFactoryIOThread;
class ContextMenuManager;
class FactoryParameters;
class GraphicsManagerBase;
class LibraryManager;
class ProjectFileManager;
class QTTaskManager;
class QTModelManagerView;
class WindowManager;

/// The one registry of design objects of the running application, as a Qt object.
///
/// Additions, deletions, erasures and top-level changes reach the lookup from any thread and are queued;
/// a tick on the user-interface thread (the update timer, or requestQTUpdate) drains the queues and emits
/// the signals below in a fixed order: deletions, additions, modifications. Selection, focus, command,
/// active-project and active-layer changes are signalled at once by the operation that makes them.
///
/// Invariants: the selection is sorted by the unsigned bytes of the ids and holds each id once; the
/// Qt-object cache holds at most one handle per id; each queue, the selection and the cache is guarded by
/// the lock registry's lock on its own address, always taken after the lookup's lock when both are held.
/// The queue sizes are mirrored in atomics so that an idle tick looks at them without locking.
class QTModelManager : public QObject, public DesignObjectLookup
{
    Q_OBJECT

  public:
    QTModelManager();
    /// Stops the timer, frees the graphics manager the factory made (its captures and sessions still
    /// find this manager whole), then stops the lookup's update thread and the save thread (joined)
    /// before anything they read goes.
    ~QTModelManager() override;
    QTModelManager(QTModelManager const&) = delete;
    QTModelManager& operator=(QTModelManager const&) = delete;

    /// Registers UUID, Buffer<UUID> and SnapLocation for queued connections; also done by the
    /// constructor.
    static void RegisterMetaTypes();
    /// Orders ids by their sixteen bytes compared as unsigned values.
    [[nodiscard]] static bool IDLess(UUID const& a, UUID const& b) noexcept;

  signals:
    void canExitApplicationSignal(bool can_exit);
    void canOpenProjectSignal(bool can_open_project);
    void canImportFileSignal(bool can_import_file);
    void onClearAllSignal();
    void onRefreshObject(UUID id);
    void onAddScene(Buffer<UUID> id);
    void onModelTopLevelChange(Buffer<UUID> id);
    void onAddModel(Buffer<UUID> id);
    void onAddCamera(UUID id);
    void onAddMaterial(Buffer<UUID> id);
    void addLayerSignal(Buffer<UUID> id);
    void onActiveProjectChanged(UUID id);
    void onCommandExecutedSignal(UUID id);
    void onAddGeometry(Buffer<UUID> id);
    void onAddCommand(UUID id);
    void onAddCameraObject(UUID camera, UUID object);
    void onShowPropertiesRequested(UUID object);
    void onZoomToModel(SnapLocation location, UUID id, UUID camera);
    void onZoomToModel(SnapLocation location, UUID id);
    void onDeleteObjects(Buffer<UUID> ids);
    void onDeleteModel(UUID id);
    void onDeleteGeometry(UUID id);
    void onDeleteMaterial(UUID id);
    void onDeleteCamera(UUID id);
    void onDeleteObject(UUID id);
    void onDeleteCommand(UUID id);
    void onCleanupRequestSignal();
    void onObjectUpdatedSignal(Buffer<UUID> ids);
    void layerUpdatedSignal(UUID id);
    void activeLayerChangedSignal(UUID id);
    void onUpdateCommand(UUID id);
    void onSelectedSignal(Buffer<UUID> ids, bool selected);
    void onSwapSelectedSignal(Buffer<UUID> old_selected, Buffer<UUID> new_selected);
    void onUpdateFocus(UUID id, bool focussed);

  public slots:
    /// Clears the selection and moves the focus to the parent of the model in focus (none at the top).
    void popFocus();
    /// Makes the focus the whole selection (also when nothing is in focus).
    void setSelectedToFocus();
    /// Moves the focus; the invalid id puts everything in focus again.
    void setFocus(UUID id);

  protected slots:
    /// One tick now, with every error shown in a dialog.
    void qtUpdate();

  private slots:
    /// Releases the deleted objects queued for clean-up; reached through the queued clean-up signal.
    void _cleanupMemory();
    void _refreshModelList();

  public:
    // --- Object handles, properties and files ------------------------------------------------------
    /// The application's one shared scene item model, made (without a Qt parent) and given the root
    /// objects on the first call; the manager keeps it for its own life. User-interface thread.
    virtual QTModelManagerView* modelManagerView();
    /// The one shared handle of the object; empty for the invalid id and for ids the lookup lacks.
    virtual DynamicPointer<QTDesignObject> getQTObject(UUID id);
    /// One entry per id, in order, empty entries included.
    virtual Buffer<DynamicPointer<QTDesignObject>> getQTObjectsByID(Buffer<UUID> const& ids);
    virtual void ShowProperties(ShowPropertiesSettings const& settings);
    virtual void setWindowManager(WindowManager* window_manager);
    /// A copy of the selection.
    [[nodiscard]] virtual Buffer<UUID> selected() const;
    /// The user's model library, made on the first call on the user library folder and shared after.
    virtual DynamicPointer<LibraryManager> libraryManager();
    /// Whether one of the dropped local files exists and can be read.
    [[nodiscard]] virtual bool canProcessMimeData(QMimeData const* mime) const;
    /// Hands the dropped local files that can be read to the window manager's import flow.
    virtual void processMimeData(QMimeData const* mime, PopupInfo popup);
    /// Keeps the visible, exportable models of the request and hands it to the window manager.
    virtual void exportModels(ExportRequest request);
    /// Called on the save thread with the outcome of the background run that wrote the request.
    using SaveCallback = std::function<void(bool)>;
    /// Writes the objects through the format registry: with wait at once (the result is the outcome; a
    /// failure is also shown), otherwise on the save thread (the result tells whether it was handed over;
    /// on_done gets the outcome). False when nothing is left to write.
    virtual bool saveModel(FactoryParameters& parameters, bool wait, SaveCallback const& on_done = {});
    /// Waits until every background save handed over so far has been written and its outcome told.
    void waitForSaves();

    // --- Timed update ------------------------------------------------------------------------------
    virtual void startQTUpdate(TimeSpan const& period);
    virtual void stopQTUpdate();
    virtual void stopAll();
    /// Removes the ids from the selection.
    virtual void removeSelected(Buffer<UUID> ids);
    /// The lookup changed after the last save.
    [[nodiscard]] virtual bool hasBeenModified() const;
    /// One tick now; what it throws reaches the caller.
    virtual void requestQTUpdate();
    [[nodiscard]] virtual bool hasUserSavedProject() const;
    virtual void setProjectTimeZone();
    [[nodiscard]] virtual bool useProjectFolders() const;

    // --- Lookup operations -------------------------------------------------------------------------
    void addScene(Scene const& scene, bool application_owned) override;
    void addMaterial(Material const& material) override;
    void addGeometry(Geometry const& geometry) override;
    void addModel(Model const& model) override;
    void addCameraModel(UUID const& camera, Model const& model) override;
    void addLayer(Model const& layer) override;
    void clearSelected() override;
    void setSelected(Buffer<UUID> ids) override;
    void appendSelected(Buffer<UUID> ids) override;
    /// The selection made through this manager (the one `selected` gives).
    [[nodiscard]] Buffer<UUID> selectedIDs() const override;
    void refreshScene(UUID const& scene, bool stamp) override;
    void updateModelTopLevel(Model const& model) override;
    void deleteObject(UUID const& id) override;
    void eraseModel(UUID const& id) override;
    Model restoreModel(UUID const& id) override;
    void setActiveLayer(UUID const& id) override;
    void setActiveProject(UUID const& id) override;
    void addCamera(DynamicPointer<Camera> const& camera) override;
    LogManager* logManager() override;
    DesignTaskManager* taskManager() override;
    void postCommand(DynamicPointer<DesignCommand> const& command) override;
    void runCommand(DynamicPointer<DesignCommand> const& command) override;
    void finishCommand(DynamicPointer<DesignCommand> const& command) override;
    void clearAll() override;
    /// The lookup's periodic work, then the project file manager's.
    void update(Time const& time, std::function<void()> const& service) override;

    // --- Accessors and selection -------------------------------------------------------------------
    [[nodiscard]] WindowManager* windowManager() const { return m_window_manager; }
    /// The one object context menu of every view, made with the manager and kept for its life.
    [[nodiscard]] ContextMenuManager* contextMenuManager() const { return m_context_menu_manager.get(); }
    [[nodiscard]] ProjectFileManager* projectFileManager() const { return m_project_file_manager.get(); }
    /// Replaces the graphics manager; the previous one is left alone. A manager set here stays its
    /// setter's; the one the factory made stays this manager's until its end, also when replaced.
    void setGraphicsManager(GraphicsManagerBase* manager);
    /// Made by the default graphics-manager factory on first need and freed by the destructor; null
    /// while no factory is set, and from the start of the destructor on.
    GraphicsManagerBase* graphicsManager();
    /// Selects one object; with emit announced as a selection of that id.
    void addSelected(UUID const& id, bool emit);
    /// Deselects one object; with emit announced as a deselection of that id.
    void popSelected(UUID const& id, bool emit);
    void setRequestDeploymentCallback(String const& name, std::function<void(UUID const&)> const& callback);
    [[nodiscard]] Dictionary<String, std::function<void(UUID const&)>>& requestDeploymentCallbacks()
    {
        return m_request_deployment_callbacks;
    }

  private:
    virtual void _qtUpdate(Time const& time);
    virtual void _qtUpdateDeleted();
    virtual void _qtUpdateDeleted(UUID id);
    virtual void _qtUpdateAdded();
    virtual void _qtUpdateModified();
    virtual void _qtUpdateModelModified(UUID id, Buffer<UUID>& list);

    /// Drains one of the deletion queues under the lookup's write lock (tried for 10 ms).
    void drainDeletions(Buffer<UUID>& queue, std::atomic<std::uint32_t>& count, bool release_memory);
    /// What an id of the added queue was when it was queued.
    enum class AddedKind : std::uint8_t
    {
        scene,
        layer,
        model,
        geometry,
        material,
        camera
    };
    /// One place of the added queue, in the order of queueing. A place taken out before the tick stays,
    /// marked, so that taking one out moves nothing.
    struct AddedPlace
    {
        UUID id;
        /// The id's place queued before this one; read only while the id has more places queued.
        std::uint32_t previous;
        bool queued;
    };
    /// The queued places of one id, and what it was when it was last queued.
    struct AddedEntry
    {
        AddedKind kind = AddedKind::model;
        std::uint32_t last = 0;
        std::uint32_t count = 0;
    };
    /// Removes every occurrence of the id from the added queue (under its lock).
    void removeFromAdded(UUID const& id);
    void queueAdded(UUID const& id, AddedKind kind);
    /// Takes the id's latest place out of the added queue; false when it has none. The caller holds the
    /// queue's lock.
    bool unqueueLatestAdded(UUID const& id);
    /// The class of an added id by the lookup's tables; false when the lookup no longer knows it.
    [[nodiscard]] bool classifyAdded(UUID const& id, AddedKind& kind) const;
    /// Writes the selected flag, stamps the object with the time given and tells the selection effect.
    void markSelected(DesignObject const& object, bool selected, Time const& stamp);
    // The selection's own steps; the caller holds the selection's write lock. One id: selects the object
    // unless it is selected or not valid (whether it did), leaving the sorted list to the caller. Sorted
    // ids: selects each and merges those it took into the list in one pass.
    bool takeIntoSelection(UUID const& id, bool emit_signal, Time const& stamp);
    void takeIntoSelection(Buffer<UUID> const& sorted_ids);
    // Deselects a selected, valid object (whether it did), leaving the list to the caller; for several ids
    // the list is filtered in one pass.
    bool dropFromSelection(UUID const& id, Time const& stamp);
    void dropFromSelection(Buffer<UUID> const& ids);
    /// Queues a deletion (or erasure) of a held, not internal object and hands it to the lookup.
    void queueRemoval(UUID const& id, bool erase);
    /// The ids of the lookup's scenes.
    [[nodiscard]] Buffer<UUID> sceneIDs() const;
    /// Sets or clears the in-focus flag of every scene.
    void setScenesInFocus(bool in_focus);
    /// The handle cached for the id, or an empty pointer (read under the cache's lock).
    [[nodiscard]] DynamicPointer<QTDesignObject> cachedQTObject(UUID const& id) const;
    void onFrameRateChanged();
    void onUseProjectionChanged();

    SelectionTreeManager m_selection_tree_manager;
    Time m_last_ui_update_time{0};
    UUID m_focus;
    QTimer m_update_timer;
    Buffer<AddedPlace> m_added;
    // Each queued id, kept with the added queue under its lock, so that an id is found or taken out at
    // once however long the queue. Its kind serves the addition step when another thread holds the
    // lookup's lock, so that additions are never delayed.
    Dictionary<UUID, AddedEntry> m_added_ids;
    Buffer<UUID> m_deleted;
    Buffer<UUID> m_erased;
    // Sorted by IDLess; m_selected_ids holds the same ids, so that an id is found at once however large the
    // selection. Both change together under the lock of m_selection.
    Buffer<UUID> m_selection;
    Dictionary<UUID, bool> m_selected_ids;
    Buffer<UUID> m_cleanup;
    Buffer<UUID> m_top_level_changed;
    // Geometries the modification step found changed; filled and emptied within one step.
    Buffer<UUID> m_modified_geometries;
    Dictionary<UUID, DynamicPointer<QTDesignObject>> m_qt_objects;
    WindowManager* m_window_manager = nullptr;
    std::unique_ptr<ProjectFileManager> m_project_file_manager;
    GraphicsManagerBase* m_graphics_manager = nullptr;
    // The ones the default factory made (more than one only when one was replaced and asked for again):
    // they serve this manager alone and go with it, newest first.
    std::vector<std::unique_ptr<GraphicsManagerBase>> m_made_graphics_managers;
    // Set when the destructor starts, so that nothing makes a graphics manager again.
    bool m_graphics_released = false;
    std::unique_ptr<CachedFactoryIOThread> m_save_thread;
    std::atomic<bool> m_cleanup_requested{false};
    bool m_updating = false;
    Dictionary<String, std::function<void(UUID const&)>> m_request_deployment_callbacks;

    std::atomic<std::uint32_t> m_added_count{0};
    std::atomic<std::uint32_t> m_deleted_count{0};
    std::atomic<std::uint32_t> m_erased_count{0};
    std::atomic<std::uint32_t> m_top_level_count{0};
    std::unique_ptr<QTTaskManager> m_task_manager;
    bool m_log_manager_connected = false;
    // Outcomes owed to the callers of background saves, oldest first.
    std::mutex m_save_mutex;
    std::vector<SaveCallback> m_save_callbacks;
    // Background saves handed over whose outcome has not been told yet.
    std::atomic<std::uint32_t> m_saves_in_flight{0};
    std::mutex m_library_mutex;
    DynamicPointer<LibraryManager> m_library_manager;
    std::unique_ptr<ContextMenuManager> m_context_menu_manager;
    std::unique_ptr<QTModelManagerView> m_model_manager_view;
};
} // namespace KALTO
