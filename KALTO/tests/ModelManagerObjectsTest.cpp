#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Graphics/GraphicsManagerFactory.h"
#include "KALTO/ModelManager/DesignTaskManager.h"
#include "KALTO/Windows/WindowManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Objects/Project.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// Keeps what the model manager asks of the user interface.
class RecordingWindowManager : public WindowManager
{
  public:
    // Attached by each test itself.
    explicit RecordingWindowManager(QTModelManager* manager) : WindowManager(manager)
    {
        // Leaves the manager without a window manager once construction ends, so a test can first
        // check the calls that must do nothing.
        manager->setWindowManager(nullptr);
    }
    QWidget* mainWindow() const override { return nullptr; }
    void clearAll() override { ++clears; }
    void exportFile(ExportRequest request) override { exports.push_back(request); }
    // Overwrites rather than appends, so an empty list at the end means that the latest call, if
    // there was one, brought no files.
    void importUserFiles(Buffer<FileRequest> const& requests, PopupInfo) override { imports = requests; }
    void showModelProperties(ShowPropertiesSettings const& settings) override { properties.add(settings.id); }
    void updateModified() override { ++modified; }
    void saveProjectAs(PopupInfo const&) override {}

    int clears = 0;
    int modified = 0;
    std::vector<ExportRequest> exports;
    Buffer<FileRequest> imports;
    Buffer<UUID> properties;
};

// Answers no to every question about sessions, surfaces and captures, which leaves cleanupMemory()
// and destruction as the two events a test can observe.
class CountingGraphicsManager : public GraphicsManagerBase
{
  public:
    bool hasSession(DynamicPointer<GraphicsDevice> const&) override { return false; }
    DynamicPointer<GraphicsSession> const& session(DynamicPointer<GraphicsDevice> const&) override
    {
        // The return type is a reference, so it has to name an object that outlives the call; a
        // pointer built here would dangle.
        return EmptySession();
    }
    void addSession(DynamicPointer<GraphicsSession> const&, bool) override {}
    bool hasSessions() override { return false; }
    void clearAll() override {}
    bool deviceHasSurface() override { return false; }
    void requestCapture(DynamicPointer<CaptureInfo> const&) override {}
    void captureNow(DynamicPointer<CaptureInfo> const&) override {}
    void cancelCapture(DynamicPointer<CaptureInfo> const&) override {}
    void cleanupMemory() override { ++cleanups; }
    bool canCapture() override { return false; }
    ~CountingGraphicsManager() override
    {
        // An empty std::function throws when called, and an exception leaving a destructor ends
        // the program, so the hook is tested first. It runs in the destructor body, while the
        // members are still intact.
        if (on_destroyed)
            on_destroyed();
    }
    int cleanups = 0;
    std::function<void()> on_destroyed;
};

/// Makes a new counting manager at each ask; the model manager that asked owns it.
class CountingFactory : public GraphicsManagerFactory
{
  public:
    // The factory keeps a plain pointer to its newest product and never deletes it. That pointer
    // is valid just as long as the model manager that asked is alive.
    GraphicsManagerBase* create(QTModelManager*) override
    {
        ++made;
        last = new CountingGraphicsManager();
        // The hook captures the factory itself. A product that outlives its factory must have its
        // hook cleared first, or its destructor would write to a dead object.
        last->on_destroyed = [this]
        {
            ++destroyed;
            if (on_destroyed)
                on_destroyed();
        };
        return last;
    }
    int made = 0;
    int destroyed = 0;
    CountingGraphicsManager* last = nullptr;
    std::function<void()> on_destroyed;
};
} // namespace

TEST_F(ModelManagerTest, HandlesAreSharedAndMadeForQueuedObjects)
{
    Scene scene = addSettledScene("Site");
    Model model = scene.createChild();
    // A null id and an id that no object carries both give a null handle rather than an error.
    EXPECT_TRUE(manager->getQTObject(UUID()).isNull());
    EXPECT_TRUE(manager->getQTObject(UUID::CreateUUID()).isNull());

    QSignalSpy added(manager.get(), &QTModelManager::onAddModel);
    Model fresh_scene_model = scene.createChild();
    manager->addModel(fresh_scene_model);
    // Equal addresses on two asks show that the handle is cached and shared, not rebuilt for each
    // caller.
    auto first = manager->getQTObject(model.uuid());
    EXPECT_EQ(manager->getQTObject(model.uuid()).get(), first.get());
    EXPECT_EQ(first->id(), model.uuid());
    EXPECT_EQ(first->manager(), manager.get());
    EXPECT_EQ(first->getModel(), model);

    // A scene held but not yet announced gets its handle at once.
    Scene other{TranslatedString("Queued")};
    manager->addScene(other, false);
    EXPECT_FALSE(manager->getQTObject(other.uuid()).isNull());

    // The batch answer keeps the positions of the request: three ids give three slots, and the
    // unknown id in the middle leaves a null at index 1 instead of shortening the list.
    Buffer<DynamicPointer<QTDesignObject>> const handles =
        manager->getQTObjectsByID({model.uuid(), UUID::CreateUUID(), other.uuid()});
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[0].get(), first.get());
    EXPECT_TRUE(handles[1].isNull());
    EXPECT_FALSE(handles[2].isNull());
}

// A QObject belongs to one thread and must be deleted there, even when its last share is dropped
// elsewhere. The test arranges exactly that and watches the object through a QPointer, which turns
// null on deletion.
TEST_F(ModelManagerTest, HandleDroppedOnAnotherThreadIsDeletedOnItsOwn)
{
    Scene scene = addSettledScene("Site");
    auto handle = manager->getQTObject(scene.uuid());
    QPointer<QTDesignObject> watched(handle.get());
    manager->deleteObject(scene.uuid());
    manager->requestQTUpdate();
    QCoreApplication::processEvents(); // the clean-up drops the cache's share
    ASSERT_FALSE(watched.isNull());
    // Moving the handle makes the thread's share the last one; a copy would leave the local share
    // keeping the object alive. The lambda is mutable because it assigns to its own capture.
    std::thread other([moved = std::move(handle)]() mutable { moved = nullptr; });
    other.join();
    // The other thread has finished, yet the object still exists: dropping the share queued the
    // deletion and did not carry it out.
    EXPECT_FALSE(watched.isNull());
    // Without a running event loop, processEvents() leaves deferred deletions waiting, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ModelManagerTest, PropertiesAndExportGoToTheWindowManager)
{
    RecordingWindowManager windows(manager.get());
    Scene scene{TranslatedString("Dam")};
    Project project(scene);
    manager->addScene(scene, false);
    Scene shown{TranslatedString("Shown")};
    Scene hidden{TranslatedString("Hidden")};
    Scene ignored{TranslatedString("Ignored")};
    // The scenes are added first and changed afterwards, so the export has to read visibility and
    // the ignore flag as they stand when it is asked.
    for (Scene const& each : {shown, hidden, ignored})
        manager->addScene(each, false);
    hidden.updateVisible(false);
    ignored.setProperty(ModelProperty::EXPORT_IGNORED, true);
    settle();

    // Without a window manager nothing happens.
    manager->exportModels(ExportRequest(Buffer<UUID>{shown.uuid()}, PopupInfo()));
    manager->setWindowManager(&windows);
    EXPECT_EQ(manager->windowManager(), &windows);

    // Exporting the project's own scene widens the request to the other scenes. Of the four added
    // here, the project's scene and the shown one go out, while the hidden and the ignored one are
    // left out for separate reasons.
    manager->exportModels(ExportRequest(Buffer<UUID>{scene.uuid()}, PopupInfo()));
    // A count of one also shows that the earlier request, made without a window manager, was
    // dropped and not kept for later.
    ASSERT_EQ(windows.exports.size(), 1u);
    Buffer<UUID> const& ids = windows.exports[0].ids;
    EXPECT_TRUE(ids.contains(shown.uuid()));
    EXPECT_TRUE(ids.contains(scene.uuid()));
    EXPECT_FALSE(ids.contains(hidden.uuid()));
    EXPECT_FALSE(ids.contains(ignored.uuid()));
    EXPECT_FALSE(windows.exports[0].show_recents);

    auto handle = manager->getQTObject(shown.uuid());
    // Exporting an ordinary scene through its handle is not widened: the request holds exactly
    // that one id.
    handle->exportToFile();
    ASSERT_EQ(windows.exports.size(), 2u);
    EXPECT_EQ(windows.exports[1].ids, Buffer<UUID>{shown.uuid()});

    QSignalSpy requested(manager.get(), &QTModelManager::onShowPropertiesRequested);
    // One request travels two ways, as a call to the window manager and as a signal for other
    // listeners.
    handle->showProperties(PopupInfo());
    EXPECT_EQ(windows.properties, Buffer<UUID>{shown.uuid()});
    EXPECT_EQ(requested.count(), 1);

    // Deleting the active project asks the window manager to close the project first.
    manager->deleteObject(scene.uuid());
    EXPECT_EQ(windows.clears, 1);
    // The recording window manager is a local and ends before the fixture's manager, which must
    // not keep a pointer to it.
    manager->setWindowManager(nullptr);
}

TEST_F(ModelManagerTest, SavingReportsItsOutcome)
{
    RecordingWindowManager windows(manager.get());
    manager->setWindowManager(&windows);
    Testing::ScratchFolder folder;
    Scene ignored{TranslatedString("Ignored")};
    manager->addScene(ignored, false);
    ignored.setProperty(ModelProperty::EXPORT_IGNORED, true);

    // The only id to save is marked as ignored for export, so nothing is left to write. The save
    // returns false and the window manager is not told of a modification.
    FactoryParameters nothing(File(String(folder.path().c_str()) + "none.unknownformat"), FileFormat(), "default");
    nothing.ids = Buffer<UUID>{ignored.uuid()};
    EXPECT_FALSE(manager->saveModel(nothing, true));
    EXPECT_EQ(windows.modified, 0);

    // A format nobody writes fails, and the failure is shown and returned.
    Scene scene{TranslatedString("Site")};
    manager->addScene(scene, false);
    FactoryParameters parameters(File(String(folder.path().c_str()) + "scene.unknownformat"), FileFormat(), "default");
    parameters.ids = Buffer<UUID>{scene.uuid()};
    // Here the failure is shown as text on the error stream. Each capture must be ended by the
    // matching call before another can start.
    testing::internal::CaptureStderr();
    bool const written = manager->saveModel(parameters, true);
    std::string const shown = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_FALSE(shown.empty());
    // The test never sets the lookup: saveModel() fills it in on the caller's own parameters, even
    // though the write then fails.
    EXPECT_EQ(parameters.lookup, manager.get());
    manager->setWindowManager(nullptr);
}

TEST_F(ModelManagerTest, BackgroundSaveTellsItsCallerTheOutcome)
{
    Testing::ScratchFolder folder;
    Scene scene{TranslatedString("Site")};
    manager->addScene(scene, false);
    FactoryParameters parameters(File(String(folder.path().c_str()) + "scene.unknownformat"), FileFormat(), "default");
    parameters.ids = Buffer<UUID>{scene.uuid()};
    std::promise<bool> outcome;
    // Without waiting, the return value says that the save was started, and the callback carries
    // the outcome: true here, false later. The promise accepts one value, so a second callback
    // would throw.
    EXPECT_TRUE(manager->saveModel(parameters, false, [&outcome](bool written) { outcome.set_value(written); }));
    // The future may be taken after the worker has answered, since the promise stores the value
    // until it is read.
    std::future<bool> result = outcome.get_future();
    // The time limit turns a callback that never comes into a failed test instead of a hang.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(result.get());
}

TEST_F(ModelManagerTest, DropsAcceptOnlyReadableLocalFiles)
{
    RecordingWindowManager windows(manager.get());
    manager->setWindowManager(&windows);
    Testing::ScratchFolder folder;
    std::string const unreadable = folder.path() + "notes.nothing";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the drop is examined.
    std::ofstream(unreadable) << "text";

    QMimeData mime;
    EXPECT_FALSE(manager->canProcessMimeData(&mime));
    // Each address fails for its own reason: the first file does not exist, the second exists but
    // has an extension with no reader, and the third is not local.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.path() + "missing.kto")),
                  QUrl::fromLocalFile(QString::fromStdString(unreadable)), QUrl("https://example.com/remote.kto")});
    EXPECT_FALSE(manager->canProcessMimeData(&mime));
    // Called although the check said no, which shows that processing filters the files itself and
    // passes on no empty or partial import.
    manager->processMimeData(&mime, PopupInfo());
    EXPECT_TRUE(windows.imports.isEmpty());
    manager->setWindowManager(nullptr);
}

TEST_F(ModelManagerTest, TaskManagerAnnouncesOnlyChangesItMakes)
{
    DesignTaskManager* tasks = manager->taskManager();
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(manager->taskManager(), tasks);
    EXPECT_TRUE(tasks->canExitApplication());
    EXPECT_TRUE(tasks->canOpenProject());
    EXPECT_TRUE(tasks->canImportFile());

    QSignalSpy can_exit(manager.get(), &QTModelManager::canExitApplicationSignal);
    QSignalSpy can_open(manager.get(), &QTModelManager::canOpenProjectSignal);
    QSignalSpy can_import(manager.get(), &QTModelManager::canImportFileSignal);

    // A task starts inactive, so neither adding it nor updating it without a change alters an
    // answer, and the three signals stay silent.
    DesignTask task;
    tasks->addTask(task);
    EXPECT_TRUE(tasks->canImportFile());
    tasks->updateTask(task);
    EXPECT_EQ(can_exit.count() + can_open.count() + can_import.count(), 0);

    // Activating the task turns importing and opening from yes to no, and each signal carries the
    // new answer. Exiting stays allowed, so its signal is not sent.
    task.is_active = true;
    tasks->updateTask(task);
    EXPECT_EQ(can_exit.count(), 0);
    ASSERT_EQ(can_import.count(), 1);
    EXPECT_FALSE(can_import[0][0].toBool());
    ASSERT_EQ(can_open.count(), 1);
    EXPECT_FALSE(can_open[0][0].toBool());
    EXPECT_TRUE(tasks->canExitApplication());

    // Adding and removing change the answers silently.
    DesignTask blocking;
    blocking.allows_exit = false;
    blocking.is_active = true;
    tasks->addTask(blocking);
    EXPECT_FALSE(tasks->canExitApplication());
    tasks->removeTask(task.id);
    tasks->removeTask(blocking.id);
    EXPECT_EQ(can_exit.count(), 0);
    EXPECT_TRUE(tasks->canOpenProject());
    // The blocking task was removed just before, yet updating it takes effect again. Exit goes
    // from yes to no for its first signal, and opening does the same for its second, after the one
    // from the earlier activation.
    tasks->updateTask(blocking);
    EXPECT_EQ(can_exit.count(), 1);
    EXPECT_EQ(can_open.count(), 2);
}

TEST_F(ModelManagerTest, GraphicsManagerComesFromTheDefaultFactory)
{
    // The default factory is shared by the whole program, so the test sets its starting state and
    // puts null back at the end.
    GraphicsManagerFactory::SetDefaultFactory(nullptr);
    EXPECT_EQ(manager->graphicsManager(), nullptr);

    Scene scene = addSettledScene("Site");
    manager->deleteObject(scene.uuid());
    manager->requestQTUpdate();
    QCoreApplication::processEvents(); // clean-up without a graphics manager

    CountingFactory factory;
    GraphicsManagerFactory::SetDefaultFactory(&factory);
    // The earlier null answer was not remembered: the manager asks again once a factory exists,
    // then keeps what it got, so the factory's count stays at one.
    GraphicsManagerBase* const made = manager->graphicsManager();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, factory.last);
    EXPECT_EQ(manager->graphicsManager(), made);
    EXPECT_EQ(factory.made, 1);

    Scene other = addSettledScene("Other");
    manager->deleteObject(other.uuid());
    manager->requestQTUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(factory.last->cleanups, 1);

    CountingGraphicsManager replacement;
    manager->setGraphicsManager(&replacement);
    EXPECT_EQ(manager->graphicsManager(), &replacement);
    EXPECT_EQ(factory.made, 1);
    // The replacement is a local and must be unhooked before it ends. The factory's product is
    // still alive at this point, because being replaced does not delete it.
    manager->setGraphicsManager(nullptr);
    GraphicsManagerFactory::SetDefaultFactory(nullptr);
    // The made manager stays the model manager's and goes at its tear-down, after this factory is gone.
    factory.last->on_destroyed = nullptr;
}

TEST_F(ModelManagerTest, FactoryGraphicsManagersGoWithTheirManagerWhileItIsWhole)
{
    CountingFactory factory;
    GraphicsManagerFactory::SetDefaultFactory(&factory);
    Scene scene = addSettledScene("Site");
    GraphicsManagerBase* const first = manager->graphicsManager();
    ASSERT_NE(first, nullptr);

    // Replacing one frees nothing: the test's own stays the test's, and the factory's next one is owned
    // as the first still is.
    int own_destroyed = 0;
    CountingGraphicsManager own;
    own.on_destroyed = [&own_destroyed] { ++own_destroyed; };
    manager->setGraphicsManager(&own);
    EXPECT_EQ(manager->graphicsManager(), &own);
    manager->setGraphicsManager(nullptr);
    GraphicsManagerBase* const second = manager->graphicsManager();
    ASSERT_NE(second, nullptr);
    // Differing addresses prove two objects because the first is still alive; had it been freed,
    // the second could have reused its memory.
    EXPECT_NE(second, first);
    EXPECT_EQ(factory.destroyed, 0);

    // Each goes while the manager still holds its scene and project files, and asking then makes none.
    QTModelManager* const going = manager.get();
    UUID const scene_id = scene.uuid();
    std::vector<bool> found_whole;
    factory.on_destroyed = [&]
    {
        // Asking for a graphics manager during tear-down must give null even though a default
        // factory is still set; otherwise a third one would be made while the owner is ending.
        found_whole.push_back(going->hasSceneID(scene_id, false) && going->projectFileManager() != nullptr &&
                              going->graphicsManager() == nullptr);
    };
    manager.reset();
    EXPECT_EQ(factory.destroyed, 2);
    EXPECT_EQ(factory.made, 2);
    // One entry per product, both true: the two were destroyed while the scene and the project
    // files could still be reached.
    EXPECT_EQ(found_whole, (std::vector<bool>{true, true}));
    EXPECT_EQ(own_destroyed, 0);
    GraphicsManagerFactory::SetDefaultFactory(nullptr);
}
