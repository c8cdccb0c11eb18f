/*
 * Exercises the object lookup through its whole life: taking in trees, answering by kind and id,
 * deleting, restoring and letting go of records, selection, locking, and noticing edits for
 * auto-save. Deletion first only marks records, which stay reachable when deleted ones are asked
 * for; cleanup then releases them. Model handles share their records with the lookup and with
 * other lookups, so many cases check both the lookup's answer and the handle's state. Change
 * detection runs when update() is called with a time, which lets the tests move time forward
 * without waiting.
 */
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

namespace
{
/// Counts the scenes announced through the virtual addScene.
class CountingLookup : public DesignObjectLookup
{
  public:
    // Counts, then forwards to the base class. Since the method is virtual, calls that the lookup
    // makes itself, as addModel does for an unknown scene, are counted too.
    void addScene(Scene const& scene, bool application_owned) override
    {
        ++scenes_added;
        DesignObjectLookup::addScene(scene, application_owned);
    }
    using DesignObjectLookup::objectTable;
    using DesignObjectLookup::rootIDs;
    using DesignObjectLookup::selection;
    int scenes_added = 0;
};

// The id a lookup reports when no project or layer is active: every byte is 0xFF, not zero.
UUID Unset()
{
    UUID id;
    for (unsigned char& byte : id.bytes)
        byte = 0xFF;
    return id;
}

// Cell 5 is read back as a String further down, also after the lookup has released the record.
Model Named(Model const& model, char const* name)
{
    model.setProperty(5, String(name));
    return model;
}
} // namespace

// A lookup that has been given nothing answers with null, invalid or empty values, and its times
// are zero. The log manager is the exception: it is there on request, and the same one is returned
// each time.
TEST(DesignLookup, ScratchLookupIsEmpty)
{
    DesignObjectLookup lookup;
    EXPECT_EQ(lookup.updateThread(), nullptr);
    EXPECT_EQ(lookup.activeProject(), Unset());
    EXPECT_FALSE(lookup.activeProjectModel().isValid());
    EXPECT_TRUE(lookup.getRootObjectIDs(true).isEmpty());
    EXPECT_FALSE(lookup.boundsOfVisible().isValid());
    EXPECT_EQ(lookup.taskManager(), nullptr);
    EXPECT_FALSE(lookup.designObject().isValid());
    EXPECT_EQ(lookup.autoSaveRequestTime(), Time(0));
    EXPECT_EQ(lookup.checkpointRequestTime(), Time(0));
    EXPECT_EQ(lookup.change_time.get(), Time(0));
    LogManager* log = lookup.logManager();
    EXPECT_NE(log, nullptr);
    EXPECT_EQ(lookup.logManager(), log);
}

TEST(DesignLookup, QueriesAnswerByKind)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    // Everything is made before the scene is registered, so addScene has to take in the whole
    // tree, with its geometry, material and layer.
    Model model = scene.createChild();
    Geometry geometry = model.createChildGeometry();
    Material material = model.createChildMaterial(false);
    Model layer = scene.createSceneLayer(TranslatedString("Layer"));
    lookup.addScene(scene, false);

    // The answers expected for one id. A scene counts as a model as well, whereas a layer does
    // not; the last row is an id that nobody holds.
    struct Row
    {
        UUID id;
        bool model, scene, layer, material, geometry;
    };
    Row const rows[] = {
        {scene.uuid(), true, true, false, false, false},     {model.uuid(), true, false, false, false, false},
        {layer.uuid(), false, false, true, false, false},    {material.uuid(), false, false, false, true, false},
        {geometry.uuid(), false, false, false, false, true}, {UUID::CreateUUID(), false, false, false, false, false},
    };
    for (Row const& row : rows)
    {
        EXPECT_EQ(lookup.model(row.id).isValid(), row.model);
        EXPECT_EQ(lookup.hasModelID(row.id), row.model);
        EXPECT_EQ(lookup.scene(row.id).isValid(), row.scene);
        EXPECT_EQ(lookup.hasSceneID(row.id), row.scene);
        EXPECT_EQ(lookup.layer(row.id).isValid(), row.layer);
        EXPECT_EQ(lookup.hasLayerID(row.id), row.layer);
        EXPECT_EQ(lookup.material(row.id).isValid(), row.material);
        EXPECT_EQ(lookup.hasMaterialID(row.id), row.material);
        EXPECT_EQ(lookup.geometry(row.id).isValid(), row.geometry);
        EXPECT_EQ(lookup.hasGeometryID(row.id), row.geometry);
        // The scene flag is not needed here, because the row with a scene also has its model flag
        // set.
        bool const held = row.model || row.layer || row.material || row.geometry;
        EXPECT_EQ(lookup.hasObjectID(row.id), held);
        EXPECT_EQ(lookup.object(row.id).isValid(), held);
        EXPECT_EQ(lookup.modelOrLayer(row.id).isValid(), row.model || row.layer);
        // The borrowing queries name the records the handles share, without a share of their own.
        RLock const lock = lookup.readLock();
        // The read lock must be held while borrowed pointers are in use, since they have no share
        // that would keep a record in place.
        EXPECT_EQ(lookup.borrowModel(row.id).get(), lookup.model(row.id).record().get());
        EXPECT_EQ(lookup.borrowModelOrLayer(row.id).get(), lookup.modelOrLayer(row.id).record().get());
    }
    // An unchanged share count shows that borrowing adds no share. The block gives the read lock
    // back before deleteObject runs.
    auto const shares = model.record().useCount();
    {
        RLock const lock = lookup.readLock();
        EXPECT_EQ(lookup.borrowModel(model.uuid()).useCount(), shares);
    }
    lookup.deleteObject(model.uuid());
    RLock const lock = lookup.readLock();
    EXPECT_TRUE(lookup.borrowModel(model.uuid()).isNull());
    EXPECT_TRUE(lookup.borrowModelOrLayer(model.uuid()).isNull());
    // Passing true admits deleted records, so the same record is found again. The layer hangs on
    // the scene, not on the deleted model.
    EXPECT_EQ(lookup.borrowModel(model.uuid(), true).get(), model.record().get());
    EXPECT_EQ(lookup.borrowModelOrLayer(layer.uuid(), true).get(), layer.record().get());
}

TEST(DesignLookup, NewChildrenAreRegisteredAtOnce)
{
    CountingLookup lookup;
    Scene scene(TranslatedString("Workflows"));
    lookup.addScene(scene, false);
    // The scene is already registered, so the models made from here on are found without a call to
    // addModel.
    Model workflow = scene.createChild();
    workflow.setType("build_action_definition");
    Model action = workflow.createChild();
    action.setType("build_action_definition");
    // Position 0 puts this model ahead of action although it is made later. The list by type below
    // follows the tree: workflow, first, action.
    Model first = workflow.createChild(0);
    first.setType("build_action_definition");
    EXPECT_TRUE(lookup.hasModelID(action.uuid()));
    EXPECT_EQ(lookup.model(first.uuid(), false), first);
    EXPECT_EQ(lookup.getModelIDsByType("build_action_definition"),
              (Buffer<UUID>{workflow.uuid(), first.uuid(), action.uuid()}));

    // A model of an unknown scene brings its scene in through addScene.
    Scene other(TranslatedString("Other"));
    Model inner = other.createChild();
    // Only the model is handed over, yet its whole scene is registered: addScene runs a second
    // time and the scene joins the roots after the first.
    lookup.addModel(inner);
    EXPECT_EQ(lookup.scenes_added, 2);
    EXPECT_TRUE(lookup.hasSceneID(other.uuid()));
    EXPECT_TRUE(lookup.hasModelID(inner.uuid()));
    EXPECT_EQ(lookup.getRootObjectIDs(true), (Buffer<UUID>{scene.uuid(), other.uuid()}));
    // The scene is known by now, so another of its models does not announce it again.
    lookup.addModel(other.createChild());
    EXPECT_EQ(lookup.scenes_added, 2);

    // The default scene is an empty one owned by the application. Root queries list it only when
    // called with true, hence two roots with false and three with true.
    UUID const fallback = lookup.setupDefaultScene();
    Scene made = lookup.scene(fallback);
    EXPECT_TRUE(made.isApplicationOwned());
    EXPECT_FALSE(made.isOfType(Project::TypeName()));
    EXPECT_EQ(made.childCount(), 0u);
    EXPECT_EQ(lookup.getRootObjectIDs(false), (Buffer<UUID>{scene.uuid(), other.uuid()}));
    EXPECT_EQ(lookup.getRootObjectIDs(true).size(), 3u);
    // Models under an application-owned scene count as application-owned.
    EXPECT_TRUE(made.createChild().isApplicationOwned());
    EXPECT_FALSE(inner.isApplicationOwned());
}

TEST(DesignLookup, DeleteEraseRestoreCleanup)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    Model a = Named(scene.createChild(), "a");
    Model b = Named(scene.createChild(), "b");
    // A child below b shows that deleting and restoring act on the whole subtree.
    Model b1 = b.createChild();
    Model c = Named(scene.createChild(), "c");
    lookup.addScene(scene, false);

    lookup.deleteObject(b.uuid());
    for (Model const& gone : {b, b1})
    {
        EXPECT_FALSE(lookup.model(gone.uuid(), false).isValid());
        EXPECT_TRUE(lookup.model(gone.uuid(), true).isValid());
        EXPECT_FALSE(lookup.hasObjectID(gone.uuid(), false));
        EXPECT_TRUE(lookup.hasObjectID(gone.uuid(), true));
        EXPECT_TRUE(gone.isDeleted());
    }
    // Live child lists and indexes skip the deleted child.
    EXPECT_EQ(scene.childCount(), 2u);
    // With b deleted, c moves up from position 2 to 1. Positions count live children only, and a
    // child that is not among them gives 0xFFFFFFFF.
    EXPECT_EQ(scene.getChild(1), c);
    EXPECT_EQ(scene.getChildIndex(c), 1u);
    EXPECT_EQ(scene.getChildIndex(b), 0xFFFFFFFFu);
    // Deleted records are included here, giving a, b, b1 and c.
    EXPECT_EQ(scene.getDescendents(false, true).size(), 4u);
    // The positions are again those of live children, so a and c change places even though b lies
    // between them in the full list.
    EXPECT_TRUE(scene.swapChildren(0, 1));
    EXPECT_EQ(scene.getChild(0), c);

    EXPECT_EQ(lookup.restoreModel(b.uuid()), b);
    // Restoring b also clears the mark on the child that was deleted with it.
    EXPECT_FALSE(b1.isDeleted());
    EXPECT_EQ(scene.childCount(), 3u);
    EXPECT_FALSE(lookup.restoreModel(UUID::CreateUUID()).isValid());

    // After erasing, the model is gone for ordinary queries but can still be reached as a deleted
    // one, just as after deleteObject.
    lookup.eraseModel(a.uuid());
    EXPECT_FALSE(lookup.hasModelID(a.uuid()));
    EXPECT_TRUE(lookup.hasModelID(a.uuid(), true));
    // Unknown ids change nothing.
    lookup.deleteObject(UUID::CreateUUID());
    lookup.eraseModel(UUID::CreateUUID());

    // Only deleted objects are let go.
    lookup.cleanupMemory({a.uuid(), c.uuid()});
    EXPECT_FALSE(lookup.hasObjectID(a.uuid(), true));
    EXPECT_TRUE(lookup.hasObjectID(c.uuid()));
    EXPECT_EQ(scene.getDescendents(false, true).size(), 3u);
    EXPECT_FALSE(lookup.restoreModel(a.uuid()).isValid());
    // The handle keeps what was let go.
    EXPECT_EQ(a.getProperty<String>(5), "a");
}

TEST(DesignLookup, DeletedMarksOfRecordsReachEveryHolder)
{
    // Two lookups hold one tree, as a library lends its objects to the open project.
    DesignObjectLookup first;
    DesignObjectLookup second;
    Scene scene(TranslatedString("Site"));
    Model parent = scene.createChild();
    Model child = parent.createChild();
    Geometry geometry = child.createChildGeometry();
    first.addScene(scene, false);
    second.addScene(scene, false);

    // Checks both lookups for the parent, its child and the geometry below. Ordinary queries must
    // follow the mark, while those that admit deleted records succeed either way. The line number
    // tells which call a failure came from.
    auto expect_live = [&](bool live, int line)
    {
        SCOPED_TRACE(line);
        for (DesignObjectLookup const* lookup : {&first, &second})
        {
            for (Model const& model : {parent, child})
            {
                EXPECT_EQ(lookup->hasModelID(model.uuid()), live);
                EXPECT_EQ(lookup->model(model.uuid()).isValid(), live);
                EXPECT_EQ(lookup->hasObjectID(model.uuid()), live);
                EXPECT_TRUE(lookup->hasModelID(model.uuid(), true));
                EXPECT_EQ(lookup->model(model.uuid(), true), model);
            }
            EXPECT_EQ(lookup->hasGeometryID(geometry.uuid()), live);
            EXPECT_EQ(lookup->geometry(geometry.uuid()).isValid(), live);
            EXPECT_TRUE(lookup->hasGeometryID(geometry.uuid(), true));
        }
    };

    // Marked on the record itself, not through a lookup.
    parent.record()->markSubtree(true, false);
    expect_live(false, __LINE__);
    parent.record()->markSubtree(false, false);
    expect_live(true, __LINE__);
    // Through one lookup: the other follows.
    first.deleteObject(parent.uuid());
    expect_live(false, __LINE__);
    // The lookup that restores need not be the one that deleted, since the mark belongs to the
    // shared record.
    EXPECT_EQ(second.restoreModel(parent.uuid()), parent);
    expect_live(true, __LINE__);

    // A new id keeps the mark.
    first.deleteObject(parent.uuid());
    UUID const fresh = UUID::CreateUUID();
    // Both lookups file the record under its new id while it stays deleted: found when deleted
    // records are admitted, and hidden otherwise.
    parent.record()->setID(fresh);
    EXPECT_FALSE(first.hasModelID(fresh));
    EXPECT_TRUE(second.hasModelID(fresh, true));
    EXPECT_FALSE(second.model(fresh).isValid());
    first.restoreModel(fresh);
    EXPECT_TRUE(second.hasModelID(fresh));

    // A tree marked before it is taken in is taken in deleted; one let go is no longer followed.
    Scene other(TranslatedString("Other"));
    Model kept = other.createChild();
    other.record()->markSubtree(true, false);
    first.addScene(other, false);
    EXPECT_FALSE(first.hasModelID(kept.uuid()));
    EXPECT_TRUE(first.hasModelID(kept.uuid(), true));
    // Naming the deleted root releases the whole tree, so clearing the mark on the record
    // afterwards does not bring the model back into this lookup.
    first.cleanupMemory({other.uuid()});
    other.record()->markSubtree(false, false);
    EXPECT_FALSE(first.hasObjectID(kept.uuid(), true));

    // Layers and materials are not models, whatever their mark.
    Model layer = scene.createSceneLayer(TranslatedString("Layer"));
    Material material = child.createChildMaterial(false);
    // Even with deleted records admitted, a model query refuses these ids, because the kind is
    // checked apart from the mark.
    for (UUID const& id : {layer.uuid(), material.uuid()})
    {
        EXPECT_FALSE(first.model(id, true).isValid());
        EXPECT_FALSE(first.hasModelID(id, true));
        EXPECT_TRUE(first.hasObjectID(id));
    }
    EXPECT_TRUE(first.hasLayerID(layer.uuid()));
    EXPECT_TRUE(first.hasMaterialID(material.uuid()));
}

TEST(DesignLookup, IdsStayUnique)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    Model a = scene.createChild();
    Model b = scene.createChild();
    lookup.addScene(scene, false);

    UUID const fresh = UUID::CreateUUID();
    UUID const old_a = a.uuid();
    // Cell 0 holds the id. Writing it files the record under the new id in the lookup and drops
    // the old entry.
    a.setProperty(0, fresh);
    EXPECT_EQ(a.uuid(), fresh);
    EXPECT_EQ(lookup.model(fresh), a);
    EXPECT_FALSE(lookup.hasObjectID(old_a, true));

    // An id another live object holds is refused and nothing changes.
    EXPECT_THROW(a.setProperty(0, b.uuid()), Exception);
    EXPECT_EQ(a.uuid(), fresh);
    EXPECT_EQ(lookup.model(b.uuid()), b);

    // An id held only by a deleted object lets that one go first.
    lookup.deleteObject(b.uuid());
    UUID const taken = b.uuid();
    // b is only marked as deleted, so its record gives way and a takes over the id. The id that a
    // had before becomes free.
    a.setProperty(0, taken);
    EXPECT_EQ(lookup.model(taken), a);
    EXPECT_FALSE(lookup.hasObjectID(fresh, true));

    // A different record under an id the lookup holds for a live object is refused.
    Scene copy(TranslatedString("Copy"));
    // The copy belongs to no lookup yet, so it can take the scene's id. The clash shows only when
    // addScene tries to file it, and the scene already held stays.
    copy.setProperty(0, scene.uuid());
    EXPECT_THROW(lookup.addScene(copy, false), Exception);
    EXPECT_EQ(lookup.scene(scene.uuid()), scene);
}

TEST(DesignLookup, TreeTakesTheIdsOfDeletedObjectsWhole)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    Model const gone = scene.createChild();
    lookup.addScene(scene, false);
    lookup.deleteObject(gone.uuid());

    // A tree of more records than the table has room for; one record takes the deleted child's id, and two
    // records of the tree share one id (the later one is held).
    Scene copy(TranslatedString("Copy"));
    Model const heir = copy.createChild();
    // The copy is still outside the lookup here, so repeated ids are accepted. They are settled
    // when the whole tree is added.
    heir.setProperty(0, gone.uuid());
    Model const twin = copy.createChild();
    Model const later_twin = copy.createChild();
    later_twin.setProperty(0, twin.uuid());
    // Each round adds a model and a geometry, so the copy grows to 404 records: the scene, three
    // named models, 200 children and 200 geometries.
    for (int i = 0; i < 200; ++i)
        copy.createChild().createChildGeometry();
    lookup.addScene(copy, false);

    EXPECT_EQ(lookup.model(gone.uuid()), heir);
    // A displaced record no longer names a holder; otherwise later changes to it would still be
    // reported to a lookup that has given its id away.
    EXPECT_TRUE(gone.record()->holders().isEmpty());
    EXPECT_EQ(lookup.model(twin.uuid()), later_twin);
    EXPECT_TRUE(twin.record()->holders().isEmpty());
    std::uint32_t held = 0;
    for (Model const& model : copy.getSceneModels(true, false))
    {
        // Equality goes by record, not by id: twin and later_twin share an id, and only twin is
        // passed over.
        if (model == twin)
            continue;
        EXPECT_EQ(lookup.model(model.uuid()), model);
        for (Geometry const& geometry : model.getGeometryDescendents(true, 0))
            EXPECT_EQ(lookup.geometry(geometry.uuid()), geometry);
        ++held;
    }
    // The 202 are heir, later_twin and the 200 children; neither twin nor the scene itself is
    // counted.
    EXPECT_EQ(held, 202u);
}

TEST(DesignLookup, SelectionIsSortedAndWritesCells)
{
    CountingLookup lookup;
    Scene scene(TranslatedString("Site"));
    Model a = scene.createChild();
    Model b = scene.createChild();
    Model c = scene.createChild();
    lookup.addScene(scene, false);

    // c is given twice and kept once, so the selection has two entries.
    lookup.setSelected({c.uuid(), a.uuid(), c.uuid()});
    EXPECT_EQ(lookup.selection().size(), 2u);
    // The order is that of the id bytes, not the order in which ids were selected.
    EXPECT_TRUE(std::is_sorted(lookup.selection().begin(), lookup.selection().end(),
                               [](UUID const& x, UUID const& y) { return std::memcmp(x.bytes, y.bytes, 16) < 0; }));
    EXPECT_TRUE(a.isSelected());
    EXPECT_FALSE(b.isSelected());
    // Selecting writes to the object's record and also stamps its modified time.
    EXPECT_GT(a.getModifiedTime(), Time(0));
    lookup.appendSelected({b.uuid()});
    EXPECT_TRUE(b.isSelected());
    EXPECT_EQ(lookup.selection().size(), 3u);
    // setSelected replaces the selection, so a and c are cleared on their own records, unlike with
    // appendSelected before.
    lookup.setSelected({b.uuid()});
    EXPECT_FALSE(a.isSelected());
    EXPECT_FALSE(c.isSelected());
    lookup.clearSelected();
    EXPECT_FALSE(b.isSelected());
    EXPECT_TRUE(lookup.selection().isEmpty());
}

TEST(DesignLookup, ClearAllLeavesHandlesWorking)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    Model model = scene.createChild();
    lookup.addScene(scene, false);
    lookup.setActiveProject(scene.uuid());
    // This id belongs to a plain model; the test needs only some value that clearAll has to reset.
    lookup.setActiveLayer(model.uuid());
    lookup.setSelected({model.uuid()});
    auto camera = DynamicPointer<Camera>(new Camera());
    lookup.addCamera(camera);
    Model view = camera->createChild();
    lookup.addCameraModel(camera->uuid(), view);
    EXPECT_TRUE(lookup.hasCamera(camera->uuid()));
    EXPECT_EQ(lookup.getCamera(camera->uuid()), camera);
    EXPECT_TRUE(lookup.hasModelID(view.uuid()));

    // Clearing empties the tables, cameras, roots and active ids, but the scene lives on through
    // its handle and keeps its one child.
    lookup.clearAll();
    EXPECT_FALSE(lookup.hasObjectID(scene.uuid(), true));
    EXPECT_FALSE(lookup.hasCamera(camera->uuid()));
    EXPECT_EQ(lookup.activeProject(), Unset());
    EXPECT_EQ(lookup.active_layer.get(), Unset());
    EXPECT_TRUE(lookup.getRootObjectIDs(true).isEmpty());
    EXPECT_EQ(scene.childCount(), 1u);
    // Children made now belong to no lookup.
    Model later = scene.createChild();
    EXPECT_FALSE(lookup.hasObjectID(later.uuid(), true));
}

// Emptied or destroyed, a lookup lets go of every record it held: another holder keeps its records as they
// were, and a tree only it held goes, leaving a handle kept below it without a parent.
TEST(DesignLookup, LettingGoKeepsWhatOthersHold)
{
    for (bool const destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "cleared");
        // Held by pointer so that the lookup can be destroyed in the middle of the test while the
        // library and the handles live on.
        auto lookup = std::make_unique<DesignObjectLookup>();
        DesignObjectLookup library;
        Scene shared(TranslatedString("Shared"));
        Geometry const kept_shared = shared.createChild().createChildGeometry();
        Geometry kept_alone;
        {
            // The scene's handle ends with this block, leaving the lookup as the tree's only
            // holder. What stays outside is the geometry made in the last round.
            Scene alone(TranslatedString("Alone"));
            for (int m = 0; m < 3; ++m)
                kept_alone = alone.createChild().createChildGeometry();
            lookup->addScene(alone, false);
        }
        lookup->addScene(shared, false);
        library.addScene(shared, false);
        if (destroy)
            lookup.reset();
        else
            lookup->clearAll();
        // Scene, model and geometry are each checked, because every record keeps its own list of
        // holders. Only the library may remain in it.
        for (DesignObjectBase const* record :
             {shared.record().get(), kept_shared.getParent().record().get(), kept_shared.record().get()})
        {
            Buffer<DesignObjectLookup*> const holders = record->holders();
            ASSERT_EQ(holders.size(), 1u);
            EXPECT_EQ(holders[0], &library);
        }
        EXPECT_TRUE(library.hasObjectID(kept_shared.uuid(), true));
        EXPECT_EQ(kept_shared.getParent().getParent().uuid(), shared.uuid());
        // A handle keeps its own record alive but not the ones above it. The parent model went
        // with the tree, so the parent query must give an invalid handle and not a stale one.
        EXPECT_FALSE(kept_alone.getParent().isValid());
        EXPECT_TRUE(kept_alone.record()->holders().isEmpty());
    }
}

TEST(DesignLookup, ReentrantLocks)
{
    DesignObjectLookup lookup;
    WLock outer = lookup.writeLock();
    ASSERT_TRUE(outer.isLocked());
    {
        // The same thread takes the lock again for writing and for reading without blocking
        // itself.
        WLock inner = lookup.writeLock();
        RLock read = lookup.readLock();
        EXPECT_TRUE(inner.isLocked());
        EXPECT_TRUE(read.isLocked());
        // Table changes take the write lock again.
        lookup.addScene(Scene(TranslatedString("Nested")), false);
    }
    // The inner locks are gone by now, yet the outer one still counts as held.
    EXPECT_TRUE(WLock::HasLock(lookup.lockPtr()));
    // Assigning an empty lock releases the outer one.
    outer = WLock(nullptr);
    EXPECT_FALSE(WLock::HasLock(lookup.lockPtr()));
    // A sole reader may upgrade.
    RLock reader = lookup.readLock();
    // The thread's own read lock does not stand in the way, since nobody else is reading.
    WLock upgraded = lookup.tryWriteLock(10);
    EXPECT_TRUE(upgraded.isLocked());
}

TEST(DesignLookup, ChangesRequestAutoSaveAndOneCheckpointPerPeriod)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Project"));
    // Makes the scene a project, which is what change tracking acts on once it is active.
    Project project{Model(scene)};
    lookup.addScene(scene, false);
    Model model = scene.createChild();

    // Without an active project nothing is acted on.
    lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(lookup.autoSaveRequestTime(), Time(0));

    lookup.setActiveProject(scene.uuid());
    lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(lookup.autoSaveRequestTime(), Time(0)) << "activation is no change";

    // Stamping the model is the edit; the next update notices it and sets the change time and both
    // request times.
    model.updateModifiedTime(Time::SystemTime());
    // Later updates are given times counted from this one, so periods pass without any waiting.
    Time const first = Time::SystemTime();
    lookup.update(first, {});
    EXPECT_GT(lookup.autoSaveRequestTime(), Time(0));
    EXPECT_GT(lookup.change_time.get(), Time(0));
    Time const checkpoint = lookup.checkpointRequestTime();
    EXPECT_GT(checkpoint, Time(0));

    // A later change within the period asks for an auto-save but no second checkpoint.
    Time const saved = lookup.autoSaveRequestTime();
    model.setMetaData("k", "v");
    model.updateVisible(false);
    // Still within the checkpoint period. The auto-save request may move forward, but the
    // checkpoint request must stay exactly where it was.
    lookup.update(first + TimeSpan(60.0), {});
    EXPECT_GE(lookup.autoSaveRequestTime(), saved);
    EXPECT_EQ(lookup.checkpointRequestTime(), checkpoint);

    // Unchanged: nothing moves.
    Time const change = lookup.change_time.get();
    Time const request = lookup.autoSaveRequestTime();
    // No edit lies between this update and the last, so the passing of time alone must not raise a
    // request.
    lookup.update(first + TimeSpan(120.0), {});
    EXPECT_EQ(lookup.change_time.get(), change);
    EXPECT_EQ(lookup.autoSaveRequestTime(), request);

    // Past the period the next change asks for a checkpoint again.
    lookup.deleteObject(model.uuid());
    // The period comes from the options, so the test follows that setting. One more unit is added
    // to land clearly beyond it, and the deletion above serves as the change.
    TimeSpan const period = FileAndFolderOptions::autosave_checkpoint_duration.value.get();
    lookup.update(Time::SystemTime() + period + TimeSpan(1.0), {});
    EXPECT_GT(lookup.checkpointRequestTime(), Time(0));
    EXPECT_GE(lookup.checkpointRequestTime(), checkpoint);
}

namespace
{
/// A lookup with an active project that holds one model, updated once.
struct ActiveProjectScene
{
    // By now the members are built in the order they are declared, so the model already exists
    // below the scene. The closing update lets the lookup take note of the set-up, so that the
    // tests compare against a settled change time.
    ActiveProjectScene()
    {
        lookup.addScene(scene, false);
        lookup.addModel(model);
        lookup.setActiveProject(scene.uuid());
        lookup.update(Time::SystemTime(), {});
    }
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("Project")};
    Project project{Model(scene)};
    // Must stay declared after scene, from which it is made.
    Model model = scene.createChild();
};
} // namespace

TEST(DesignLookup, SelectingIsNoChangeOfTheProject)
{
    ActiveProjectScene f;
    DesignObjectLookup& lookup = f.lookup;
    Model& model = f.model;
    // Two clocks are compared: the lookup's change time, which stands for edits of the project,
    // and the model's modified time, which also moves when it is selected.
    Time const before = lookup.change_time.get();
    Time const stamped = model.getModifiedTime();

    lookup.setSelected(Buffer<UUID>{model.uuid()});
    lookup.update(Time::SystemTime() + TimeSpan(1.0), {});
    EXPECT_TRUE(model.isSelected());
    EXPECT_EQ(lookup.change_time.get(), before) << "a selection is no edit";
    EXPECT_GE(model.getModifiedTime(), stamped) << "the views still see the object change";
    lookup.clearSelected();
    lookup.update(Time::SystemTime() + TimeSpan(2.0), {});
    // Clearing the selection writes to the model as well and must count just as little.
    EXPECT_EQ(lookup.change_time.get(), before);

    // An edit still counts.
    model.setMetaData("k", "v");
    // The same model is now edited, showing that the change time can still move after the
    // selection was ignored.
    model.updateModifiedTime(Time::SystemTime());
    lookup.update(Time::SystemTime() + TimeSpan(3.0), {});
    EXPECT_GT(lookup.change_time.get(), before);
}

TEST(DesignLookup, OpeningOrClosingATreeRowIsNoChangeOfTheProject)
{
    // The scene tree's command for a row opened or closed, run and undone, against a model property that is an
    // edit.
    struct Case
    {
        // A property and its value, parted by a bar, as the command takes them.
        char const* params;
        // Whether running the command, and later undoing it, should move the project's change
        // time.
        bool edit;
    } const cases[] = {{"4|T", false}, {"4|F", false}, {"status_color|#FF8000", true}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.params);
        // Each case gets a scene of its own, so undo() meets only the command run here.
        ActiveProjectScene f;
        DesignObjectLookup& lookup = f.lookup;
        Model& model = f.model;
        Time const before = lookup.change_time.get();
        Time const stamped = model.getModifiedTime();

        // The command is filled in through the plain pointer and then handed to a DynamicPointer,
        // which is what runCommand takes.
        auto* command = new ManagedDesignCommand(ManagedDesignCommand::SET_MODEL_PROPERTY);
        command->setParams(String(c.params));
        command->target_ids.add(model.uuid());
        lookup.runCommand(DynamicPointer<DesignCommand>(command));
        lookup.update(Time::SystemTime() + TimeSpan(1.0), {});
        EXPECT_GT(model.getModifiedTime(), stamped) << "the views see the model change";
        // Compares two truth values: the time must move for an edit and must stand still for a row
        // opened or closed.
        EXPECT_EQ(lookup.change_time.get() > before, c.edit);

        // Taken afresh, since an edit has just moved the time; the undo is measured against this
        // value and not the first one.
        Time const after = lookup.change_time.get();
        lookup.commandManager().undo();
        lookup.update(Time::SystemTime() + TimeSpan(2.0), {});
        EXPECT_EQ(lookup.change_time.get() > after, c.edit) << "undone";
    }
}

TEST(DesignLookup, RefreshTopLevelLayersAndMaterials)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    lookup.addScene(scene, false);
    EXPECT_EQ(scene.getModifiedTime(), Time(0));
    // With false, refreshing leaves the modified time alone; with true it stamps the scene. An
    // unknown id is accepted and does nothing.
    lookup.refreshScene(scene.uuid(), false);
    EXPECT_EQ(scene.getModifiedTime(), Time(0));
    lookup.refreshScene(scene.uuid(), true);
    EXPECT_GT(scene.getModifiedTime(), Time(0));
    lookup.refreshScene(UUID::CreateUUID(), true);

    // A model that became top-level is filed as a root.
    Model loose = Model::Create();
    Model below = loose.createChild();
    lookup.updateModelTopLevel(loose);
    EXPECT_TRUE(lookup.hasSceneID(loose.uuid()));
    EXPECT_TRUE(lookup.hasModelID(below.uuid()));
    EXPECT_EQ(lookup.getRootObjectIDs(true), (Buffer<UUID>{scene.uuid(), loose.uuid()}));

    Model layer = scene.createSceneLayer(TranslatedString("Layer"));
    lookup.addLayer(layer);
    EXPECT_TRUE(lookup.hasLayerID(layer.uuid()));
    EXPECT_EQ(lookup.modelOrLayer(layer.uuid()), layer);
    // A layer has its own query: modelOrLayer finds it, while model() refuses it.
    EXPECT_FALSE(lookup.model(layer.uuid()).isValid());
    lookup.setActiveLayer(layer.uuid());
    EXPECT_EQ(lookup.active_layer.get(), layer.uuid());

    Material material = below.createChildMaterial(false);
    lookup.addMaterial(material);
    EXPECT_EQ(lookup.material(material.uuid()), material);
    Geometry geometry = below.createChildGeometry();
    lookup.addGeometry(geometry);
    EXPECT_EQ(lookup.geometry(geometry.uuid()), geometry);
    // object() answers for any kind, so the geometry is found here as well as through its own
    // query.
    EXPECT_EQ(lookup.object(geometry.uuid()), geometry);
}

TEST(DesignLookup, MaterialIdsListTheLiveMaterialsOnce)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    Model model = scene.createChild();
    Material kept = model.createChildMaterial(false);
    Material gone = model.createChildMaterial(false);
    lookup.addScene(scene, false);
    // Made after the scene was registered and then added twice by hand, yet it may be listed only
    // once.
    Material later = scene.createChildMaterial(false);
    lookup.addMaterial(later);
    lookup.addMaterial(later);
    lookup.deleteObject(gone.uuid());

    Buffer<UUID> const ids = lookup.getMaterialIDs();
    // Of the three materials, the deleted one is left out. The live ones are then looked for one
    // by one, so the test does not depend on their order.
    ASSERT_EQ(ids.size(), 2u);
    for (Material const& live : {kept, later})
        EXPECT_NE(std::find(ids.begin(), ids.end(), live.uuid()), ids.end());
}
