// Selection, focus, commands, the active project and layer, deletion and clearing of the model manager.
#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <algorithm>
#include <cmath>

namespace KALTO
{
namespace
{
/// Sorts ids by their unsigned bytes.
void SortIDs(Buffer<UUID>& ids)
{
    // Duplicates are kept, side by side; takeIntoSelection skips the second occurrence, so they
    // never reach the selection twice.
    std::sort(ids.begin(), ids.end(), &QTModelManager::IDLess);
}

/// The ids of the sorted list a that the sorted list b lacks, in order.
Buffer<UUID> Difference(Buffer<UUID> const& a, Buffer<UUID> const& b)
{
    // One pass over both lists: the cursor into b only moves forward, so both must be sorted by
    // IDLess or ids would be missed. With a = 1, 3, 5 and b = 3, 4: 1 is added because the cursor
    // stands at 3, 3 matches and is skipped, then the cursor runs past 4 to the end and 5 is
    // added.
    Buffer<UUID> result;
    UUID const* other = b.begin();
    for (UUID const& id : a)
    {
        while (other != b.end() && QTModelManager::IDLess(*other, id))
            ++other;
        if (other == b.end() || !(*other == id))
            result.add(id);
    }
    return result;
}

bool SameIDs(Buffer<UUID> const& a, Buffer<UUID> const& b)
{
    // Compares place by place, so the answer is about sets only when both lists are sorted. A
    // duplicate in one list makes the sizes differ.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
} // namespace

// --- Selection ---------------------------------------------------------------------------------------

Buffer<UUID> QTModelManager::selected() const
{
    RLock guard(&m_selection);
    return m_selection;
}

Buffer<UUID> QTModelManager::selectedIDs() const
{
    return selected();
}

void QTModelManager::markSelected(DesignObject const& object, bool selected, Time const& stamp)
{
    object.setProperty(ModelProperty::SELECTED, selected);
    {
        // The stamp lets the views show the new selection; choosing what to look at is no change of the project.
        QuietDesignChanges const quiet;
        object.updateDesignModifiedTime(stamp);
    }
    // The flag and the stamp are already written here, so without an effect the object still
    // counts as selected. The effect works on models only; an object that is no model stops at the
    // validity test below.
    if (selectionEffect() == nullptr)
        return;
    Model const selected_model = model(object.uuid());
    if (!selected_model.isValid())
        return;
    if (selected)
        selectionEffect()->select(selected_model, this);
    else
        selectionEffect()->deselect(selected_model, this);
}

bool QTModelManager::takeIntoSelection(UUID const& id, bool emit_signal, Time const& stamp)
{
    // Membership is asked of m_selected_ids, not of the sorted list, which the caller updates only
    // afterwards and which lags behind during a batch.
    if (m_selected_ids.find(id) != m_selected_ids.end())
        return false;
    DesignObject const object = this->object(id);
    if (!object.isValid())
        return false;
    markSelected(object, true, stamp);
    // The batch overload passes false here, and its callers announce all ids in one signal instead
    // of one signal per object.
    if (emit_signal)
        emit onSelectedSignal(Buffer<UUID>{id}, true);
    if (DynamicPointer<QTDesignObject> const handle = cachedQTObject(id))
        handle->updateSelected(id, true);
    // Entering the id at once makes a duplicate later in the same batch fail the test at the top.
    // Until the caller has inserted or merged the id, the set is ahead of the sorted list, which
    // is why the write lock must span both steps.
    m_selected_ids.add(id, true);
    return true;
}

bool QTModelManager::dropFromSelection(UUID const& id, Time const& stamp)
{
    if (m_selected_ids.find(id) == m_selected_ids.end())
        return false;
    // The object must still be valid to have its flag cleared. Otherwise the id stays in the set
    // and, through the false result, in the list too, so the two keep agreeing.
    DesignObject const object = this->object(id);
    if (!object.isValid())
        return false;
    markSelected(object, false, stamp);
    m_selected_ids.erase(id);
    return true;
}

void QTModelManager::addSelected(UUID const& id, bool emit_signal)
{
    // The lookup's lock comes before the selection's, the order used wherever both are held;
    // taking them the other way round could deadlock with another thread.
    WLock lookup_guard = writeLock();
    WLock guard(&m_selection);
    if (!takeIntoSelection(id, emit_signal, Time::SystemTime()))
        return;
    // Finds the place that keeps the list sorted: putting 6 into 2, 5, 9 gives index 2 and the
    // list 2, 5, 6, 9. The id is not in the list yet, since the set has just refused duplicates.
    auto const at = std::upper_bound(m_selection.begin(), m_selection.end(), id, &QTModelManager::IDLess);
    m_selection.insert(static_cast<std::uint32_t>(at - m_selection.begin()), id);
}

void QTModelManager::popSelected(UUID const& id, bool emit_signal)
{
    WLock lookup_guard = writeLock();
    WLock guard(&m_selection);
    if (!dropFromSelection(id, Time::SystemTime()))
        return;
    // The id was in the set, so it is in the list as well and the lower bound is its own place; no
    // further comparison is needed before removing it.
    auto const at = std::lower_bound(m_selection.begin(), m_selection.end(), id, &QTModelManager::IDLess);
    m_selection.removeAt(static_cast<std::uint32_t>(at - m_selection.begin()));
    if (emit_signal)
        emit onSelectedSignal(Buffer<UUID>{id}, false);
}

void QTModelManager::takeIntoSelection(Buffer<UUID> const& sorted_ids)
{
    // The ids are selected at one moment: one stamp for all.
    Time const stamp = Time::SystemTime();
    // Filled in the order of the sorted input, so it is sorted too, as the merge below requires.
    Buffer<UUID> taken;
    for (UUID const& id : sorted_ids)
        if (takeIntoSelection(id, false, stamp))
            taken.add(id);
    if (taken.isEmpty())
        return;
    Buffer<UUID> merged;
    // The merge writes through begin() and does not grow the buffer, so the full size is set
    // first. The sum is exact because the ids taken were not selected before: 3 selected and 2
    // taken fill 5 places.
    merged.setSize(m_selection.size() + taken.size());
    std::merge(m_selection.begin(), m_selection.end(), taken.begin(), taken.end(), merged.begin(),
               &QTModelManager::IDLess);
    m_selection = std::move(merged);
}

void QTModelManager::dropFromSelection(Buffer<UUID> const& ids)
{
    Time const stamp = Time::SystemTime();
    bool dropped = false;
    // The call stands before the "or" on purpose: the other way round, the first success would
    // short-circuit the remaining calls and leave those ids selected.
    for (UUID const& id : ids)
        dropped = dropFromSelection(id, stamp) || dropped;
    if (!dropped)
        return;
    Buffer<UUID> kept;
    // The set has already lost the dropped ids, so its size is the final length. Filtering the old
    // list by it keeps the order without sorting again.
    kept.setCapacity(static_cast<std::uint32_t>(m_selected_ids.size()));
    for (UUID const& id : m_selection)
        if (m_selected_ids.find(id) != m_selected_ids.end())
            kept.add(id);
    m_selection = std::move(kept);
}

void QTModelManager::setSelected(Buffer<UUID> ids)
{
    SortIDs(ids);
    Buffer<UUID> removed;
    Buffer<UUID> added;
    {
        // The read lock ends with this block, before the lookup's lock is taken, to keep the lock
        // order. The selection may change in between, so the steps below test each id against the
        // set again under the write lock.
        RLock guard(&m_selection);
        if (SameIDs(m_selection, ids))
            return;
        removed = Difference(m_selection, ids);
        added = Difference(ids, m_selection);
    }
    // Deselection comes first and is announced separately. Going from A, B to B, C signals A as
    // deselected, then C as selected; B is left untouched. With A, A requested while A is
    // selected, both differences are empty and nothing is signalled.
    if (!removed.isEmpty())
    {
        WLock lookup_guard = writeLock();
        {
            WLock guard(&m_selection);
            dropFromSelection(removed);
        }
        emit onSelectedSignal(removed, false);
    }
    if (!added.isEmpty())
    {
        WLock lookup_guard = writeLock();
        {
            WLock guard(&m_selection);
            takeIntoSelection(added);
        }
        emit onSelectedSignal(added, true);
    }
}

void QTModelManager::appendSelected(Buffer<UUID> ids)
{
    SortIDs(ids);
    Buffer<UUID> added;
    {
        RLock guard(&m_selection);
        added = Difference(ids, m_selection);
    }
    if (added.isEmpty())
        return;
    WLock lookup_guard = writeLock();
    WLock guard(&m_selection);
    takeIntoSelection(added);
    emit onSelectedSignal(added, true);
}

void QTModelManager::removeSelected(Buffer<UUID> ids)
{
    // Works on a copy and lets setSelected find the difference, so the ids really removed are
    // announced in one signal and ids that were not selected cause none.
    Buffer<UUID> remaining = selected();
    bool changed = false;
    for (UUID const& id : ids)
        changed = remaining.removeElement(id) || changed;
    if (changed)
        setSelected(remaining);
}

void QTModelManager::clearSelected()
{
    setSelected(Buffer<UUID>());
}

void QTModelManager::setSelectedToFocus()
{
    setSelected(Buffer<UUID>{m_focus});
}

// --- Focus -------------------------------------------------------------------------------------------

void QTModelManager::setScenesInFocus(bool in_focus)
{
    for (UUID const& id : sceneIDs())
        scene(id).setProperty(ModelProperty::IN_FOCUS, in_focus);
}

void QTModelManager::setFocus(UUID id)
{
    if (id == m_focus)
        return;
    // The invalid id stands for everything being in focus, which is kept as a flag on every scene.
    // From none to A, the scenes' flags are cleared and A is announced; from A to B, A is
    // announced as lost and B as gained; from A to none, only A's loss is signalled and the scenes
    // get their flags back.
    UUID const old = m_focus;
    if (old == UUID())
        setScenesInFocus(false);
    else
    {
        object(old).setProperty(ModelProperty::IN_FOCUS, false);
        emit onUpdateFocus(old, false);
    }
    m_focus = id;
    if (id == UUID())
        setScenesInFocus(true);
    else
    {
        object(id).setProperty(ModelProperty::IN_FOCUS, true);
        emit onUpdateFocus(id, true);
    }
}

void QTModelManager::popFocus()
{
    if (m_focus == UUID())
        return;
    setSelected(Buffer<UUID>());
    Model const focused = model(m_focus);
    if (!focused.isValid())
        return;
    Model const parent = focused.getParent();
    // A model without a parent passes the invalid id, which puts all scenes in focus again.
    setFocus(parent.isValid() ? parent.uuid() : UUID());
}

// --- Commands ----------------------------------------------------------------------------------------

void QTModelManager::postCommand(DynamicPointer<DesignCommand> const& command)
{
    // Id and known state are read before the base call, because afterwards the command may be
    // registered or carry another id. Only a command that was unknown and kept its id is announced
    // as new.
    UUID const id = command->id;
    bool const known = commandManager().hasCommand(id);
    DesignObjectLookup::postCommand(command);
    if (!known && command->id == id)
        emit onAddCommand(id);
    else
        emit onUpdateCommand(command->id);
}

void QTModelManager::runCommand(DynamicPointer<DesignCommand> const& command)
{
    DesignObjectLookup::runCommand(command);
}

void QTModelManager::finishCommand(DynamicPointer<DesignCommand> const& command)
{
    DesignObjectLookup::finishCommand(command);
    emit onCommandExecutedSignal(command->id);
}

// --- Active project and layer ------------------------------------------------------------------------

void QTModelManager::setActiveProject(UUID const& id)
{
    m_project_file_manager->updateLastBackupTime();
    Model const project_model = model(id, false);
    // Only a model that already is a project is read as one: making a Project of another model would
    // turn it into a project.
    Project const project =
        project_model.isValid() && project_model.isOfType(Project::TypeName()) ? Project(project_model) : Project();

    if (project.isValid() && FileAndFolderOptions::use_project_folders.value.get())
    {
        // A project whose folder does not carry its sanitized name moves to the default path and
        // becomes temporary, which also keeps it from being marked as saved further down.
        String const folder = project.currentProjectFile().getPath(16);
        String const name = ProjectFileManager::SanitizeProjectName(
            project.getProperty<TranslatedString>(DesignProperty::NAME).translation());
        if (!(folder == name))
        {
            project.setToDefaultPath();
            project.setIsTemp(true);
        }
    }

    if (project.isValid() && CoordinateProjectionManager::HasEngine())
    {
        UUID const projection = project.projectionID();
        bool const use_projection = CoordinateOptions::use_projection.value.get();
        UUID const fallback = CoordinateOptions::default_projection.value.get();
        // Without a projection of its own, the project is given the default one, but only while
        // projections are in use. A known projection becomes current in either case.
        if (projection == UUID())
        {
            if (use_projection)
            {
                CoordinateOptions::current_projection.value.set(fallback);
                project.setProjectionID(fallback);
            }
        }
        else if (CoordinateProjectionManager::DefaultInstance().hasProjection(projection))
            CoordinateOptions::current_projection.value.set(projection);
        else if (use_projection)
        {
            // Only the current projection falls back; the project keeps its own unknown id, unlike
            // the case without an id, where the default is written into the project.
            CoordinateOptions::current_projection.value.set(fallback);
            if (CoordinateOptions::allow_gnss_readings.value.get())
                QTErrorDialog::CreateErrorDialog(
                    Exception(TranslatedString(Translator::DefaultLabel("Unknown Projection"), "Unknown Projection"),
                              TranslatedString(
                                  Translator::DefaultLabel("project_unknown_projection"),
                                  "Project Created with unknown projection. Falling back to default projection")),
                    nullptr);
        }
    }

    if (project.isValid())
    {
        double const declination = project.magneticDeclination();
        // NaN means that the project has no declination; the option then keeps its previous value.
        if (!std::isnan(declination))
            CoordinateOptions::magnetic_declination.value.set(Angle<double>(declination));
    }

    DesignObjectLookup::setActiveProject(id);
    m_project_file_manager->updateActiveProjectFolder(ProjectFileManager::change_project, nullptr);
    // The save mark below reads this value back instead of asking the clock again, so the two
    // times are equal and the project does not look changed since its save.
    change_time.set(id == UUID() ? Time(0) : Time::SystemTime());
    // A project just read from its own file holds nothing that is not on disk.
    if (project.isValid() && !project.isTemp() && m_project_file_manager->projectFile().exists())
        m_project_file_manager->markSavedAt(change_time.get());
    // Sent last, so that receivers find the projection, declination, project folder and change
    // time already switched.
    emit onActiveProjectChanged(id);
}

void QTModelManager::setActiveLayer(UUID const& id)
{
    DesignObjectLookup::setActiveLayer(id);
    emit activeLayerChangedSignal(id);
}

// --- Deletion ----------------------------------------------------------------------------------------

void QTModelManager::deleteObject(UUID const& id)
{
    // The test for the invalid id matters when no project is active: the two ids could then match,
    // and deleting nothing would clear everything.
    if (id != UUID() && id == activeProject())
    {
        if (m_window_manager != nullptr)
            m_window_manager->clearAll();
        clearAll();
        return;
    }
    queueRemoval(id, false);
}

void QTModelManager::eraseModel(UUID const& id)
{
    if (id != UUID() && id == activeProject())
        return;
    queueRemoval(id, true);
}

void QTModelManager::queueRemoval(UUID const& id, bool erase)
{
    DesignObject const object = this->object(id);
    if (!object.isValid() || object.getProperty<bool>(ModelProperty::INTERNAL))
        return;
    // Held to the end, so that a tick, which drains the deletions under this same lock, cannot
    // meet the queued id before the lookup has removed the object.
    WLock lookup_guard = writeLock();
    // A tick emits additions after deletions, so an id left in the added queue would be announced
    // as new after its removal.
    removeFromAdded(id);
    Buffer<UUID>& queue = erase ? m_erased : m_deleted;
    {
        WLock guard(&queue);
        queue.add(id);
        (erase ? m_erased_count : m_deleted_count).store(queue.size(), std::memory_order_release);
    }
    // Must come before the lookup's removal, since deselecting needs a valid object to clear the
    // flag on.
    popSelected(id, true);
    if (erase)
        DesignObjectLookup::eraseModel(id);
    else
        DesignObjectLookup::deleteObject(id);
}

Model QTModelManager::restoreModel(UUID const& id)
{
    bool pending = false;
    // An erasure still in the queue has not been announced, so withdrawing it is enough and the
    // views need no new addition. The atomic count spares the lock when the queue is empty.
    if (m_erased_count.load(std::memory_order_acquire) != 0)
    {
        WLock guard(&m_erased);
        pending = m_erased.removeElement(id);
        if (pending)
            m_erased_count.store(m_erased.size(), std::memory_order_release);
    }
    // Has to be worked out before the base call, which changes the very state it asks about.
    bool const was_deleted = !pending && hasModelID(id, true) && !hasModelID(id, false) && !hasLayerID(id, false);
    Model const restored = DesignObjectLookup::restoreModel(id);
    // Its deletion was announced and views took it out (an undone delete): they learn of it again, as of a new
    // one. A view that never saw it go keeps it and ignores the repeat.
    if (was_deleted && restored.isValid())
    {
        // The layer test comes first, so a layer is queued as a layer even when it has a parent;
        // of the rest, those without a parent count as scenes.
        AddedKind const kind = restored.isLayer()               ? AddedKind::layer
                               : restored.getParent().isValid() ? AddedKind::model
                                                                : AddedKind::scene;
        queueAdded(id, kind);
    }
    return restored;
}

void QTModelManager::clearAll()
{
    // Done while the objects still exist, because dropFromSelection refuses ids without a valid
    // object.
    clearSelected();
    m_project_file_manager->discardUnsavedFolder();
    m_project_file_manager->clearAll();
    DesignObjectLookup::clearAll();
    emit onClearAllSignal();
    QTTools::postToThread(
        [this]
        {
            // Announces the removals still queued before their memory is released and the default
            // scene is made.
            qtUpdate();
            m_cleanup_requested.store(true);
            _cleanupMemory();
            DesignObjectLookup::setupDefaultScene();
            // Comes after the default scene, so that making it does not count as a change; zero is
            // also the value set when no project is active.
            change_time.set(Time(0));
        },
        this);
}
} // namespace KALTO
