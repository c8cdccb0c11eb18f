/*
 * Keeps the records of a design in a table by id, with side tables for roots, layers, materials,
 * cameras and the selection, all guarded by one read-write lock. Registering a tree enters its
 * records, lists the lookup as their holder and raises a shared change clock. The periodic update
 * compares that clock with the last change it acted on and turns a newer one into save requests.
 * Deleting only marks records, which stay in the table until cleanupMemory forgets them. Public
 * calls lock and then call one another, so the lock must admit a thread that already holds it.
 */
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Threads/RWLock.h"
#include "Base/Threads/Thread.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace KALTO
{
namespace
{
using Pointer = DesignObjectBase::Pointer;

// Orders ids by their raw bytes. The order carries no meaning, but sorting and binary search must
// both use this same one.
bool IdLess(UUID const& a, UUID const& b)
{
    return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) < 0;
}

// Leaves the ids sorted and without duplicates, as the binary searches of the selection require:
// c, a, c becomes a, c.
void SortIDs(Buffer<UUID>& ids)
{
    std::sort(ids.begin(), ids.end(), IdLess);
    auto end = std::unique(ids.begin(), ids.end());
    ids.setSize(static_cast<std::uint32_t>(end - ids.begin()));
}

/// Takes the records out of the object table into `held`, sorted by address, and lets the holder go of each
/// (release_holder) in that order; the table keeps its entries, without their records. Records are made in the
/// order of their trees, so that dropping the shares in that order (DropHeldRecords), and freeing the records
/// that go with them, runs forward through memory instead of jumping about it in the order of the ids' hashes.
template <class Table, class Release>
void TakeHeldRecords(Table& table, Release const& release_holder, Buffer<Pointer>& held)
{
    held.setCapacity(held.size() + static_cast<std::uint32_t>(table.size()));
    // Moving the share out leaves an entry with a null record, which the find methods do not
    // expect. The caller therefore keeps the write lock until the table is replaced or its owner
    // is being destroyed.
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it.value().record)
            held.add(std::move(it.value().record));
    // std::less gives a total order even for pointers into unrelated allocations, which the
    // built-in comparison does not promise.
    std::sort(held.begin(), held.end(),
              [](Pointer const& a, Pointer const& b) { return std::less<>()(a.get(), b.get()); });
    for (Pointer const& record : held)
        release_holder(*record);
}

/// Drops the shares in their order; the records only the lookup held go here, so the caller has given its
/// lock back first: freeing a large project should not keep other threads from the lookup.
void DropHeldRecords(Buffer<Pointer>& held)
{
    for (Pointer& record : held)
        record = Pointer();
    held.clear();
}

// The object table is filled no fuller than other tables: filled to 0.8, a query by id probes about
// three of its 48-byte slots, often on two lines, and takes twice the time of a find in a table filled to
// 0.5.
constexpr float HeldLoadFactor = 0.5f;

TimeSpan CheckpointPeriod()
{
    return FileAndFolderOptions::autosave_checkpoint_duration.value.get();
}
} // namespace

/// The lookup's periodic worker: calls update every period until stopped; waits on a condition so
/// that a stop or a new period takes effect at once.
class DesignObjectLookup::UpdateThread : public Thread
{
  public:
    UpdateThread(DesignObjectLookup& lookup, std::function<void(Exception const&)> on_error)
        : Thread("Design Update"), m_lookup(lookup), m_on_error(std::move(on_error))
    {
    }
    // Stops the worker here because the mutex, condition and handler that run uses are destroyed
    // before the base class destructor begins.
    ~UpdateThread() override { stopThread(); }

    void setPeriod(std::int64_t nanoseconds, std::function<void(Exception const&)> on_error)
    {
        {
            std::lock_guard guard(m_mutex);
            m_period = nanoseconds;
            // An empty handler leaves the earlier one in place, so a caller can change the period
            // alone.
            if (on_error)
                m_on_error = std::move(on_error);
        }
        m_wake.notify_all();
    }

    void stopThread() override
    {
        {
            // Set under the mutex so that the stop cannot fall between the worker's check of the
            // flag and its going to sleep, where the notification would be lost.
            std::lock_guard guard(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        Thread::stopThread();
    }

    // Resets the stop flag before starting; without this a worker stopped once would leave its
    // loop at once when started again.
    void begin()
    {
        {
            std::lock_guard guard(m_mutex);
            m_stop = false;
        }
        start();
    }

  protected:
    void run() override
    {
        std::unique_lock guard(m_mutex);
        while (!m_stop)
        {
            // Copied while the lock is held, since setPeriod may replace the member while the
            // update runs without it.
            std::function<void(Exception const&)> on_error = m_on_error;
            // Released for the length of the update, so that stopThread and setPeriod can take the
            // mutex while a long pass is still running.
            guard.unlock();
            try
            {
                m_lookup.update(Time::SystemTime(), {});
            }
            catch (Exception const& error)
            {
                // A failed pass is reported and the loop goes on to the next period; the error
                // does not end the worker.
                report(on_error, error);
            }
            catch (std::exception const& error)
            {
                report(on_error, Exception(error));
            }
            guard.lock();
            // Counted from the end of the update, so passes never overlap: with a period of 1 s
            // and an update of 0.3 s, they start about 1.3 s apart.
            auto const until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(m_period);
            // The predicate sends the thread back to sleep after a spurious wake-up before the
            // time is reached.
            m_wake.wait_until(guard, until, [&] { return m_stop || std::chrono::steady_clock::now() >= until; });
        }
    }

  private:
    static void report(std::function<void(Exception const&)> const& on_error, Exception const& error)
    {
        if (!on_error)
            return;
        try
        {
            on_error(error);
        }
        catch (...)
        {
            // The error handler's own failure must not end the periodic work.
        }
    }

    DesignObjectLookup& m_lookup;
    std::function<void(Exception const&)> m_on_error;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::int64_t m_period = 0;
    bool m_stop = false;
};

DesignObjectLookup::DesignObjectLookup() : m_lock(RWLock::getEntry(lockPtr())), m_clock(new DesignChangeClock())
{
    m_objects.max_load_factor(HeldLoadFactor);
}

DesignObjectLookup::~DesignObjectLookup()
{
    // The worker must be stopped before anything is taken apart, as its update uses these tables
    // and the lock.
    stopUpdateThread();
    Buffer<Pointer> held;
    {
        WLock guard(*m_lock);
        TakeHeldRecords(
            m_objects, [this](DesignObjectBase& record) { record.releaseHolder(this); }, held);
        for (auto const& [id, camera] : m_cameras)
        {
            if (camera && camera->record())
                camera->record()->releaseHolder(this);
        }
    }
    DropHeldRecords(held);
}

// --- Locks -------------------------------------------------------------------------------------------

RLock DesignObjectLookup::readLock() const
{
    return RLock(*m_lock);
}

WLock DesignObjectLookup::writeLock() const
{
    return WLock(*m_lock);
}

RLock DesignObjectLookup::tryReadLock(unsigned milliseconds) const
{
    // Milliseconds become nanoseconds, widened first: 5000 ms are 5,000,000,000 ns, which no
    // longer fits in 32 bits.
    return RLock(lockPtr(), static_cast<std::uint64_t>(milliseconds) * 1'000'000u);
}

WLock DesignObjectLookup::tryWriteLock(unsigned milliseconds) const
{
    return WLock(lockPtr(), static_cast<std::uint64_t>(milliseconds) * 1'000'000u);
}

// --- Registration ------------------------------------------------------------------------------------

DesignObjectBase* DesignObjectLookup::findRecord(UUID const& id, bool with_deleted) const
{
    // Takes no lock itself. The raw pointer carries no share, so the caller must hold the lock for
    // as long as it uses the result. Whether a record counts as deleted is read from the entry's
    // copy of the mark, not from the record.
    auto found = m_objects.find(id);
    if (found == m_objects.end() || (!with_deleted && found->second.isDeleted()))
        return nullptr;
    return found->second.record.get();
}

DesignObjectLookup::HeldRecord const* DesignObjectLookup::findHeld(UUID const& id, bool with_deleted) const
{
    auto found = m_objects.find(id);
    if (found == m_objects.end() || (!with_deleted && found->second.isDeleted()))
        return nullptr;
    // Points into the table's slot: inserting or erasing may move or destroy it, so it is good
    // only under the caller's lock and until the next change of the table.
    return &found->second;
}

void DesignObjectLookup::followDeletedMarks(Buffer<Pointer> const& records)
{
    RLock guard(*m_lock);
    for (Pointer const& record : records)
    {
        // Under the leaf lock, so that of two markings racing the later one's copy is the one that stays.
        std::lock_guard leaf(record->m_leaf);
        auto found = m_objects.find(record->m_id);
        // The id may belong to another record by now, or to none; that entry's mark must then stay
        // as it is.
        if (found != m_objects.end() && found->second.record.get() == record.get())
            found.value().deleted.store(record->deletedFlag(), std::memory_order_relaxed);
    }
}

DesignObjectBase::Pointer DesignObjectLookup::findShared(UUID const& id, bool with_deleted) const
{
    auto found = m_objects.find(id);
    if (found == m_objects.end() || (!with_deleted && found->second.isDeleted()))
        return Pointer();
    // Returns a share, so the record outlives the lock that the caller holds during the search.
    return found->second.record;
}

void DesignObjectLookup::registerTree(Pointer const& top)
{
    // Registers in three passes under one lock: collect the records with their ids, refuse if an
    // id is taken, then enter them. Registering a tree again is allowed and picks up records added
    // to it since.
    WLock guard(*m_lock);
    struct Entry
    {
        // Points at a share stored in the tree or in the buffer below, so neither may change
        // before the last pass is done.
        Pointer const* record;
        UUID id;
    };
    std::vector<Entry> records;
    Buffer<Pointer> shares;
    // Trees this lookup holds first, and trees no lookup holds, change only under this write lock: they are
    // walked without taking shares. Another holder's tree changes under that holder's lock: its records are
    // kept by shares while they are registered.
    DesignObjectLookup* const first = top->lookup();
    if (first == nullptr || first == this)
    {
        DesignObjectBase::VisitTree(top, true, true,
                                    [&](Pointer const& record)
                                    {
                                        records.push_back(Entry{&record, record->uuid()});
                                        return true;
                                    });
    }
    else
    {
        top->walk(true, true,
                  [&](Pointer const& record)
                  {
                      shares.add(record);
                      return true;
                  });
        records.reserve(shares.size());
        // The addresses are taken once the buffer is complete, because adding to it could move the
        // shares already inside.
        for (Pointer const& record : shares)
            records.push_back(Entry{&record, record->uuid()});
    }
    // Refuse before changing anything.
    for (Entry const& entry : records)
    {
        // The same record under its own id is no conflict, and a deleted record gives its id up.
        // Just a different, live record makes the call throw, with the tables still untouched.
        auto found = m_objects.find(entry.id);
        if (found != m_objects.end() && found->second.record.get() != entry.record->get() &&
            !found->second.record->isDeleted())
            throw Exception(TranslatedString("design_id_in_use", "An object with this id exists already."));
    }
    // One growth for a whole tree (a reserve rebuilds the table even when it has room, so only when it has none).
    std::size_t const needed = m_objects.size() + records.size();
    // With 100 entries held, 50 to come and 256 buckets at factor 0.5, 150 exceeds 128 and the
    // table grows. Records already registered are counted twice, so it may grow early but not too
    // late.
    if (records.size() > 1 && double(needed) > double(m_objects.bucket_count()) * m_objects.max_load_factor())
        m_objects.reserve(needed);
    for (Entry const& entry : records)
    {
        Pointer const& record = *entry.record;
        auto [slot, inserted] = m_objects.try_emplace(entry.id, record, false);
        if (!inserted)
        {
            // A different record found here is a deleted one, as the check above let it pass. It
            // is forgotten through a copy of its share, because forgetRecord erases the entry that
            // owns the original.
            if (slot->second.record.get() != record.get())
                forgetRecord(Pointer(slot->second.record));
            // The slot is fetched anew, since forgetting the old record erased the entry it
            // pointed to.
            slot = m_objects.insert_or_assign(entry.id, HeldRecord(record, false)).first;
        }
        if (record->isKind(DesignObjectBase::layer_kind))
            m_layers.insert_or_assign(entry.id, record);
        else if (record->isKind(DesignObjectBase::material_kind))
            m_materials.insert_or_assign(entry.id, record);
        // Gives the record the shared clock too, the one that update watches.
        record->setHolder(this, m_clock);
        // Read after the record lists this lookup: a mark set later is passed on by markSubtree.
        slot.value().deleted.store(record->isDeleted(), std::memory_order_relaxed);
    }
    fileRoot(top);
    // Raised even if the tree was registered before, so update treats a repeated registration as a
    // change as well.
    m_clock->raise(Time::SystemTime().time());
}

void DesignObjectLookup::registerCreated(Pointer const& record)
{
    registerTree(record);
}

void DesignObjectLookup::fileRoot(Pointer const& record)
{
    // Climbs to the top of the tree: for a part inside a group inside a scene, the scene is what
    // gets filed, not the part.
    Pointer top = record;
    for (Pointer up = top->parent(); up; up = up->parent())
        top = up;
    UUID const id = top->uuid();
    if (top->isKind(DesignObjectBase::model_kind) && !m_roots.contains(id))
    {
        // A top that is not registered here is not filed, so an id enters the roots only when the
        // object table can answer for it. Materials and geometries without a parent are not filed
        // either.
        if (m_objects.find(id) == m_objects.end())
            return;
        m_roots.add(id);
    }
}

void DesignObjectLookup::forgetRecord(Pointer const& record)
{
    UUID const id = record->uuid();
    auto found = m_objects.find(id);
    // The side tables are cleaned only while the id still names this very record; otherwise they
    // belong to its successor. The holder is released in both cases.
    if (found != m_objects.end() && found->second.record.get() == record.get())
    {
        m_objects.erase(found);
        m_materials.erase(id);
        m_layers.erase(id);
        m_roots.removeElement(id);
        m_selected.removeElement(id);
    }
    record->releaseHolder(this);
}

void DesignObjectLookup::checkNewID(DesignObjectBase const& record, UUID const& id) const
{
    // This check can be outdated as soon as the read lock is gone, so rekeyObject repeats it under
    // its write lock.
    RLock guard(*m_lock);
    auto found = m_objects.find(id);
    if (found != m_objects.end() && found->second.record.get() != &record && !found->second.record->isDeleted())
        throw Exception(TranslatedString("design_id_in_use", "An object with this id exists already."));
}

void DesignObjectLookup::rekeyObject(DesignObjectBase& record, UUID const& old_id, UUID const& id)
{
    WLock guard(*m_lock);
    if (old_id == id)
        return;
    auto found = m_objects.find(id);
    if (found != m_objects.end() && found->second.record.get() != &record)
    {
        if (!found->second.record->isDeleted())
            throw Exception(TranslatedString("design_id_in_use", "An object with this id exists already."));
        // A deleted record that still occupies the new id makes way. The copy keeps it alive while
        // its entry is erased.
        forgetRecord(Pointer(found->second.record));
    }
    // Searched for after the step above, because erasing from the table may invalidate iterators.
    // If the old id does not lead to this record, there are no entries to move and only the id
    // itself changes.
    auto own = m_objects.find(old_id);
    if (own == m_objects.end() || own->second.record.get() != &record)
    {
        std::lock_guard leaf(record.m_leaf);
        record.m_id = id;
        return;
    }
    // Kept for the material and layer tables below, as the entry is moved from and erased before
    // they are updated.
    Pointer shared = own->second.record;
    // The entry moves with its deleted mark: markSubtree waits for this write lock before it looks it up.
    HeldRecord moved = std::move(own.value());
    m_objects.erase(own);
    {
        // The id is written under the leaf lock because followDeletedMarks reads it under that
        // lock.
        std::lock_guard leaf(record.m_leaf);
        record.m_id = id;
    }
    m_objects.insert_or_assign(id, std::move(moved));
    auto rekey = [&](RecordTable& table)
    {
        if (table.erase(old_id) > 0)
            table.insert_or_assign(id, shared);
    };
    rekey(m_materials);
    rekey(m_layers);
    // Replaced in place, so the root keeps its position in the order that getRootObjectIDs
    // returns.
    for (UUID& root : m_roots)
    {
        if (root == old_id)
            root = id;
    }
    if (m_selected.removeElement(old_id))
    {
        m_selected.add(id);
        // The new id sorts at a different place, and the binary searches of the selection would
        // miss ids in an unsorted buffer.
        SortIDs(m_selected);
    }
    if (m_active_project == old_id)
        m_active_project = id;
    m_clock->raise(Time::SystemTime().time());
}

// --- Virtual operations ------------------------------------------------------------------------------

void DesignObjectLookup::addScene(Scene const& scene, bool application_owned)
{
    if (!scene.isValid())
        return;
    WLock guard(*m_lock);
    // Passing false does not clear the flag of a scene that is application owned already.
    if (application_owned)
        scene.record()->setApplicationOwned(true);
    registerTree(scene.record());
}

void DesignObjectLookup::addMaterial(Material const& material)
{
    if (material.isValid())
        registerTree(material.record());
}

void DesignObjectLookup::addGeometry(Geometry const& geometry)
{
    if (geometry.isValid())
        registerTree(geometry.record());
}

void DesignObjectLookup::addModel(Model const& model)
{
    if (!model.isValid())
        return;
    WLock guard(*m_lock);
    Scene const top = model.getScene();
    // A scene not held yet is registered first, since fileRoot skips a top that is missing from
    // the object table and the model's tree would have no root.
    if (top.isValid() && m_objects.find(top.uuid()) == m_objects.end())
        addScene(top, false);
    registerTree(model.record());
}

void DesignObjectLookup::addCameraModel(UUID const& camera, Model const& model)
{
    if (!model.isValid())
        return;
    WLock guard(*m_lock);
    registerTree(model.record());
    // Creates the list if the camera has none yet, so models may be added before the camera itself
    // is.
    Buffer<UUID>& models = m_camera_models[camera];
    UUID const id = model.uuid();
    if (!models.contains(id))
        models.add(id);
}

void DesignObjectLookup::addLayer(Model const& layer)
{
    if (!layer.isValid())
        return;
    WLock guard(*m_lock);
    registerTree(layer.record());
    // Entered explicitly because registerTree files just records of layer kind here; a model of
    // another kind becomes a layer through this call.
    m_layers.insert_or_assign(layer.uuid(), layer.record());
}

// Expects the caller to hold the write lock. Ids without a record are passed over, and deleted
// records are written too, so a mark does not linger on one that is restored later. All records
// get the same time stamp.
void DesignObjectLookup::writeSelected(Buffer<UUID> const& ids, bool selected)
{
    Time const now = Time::SystemTime();
    // The stamp lets the views show the new selection; choosing what to look at is no change of the project.
    QuietDesignChanges const quiet;
    for (UUID const& id : ids)
    {
        if (DesignObjectBase* record = findRecord(id, true))
        {
            record->writeCell(DesignObjectBase::selected_cell, selected);
            record->stamp(now);
            tellSelectionEffect(id, selected);
        }
    }
}

void DesignObjectLookup::clearSelected()
{
    setSelected(Buffer<UUID>());
}

void DesignObjectLookup::setSelected(Buffer<UUID> ids)
{
    // Sorted first, as both differences below are found by binary search. With b selected along
    // with a, and b, c handed in, a is removed and c added, while b is neither written nor stamped
    // again.
    SortIDs(ids);
    WLock guard(*m_lock);
    Buffer<UUID> removed;
    for (UUID const& id : m_selected)
    {
        if (!std::binary_search(ids.begin(), ids.end(), id, IdLess))
            removed.add(id);
    }
    Buffer<UUID> added;
    for (UUID const& id : ids)
    {
        if (!std::binary_search(m_selected.begin(), m_selected.end(), id, IdLess))
            added.add(id);
    }
    m_selected = ids;
    writeSelected(removed, false);
    writeSelected(added, true);
}

void DesignObjectLookup::appendSelected(Buffer<UUID> ids)
{
    SortIDs(ids);
    WLock guard(*m_lock);
    Buffer<UUID> added;
    for (UUID const& id : ids)
    {
        if (!std::binary_search(m_selected.begin(), m_selected.end(), id, IdLess))
            added.add(id);
    }
    // Ids that are selected already cause no stamp and no message to the views.
    if (added.isEmpty())
        return;
    m_selected.addAll(added);
    SortIDs(m_selected);
    writeSelected(added, true);
}

void DesignObjectLookup::refreshScene(UUID const& id, bool stamp)
{
    WLock guard(*m_lock);
    Pointer scene = findShared(id, true);
    if (!scene)
        return;
    // Registering again takes in records that were added below the scene since the last time.
    registerTree(scene);
    if (stamp)
        scene->stamp(Time::SystemTime());
}

void DesignObjectLookup::updateModelTopLevel(Model const& model)
{
    if (!model.isValid())
        return;
    WLock guard(*m_lock);
    UUID const id = model.uuid();
    // A model that has been given a parent is no longer a root. If it has lost its parent,
    // registerTree files it as one, so both directions of a move are covered.
    if (model.getParent().isValid())
        m_roots.removeElement(id);
    registerTree(model.record());
}

void DesignObjectLookup::markDeleted(UUID const& id, bool erased)
{
    WLock guard(*m_lock);
    // A record marked already is not found here, so a second deletion changes nothing and does not
    // raise the clock.
    Pointer record = findShared(id, false);
    if (!record)
        return;
    record->markSubtree(true, erased);
    // Compares with the deleted id alone; an active project lying below it keeps its entry.
    if (id == m_active_project)
        m_active_project = UUID();
    m_clock->raise(Time::SystemTime().time());
}

void DesignObjectLookup::deleteObject(UUID const& id)
{
    markDeleted(id, false);
    // A deleted camera stays readable as an object until cleanupMemory, but no view finds it any more.
    bool camera = false;
    {
        WLock guard(*m_lock);
        if (auto found = m_cameras.find(id); found != m_cameras.end())
        {
            // Detaches the camera from the shared motion flag, so that code still holding the
            // camera no longer makes update move cameras.
            if (found->second)
                found->second->setMotionFlag({});
            m_cameras.erase(found);
            m_camera_models.erase(id);
            camera = true;
        }
    }
    // Called after the lock is released, as clearAll does, because the manager's listeners may lay
    // out views.
    if (camera)
        m_camera_manager.removeCamera(id);
}

void DesignObjectLookup::eraseModel(UUID const& id)
{
    markDeleted(id, true);
}

Model DesignObjectLookup::restoreModel(UUID const& id)
{
    WLock guard(*m_lock);
    // Deleted records are included in the search, as they are what is to be restored. If deletion
    // cleared the active project, it stays cleared.
    Pointer record = findShared(id, true);
    if (!record || !record->isKind(DesignObjectBase::model_kind))
        return Model();
    record->markSubtree(false, false);
    m_clock->raise(Time::SystemTime().time());
    return Model(record);
}

void DesignObjectLookup::setActiveLayer(UUID const& id)
{
    WLock guard(*m_lock);
    active_layer.set(id);
}

void DesignObjectLookup::setActiveProject(UUID const& id)
{
    WLock guard(*m_lock);
    m_active_project = id;
    // Changes made before the activation count as dealt with, so they alone cause no save. The
    // later of the two times is taken: if the clock's latest change is 120 and the system time
    // 100, 120 is stored and update stays idle until a change beyond it.
    m_acted_on.store(std::max(Time::SystemTime().time(), m_clock->latest.load(std::memory_order_acquire)),
                     std::memory_order_release);
}

void DesignObjectLookup::addCamera(DynamicPointer<Camera> const& camera)
{
    if (!camera || !camera->isValid())
        return;
    {
        WLock guard(*m_lock);
        UUID const id = camera->uuid();
        registerTree(camera->record());
        m_cameras.insert_or_assign(id, camera);
        // Creates an empty list but keeps an existing one, which addCameraModel may have filled
        // earlier.
        m_camera_models[id];
    }
    // The flag is shared by the cameras, and update reads it to decide whether moveCameras has to
    // run.
    camera->setMotionFlag(m_camera_motion);
    m_camera_manager.addCamera(camera);
}

LogManager* DesignObjectLookup::logManager()
{
    // The write lock keeps two threads from each creating a manager on the first call. The lookup
    // stays the owner of the one returned.
    WLock guard(*m_lock);
    if (!m_log_manager)
        m_log_manager = std::make_unique<LogManager>();
    return m_log_manager.get();
}

DesignTaskManager* DesignObjectLookup::taskManager()
{
    return nullptr;
}

void DesignObjectLookup::clearAll()
{
    clearTables();
    // Outside the lock: the layout's listeners lay out views.
    m_camera_manager.clearCameras();
}

void DesignObjectLookup::clearTables()
{
    Buffer<Pointer> held;
    {
        WLock guard(*m_lock);
        for (auto const& [id, camera] : m_cameras)
        {
            if (camera && camera->record())
                camera->record()->releaseHolder(this);
            if (camera)
                camera->setMotionFlag({});
        }
        TakeHeldRecords(
            m_objects, [this](DesignObjectBase& record) { record.releaseHolder(this); }, held);
        // The old table holds entries without records by now, so it is replaced whole before the
        // lock is released. The new one needs its load factor set, or it would fill up to the
        // default.
        ObjectTable objects;
        objects.max_load_factor(HeldLoadFactor);
        objects.swap(m_objects);
        m_roots.clear();
        m_materials.clear();
        m_layers.clear();
        m_cameras.clear();
        m_camera_models.clear();
        m_selected.clear();
        m_active_project = UUID();
        active_layer.set(UUID());
        // Emptying the tables is itself not a change to be saved, so the mark is set past what the
        // clock has recorded.
        m_acted_on.store(std::max(Time::SystemTime().time(), m_clock->latest.load(std::memory_order_acquire)),
                         std::memory_order_release);
        m_command_manager.clearHistory();
    }
    DropHeldRecords(held);
}

void DesignObjectLookup::update(Time const& time, std::function<void()> const& service)
{
    // Queued commands run first, so that what they change is seen by the camera steps, the targets
    // and the save check of the same pass.
    m_command_manager.runQueued(service);
    if (m_camera_motion->load(std::memory_order_acquire))
        moveCameras(time);
    m_camera_manager.updateLinkedCameras();
    updateTargets(time);
    std::uint64_t const latest = m_clock->latest.load(std::memory_order_acquire);
    // An idle pass ends here without touching the lock.
    if (latest <= m_acted_on.load(std::memory_order_acquire))
        return;
    WLock guard(*m_lock);
    if (m_active_project == UUID())
    {
        // Nothing to save: later idle calls then return before the lock (activating a project starts afresh).
        m_acted_on.store(std::max(latest, m_acted_on.load(std::memory_order_acquire)), std::memory_order_release);
        return;
    }
    // Asked again under the lock, since another thread may have acted on this change while this
    // one was waiting.
    if (latest <= m_acted_on.load(std::memory_order_acquire))
        return;
    m_acted_on.store(latest, std::memory_order_release);
    // The published time moves forward only.
    if (change_time.get().time() < latest)
        change_time.set(Time(latest));
    requestAutoSave();
    TimeSpan const period = CheckpointPeriod();
    if (!period.isValid() || period.duration <= 0)
        return;
    std::uint64_t const last = m_checkpoint_request.load(std::memory_order_acquire);
    std::uint64_t const now = time.time();
    // A checkpoint is due if none was requested yet or a full period has passed. With a period of
    // 60 s and the last request at 100 s, 130 s is too early and 160 s is due. The test for now <
    // last comes before the subtraction, which would wrap around in unsigned arithmetic.
    if (last == 0 || now < last || now - last >= static_cast<std::uint64_t>(period.duration))
        requestAutoSaveCheckpoint();
}

DesignObjectUpdateTarget::~DesignObjectUpdateTarget() = default;

void DesignObjectLookup::addUpdateTarget(DesignObjectUpdateTarget* target)
{
    if (!target)
        return;
    std::lock_guard guard(m_targets_mutex);
    // A target added twice is still called once per pass. The list does not own it, so it has to
    // be removed before it is destroyed.
    if (std::find(m_targets.begin(), m_targets.end(), target) == m_targets.end())
        m_targets.push_back(target);
}

void DesignObjectLookup::removeUpdateTarget(DesignObjectUpdateTarget* target)
{
    std::unique_lock guard(m_targets_mutex);
    // Taken off the list before waiting, as the wait releases the mutex and a new call could
    // otherwise begin. On return no other thread is inside the target's update. When called from
    // that update itself, the call is still under way.
    m_targets.erase(std::remove(m_targets.begin(), m_targets.end(), target), m_targets.end());
    std::thread::id const self = std::this_thread::get_id();
    // A call of the target on this thread is the caller itself: waiting for it would never end.
    m_target_returned.wait(guard,
                           [&]
                           {
                               return std::none_of(m_running_targets.begin(), m_running_targets.end(),
                                                   [&](RunningTarget const& running)
                                                   { return running.target == target && running.thread != self; });
                           });
}

void DesignObjectLookup::updateTargets(Time const& time)
{
    std::vector<DesignObjectUpdateTarget*> targets;
    {
        std::lock_guard guard(m_targets_mutex);
        if (m_targets.empty())
            return;
        // The targets are called from a copy and without the mutex, so an update may add or remove
        // targets itself.
        targets = m_targets;
    }
    std::thread::id const self = std::this_thread::get_id();
    for (DesignObjectUpdateTarget* target : targets)
    {
        {
            std::lock_guard guard(m_targets_mutex);
            // Removed since the copy was taken: it may be gone already.
            if (std::find(m_targets.begin(), m_targets.end(), target) == m_targets.end())
                continue;
            // Noted under the same lock as the check above, so removeUpdateTarget either prevents
            // the call or sees it running and waits.
            m_running_targets.push_back(RunningTarget{target, self});
        }
        // A destructor does the signing off so that it also happens when update throws; otherwise
        // removeUpdateTarget would wait forever.
        struct Returned
        {
            DesignObjectLookup& lookup;
            DesignObjectUpdateTarget* target;
            std::thread::id thread;
            ~Returned()
            {
                {
                    std::lock_guard guard(lookup.m_targets_mutex);
                    auto& running = lookup.m_running_targets;
                    // Takes out a single entry: if the target runs nested on this thread, the
                    // outer call keeps its own.
                    auto found = std::find_if(running.begin(), running.end(),
                                              [&](RunningTarget const& entry)
                                              { return entry.target == target && entry.thread == thread; });
                    if (found != running.end())
                        running.erase(found);
                }
                lookup.m_target_returned.notify_all();
            }
        } const returned{*this, target, self};
        target->update(this, time);
    }
}

// --- Queries -----------------------------------------------------------------------------------------

DesignObject DesignObjectLookup::object(UUID const& id) const
{
    RLock guard(*m_lock);
    return DesignObject(findShared(id, false));
}

Model DesignObjectLookup::model(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    // The borrowed reference is turned into a model while the lock is still held. The kind was
    // tested on the table's entry, which the tag passes on.
    return Model(borrowModel(id, with_deleted), Model::KnownModelKind());
}

Model DesignObjectLookup::modelOrLayer(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    return Model(borrowModelOrLayer(id, with_deleted), Model::KnownModelKind());
}

namespace
{
DesignObjectBase::Pointer const& NoRecord()
{
    // The borrow methods return references, so a miss needs an empty share that outlives the call.
    static DesignObjectBase::Pointer const none;
    return none;
}
} // namespace

// Both are answered from the table's slot alone: the record is not read.
DesignObjectBase::Pointer const& DesignObjectLookup::borrowModel(UUID const& id, bool with_deleted) const
{
    HeldRecord const* held = findHeld(id, with_deleted);
    // A layer can carry the model kind as well, so it is ruled out separately; borrowModelOrLayer
    // lets it through. The reference returned is valid only while the caller keeps the lock.
    if (held == nullptr || !held->isKind(DesignObjectBase::model_kind) || held->isKind(DesignObjectBase::layer_kind))
        return NoRecord();
    return held->record;
}

DesignObjectBase::Pointer const& DesignObjectLookup::borrowModelOrLayer(UUID const& id, bool with_deleted) const
{
    HeldRecord const* held = findHeld(id, with_deleted);
    if (held == nullptr || !held->isKind(DesignObjectBase::model_kind))
        return NoRecord();
    return held->record;
}

Scene DesignObjectLookup::scene(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    Pointer record = findShared(id, with_deleted);
    // A model that is not a root is no scene, even when its id is known.
    if (!record || !m_roots.contains(id))
        return Scene();
    return Scene(Model(record));
}

Model DesignObjectLookup::layer(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    Pointer record = findShared(id, with_deleted);
    return record && record->isKind(DesignObjectBase::layer_kind) ? Model(record) : Model();
}

Material DesignObjectLookup::material(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    return Material(DesignObject(findShared(id, with_deleted)));
}

Geometry DesignObjectLookup::geometry(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    return Geometry(DesignObject(findShared(id, with_deleted)));
}

bool DesignObjectLookup::hasObjectID(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    return findHeld(id, with_deleted) != nullptr;
}

bool DesignObjectLookup::hasModelID(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    HeldRecord const* held = findHeld(id, with_deleted);
    return held && held->isKind(DesignObjectBase::model_kind) && !held->isKind(DesignObjectBase::layer_kind);
}

bool DesignObjectLookup::hasSceneID(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    return findRecord(id, with_deleted) && m_roots.contains(id);
}

bool DesignObjectLookup::hasLayerID(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    HeldRecord const* held = findHeld(id, with_deleted);
    return held && held->isKind(DesignObjectBase::layer_kind);
}

bool DesignObjectLookup::hasMaterialID(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    HeldRecord const* held = findHeld(id, with_deleted);
    return held && held->isKind(DesignObjectBase::material_kind);
}

bool DesignObjectLookup::hasGeometryID(UUID const& id, bool with_deleted) const
{
    RLock guard(*m_lock);
    HeldRecord const* held = findHeld(id, with_deleted);
    return held && held->isKind(DesignObjectBase::geometry_kind);
}

bool DesignObjectLookup::hasCamera(UUID const& id) const
{
    RLock guard(*m_lock);
    return m_cameras.find(id) != m_cameras.end();
}

DynamicPointer<Camera> DesignObjectLookup::getCamera(UUID const& id) const
{
    RLock guard(*m_lock);
    auto found = m_cameras.find(id);
    return found == m_cameras.end() ? DynamicPointer<Camera>() : found->second;
}

UUID DesignObjectLookup::activeProject() const
{
    RLock guard(*m_lock);
    return m_active_project;
}

Model DesignObjectLookup::activeProjectModel() const
{
    RLock guard(*m_lock);
    // Locks a second time inside model. The outer lock keeps the active project from changing
    // between reading its id and finding the model.
    return model(m_active_project, false);
}

Buffer<UUID> DesignObjectLookup::getRootObjectIDs(bool with_application_owned) const
{
    RLock guard(*m_lock);
    Buffer<UUID> ids;
    for (UUID const& id : m_roots)
    {
        // Deleted roots remain in the list, so they are filtered out here.
        DesignObjectBase const* record = findRecord(id, false);
        if (record && (with_application_owned || !record->isApplicationOwned()))
            ids.add(id);
    }
    return ids;
}

Buffer<UUID> DesignObjectLookup::getModelIDsByType(String const& type) const
{
    RLock guard(*m_lock);
    Buffer<UUID> ids;
    for (UUID const& id : m_roots)
    {
        Pointer root = findShared(id, false);
        if (!root)
            continue;
        root->walk(true, false,
                   [&](Pointer const& record)
                   {
                       if (!record->isKind(DesignObjectBase::model_kind))
                           return false;
                       if (Model(record).isOfType(type))
                           ids.add(record->uuid());
                       return true;
                   });
    }
    return ids;
}

Bounds<3, double> DesignObjectLookup::boundsOfVisible() const
{
    RLock guard(*m_lock);
    Bounds<3, double> box;
    bool any = false;
    for (UUID const& id : m_roots)
    {
        Model const root = model(id, false);
        // A hidden root leaves its whole tree out of the box.
        if (!root.isValid() || !root.isVisible())
            continue;
        Bounds<3, double> const part = root.globalSelectionBounds();
        if (!part.isValid())
            continue;
        for (unsigned int i = 0; i < 3; ++i)
        {
            // The first valid part is copied rather than compared, so that the box's initial
            // values do not enter the result. Parts from 0 to 2 and from -1 to 1 give -1 to 2.
            // With no valid part, the box is returned as constructed.
            box.minimum()[i] = any ? std::min(box.minimum()[i], part.minimum()[i]) : part.minimum()[i];
            box.maximum()[i] = any ? std::max(box.maximum()[i], part.maximum()[i]) : part.maximum()[i];
        }
        any = true;
    }
    return box;
}

UUID DesignObjectLookup::setupDefaultScene()
{
    Scene scene(TranslatedString("default_scene", "Scene"));
    // Marked as application owned, so getRootObjectIDs can leave this scene out when asked for the
    // others.
    addScene(scene, true);
    return scene.uuid();
}

void DesignObjectLookup::cleanupMemory(Buffer<UUID> const& ids)
{
    WLock guard(*m_lock);
    Buffer<Pointer> released;
    Buffer<Pointer> tops;
    for (UUID const& id : ids)
    {
        Pointer record = findShared(id, true);
        // Live records are never released here. If both a parent and its child are listed, the
        // child is no longer in the table when its turn comes after the parent, and is skipped.
        if (!record || !record->isDeleted())
            continue;
        // The top has to be found before the record is detached below. It is empty for a record
        // without a parent, in which case no remaining tree needs compacting.
        Pointer top = record->parent();
        for (Pointer above = top ? top->parent() : Pointer(); above; above = above->parent())
            top = above;
        bool holds_geometry = false;
        record->walk(true, true,
                     [&](Pointer const& below)
                     {
                         holds_geometry = holds_geometry || below->isKind(DesignObjectBase::geometry_kind);
                         return !holds_geometry;
                     });
        // Each affected tree is noted once, so its table is compacted a single time however many
        // of its records go.
        if (top && holds_geometry && !tops.contains(top))
            tops.add(top);
        record->walk(true, true,
                     [&](Pointer const& below)
                     {
                         forgetRecord(below);
                         return true;
                     });
        if (Pointer parent = record->parent())
            parent->removeChild(record.get());
        // Holds a share until the method ends, so the records outlast the compaction of the tables
        // their geometries used.
        released.add(record);
    }
    // The rows of the released geometries leave their trees' vertex tables; the others close up.
    for (Pointer const& top : tops)
    {
        Buffer<GeometryData*> views;
        Buffer<DynamicPointer<GeometryData>> kept;
        top->walk(true, false,
                  [&](Pointer const& below)
                  {
                      if (below->isKind(DesignObjectBase::geometry_kind))
                      {
                          views.add(&Geometry(DesignObject(below)).data(true));
                          // The views are raw pointers; these shares keep the geometry data alive
                          // while the table is rebuilt.
                          kept.add(below->findGeometryData());
                      }
                      return true;
                  });
        GeometryData::CompactTable(*top->vertexTable(), views);
    }
}

// --- Periodic work -----------------------------------------------------------------------------------

void DesignObjectLookup::startUpdateThread(TimeSpan const& period, std::function<void(Exception const&)> on_error)
{
    // A period that is invalid, zero or negative means that no periodic work is wanted.
    if (!period.isValid() || period.duration <= 0)
    {
        stopUpdateThread();
        return;
    }
    if (!m_update_thread)
        m_update_thread = std::make_unique<UpdateThread>(*this, on_error);
    // The period is set before the worker begins, because it starts at 0 and the loop would run
    // without pause. A worker that is running already just takes the new values.
    m_update_thread->setPeriod(period.duration, std::move(on_error));
    if (!m_update_thread->isRunning())
        m_update_thread->begin();
}

Thread* DesignObjectLookup::updateThread() const
{
    // Null until the first start; after a stop the object remains, so a pointer alone does not
    // tell whether the worker runs.
    return m_update_thread.get();
}

void DesignObjectLookup::stopUpdateThread()
{
    if (m_update_thread)
        m_update_thread->stopThread();
}

void DesignObjectLookup::requestAutoSave()
{
    // Records when a save was asked for and saves nothing itself; whoever does the saving reads
    // the time through autoSaveRequestTime.
    m_autosave_request.store(Time::SystemTime().time(), std::memory_order_release);
}

void DesignObjectLookup::requestAutoSaveCheckpoint()
{
    m_checkpoint_request.store(Time::SystemTime().time(), std::memory_order_release);
}

Time DesignObjectLookup::autoSaveRequestTime() const
{
    return Time(m_autosave_request.load(std::memory_order_acquire));
}

Time DesignObjectLookup::checkpointRequestTime() const
{
    // The acquire load pairs with the release store of the request, so a reader that sees the time
    // also sees what was written before it.
    return Time(m_checkpoint_request.load(std::memory_order_acquire));
}
} // namespace KALTO
