/*
 * Drives design commands through the lookup and its command manager: run at once, posted and
 * picked up by update(), or run by the update thread. The fixtures share a CountingLookup that
 * notes each finished command, so tests can count runs, undos and redos. The tests cover what
 * enters the history, what a failure leaves behind, when edits merge and what a lock holds back.
 * Further tests cover selection effects, cameras and layouts, coordinate conversion without an
 * engine, and posting from several threads.
 */
#include "Base/Errors/Exception.h"
#include "Base/Text/StringStream.h"
#include "Base/Threads/Thread.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Cameras/Skybox.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Design/Selection/DefaultSelectionEffect.h"
#include "Outside/Design/Selection/SelectionTreeManager.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
/// A lookup that counts finished commands, as the model manager signals them.
class CountingLookup : public DesignObjectLookup
{
  public:
    // The update thread calls finishCommand, which uses the mutex and the list below. Stopping it
    // in this destructor's body ends those calls before the two members are destroyed.
    ~CountingLookup() override { stopUpdateThread(); }
    void finishCommand(DynamicPointer<DesignCommand> const& command) override
    {
        // The base class does its work before the mutex is taken, so nothing in it runs while this
        // lock is held.
        DesignObjectLookup::finishCommand(command);
        std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(command->id);
    }
    // Guards finished, which the thread running the commands writes. Tests that start no update
    // thread read the list without it.
    std::mutex mutex;
    std::vector<UUID> finished;
};

/// A project with two models under it, added and made active.
struct ProjectFixture
{
    CountingLookup lookup;
    Scene scene{TranslatedString("Project")};
    Model first;
    Model second;
    Model grandchild;

    ProjectFixture()
    {
        Project project(scene);
        (void)project;
        first = scene.createChild();
        second = scene.createChild();
        grandchild = first.createChild();
        lookup.addScene(scene, false);
        lookup.setActiveProject(scene.uuid());
    }

    // Only builds the command; the caller decides whether to run or post it. The time stamp is set
    // here because the command is made by hand.
    DynamicPointer<DesignCommand> setNotes(String const& value, Buffer<UUID> const& targets)
    {
        DynamicPointer<DesignCommand> command(new ManagedDesignCommand(DesignProperty::DESCRIPTION, value));
        command->target_ids = targets;
        command->time_stamp = Time::SystemTime();
        return command;
    }
};

String Notes(DesignObject const& object)
{
    return object.getProperty<String>(DesignProperty::DESCRIPTION);
}

// Writes down the calls it gets, "+" or "-" and the model's id, so a test can check their order as
// well as their number.
class RecordingEffect : public SelectionEffect
{
  public:
    void select(Model const& model, DesignObjectLookup*) override { events.push_back("+" + Id(model)); }
    void deselect(Model const& model, DesignObjectLookup*) override { events.push_back("-" + Id(model)); }
    static std::string Id(Model const& model)
    {
        String text;
        StringStream<UUID>::toString(model.uuid(), text);
        return text.c_str();
    }
    std::vector<std::string> events;
};
} // namespace

// Follows one property through two edits, two undos and two redos. An edit must also move the
// object's modified time forward.
TEST(ManagedDesignCommand, SetsAPropertyStampsAndUndoesIt)
{
    ProjectFixture f;
    auto command = f.setNotes("a|b", {f.scene.uuid()});
    // The first bar ends the property's name; the value may contain bars itself, as "a|b" does
    // here.
    EXPECT_EQ(static_cast<ManagedDesignCommand&>(*command).params(), String("description|a|b"));
    EXPECT_EQ(static_cast<ManagedDesignCommand&>(*command).kind(), 7u);
    EXPECT_EQ(command->name().translation(), String("Set Description"));

    Time const before = f.scene.getModifiedTime();
    // Lets the clock move on, since the check below asks for a strictly later time and two quick
    // readings could be equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.lookup.runCommand(command);
    EXPECT_EQ(Notes(f.scene), String("a|b"));
    EXPECT_GT(f.scene.getModifiedTime().time(), before.time());

    f.lookup.runCommand(f.setNotes("second", {f.scene.uuid()}));
    EXPECT_EQ(Notes(f.scene), String("second"));
    DesignCommandManager& manager = f.lookup.commandManager();
    manager.undo();
    EXPECT_EQ(Notes(f.scene), String("a|b"));
    manager.undo();
    EXPECT_EQ(Notes(f.scene), String(""));
    manager.redo();
    EXPECT_EQ(Notes(f.scene), String("a|b"));
    manager.redo();
    EXPECT_EQ(Notes(f.scene), String("second"));
    // Undo and redo count as finished commands too: 2 runs, 2 undos and 2 redos.
    EXPECT_EQ(f.lookup.finished.size(), 6u);
}

// The flag was not written before the command, so undo has no earlier "false" written by this test
// to return to; the model must simply read as visible again.
TEST(ManagedDesignCommand, FlagCellsGoBackToTheirDefault)
{
    ProjectFixture f;
    DynamicPointer<DesignCommand> hide(new ManagedDesignCommand(DesignProperty::HIDDEN, "true"));
    hide->target_ids.add(f.first.uuid());
    f.lookup.runCommand(hide);
    EXPECT_FALSE(f.first.isVisible());
    f.lookup.commandManager().undo();
    EXPECT_TRUE(f.first.isVisible());
}

// Three quick edits of the same property on the same targets, as from typing, must become a single
// undo step. A merged command takes over the id of the one it joined, which is how the test
// recognises it.
TEST(ManagedDesignCommand, PostedEditsOfOnePropertyMergeIntoOneStep)
{
    ProjectFixture f;
    Buffer<UUID> const targets{f.first.uuid(), f.second.uuid()};
    DynamicPointer<DesignCommand> edits[] = {f.setNotes("n", targets), f.setNotes("no", targets),
                                             f.setNotes("not", targets)};
    for (auto& edit : edits)
        edit->time_stamp = Time::SystemTime();
    f.lookup.postCommand(edits[0]);
    // Two edits wait together before the first update, and the third is posted after they have
    // run. Merging must therefore work both within the queue and with a step already carried out.
    f.lookup.postCommand(edits[1]);
    f.lookup.update(Time::SystemTime(), {});
    f.lookup.postCommand(edits[2]);
    f.lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(edits[1]->id, edits[0]->id);
    EXPECT_EQ(edits[2]->id, edits[0]->id);
    EXPECT_EQ(Notes(f.first), String("not"));
    EXPECT_EQ(Notes(f.second), String("not"));

    Buffer<UUID> const undone = f.lookup.commandManager().undo();
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_EQ(undone[0], edits[0]->id);
    // The one undo goes back to the text before the first edit, not to "no", the value the third
    // edit replaced.
    EXPECT_EQ(Notes(f.first), String(""));
    EXPECT_EQ(Notes(f.second), String(""));
    EXPECT_FALSE(f.lookup.commandManager().canUndo());

    // Other targets do not combine.
    f.lookup.postCommand(f.setNotes("x", {f.first.uuid()}));
    auto other = f.setNotes("y", {f.second.uuid()});
    f.lookup.postCommand(other);
    EXPECT_NE(other->id, edits[0]->id);
}

// Gives two models the same new id. The first takes it and the second must fail, so the command
// breaks off with one target written; that target has to get its old id back and be found under it
// again.
TEST(ManagedDesignCommand, AFailureHalfwayPutsTheWrittenTargetsBack)
{
    ProjectFixture f;
    // Copied beforehand, as the model's own id changes while the command runs.
    UUID const first_id = f.first.uuid();
    String taken;
    StringStream<UUID>::toString(UUID::CreateUUID(), taken);
    // The second target cannot take the id the first one took just before.
    DynamicPointer<DesignCommand> rekey(new ManagedDesignCommand(DesignProperty::ID, taken));
    rekey->target_ids = {first_id, f.second.uuid()};
    EXPECT_THROW(f.lookup.runCommand(rekey), Exception);
    EXPECT_EQ(f.first.uuid(), first_id);
    EXPECT_TRUE(f.lookup.hasModelID(first_id, false));
    // A failed command leaves nothing to undo, and the manager must also drop it as the current
    // command although execution ended with an exception.
    EXPECT_FALSE(f.lookup.commandManager().canUndo());
    EXPECT_EQ(f.lookup.commandManager().currentCommand().get().translation(), String());
}

TEST(ManagedDesignCommand, UnknownKindsAndPropertiesThrow)
{
    ProjectFixture f;
    for (std::uint32_t kind : {0u, 6u, 99u})
    {
        DynamicPointer<DesignCommand> command(new ManagedDesignCommand(kind));
        // Any Exception would satisfy EXPECT_THROW; catching it by hand lets the title be checked
        // as well. The failure line is reached when nothing was thrown.
        try
        {
            f.lookup.runCommand(command);
            ADD_FAILURE() << kind;
        }
        catch (Exception const& e)
        {
            EXPECT_EQ(e.title().translation(), String("Unknown Command")) << kind;
        }
    }
    auto* bad = new ManagedDesignCommand(ManagedDesignCommand::SET_DESIGN_PROPERTY);
    // No targets are set, so the unknown name must be an error in itself and not just when an
    // object is written. The pointer is handed to a DynamicPointer for the run, so there is no
    // delete here.
    bad->setParams("no_such_property|1");
    EXPECT_THROW(f.lookup.runCommand(DynamicPointer<DesignCommand>(bad)), Exception);
    EXPECT_FALSE(f.lookup.commandManager().canUndo());
}

// Deleting a model takes its descendants out of the lookup: the grandchild is not a target but
// goes with its parent. Undo brings back the whole branch, and the handles held by the fixture
// work again.
TEST(ManagedDesignCommand, DeleteErasesModelsAndUndoBringsThemBackWithChildren)
{
    ProjectFixture f;
    auto command = ManagedDesignCommand::Delete();
    command->target_ids = {f.first.uuid(), f.second.uuid()};
    command->time_stamp = Time::SystemTime();
    f.lookup.postCommand(command);
    f.lookup.update(Time::SystemTime(), {});
    EXPECT_FALSE(f.lookup.hasModelID(f.first.uuid(), false));
    EXPECT_FALSE(f.lookup.hasModelID(f.grandchild.uuid(), false));
    EXPECT_FALSE(f.lookup.hasModelID(f.second.uuid(), false));

    f.lookup.commandManager().undo();
    EXPECT_TRUE(f.lookup.hasModelID(f.first.uuid(), false));
    EXPECT_TRUE(f.lookup.hasModelID(f.grandchild.uuid(), false));
    EXPECT_TRUE(f.lookup.hasModelID(f.second.uuid(), false));
    EXPECT_EQ(f.first.childCount(), 1u);

    f.lookup.commandManager().redo();
    EXPECT_FALSE(f.lookup.hasModelID(f.first.uuid(), false));
}

// Unlike a deleted model, the deleted active project stays gone: the undo after it must not bring
// it back to the lookup.
TEST(ManagedDesignCommand, DeletingTheActiveProjectDeletesIt)
{
    ProjectFixture f;
    auto command = ManagedDesignCommand::Delete();
    command->target_ids = {f.scene.uuid()};
    f.lookup.runCommand(command);
    EXPECT_FALSE(f.lookup.hasSceneID(f.scene.uuid(), false));
    f.lookup.commandManager().undo();
    EXPECT_FALSE(f.lookup.hasSceneID(f.scene.uuid(), false));
}

// Clearing everything must reach the history, the scenes and the cameras alike, and must not leave
// itself behind as a step to undo.
TEST(ManagedDesignCommand, ClearAllEmptiesTheHistoryAndTheCameras)
{
    ProjectFixture f;
    f.lookup.runCommand(f.setNotes("kept", {f.scene.uuid()}));
    f.lookup.commandManager().undo();
    f.lookup.runCommand(f.setNotes("kept", {f.scene.uuid()}));
    DynamicPointer<Camera> camera(new Camera());
    f.lookup.addCamera(camera);
    f.lookup.cameraManager().addCamera(camera);
    ASSERT_TRUE(f.lookup.cameraManager().hasCamera(camera->uuid()));

    auto clear = ManagedDesignCommand::ClearAll();
    // Not groupable, so it cannot be merged with other posted commands.
    EXPECT_FALSE(clear->groupable);
    f.lookup.postCommand(clear);
    f.lookup.update(Time::SystemTime(), {});
    EXPECT_FALSE(f.lookup.commandManager().canUndo());
    EXPECT_FALSE(f.lookup.commandManager().canRedo());
    EXPECT_FALSE(f.lookup.commandManager().hasCommand(clear->id));
    EXPECT_FALSE(f.lookup.hasSceneID(f.scene.uuid(), true));
    EXPECT_FALSE(f.lookup.cameraManager().hasCamera(camera->uuid()));
}

// Posts a command that fails and then one that works. The error must reach the callback, and the
// thread must carry on to the second command.
TEST(DesignObjectLookupCommands, UpdateThreadRunsPostedCommandsAndReportsFailures)
{
    ProjectFixture f;
    std::mutex mutex;
    std::vector<std::string> errors;
    f.lookup.startUpdateThread(TimeSpan(0.005),
                               [&](Exception const& e)
                               {
                                   // The callback can be called from the update thread while the
                                   // list belongs to this one, hence the lock.
                                   std::lock_guard<std::mutex> lock(mutex);
                                   errors.push_back(e.title().translation().c_str());
                               });
    f.lookup.postCommand(DynamicPointer<DesignCommand>(new ManagedDesignCommand(99)));
    auto edit = f.setNotes("threaded", {f.scene.uuid()});
    f.lookup.postCommand(edit);
    // Waits at most 400 * 5 ms = 2 s, and leaves early once there is something to undo. The failed
    // command never gets into the history, so that can only be the edit.
    for (int i = 0; i < 400 && f.lookup.commandManager().hasCommand(edit->id) && !f.lookup.commandManager().canUndo();
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stopped before the checks, so that the scene and the history no longer change while they are
    // read.
    f.lookup.stopUpdateThread();
    EXPECT_TRUE(f.lookup.commandManager().canUndo());
    EXPECT_EQ(Notes(f.scene), String("threaded"));
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Unknown Command");
}

// While the lock is held, update() leaves a posted command waiting. It is neither refused nor
// lost: the first update after the release runs it.
TEST(DesignObjectLookupCommands, CommandLockHoldsPostedCommandsUntilReleased)
{
    ProjectFixture f;
    auto edit = f.setNotes("later", {f.scene.uuid()});
    {
        // Lives in a block of its own because the end of its scope releases the lock.
        CommandLockObject lock(f.lookup.commandManager(), TranslatedString("Reading"));
        lock.lock();
        EXPECT_TRUE(f.lookup.isCommandLocked());
        f.lookup.postCommand(edit);
        f.lookup.update(Time::SystemTime(), {});
        EXPECT_EQ(Notes(f.scene), String());
    }
    EXPECT_FALSE(f.lookup.isCommandLocked());
    f.lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(Notes(f.scene), String("later"));
}

TEST(DesignObjectLookupCommands, SelectionEffectIsToldOfEachModel)
{
    ProjectFixture f;
    // The raw pointer stays usable after ownership passes to the lookup, but just until another
    // effect replaces this one further down; the recorded events are therefore compared before
    // that.
    auto* effect = new RecordingEffect();
    f.lookup.setSelectionEffect(std::unique_ptr<SelectionEffect>(effect));
    EXPECT_EQ(f.lookup.selectionEffect(), effect);
    f.lookup.setSelected({f.first.uuid()});
    // A new selection replaces the old one, and the old model is let go before the new one is
    // taken: +first, -first, +second, then -second from the clearing.
    f.lookup.setSelected({f.second.uuid()});
    f.lookup.clearSelected();
    std::vector<std::string> const expected = {"+" + RecordingEffect::Id(f.first), "-" + RecordingEffect::Id(f.first),
                                               "+" + RecordingEffect::Id(f.second),
                                               "-" + RecordingEffect::Id(f.second)};
    EXPECT_EQ(effect->events, expected);

    EXPECT_FALSE(f.lookup.hasSelectionInfo(f.first.uuid()));
    // Asking for a model without selection info gives an empty result, not an error.
    EXPECT_TRUE(f.lookup.getSelectionInfo(f.first.uuid()).isEmpty());

    auto grips = std::make_unique<DefaultSelectionEffect>();
    grips->setUseGrips(true);
    EXPECT_TRUE(grips->useGrips());
    f.lookup.setSelectionEffect(std::move(grips));
    f.lookup.setSelected({f.first.uuid()});
    EXPECT_TRUE(f.lookup.model(f.first.uuid()).isSelected());
}

// The loop works on a plain pointer to the lookup, so the manager has to be gone before the lookup
// is. The inner block ensures that order, and the test passes if both destructions come through.
TEST(DesignObjectLookupCommands, SelectionTreeManagerKeepsItsLoopAndMayGoFirst)
{
    auto lookup = std::make_unique<DesignObjectLookup>();
    {
        SelectionTreeManager trees;
        trees.startLoop(lookup.get(), TimeSpan(1.0));
        EXPECT_EQ(trees.lookup(), lookup.get());
        EXPECT_EQ(trees.period().duration, TimeSpan(1.0).duration);
    }
    lookup.reset();
}

// A new manager shows one panel whose camera slot is empty. Cameras are found by id, and an
// unknown id gives a null pointer rather than an exception.
TEST(CameraManager, StartsWithOneEmptySlotAndKeepsCamerasSkyboxesAndFocus)
{
    DesignObjectLookup lookup;
    CameraManager& cameras = lookup.cameraManager();
    ViewportLayout const initial = cameras.get();
    EXPECT_EQ(initial.theme, ONE_PANEL);
    ASSERT_EQ(initial.formats.size(), 1u);
    EXPECT_FALSE(initial.formats[0].isValid());

    DynamicPointer<Camera> camera(new Camera());
    EXPECT_FALSE(cameras.hasCamera(camera->uuid()));
    cameras.addCamera(camera);
    EXPECT_TRUE(cameras.hasCamera(camera->uuid()));
    EXPECT_EQ(cameras.getCamera(camera->uuid()).get(), camera.get());
    EXPECT_TRUE(cameras.getCamera(UUID::CreateUUID()).isNull());

    Skybox sky(camera->createChild());
    sky.setupSkybox();
    EXPECT_TRUE(sky.isOfType("skybox"));
    EXPECT_EQ(Skybox::TypeName(), String("skybox"));
    EXPECT_TRUE(sky.isApplicationOwned());
    EXPECT_TRUE(sky.exportIgnored());
    EXPECT_TRUE(sky.getProperty<bool>(ModelProperty::INTERNAL));
    cameras.setSkybox(camera->uuid(), sky);
    EXPECT_EQ(cameras.skybox(camera->uuid()).uuid(), sky.uuid());
    // A skybox for a camera nobody added must be accepted without an exception; nothing further is
    // checked about it.
    cameras.setSkybox(UUID::CreateUUID(), sky);

    AutoZoomFocus focus;
    focus.ids.add(camera->uuid());
    lookup.setViewportFocus(focus);
    EXPECT_TRUE(cameras.viewportFocus() == focus);

    lookup.clearAll();
    EXPECT_FALSE(cameras.hasCamera(camera->uuid()));
}

// Values outside the themes 1 to 5, such as 0, 6 and -1, fall back to one panel, so a bad stored
// number still gives a usable layout. Themes 3 and 4 both have three panels.
TEST(CameraManager, LayoutThemesAndComparison)
{
    struct Case
    {
        std::int32_t theme;
        unsigned panels;
    } const cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 4}, {0, 1}, {6, 1}, {-1, 1}};
    for (Case const& c : cases)
        EXPECT_EQ(ViewportPanelCount(static_cast<ViewportLayoutTheme>(c.theme)), c.panels) << c.theme;

    ViewportLayout a;
    a.formats.add(ViewportFormat());
    ViewportLayout b = a;
    EXPECT_TRUE(a == b);
    b.formats[0].camera = UUID::CreateUUID();
    EXPECT_FALSE(a == b);
    // Made equal again first, so the last comparison differs in the theme alone.
    b = a;
    b.theme = TWO_PANELS;
    EXPECT_FALSE(a == b);
}

// With no engine, a conversion reports false and also overwrites the point with NaN. A caller that
// ignores the result thus gets no plausible but unconverted coordinates.
TEST(CoordinateProjectionManager, WithoutAnEngineNothingConverts)
{
    EXPECT_FALSE(CoordinateProjectionManager::HasEngine());
    CoordinateProjectionManager& projections = CoordinateProjectionManager::DefaultInstance();
    EXPECT_EQ(&projections, &CoordinateProjectionManager::DefaultInstance());
    UUID const projection = UUID::CreateUUID();
    EXPECT_FALSE(projections.hasProjection(projection));
    Vector<3, double> point(1.0, 2.0, 3.0);
    EXPECT_FALSE(projections.convertToWGS84(projection, point));
    EXPECT_TRUE(std::isnan(point[0]) && std::isnan(point[1]) && std::isnan(point[2]));
    // Filled again, as the NaN left by the first call would otherwise satisfy the second check
    // whatever the call did.
    point = Vector<3, double>(1.0, 2.0, 3.0);
    EXPECT_FALSE(projections.convertFromWGS84(UUID(), point));
    EXPECT_TRUE(std::isnan(point[0]) && std::isnan(point[1]) && std::isnan(point[2]));
}

// Four threads post 100 commands each while the update thread runs them and a reader keeps asking
// for the current command's name. The order within one poster must hold; nothing is asked about
// the order between posters.
TEST(DesignObjectLookupCommands, ThreadsPostWhileTheUpdateThreadRunsThem)
{
    constexpr int threads = 4;
    constexpr int per_thread = 100;
    CountingLookup lookup;
    std::mutex mutex;
    std::vector<std::vector<int>> order(threads);
    std::atomic<int> done{0};
    std::atomic<bool> bad_text{false};

    class OrderCommand : public DesignCommand
    {
      public:
        std::function<void()> body;
        void execute(DesignObjectLookup*) override { body(); }
        TranslatedString name() const override { return TranslatedString("Ordered"); }
    };
    auto current = [&lookup]
    {
        TranslatedString copy;
        {
            // The name is copied under the read lock and translated after its release, so the lock
            // is held briefly and the text cannot change during the reading.
            RLock lock = lookup.commandManager().commandReadLock();
            copy = lookup.commandManager().currentCommand().get();
        }
        return copy.translation();
    };

    // None of these commands should throw, so any reported error fails the test through the same
    // flag.
    lookup.startUpdateThread(TimeSpan(0.001), [&](Exception const&) { bad_text = true; });
    std::atomic<bool> stop_reader{false};
    std::thread reader(
        [&]
        {
            while (!stop_reader.load())
            {
                String const text = current();
                // Between commands the name is empty and during one it is "Ordered"; anything else
                // would be a half-written or stale text.
                if (!text.isEmpty() && text != String("Ordered"))
                    bad_text = true;
            }
        });
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
    {
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < per_thread; ++i)
                {
                    auto* command = new OrderCommand();
                    // The counters t and i are copied because the body runs later, on the update
                    // thread, when the loop has moved on. The rest is captured by reference and
                    // must stay alive until that thread is stopped.
                    command->body = [&, t, i]
                    {
                        if (current() != String("Ordered"))
                            bad_text = true;
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            order[t].push_back(i);
                        }
                        ++done;
                    };
                    lookup.postCommand(DynamicPointer<DesignCommand>(command));
                }
            });
    }
    for (std::thread& poster : posters)
        poster.join();
    // Joined posters have only posted; the commands may still be waiting. This gives them up to
    // 2000 * 5 ms = 10 s to reach 400.
    for (int i = 0; i < 2000 && done.load() < threads * per_thread; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lookup.stopUpdateThread();
    // The reader ends after the update thread, so it has watched for as long as commands could
    // run.
    stop_reader = true;
    reader.join();

    for (int t = 0; t < threads; ++t)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Asserted before the loop, which would otherwise read past the end if commands were
        // missing.
        ASSERT_EQ(order[t].size(), std::size_t(per_thread)) << t;
        for (int i = 0; i < per_thread; ++i)
            EXPECT_EQ(order[t][i], i);
    }
    EXPECT_FALSE(bad_text.load());
    EXPECT_EQ(current(), String());
    std::lock_guard<std::mutex> lock(lookup.mutex);
    // All 400 are reported one by one, so commands of the same name were not merged. This is the
    // lookup's own mutex, not the local one of the same name.
    EXPECT_EQ(lookup.finished.size(), std::size_t(threads * per_thread));
}
