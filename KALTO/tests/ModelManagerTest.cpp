/*
 * Drives a QTModelManager tick by tick and checks which signals come out, how often and in what
 * order. Most calls, such as addModel or deleteObject, queue work that requestQTUpdate later
 * delivers, while processEvents runs the clean-up a tick has posted. The first tests use a fixture
 * without a lookup thread, so nothing happens between ticks; the ModelManagerLocks tests run that
 * thread and hold locks against it. The option default_render_engine_fps decides whether the
 * thread runs and is shared by the whole process, so it is set before a manager is built and put
 * back after that manager is gone.
 */
#include "Base/Errors/Exception.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/Thread.h"
#include "Base/Threads/WLock.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Project.h"

#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <thread>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;
using KALTO::Testing::SignalRecorder;

namespace
{
// Starts at methodOffset(), so what QObject itself declares is left out and only the manager's own
// methods are compared. The list follows meta-object index order, which makes the comparison
// sensitive to order as well as to names.
QStringList Signatures(QMetaMethod::MethodType type)
{
    QStringList list;
    QMetaObject const& meta = QTModelManager::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == type)
            list.append(QString::fromLatin1(meta.method(i).methodSignature()));
    return list;
}

/// A manager whose periodic work fails until told otherwise.
class ThrowingManager : public QTModelManager
{
  public:
    // Throws before the base class does any work, so a failed tick leaves everything still to be
    // announced. Once fail is false the call passes straight through.
    void update(Time const& time, std::function<void()> const& service) override
    {
        if (fail)
            throw std::runtime_error("scene update failed");
        QTModelManager::update(time, service);
    }
    bool fail = true;
};
} // namespace

// Compares the full lists, so adding, removing, renaming or reordering a signal or slot, or
// changing a parameter type, fails here until the expected list is changed with it.
TEST_F(ModelManagerTest, MetaObjectListsSignalsAndSlotsInOrder)
{
    QStringList const signals_expected = {
        "canExitApplicationSignal(bool)",
        "canOpenProjectSignal(bool)",
        "canImportFileSignal(bool)",
        "onClearAllSignal()",
        "onRefreshObject(UUID)",
        "onAddScene(Buffer<UUID>)",
        "onModelTopLevelChange(Buffer<UUID>)",
        "onAddModel(Buffer<UUID>)",
        "onAddCamera(UUID)",
        "onAddMaterial(Buffer<UUID>)",
        "addLayerSignal(Buffer<UUID>)",
        "onActiveProjectChanged(UUID)",
        "onCommandExecutedSignal(UUID)",
        "onAddGeometry(Buffer<UUID>)",
        "onAddCommand(UUID)",
        "onAddCameraObject(UUID,UUID)",
        "onShowPropertiesRequested(UUID)",
        "onZoomToModel(SnapLocation,UUID,UUID)",
        "onZoomToModel(SnapLocation,UUID)",
        "onDeleteObjects(Buffer<UUID>)",
        "onDeleteModel(UUID)",
        "onDeleteGeometry(UUID)",
        "onDeleteMaterial(UUID)",
        "onDeleteCamera(UUID)",
        "onDeleteObject(UUID)",
        "onDeleteCommand(UUID)",
        "onCleanupRequestSignal()",
        "onObjectUpdatedSignal(Buffer<UUID>)",
        "layerUpdatedSignal(UUID)",
        "activeLayerChangedSignal(UUID)",
        "onUpdateCommand(UUID)",
        "onSelectedSignal(Buffer<UUID>,bool)",
        "onSwapSelectedSignal(Buffer<UUID>,Buffer<UUID>)",
        "onUpdateFocus(UUID,bool)",
    };
    EXPECT_EQ(Signatures(QMetaMethod::Signal), signals_expected);
    QStringList const slots_expected = {"popFocus()", "setSelectedToFocus()", "setFocus(UUID)",
                                        "qtUpdate()", "_cleanupMemory()",     "_refreshModelList()"};
    EXPECT_EQ(Signatures(QMetaMethod::Slot), slots_expected);
    // Looking a type up by name succeeds only if it is registered under exactly that spelling,
    // which Qt needs to carry it as an argument in queued signals.
    EXPECT_TRUE(QMetaType::fromName("Buffer<UUID>").isValid());
    EXPECT_TRUE(QMetaType::fromName("UUID").isValid());
}

// Shows that additions are gathered into one signal per kind and tick, with repeated ids folded
// together.
TEST_F(ModelManagerTest, AdditionsQueueOnceAndNewScenesCarryTheirModels)
{
    Scene scene = addSettledScene("Site");
    QSignalSpy models(manager.get(), &QTModelManager::onAddModel);
    QSignalSpy scenes(manager.get(), &QTModelManager::onAddScene);

    Model first = scene.createChild();
    Model second = scene.createChild();
    manager->addModel(first);
    manager->addModel(second);
    // The repeated add does not give a second entry but moves the id to the end: after first,
    // second, first the buffer expected below is {second, first}.
    manager->addModel(first);
    // A model whose scene is new is announced through its scene only.
    Scene other{TranslatedString("Other")};
    // The scene itself is never passed to addScene; adding its model is what makes the manager
    // announce it. The model count of one below proves that inner caused no model signal of its
    // own.
    Model inner = other.createChild();
    manager->addModel(inner);
    manager->requestQTUpdate();

    ASSERT_EQ(models.count(), 1);
    EXPECT_EQ(models[0][0].value<Buffer<UUID>>(), (Buffer<UUID>{second.uuid(), first.uuid()}));
    ASSERT_EQ(scenes.count(), 1);
    EXPECT_EQ(scenes[0][0].value<Buffer<UUID>>(), Buffer<UUID>{other.uuid()});

    // A layer already known is not announced again; an id the lookup no longer knows is dropped.
    // A layer made under a held scene is known at once; one of a scene not yet held is added.
    QSignalSpy layers(manager.get(), &QTModelManager::addLayerSignal);
    // This scene is not handed to the manager either, so the layer counts as new. Two addLayer
    // calls must still give one signal holding one id.
    Scene layer_scene{TranslatedString("Layers")};
    Model layer = layer_scene.createSceneLayer(TranslatedString("Layer"));
    manager->addLayer(layer);
    manager->addLayer(layer);
    manager->requestQTUpdate();
    ASSERT_EQ(layers.count(), 1);
    EXPECT_EQ(layers[0][0].value<Buffer<UUID>>(), Buffer<UUID>{layer.uuid()});
}

// A camera is signalled in two steps: onAddCameraObject fires inside addCamera, when the camera
// and its skybox can already be looked up, and onAddCamera waits for the next tick.
TEST_F(ModelManagerTest, CameraModelsAreAnnouncedAtOnce)
{
    QSignalSpy objects(manager.get(), &QTModelManager::onAddCameraObject);
    QSignalSpy cameras(manager.get(), &QTModelManager::onAddCamera);
    DynamicPointer<Camera> camera(new Camera());
    manager->addCamera(camera);
    ASSERT_EQ(objects.count(), 1);
    EXPECT_EQ(objects[0][0].value<UUID>(), camera->uuid());
    EXPECT_TRUE(manager->cameraManager().hasCamera(camera->uuid()));
    EXPECT_TRUE(manager->cameraManager().skybox(camera->uuid()).isValid());
    EXPECT_EQ(cameras.count(), 0);
    manager->requestQTUpdate();
    ASSERT_EQ(cameras.count(), 1);
    EXPECT_EQ(cameras[0][0].value<UUID>(), camera->uuid());
}

// Puts one piece of work of each kind into a single tick and checks the order of the resulting
// signals. Listeners may rely on this order, for example that deletions are told before additions.
TEST_F(ModelManagerTest, OneTickSignalsInFixedOrder)
{
    Scene scene = addSettledScene("Site");
    Model kept = scene.createChild();
    Model leaf = kept.createChild();
    Model doomed = scene.createChild();
    Model erased = scene.createChild();
    manager->addModel(kept);
    manager->addModel(doomed);
    manager->addModel(erased);
    // Announces the four models now, so that the tick under test reports only the work queued
    // below.
    settle();

    SignalRecorder recorder;
    recorder.listen(manager.get());
    // Handles are fetched while their objects still exist. Their tags tell the same signal of
    // different handles apart, as in "updatedSignal:leaf", whereas the manager's own signals are
    // recorded by bare name.
    auto doomed_handle = manager->getQTObject(doomed.uuid());
    auto kept_handle = manager->getQTObject(kept.uuid());
    auto leaf_handle = manager->getQTObject(leaf.uuid());
    recorder.listen(doomed_handle.get(), "doomed");
    recorder.listen(kept_handle.get(), "kept");
    recorder.listen(leaf_handle.get(), "leaf");

    manager->deleteObject(doomed.uuid());
    manager->eraseModel(erased.uuid());
    DynamicPointer<Camera> camera(new Camera());
    manager->addCamera(camera);
    Scene fresh{TranslatedString("Fresh")};
    manager->addScene(fresh, false);
    Scene layer_scene{TranslatedString("Layers")};
    Model layer = layer_scene.createSceneLayer(TranslatedString("Layer"));
    manager->addLayer(layer);
    Model added = scene.createChild();
    manager->addModel(added);
    Material material = kept.createChildMaterial(false);
    manager->addMaterial(material);
    Geometry geometry = kept.createChildGeometry();
    manager->addGeometry(geometry);
    manager->updateModelTopLevel(kept);
    // Lets the clock move on, so the modification times set next are later than those left by the
    // calls above.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    leaf_handle->update();
    layer.updateModifiedTime(Time::SystemTime());
    // Drops what was signalled during the setup, such as the immediate onAddCameraObject, and
    // keeps the indices below relative to the tick alone.
    recorder.events.clear();

    manager->requestQTUpdate();
    QStringList const events = recorder.events;
    // indexOf gives -1 for a missing name, so a plain less-than could pass on an absent signal.
    // The first check therefore demands an index of at least 0; from there each strict comparison
    // in the chain also proves that the later name is present.
    auto at = [&](QString const& name) { return events.indexOf(name); };
    // Deletions, then erasures, then additions, then modifications.
    ASSERT_GE(at("onDeleteObjects"), 0);
    EXPECT_LT(at("onDeleteObjects"), at("deletedSignal:doomed"));
    EXPECT_LT(at("deletedSignal:doomed"), at("onDeleteModel"));
    EXPECT_LT(at("onDeleteModel"), at("onDeleteObject"));
    EXPECT_LT(at("onDeleteObject"), at("onCleanupRequestSignal"));
    EXPECT_EQ(events.count("onCleanupRequestSignal"), 1);
    // Deletion and erasure each send their own onDeleteObjects. The single clean-up request falls
    // between the two, so erasing does not ask for another one.
    EXPECT_EQ(events.count("onDeleteObjects"), 2);
    EXPECT_LT(at("onCleanupRequestSignal"), events.lastIndexOf("onDeleteObjects"));
    // The list compares whole strings, so "onDeleteObject" does not match "onDeleteObjects".
    // Taking the last one covers the erased model as well as the deleted one.
    EXPECT_LT(events.lastIndexOf("onDeleteObject"), at("onAddCamera"));
    QStringList const additions = {"onAddCamera", "onAddScene",    "addLayerSignal",
                                   "onAddModel",  "onAddMaterial", "onAddGeometry"};
    // Compares neighbours only: six names give five comparisons, and together they fix the
    // complete order.
    for (int i = 1; i < additions.size(); ++i)
        EXPECT_LT(at(additions[i - 1]), at(additions[i])) << additions[i].toStdString();
    EXPECT_LT(at("onAddGeometry"), at("descendentUpdatedSignal:kept"));
    EXPECT_LT(at("descendentUpdatedSignal:kept"), at("onModelTopLevelChange"));
    EXPECT_LT(at("onModelTopLevelChange"), at("layerUpdatedSignal"));
    EXPECT_LT(at("layerUpdatedSignal"), at("onObjectUpdatedSignal"));
    EXPECT_LT(at("onObjectUpdatedSignal"), at("onRefreshObject"));
    int const leaf_refresh = events.indexOf("updatedSignal:leaf");
    // At least 1, because the next line reads the entry before it. The handle's own signal must
    // directly follow the manager's onRefreshObject.
    ASSERT_GE(leaf_refresh, 1);
    EXPECT_EQ(events[leaf_refresh - 1], "onRefreshObject");
    // A handle whose object is deleted in this tick hears deletedSignal but no update.
    EXPECT_EQ(events.count("updatedSignal:doomed"), 0);

    // Nothing changed: the next tick is silent.
    recorder.events.clear();
    manager->requestQTUpdate();
    EXPECT_TRUE(recorder.events.isEmpty()) << recorder.events.join(',').toStdString();
}

// Deleted objects stay in the lookup until the posted clean-up runs. A second tick before that
// must join the pending request instead of posting another.
TEST_F(ModelManagerTest, TwoDrainsShareOneCleanup)
{
    Scene scene = addSettledScene("Site");
    Model a = scene.createChild();
    Model b = scene.createChild();
    manager->addModel(a);
    manager->addModel(b);
    settle();
    auto handle = manager->getQTObject(a.uuid());
    // A QPointer does not keep the handle alive and turns null when it is destroyed. Giving up the
    // counted reference on the next line matters, since otherwise the test itself would hold the
    // handle past the clean-up.
    QPointer<QTDesignObject> watched(handle.get());
    handle = nullptr;

    QSignalSpy cleanup(manager.get(), &QTModelManager::onCleanupRequestSignal);
    manager->deleteObject(a.uuid());
    manager->requestQTUpdate();
    manager->deleteObject(b.uuid());
    manager->requestQTUpdate();
    EXPECT_EQ(cleanup.count(), 1);
    // Both ticks are over, yet the object can still be found because no events have been
    // processed.
    EXPECT_TRUE(manager->hasObjectID(a.uuid(), true));
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager->hasObjectID(a.uuid(), true));
    EXPECT_FALSE(manager->hasObjectID(b.uuid(), true));
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(manager->getQTObject(a.uuid()).isNull());
}

// Opposite requests made between two ticks are settled before anything is signalled: a deletion
// cancels a waiting addition, and a restore cancels a waiting erasure.
TEST_F(ModelManagerTest, AddedThenDeletedIsOnlyDeletedAndErasedThenRestoredIsSilent)
{
    Scene scene = addSettledScene("Site");
    QSignalSpy added(manager.get(), &QTModelManager::onAddModel);
    QSignalSpy deleted(manager.get(), &QTModelManager::onDeleteObject);
    Model model = scene.createChild();
    manager->addModel(model);
    // A material may be queued twice; deleting it must take both entries out.
    Material material = scene.createChildMaterial(false);
    manager->addMaterial(material);
    manager->addMaterial(material);
    manager->deleteObject(model.uuid());
    manager->deleteObject(material.uuid());
    // Creating the spy after addMaterial is early enough, because the addition would be signalled
    // only by the tick below.
    QSignalSpy materials(manager.get(), &QTModelManager::onAddMaterial);
    manager->requestQTUpdate();
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(materials.count(), 0);
    EXPECT_EQ(deleted.count(), 2);

    Model kept = scene.createChild();
    manager->addModel(kept);
    // Announces the model first, so that the erasure concerns something listeners already know and
    // would otherwise be signalled.
    settle();
    deleted.clear();
    manager->eraseModel(kept.uuid());
    EXPECT_TRUE(manager->restoreModel(kept.uuid()).isValid());
    manager->requestQTUpdate();
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_TRUE(manager->hasModelID(kept.uuid(), false));
}

// Changes are collected per object, not per call: two new modification times before one tick give
// one report, and the tick after it gives none.
TEST_F(ModelManagerTest, ModelChangedTwiceIsReportedOnce)
{
    Scene scene = addSettledScene("Site");
    Model model = scene.createChild();
    manager->addModel(model);
    settle();
    QSignalSpy refreshed(manager.get(), &QTModelManager::onRefreshObject);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    model.updateModifiedTime(Time::SystemTime());
    model.updateModifiedTime(Time::SystemTime());
    manager->requestQTUpdate();
    int reports = 0;
    // Counts only the reports for this model, so a refresh of another object in the same tick does
    // not disturb the result.
    for (QList<QVariant> const& arguments : refreshed)
        reports += arguments[0].value<UUID>() == model.uuid() ? 1 : 0;
    EXPECT_EQ(reports, 1);
    refreshed.clear();
    manager->requestQTUpdate();
    EXPECT_EQ(refreshed.count(), 0);
}

// A geometry change travels through handles: its own handle gets updatedSignal, and its model's
// handle gets descendentUpdatedSignal.
TEST_F(ModelManagerTest, ChangedGeometryIsToldToItsOwnHandleOnce)
{
    Scene scene = addSettledScene("Site");
    Model model = scene.createChild();
    Geometry geometry = model.createChildGeometry();
    manager->addModel(model);
    manager->addGeometry(geometry);
    settle();
    DynamicPointer<QTDesignObject> const handle = manager->getQTObject(geometry.uuid());
    DynamicPointer<QTDesignObject> const owner = manager->getQTObject(model.uuid());
    ASSERT_TRUE(handle);
    ASSERT_TRUE(owner);
    QSignalSpy updated(handle.get(), &QTDesignObject::updatedSignal);
    QSignalSpy below(owner.get(), &QTDesignObject::descendentUpdatedSignal);
    QSignalSpy owner_updated(owner.get(), &QTDesignObject::updatedSignal);
    QSignalSpy refreshed(manager.get(), &QTModelManager::onRefreshObject);
    QSignalSpy objects(manager.get(), &QTModelManager::onObjectUpdatedSignal);
    manager->requestQTUpdate();
    EXPECT_EQ(updated.count(), 0) << "nothing changed";

    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
        // The edit is made under the write lock, and the block ends before the tick so that the
        // lock is released by then. One property change and two time stamps must still count as
        // one update.
        WLock const lock = manager->writeLock();
        geometry.setVertexSize(4);
        geometry.updateModifiedTime(Time::SystemTime());
        geometry.updateModifiedTime(Time::SystemTime());
    }
    manager->requestQTUpdate();
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated[0][0].value<UUID>(), geometry.uuid());
    EXPECT_EQ(below.count(), 1) << "its model learns that something below it changed";
    EXPECT_EQ(owner_updated.count(), 0) << "the model itself did not change";
    // The scene-wide signals stay about models, materials and layers.
    for (QList<QVariant> const& arguments : refreshed)
        EXPECT_NE(arguments[0].value<UUID>(), geometry.uuid());
    for (QList<QVariant> const& arguments : objects)
        EXPECT_FALSE(arguments[0].value<Buffer<UUID>>().contains(geometry.uuid()));

    updated.clear();
    manager->requestQTUpdate();
    EXPECT_EQ(updated.count(), 0) << "reported once";
}

// The two ways into a tick treat a failure differently: the qtUpdate slot catches the exception
// and prints it, while requestQTUpdate lets it reach the caller.
TEST(ModelManagerErrors, FailedTickShowsOneErrorAndTheNextTickRuns)
{
    double const fps = ViewportOptions::default_render_engine_fps.value.get();
    ViewportOptions::default_render_engine_fps.value.set(0.0);
    {
        // The inner block destroys the manager before the rate is restored, because a change of
        // the option acts on a living manager at once and could start its thread.
        ThrowingManager manager;
        QSignalSpy scenes(&manager, &QTModelManager::onAddScene);
        testing::internal::CaptureStderr();
        // A direct connection runs the slot on this thread before the call returns, so its message
        // falls inside the captured stretch of stderr.
        QMetaObject::invokeMethod(&manager, "qtUpdate", Qt::DirectConnection);
        std::string const shown = testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find("Internal UI Error: scene update failed"), std::string::npos) << shown;
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1);
        EXPECT_THROW(manager.requestQTUpdate(), std::runtime_error);
        manager.fail = false;
        manager.requestQTUpdate();
        // No scene was added here: a new manager announces one scene in its first successful tick.
        // Seeing it now shows that the failed ticks neither sent nor lost it.
        EXPECT_EQ(scenes.count(), 1);
    }
    ViewportOptions::default_render_engine_fps.value.set(fps);
}

TEST(ModelManagerTimer, TimerTicksUntilStopped)
{
    double const fps = ViewportOptions::default_render_engine_fps.value.get();
    ViewportOptions::default_render_engine_fps.value.set(0.0);
    {
        QTModelManager manager;
        QSignalSpy scenes(&manager, &QTModelManager::onAddScene);
        manager.startQTUpdate(TimeSpan(0.1));
        // wait() runs the event loop, which the timer needs in order to fire. The signal is the
        // new manager's first scene, so its arrival proves that a tick came without an explicit
        // call.
        EXPECT_TRUE(scenes.wait(2000));
        manager.stopAll();
        Scene scene{TranslatedString("Later")};
        manager.addScene(scene, false);
        QSignalSpy later(&manager, &QTModelManager::onAddScene);
        // Must run into its 300 ms limit: after stopAll the added scene stays queued with no timer
        // to deliver it. The explicit tick that follows still sends it, so stopping loses no work.
        EXPECT_FALSE(later.wait(300));
        manager.requestQTUpdate();
        EXPECT_EQ(later.count(), 1);
    }
    ViewportOptions::default_render_engine_fps.value.set(fps);
}

/// The lookup runs its own update thread here, so the tick leaves the lookup's update to it.
class ModelManagerLocks : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_fps = ViewportOptions::default_render_engine_fps.value.get();
        // A positive rate set before construction gives the manager a running update thread, which
        // the lock tests need.
        ViewportOptions::default_render_engine_fps.value.set(200.0);
        manager = std::make_unique<QTModelManager>();
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        manager->requestQTUpdate();
    }
    void TearDown() override
    {
        // The manager goes first, then its leftover posted events, and the rate last, so that
        // restoring it cannot affect this manager.
        manager.reset();
        QCoreApplication::processEvents();
        ViewportOptions::default_render_engine_fps.value.set(m_fps);
    }

    /// Holds the lookup's lock on another thread until released.
    void holdOnThread(bool write, std::atomic<bool>& held, std::atomic<bool>& release)
    {
        // The flags are captured by reference, so the caller's variables must outlive the thread:
        // set release, then join m_holder before leaving the test.
        m_holder = std::thread(
            [this, write, &held, &release]
            {
                // Each branch keeps its guard in the same scope as the waiting loop. The lock is
                // thus held until release is set and is given back on the thread that took it.
                if (write)
                {
                    WLock guard = manager->writeLock();
                    held = true;
                    while (!release)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                else
                {
                    RLock guard = manager->readLock();
                    held = true;
                    while (!release)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        // Returns only once the lock is really held, so the caller's next tick is certain to meet
        // it.
        while (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    /// In an active project: one model deleted, one added and one changed since the last tick; returns
    /// the changed one.
    Model stageChanges()
    {
        Scene scene{TranslatedString("Site")};
        Project project(scene);
        manager->addScene(scene, false);
        Model doomed = scene.createChild();
        Model changed = scene.createChild();
        // Announces the scene with both models first, which leaves exactly one deletion, one
        // addition and one change for the tick under test.
        manager->requestQTUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        manager->deleteObject(doomed.uuid());
        manager->addModel(scene.createChild());
        changed.updateModifiedTime(Time::SystemTime());
        return changed;
    }

    std::unique_ptr<QTModelManager> manager;
    std::thread m_holder;

  private:
    double m_fps = 30.0;
};

// Deleting needs the write lock, which another reader blocks, while additions and change reports
// get by alongside that reader. The blocked deletion stays queued and goes out with the first tick
// after release.
TEST_F(ModelManagerLocks, ReadLockElsewhereDelaysOnlyTheDeletions)
{
    ASSERT_NE(manager->updateThread(), nullptr);
    ASSERT_TRUE(manager->updateThread()->isRunning());
    Model const changed = stageChanges();
    // The update thread acts on these changes of the active project first; afterwards it wants no
    // write lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    QSignalSpy deleted(manager.get(), &QTModelManager::onDeleteObject);
    QSignalSpy models(manager.get(), &QTModelManager::onAddModel);
    QSignalSpy refreshed(manager.get(), &QTModelManager::onRefreshObject);
    std::atomic<bool> held{false}, release{false};
    holdOnThread(false, held, release);
    manager->requestQTUpdate();
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_EQ(models.count(), 1);
    EXPECT_GE(refreshed.count(), 1);
    release = true;
    m_holder.join();
    manager->requestQTUpdate();
    EXPECT_EQ(deleted.count(), 1);
}

// With a writer elsewhere the tick must give up on the lock and return within 150 ms rather than
// freeze its caller. Additions do not depend on that lock and are still sent; deletions and
// changes wait.
TEST_F(ModelManagerLocks, LongWriteElsewhereLeavesDeletionsAndChangesForLater)
{
    Model const changed = stageChanges();

    QSignalSpy deleted(manager.get(), &QTModelManager::onDeleteObject);
    QSignalSpy models(manager.get(), &QTModelManager::onAddModel);
    QSignalSpy refreshed(manager.get(), &QTModelManager::onRefreshObject);
    std::atomic<bool> held{false}, release{false};
    holdOnThread(true, held, release);
    auto const start = std::chrono::steady_clock::now();
    manager->requestQTUpdate();
    auto const spent = std::chrono::steady_clock::now() - start;
    EXPECT_LT(spent, std::chrono::milliseconds(150));
    EXPECT_EQ(models.count(), 1);
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_EQ(refreshed.count(), 0);
    // Keeps the lock well beyond the skipped tick. The change is then at least 200 ms old, so it
    // is reported only if that tick did not count it as already seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release = true;
    m_holder.join();
    manager->requestQTUpdate();
    EXPECT_EQ(deleted.count(), 1);
    bool reported = false;
    for (QList<QVariant> const& arguments : refreshed)
        reported = reported || arguments[0].value<UUID>() == changed.uuid();
    EXPECT_TRUE(reported);
}

// Destroys a manager whose thread is running, five times in a row, to show that destruction ends
// the thread and gives up the lock.
TEST(ModelManagerLifetime, RepeatedManagersLeaveNoThreadOrLockBehind)
{
    double const fps = ViewportOptions::default_render_engine_fps.value.get();
    ViewportOptions::default_render_engine_fps.value.set(500.0);
    for (int round = 0; round < 5; ++round)
    {
        auto manager = std::make_unique<QTModelManager>();
        Scene scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        Thread* thread = manager->updateThread();
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(thread->isRunning());
        manager->requestQTUpdate();
        // Fetched while the manager is alive, since it cannot be asked after reset().
        void const* lock = manager->lockPtr();
        manager.reset();
        // The lock of the manager's address is free for anyone afterwards.
        std::thread other(
            [lock]
            {
                // Tried from another thread, so that a lock still held by the thread that ran the
                // manager would show up as a failure.
                WLock guard(lock, std::uint64_t(0));
                EXPECT_TRUE(guard.isLocked());
            });
        other.join();
    }
    QCoreApplication::processEvents();
    ViewportOptions::default_render_engine_fps.value.set(fps);
}

// Changing the option starts or stops the thread of an existing manager before set() returns,
// which is why isRunning can be checked on the very next line.
TEST(ModelManagerFrameRate, RatesThatAreNotPositiveNumbersStopTheThread)
{
    double const fps = ViewportOptions::default_render_engine_fps.value.get();
    ViewportOptions::default_render_engine_fps.value.set(60.0);
    {
        QTModelManager manager;
        ASSERT_NE(manager.updateThread(), nullptr);
        for (double rate : {0.0, -5.0, std::nan(""), 1e300})
        {
            // Goes back to a valid rate each time, so every case begins with a running thread and
            // a stop can only come from the rate under test.
            ViewportOptions::default_render_engine_fps.value.set(60.0);
            ASSERT_TRUE(manager.updateThread()->isRunning());
            ViewportOptions::default_render_engine_fps.value.set(rate);
            // 0.0, -5.0 and NaN give false, so the thread must stop. 1e300 is huge but finite and
            // positive, so the thread is expected to keep running.
            bool const positive_finite = std::isfinite(rate) && rate > 0.0;
            EXPECT_EQ(manager.updateThread()->isRunning(), positive_finite) << rate;
        }
        // Without a thread the tick runs the lookup's periodic work itself.
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        Scene scene{TranslatedString("Site")};
        Project project(scene);
        manager.addScene(scene, false);
        // Gives the project a change for the periodic work to find. The pause below then makes a
        // newly set change_time measurably later than the one read before the tick.
        project.createChild();
        Time const before = manager.change_time.get();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        manager.requestQTUpdate();
        EXPECT_GT(manager.change_time.get().time(), before.time());
    }
    ViewportOptions::default_render_engine_fps.value.set(fps);
}
