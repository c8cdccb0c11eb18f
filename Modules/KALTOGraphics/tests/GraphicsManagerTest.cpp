// The graphics manager: sessions per device, the scene signals it forwards, capture readiness, and the
// module's entry points and factory.
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"

#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "KALTO/Graphics/GraphicsManagerFactory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOGraphics/Module/KALTOGraphicsModule.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Modules/KALTOGraphics/tests/GraphicsModuleFakes.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"

#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;
using namespace KALTO::GraphicsTesting;

namespace
{
// Each test gets a fresh model manager and graphics manager from GraphicsSceneTest and starts
// without sessions. The sessions are fakes that note what they are told (shader names, drawn
// models), so the tests read the graphics manager's effects from those lists. The default device
// is shared by the whole process and is therefore saved and put back around each test.
class GraphicsManagerTest : public GraphicsSceneTest
{
  protected:
    void SetUp() override
    {
        // A copy of the pointer, taken before anything else: DefaultGraphicsDevice() returns a
        // reference that can be assigned to, and a test may overwrite what it refers to.
        previousDevice = GraphicsDevice::DefaultGraphicsDevice();
        openScene();
    }
    void TearDown() override
    {
        // The scene goes first, so the graphics manager is deleted while the default device the
        // test worked with is still set.
        closeScene();
        GraphicsDevice::DefaultGraphicsDevice() = previousDevice;
    }
    // The returned pointer keeps the FakeSession type. Tests convert it to the base type for
    // addSession() and still read shaders, drawn and the rest through their own pointer to the
    // same object.
    DynamicPointer<FakeSession> makeSession(DynamicPointer<GraphicsDevice> const& device)
    {
        return DynamicPointer<FakeSession>(new FakeSession(device));
    }

    DynamicPointer<GraphicsDevice> previousDevice;
};
} // namespace

TEST_F(GraphicsManagerTest, SessionsAreKeptPerDeviceAndReplaced)
{
    // Two devices, of which one gets a session, so that a lookup which ignored its argument would
    // be noticed.
    DynamicPointer<GraphicsDevice> device(new FakeDevice());
    DynamicPointer<GraphicsDevice> other(new FakeDevice());
    EXPECT_FALSE(graphics->hasSessions());
    EXPECT_FALSE(graphics->session(device)) << "no session: an empty pointer, never a missing reference";
    // session() returns a reference, so a miss needs an object to refer to. Equal addresses for
    // two unknown devices show that one shared empty pointer serves both.
    EXPECT_EQ(&graphics->session(device), &graphics->session(other));

    auto first = makeSession(device);
    graphics->addSession(DynamicPointer<GraphicsSession>(first), false);
    EXPECT_TRUE(graphics->hasSession(device));
    EXPECT_FALSE(graphics->hasSession(other));
    EXPECT_EQ(graphics->session(device).get(), first.get());
    // Registering a session makes it read its shaders. The list is compared as a whole, so
    // spelling and order count, and a shader added to the manager must be added here too.
    EXPECT_EQ(first->shaders, (std::vector<std::string>{"Normal", "Integer", "Gouraud", "BackgroundGradiant"}));

    // Same device, new session: the entry is replaced and the lookup returns the newer one.
    auto second = makeSession(device);
    graphics->addSession(DynamicPointer<GraphicsSession>(second), false);
    EXPECT_EQ(graphics->session(device).get(), second.get());

    // Only the registered session hears of later changes.
    Model model = models->createModel();
    models->addModel(model);
    Buffer<UUID> ids;
    ids.add(model.uuid());
    // Emitted by hand with the model's id, so the check below depends on the forwarding alone.
    emit models->onAddModel(ids);
    EXPECT_TRUE(second->pending().find(model.uuid()) != second->pending().end());
    // The replaced session is still alive through the test's own pointer, so its pending ids can
    // be read. The missing id shows that signals no longer reach it.
    EXPECT_TRUE(first->pending().find(model.uuid()) == first->pending().end());
}

// The signals carry plain ids, so random ones without a camera or material behind them will do.
// Each check follows its emit with no event loop in between; a forward that was queued for later
// would fail here.
TEST_F(GraphicsManagerTest, SceneSignalsReachEverySession)
{
    DynamicPointer<GraphicsDevice> device(new FakeDevice());
    UUID const camera = UUID::CreateUUID();
    UUID const material = UUID::CreateUUID();
    // Announced while no session exists: nothing happens.
    emit models->onAddCamera(camera);
    emit models->onClearAllSignal();

    auto session = makeSession(device);
    graphics->addSession(DynamicPointer<GraphicsSession>(session), false);
    session->setNeedsSetup(false);
    emit models->onAddCamera(camera);
    ASSERT_EQ(session->cameras().size(), 1u);
    EXPECT_EQ(session->cameras()[0], camera);
    emit models->onDeleteCamera(camera);
    EXPECT_EQ(session->cameras().size(), 0u);

    UUID const object = UUID::CreateUUID();
    // The camera left the session's list just above, yet an object announced for it still has to
    // become pending.
    emit models->onAddCameraObject(camera, object);
    EXPECT_TRUE(session->pending().find(object) != session->pending().end());
    // The object was never set up, so the deletion has to take it out of the pending ids as well.
    emit models->onDeleteModel(object);
    EXPECT_TRUE(session->pending().find(object) == session->pending().end());

    Buffer<UUID> materials;
    materials.add(material);
    // Lowered first, so that a raised flag afterwards can be put down to the material signal.
    session->setNeedsSetup(false);
    emit models->onAddMaterial(materials);
    EXPECT_TRUE(session->needsSetup());

    // Still false although the clear signal was emitted once before: that was ahead of
    // addSession(), and earlier signals are not replayed to a new session.
    EXPECT_FALSE(session->cleared());
    emit models->onClearAllSignal();
    EXPECT_TRUE(session->cleared());

    // Deleted objects: every session sets itself up again at its next update.
    session->setNeedsSetup(false);
    graphics->cleanupMemory();
    EXPECT_TRUE(session->needsSetup());
}

// With true as its second argument addSession() hands the new session what the scene already
// holds: root models become pending and cameras are listed, except those that belong to a file.
TEST_F(GraphicsManagerTest, AddSessionAddsRootsAndCamerasWithoutFile)
{
    DynamicPointer<GraphicsDevice> device(new FakeDevice());
    Model model = models->createModel();
    models->addModel(model);
    DynamicPointer<Camera> shown = models->createCamera(ViewportFormat(false));
    DynamicPointer<Camera> fileCamera = models->createCamera(ViewportFormat(false));
    // Setting the path is what marks this camera as a file's camera; the test neither creates nor
    // reads that file.
    fileCamera->setFile(File(String("/tmp/some_capture.kto")));
    models->addCamera(shown);
    models->addCamera(fileCamera);

    auto session = makeSession(device);
    graphics->addSession(DynamicPointer<GraphicsSession>(session), true);
    EXPECT_TRUE(session->pending().find(model.uuid()) != session->pending().end());
    bool hasShown = false;
    // The list is searched rather than counted, because the check should hold even if the session
    // lists further cameras.
    for (UUID const& id : session->cameras())
    {
        EXPECT_NE(id, fileCamera->uuid());
        hasShown = hasShown || id == shown->uuid();
    }
    EXPECT_TRUE(hasShown);
}

// Objects beside the project are grouped into it and the group undone and redone: after each step the session's
// next set-up draws both objects, whether they stand at the top or inside the project.
TEST_F(GraphicsManagerTest, ObjectsGroupedAndUngroupedStayDrawn)
{
    DynamicPointer<GraphicsDevice> device(new FakeDevice());
    Scene const scene{TranslatedString("Project")};
    // Constructed for what it does to the scene; the cast below only quiets the warning about an
    // unused name.
    Project const project(scene);
    (void)project;
    models->addScene(scene, false);
    models->setActiveProject(scene.uuid());
    Buffer<UUID> loose;
    for (int i = 0; i < 2; ++i)
    {
        // Created on its own and not as a child of the scene, so it stands at the top beside the
        // project. It gets a geometry and a solid material because a render object is made from
        // both.
        Model const model = Model::Create();
        model.createChildGeometry();
        model.setMaterial(PrimitiveProperty::SOLID, model.createChildMaterial(PrimitiveProperty::SOLID, true));
        models->addModel(model);
        loose.add(model.uuid());
    }
    models->requestQTUpdate();
    auto session = makeSession(device);
    graphics->addSession(DynamicPointer<GraphicsSession>(session), false);

    // Runs one full set-up and counts each object in the session's list. A count of 0 means the
    // object was lost in the step, 2 that it was reached twice, for example at the top and again
    // inside the project.
    auto drawsBoth = [&](char const* step)
    {
        SCOPED_TRACE(step);
        models->requestQTUpdate();
        // Without this the counts would add up over the steps, and the second call would already
        // find 2.
        session->drawn.clear();
        GraphicsUpdateArguments args;
        args.lookup = models.get();
        session->setupScene(args);
        for (UUID const& id : loose)
            EXPECT_EQ(std::count(session->drawn.begin(), session->drawn.end(), id), 1);
    };
    drawsBoth("beside the project");
    DynamicPointer<DesignCommand> const group = ManagedDesignCommand::Group("Group");
    group->target_ids = loose;
    models->runCommand(group);
    // Two parents up: the object's parent is the new group, and the group's parent is the active
    // project's scene.
    ASSERT_EQ(models->model(loose[0], false).getParent().getParent(), Model(scene));
    drawsBoth("grouped");
    ASSERT_EQ(models->commandManager().undo().size(), 1u);
    // After the undo the objects have no parent again, so the next set-up must find them at the
    // top.
    ASSERT_FALSE(models->model(loose[0], false).getParent().isValid());
    drawsBoth("group undone");
    ASSERT_EQ(models->commandManager().redo().size(), 1u);
    drawsBoth("group redone");
}

// Capturing takes a default device, a session for it and a device that is ready. The conditions
// are met one after the other, so canCapture() goes false, false, true and, once the device stops
// being ready, false again.
TEST_F(GraphicsManagerTest, CaptureAndSurfaceNeedTheDefaultDevice)
{
    GraphicsDevice::DefaultGraphicsDevice() = DynamicPointer<GraphicsDevice>();
    EXPECT_FALSE(graphics->deviceHasSurface());
    EXPECT_FALSE(graphics->canCapture());

    // The plain pointer stays beside the owning one so that the test can switch the fake's ready
    // flag later.
    auto* fake = new FakeDevice();
    DynamicPointer<GraphicsDevice> device(fake);
    GraphicsDevice::SetDefaultGraphicsDevice(device);
    EXPECT_FALSE(graphics->deviceHasSurface());
    EXPECT_FALSE(graphics->canCapture()) << "no session yet";
    graphics->addSession(DynamicPointer<GraphicsSession>(makeSession(device)), false);
    EXPECT_TRUE(graphics->canCapture());
    fake->ready = false;
    EXPECT_FALSE(graphics->canCapture());
}

TEST(GraphicsModule, RegistersItsTenHooksAndTheFactory)
{
    // The registry is static and shared by all tests of the program. It is emptied so that the
    // entry found below comes from this call.
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();
    AddKALTOGraphicsFunctionsToModuleManager();
    ASSERT_EQ(ModuleManager::modules.count("KALTOGraphics"), 1u);
    Module const& module = ModuleManager::modules.at("KALTOGraphics");
    EXPECT_EQ(module.version, "1.0.0");
    EXPECT_EQ(module.icon, "image");
    EXPECT_EQ(module.type, Module::e_library);
    EXPECT_EQ(module.display_name.englishTranslation(), "KALTO Graphics");
    std::vector<std::string> names;
    // Entries without a function are skipped, so a hook that is listed but not filled in makes the
    // comparison fail.
    for (auto const& entry : module.loaded_functions)
        if (entry.second)
            names.push_back(std::string(entry.first.c_str()));
    // Both lists are sorted, which leaves the names to be compared and not the order in which the
    // hooks were registered.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{ModuleEntryPoints::SetupRegistration,  ModuleEntryPoints::DefineModuleResources,
                                      ModuleEntryPoints::SetupMetatypes,     ModuleEntryPoints::RegisterUserSettings,
                                      ModuleEntryPoints::SetupFileStructure, ModuleEntryPoints::SetupFactories,
                                      ModuleEntryPoints::SetUpdateChecker,   ModuleEntryPoints::SetupManuals,
                                      ModuleEntryPoints::SetupUIThemes,      ModuleEntryPoints::SetupUI};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // module refers into this map and must not be used after it is cleared.
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();

    // The default factory is global as well, so it is remembered here and put back at the end.
    GraphicsManagerFactory* previous = GraphicsManagerFactory::DefaultFactory();
    KALTOGraphicsSetupFactoriesForKALTO();
    {
        // A new model manager gets its graphics manager from the default factory, and the cast
        // shows that it is this module's type. The inner scope ends the model manager before the
        // old factory returns.
        QTModelManager models;
        EXPECT_NE(dynamic_cast<GraphicsManager*>(models.graphicsManager()), nullptr);
    }
    GraphicsManagerFactory::SetDefaultFactory(previous);
}

TEST(GraphicsModule, LoadsFromTheProgramFolder)
{
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();
    Buffer<String> names;
    names.add("KALTOGraphics");
    // Loads the built library from the folder named at compile time, where the test above calls
    // the registration function directly.
    ModuleManager::FindModules(names, File(String(KALTO_MODULE_FOLDER)));
    ASSERT_EQ(ModuleManager::modules.count("KALTOGraphics"), 1u);
    Module const& found = ModuleManager::modules.at("KALTOGraphics");
    // Has to hold before library_handle is used below.
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(found.version, "1.0.0");
    // The hooks and the factory reset leave the library under their plain names.
    for (char const* hook : {"KALTOGraphicsSetupFactoriesForKALTO", "KALTOGraphicsSetupUIForKALTO",
                             "KALTOGraphicsFactoryResetKALTO", "AddKALTOGraphicsFunctionsToModuleManager"})
        EXPECT_NE(dlsym(found.library_handle, hook), nullptr) << hook;
    // found refers into the map, so the symbols are looked up before this.
    ModuleManager::modules.clear();
    ModuleManager::ordered_modules.clear();
}
