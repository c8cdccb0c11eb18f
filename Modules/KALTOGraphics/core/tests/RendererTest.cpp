/*
 * Runs renderers against fake windows and pipelines on a shared device, first frame by frame on
 * the test's own thread and then with real render and update threads. An update enters through the
 * device's updater and reaches the session pipeline; each renderer then checks it out, draws it
 * with its own pipeline and checks it in, which opens the way for the next update. The threaded
 * tests compare the two ends of that path, or count the distinct updates drawn. Renderers on one
 * device share an updater, so the fixture has to detach its session and lookup before they are
 * destroyed.
 */
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"

#include "Base/Threads/Thread.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Time/TimeSpan.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Images/Image.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace KALTO;
using namespace KALTO::GraphicsTesting;

namespace
{
/// A view: a camera in a lookup, a window, a device, the renderer's pipeline and a session registered with
/// the device's updater.
class ViewFixture
{
  public:
    ViewFixture()
    {
        ViewportOptions::default_multithreaded_render.value.set(false);
        ViewportOptions::default_multisample.value.set(4u);
        // The window is given just the camera's id, so the camera has to be in the lookup that the
        // window uses.
        lookup.addCamera(camera);
        window.setLookup(&lookup);
        window.setCamera(camera->uuid());
    }
    // The updaters are known here by raw pointer and may outlive the fixture, so they must let go
    // of the session and the lookup while both still exist. Tests declare the view before their
    // renderers, which are therefore gone by now.
    ~ViewFixture()
    {
        for (auto* updater : updaters)
        {
            updater->removePipeline(&session);
            lookup.removeUpdateTarget(updater);
            updater->setLookup(nullptr);
        }
        ViewportOptions::ResetOptionsToDefaults();
    }

    /// A renderer of its own pipeline on the shared device, initialised.
    std::unique_ptr<Renderer> makeRenderer(DynamicPointer<RecordingPipeline> const& pipeline)
    {
        auto renderer = std::make_unique<Renderer>(DynamicPointer<GraphicsPipeline>(pipeline),
                                                   ConstPointer<Camera>(camera), &window, nullptr);
        // The renderer has no updater before init, so this must come before the lines that ask for
        // it.
        renderer->init(&lookup);
        // Renderers on the same device return the same updater. Without this check the session
        // would be added again for each of them, while the destructor removes it once.
        if (std::find(updaters.begin(), updaters.end(), renderer->updater()) == updaters.end())
        {
            updaters.push_back(renderer->updater());
            renderer->updater()->addPipeline(&session);
        }
        return renderer;
    }

    // Needs a renderer from makeRenderer first, since updaters is empty until then.
    void deliverUpdate() { updaters.front()->update(&lookup, Time::SystemTime()); }

    // Declared first and so destroyed last, after the window that was given its address.
    DesignObjectLookup lookup;
    DynamicPointer<Camera> camera{new Camera()};
    FakeWindow window;
    FakeDevice* device = new FakeDevice();
    DynamicPointer<GraphicsDevice> shared{device};
    DynamicPointer<RecordingPipeline> pipeline{new RecordingPipeline(shared)};
    RecordingPipeline session{shared};
    std::vector<GraphicsUpdater*> updaters;
};

// Runs a renderer's loop on its own thread. The destructor stops the thread while the derived part
// still exists, because run uses m_renderer; the renderer itself must outlive this object.
class RenderLoopThread : public Thread
{
  public:
    explicit RenderLoopThread(Renderer& renderer) : Thread(String("KALTO Render")), m_renderer(renderer) {}
    ~RenderLoopThread() override { stopThread(); }

  protected:
    void run() override { m_renderer.renderLoop(); }

  private:
    Renderer& m_renderer;
};

/// Delivers design-object updates as the scene's update thread does.
class UpdateFeeder : public Thread
{
  public:
    UpdateFeeder(GraphicsUpdater& updater, DesignObjectLookup& lookup)
        : Thread(String("Scene Updates")), m_updater(updater), m_lookup(lookup)
    {
    }
    ~UpdateFeeder() override { stopThread(); }

  protected:
    void run() override
    {
        while (isRunning())
        {
            // Offers far more updates than are drawn. The updater drops those that come before the
            // last one has been drawn, so the session records just the ones that ran.
            m_updater.update(&m_lookup, Time::SystemTime());
            // Keeps the thread from spinning while updates are being held back.
            ThreadFunctions::RequestSleep(std::uint64_t(1));
        }
    }

  private:
    GraphicsUpdater& m_updater;
    DesignObjectLookup& m_lookup;
};

// Measures wall time, so sleeping counts as well as work. Callers compare it with lower bounds
// slightly under the nominal pause, such as 45 for 50 milliseconds.
double MillisecondsOf(std::function<void()> const& work)
{
    Time const start = Time::SystemTime();
    work();
    return TimeSpan(start, Time::SystemTime()).milliseconds();
}
} // namespace

TEST(Renderer, LostDeviceEndsTheFrameNormallyAndOtherErrorsLeaveAfterCheckIn)
{
    ViewFixture view;
    auto renderer = view.makeRenderer(view.pipeline);
    int finished = 0;
    renderer->setPostRenderFunction([&] { ++finished; });
    // An active renderer takes part as a manager, which the update below needs, as the updater
    // runs nothing when nobody is waiting for a frame.
    renderer->setActive(true);
    EXPECT_TRUE(renderer->isActive());
    view.deliverUpdate();
    int const updates = view.session.updates;

    // Mode 1 makes the pipeline throw a DeviceLostException. The renderer is expected to swallow
    // it and still call the post-render function.
    view.pipeline->renderThrows = 1;
    renderer->render(false, true);
    EXPECT_EQ(view.pipeline->renders, 1);
    EXPECT_EQ(finished, 1);
    // Checked in: the next update runs.
    view.deliverUpdate();
    EXPECT_EQ(view.session.updates, updates + 1);

    view.pipeline->renderThrows = 2;
    // Any other graphics error leaves render, and the post-render function is skipped, so finished
    // stays at 1.
    EXPECT_THROW(renderer->render(false, true), GraphicsException);
    EXPECT_EQ(finished, 1);
    view.deliverUpdate();
    // The check-in has to happen even when render is left by an exception. Otherwise this update
    // would be held back and the count would stop at updates + 1.
    EXPECT_EQ(view.session.updates, updates + 2);
}

TEST(Renderer, BeforeInitNothingIsDrawn)
{
    ViewFixture view;
    Renderer renderer(DynamicPointer<GraphicsPipeline>(view.pipeline), ConstPointer<Camera>(view.camera), &view.window,
                      nullptr);
    // There is no updater yet, so each of these calls has to return without reaching the pipeline,
    // even when a frame is forced.
    renderer._render(true, true);
    renderer.updateArgs(true);
    renderer.updateSingleThreaded();
    EXPECT_EQ(view.pipeline->renders, 0);
    EXPECT_EQ(renderer.updater(), nullptr);

    // With no pipeline to ask, the renderer falls back to the default device. The addresses are
    // compared because it must be that very object, not an equal one.
    Renderer bare(DynamicPointer<GraphicsPipeline>(), ConstPointer<Camera>(), nullptr, nullptr);
    EXPECT_EQ(&bare.device(), &GraphicsDevice::DefaultGraphicsDevice());
    EXPECT_EQ(bare.getFPS(), 60.0);
}

TEST(Renderer, PausesDelayOnlyUnforcedFrames)
{
    ViewFixture view;
    auto renderer = view.makeRenderer(view.pipeline);
    renderer->setActive(true);
    // The span is given in seconds, so this is a pause of 50 milliseconds.
    renderer->pause(TimeSpan(0.05));
    view.deliverUpdate();
    // A forced frame leaves the pause for the next unforced one.
    renderer->render(false, true);
    EXPECT_EQ(view.pipeline->renders, 1);
    EXPECT_GE(MillisecondsOf([&] { renderer->_render(false, false); }), 45.0);

    // A pause set while one is slept out is slept too.
    renderer->pause(TimeSpan(0.05));
    std::thread later(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            renderer->pause(TimeSpan(0.04));
        });
    // The second pause is set about 10 milliseconds into the first and must be slept after it: 50
    // + 40 = 90. If it ran from the moment it was set, both would be over after about 50, well
    // under the bound of 85.
    double const slept = MillisecondsOf([&] { renderer->_render(false, false); });
    later.join();
    EXPECT_GE(slept, 85.0);
}

TEST(Renderer, GrabsDrawAFrameOnlyWhenInactive)
{
    ViewFixture view;
    auto renderer = view.makeRenderer(view.pipeline);
    Image target;
    Image* grabbed = nullptr;
    // Reads the target inside the frame, since the arguments may be changed once it has been
    // drawn.
    view.pipeline->onRender = [&](GraphicsUpdateArguments& args) { grabbed = args.grabImage; };
    view.deliverUpdate();
    renderer->grabImage(&target);
    EXPECT_EQ(view.pipeline->renders, 1);
    EXPECT_EQ(grabbed, &target);
    EXPECT_FALSE(renderer->isActive());
    // An inactive renderer joins for the one frame and must leave again. A manager that stayed
    // without drawing would hold back later updates.
    EXPECT_FALSE(renderer->updater()->hasManager(renderer->id()));

    renderer->setActive(true);
    Image next;
    // An active renderer just stores the target for its next frame, so the render count stays at
    // 1.
    renderer->grabImage(&next);
    EXPECT_EQ(view.pipeline->renders, 1);
    EXPECT_EQ(renderer->getArguments().grabImage, &next);
}

TEST(Renderer, EditsTheCameraDrawFilter)
{
    ViewFixture view;
    Scene scene(TranslatedString("scene"));
    Model const parent = scene.createChild();
    Model const child = parent.createChild();
    view.lookup.addScene(scene, false);
    auto renderer = view.makeRenderer(view.pipeline);
    Time const before = renderer->getArguments().sceneChangeTime;

    // The camera's filter now exists, and the model's child is entered with it. The entries go
    // down the tree but not up, so the scene itself is absent.
    renderer->addModel(parent.uuid());
    auto const filter = view.camera->drawFilter();
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->at(parent.uuid()));
    EXPECT_TRUE(filter->at(child.uuid()));
    EXPECT_EQ(filter->find(scene.uuid()), filter->end());

    renderer->removeModel(parent.uuid());
    EXPECT_FALSE(filter->at(child.uuid()));
    UUID const unknown = UUID::CreateUUID();
    // An id that belongs to no model is entered as false instead of being ignored.
    renderer->removeModel(unknown);
    EXPECT_FALSE(filter->at(unknown));

    // Turns the child back on after the removal above, because adding a scene covers the models
    // below it.
    renderer->addScene(scene.uuid());
    EXPECT_TRUE(filter->at(scene.uuid()));
    EXPECT_TRUE(filter->at(child.uuid()));

    renderer->updateArgs(false);
    // The arguments share the camera's dictionary and hold no copy, so later filter edits reach
    // them directly.
    EXPECT_EQ(renderer->getArguments().drawFilter.get(), filter.get());
    EXPECT_GT(renderer->getArguments().sceneChangeTime, before);
    EXPECT_EQ(renderer->getArguments().camera, view.camera->uuid());
    EXPECT_EQ(renderer->getArguments().pixelSize[0], 640u);

    // Empties the existing dictionary in place; the pointer taken earlier would not see a
    // replacement.
    renderer->clearModels();
    EXPECT_TRUE(filter->empty());
}

// A request made while a frame is drawn is not lost: no sleep follows and the next frame is forced.
TEST(Renderer, RedrawRequestedDuringAFrameStartsTheNextAtOnce)
{
    ViewFixture view;
    ViewportOptions::default_render_engine_fps.value.set(200.0);
    auto renderer = view.makeRenderer(view.pipeline);
    // Two frames per second gives half a second between frames, long enough to tell a sleep from
    // an immediate second frame.
    renderer->setFPS(2.0);
    std::atomic<int> frames{0};
    std::atomic<bool> secondForced{false};
    UUID const camera = view.camera->uuid();
    view.pipeline->onRender = [&](GraphicsUpdateArguments& args)
    {
        int const frame = ++frames;
        // The request comes from inside the first frame, when that frame's arguments are already
        // in use. The loop must therefore notice it afterwards and not clear it along with the
        // finished frame.
        if (frame == 1)
            renderer->requestRedraw();
        else if (frame == 2)
        {
            // The force mark is looked up under the camera's id, and inside the frame, because it
            // belongs to this frame's arguments.
            auto const mark = args.screenDraw.find(camera);
            secondForced = mark != args.screenDraw.end() && mark->second;
        }
    };
    GraphicsUpdater& updater = *renderer->updater();
    UpdateFeeder feeder(updater, view.lookup);
    RenderLoopThread loop(*renderer);
    Time const start = Time::SystemTime();
    feeder.start();
    loop.start();
    // At 2 frames per second a sleep after the first frame would hold the second back for half a second.
    while (frames < 2 && TimeSpan(start, Time::SystemTime()).seconds() < 5.0)
        ThreadFunctions::RequestSleep(std::uint64_t(2));
    // Taken before the threads are stopped, since stopping may have to wait for a sleeping loop.
    double const elapsed = TimeSpan(start, Time::SystemTime()).seconds();
    loop.stopThread();
    feeder.stopThread();
    EXPECT_GE(frames, 2);
    EXPECT_TRUE(secondForced);
    EXPECT_LT(elapsed, 0.45);
    // The loop has ended, and with it the renderer's part in the updater; otherwise it would hold
    // back updates that it no longer draws.
    EXPECT_FALSE(renderer->isActive());
}

// Two render threads against one updater while a third delivers updates: every update is drawn by both before
// the next one runs.
TEST(RendererThreads, EveryUpdateIsDrawnByEveryRendererBeforeTheNext)
{
    ViewFixture view;
    ViewportOptions::default_render_engine_fps.value.set(200.0);
    // A second pipeline on the same device: both renderers then share one updater, yet each
    // records its own frames.
    DynamicPointer<RecordingPipeline> second(new RecordingPipeline(view.shared));
    auto first = view.makeRenderer(view.pipeline);
    auto other = view.makeRenderer(second);
    first->setFPS(200.0);
    other->setFPS(200.0);
    ASSERT_EQ(first->updater(), other->updater());

    // Guards the list of updates and both draw counters, which are written on the update thread
    // and the two render threads.
    std::mutex mutex;
    std::condition_variable progressed;
    std::vector<std::uint64_t> updates;
    view.session.onUpdate = [&](GraphicsUpdateArguments& args)
    {
        std::lock_guard lock(mutex);
        updates.push_back(args.time.time());
        progressed.notify_all();
    };
    // Each render thread joins the updater when it first runs, which a busy machine may hold back until the
    // other has drawn many updates alone: the test waits for what each renderer drew, not for a time.
    std::size_t distinctDraws[2] = {0, 0};
    std::uint64_t lastDrawn[2] = {0, 0};
    auto countDraws = [&](std::size_t renderer)
    {
        // The index is captured by value because the outer parameter is gone by the time a frame
        // calls this. The other captures are locals of the test and outlive the threads.
        return [&, renderer](GraphicsUpdateArguments& args)
        {
            std::lock_guard lock(mutex);
            // A forced frame may draw the same update again. Comparing times counts it once, so
            // the wait below measures progress and not repeats.
            if (args.time.time() != lastDrawn[renderer])
            {
                lastDrawn[renderer] = args.time.time();
                ++distinctDraws[renderer];
            }
            progressed.notify_all();
        };
    };
    view.pipeline->onRender = countDraws(0);
    second->onRender = countDraws(1);
    UpdateFeeder feeder(*first->updater(), view.lookup);
    RenderLoopThread loopA(*first);
    RenderLoopThread loopB(*other);
    loopA.start();
    loopB.start();
    feeder.start();
    bool reached = false;
    {
        // The wait releases the mutex while it sleeps, so the callbacks can record, and holds it
        // again whenever the condition is read.
        std::unique_lock lock(mutex);
        // The bound only turns a hang into a failure.
        reached =
            progressed.wait_for(lock, std::chrono::minutes(1),
                                [&] { return updates.size() >= 12 && distinctDraws[0] >= 6 && distinctDraws[1] >= 6; });
    }
    // The feeder stops first, so no new updates arrive while the render loops finish.
    feeder.stopThread();
    loopA.stopThread();
    loopB.stopThread();

    EXPECT_TRUE(reached);
    std::lock_guard lock(mutex);
    ASSERT_GE(updates.size(), 12u);
    for (RecordingPipeline* pipeline : {view.pipeline.get(), second.get()})
    {
        // The render threads have stopped, so the list is read without the pipeline's mutex.
        // Dropping repeats below removes neighbours only; an update drawn again after a later one
        // would stay and fail the comparison.
        std::vector<std::uint64_t> drawn = pipeline->drawnTimes;
        // A forced frame at the very end may draw the last update again.
        drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
        ASSERT_GE(drawn.size(), 5u);
        auto const firstDrawn = std::find(updates.begin(), updates.end(), drawn.front());
        ASSERT_NE(firstDrawn, updates.end());
        // The number of updates that ran before this renderer joined. If it joined at the third of
        // 12, from is 2 and drawn holds 10 entries, or 9 when the last update was not drawn.
        std::size_t const from = std::size_t(firstDrawn - updates.begin());
        // Only the updates made before the renderer joined are missing, and at most the last one is undrawn.
        ASSERT_LE(from + drawn.size(), updates.size());
        EXPECT_GE(from + drawn.size() + 1, updates.size());
        // Both lists are compared at a fixed offset, so one skipped update would shift everything
        // after it and fail.
        for (std::size_t i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(drawn[i], updates[from + i]) << "frame " << i;
    }
}

// A view whose window is not shown (its dialog was closed) draws nothing, and the views that are shown still draw
// update after update: the hidden one lets each update go by instead of holding back the next.
TEST(RendererThreads, AViewThatIsNotShownHoldsBackNoUpdate)
{
    ViewFixture view;
    ViewportOptions::default_render_engine_fps.value.set(200.0);
    FakeWindow hidden;
    hidden.setLookup(&view.lookup);
    hidden.setCamera(view.camera->uuid());
    hidden.isVisible.store(false);
    DynamicPointer<RecordingPipeline> unseen_pipeline(new RecordingPipeline(view.shared));
    auto shown = view.makeRenderer(view.pipeline);
    // Built by hand because makeRenderer ties its renderers to the fixture's window. The session
    // is already registered through the shown renderer.
    Renderer unseen(DynamicPointer<GraphicsPipeline>(unseen_pipeline), ConstPointer<Camera>(view.camera), &hidden,
                    nullptr);
    unseen.init(&view.lookup);
    shown->setFPS(200.0);
    unseen.setFPS(200.0);
    // With separate updaters the hidden view could not hold anything back, and the test would
    // prove nothing.
    ASSERT_EQ(shown->updater(), unseen.updater());

    std::mutex mutex;
    std::condition_variable progressed;
    std::size_t distinct_draws = 0;
    std::uint64_t last_drawn = 0;
    view.pipeline->onRender = [&](GraphicsUpdateArguments& args)
    {
        std::lock_guard lock(mutex);
        // Repeated frames of one update must not count, or the shown view could reach six while
        // the updates stand still.
        if (args.time.time() != last_drawn)
        {
            last_drawn = args.time.time();
            ++distinct_draws;
        }
        progressed.notify_all();
    };
    // The hidden view joins the updater first.
    RenderLoopThread unseen_loop(unseen);
    unseen_loop.start();
    // Waits until the hidden view is registered. If it joined later, the shown view might draw its
    // six updates alone.
    while (!shown->updater()->hasManager(unseen.id()))
        ThreadFunctions::RequestSleep(std::uint64_t(1));
    UpdateFeeder feeder(*shown->updater(), view.lookup);
    RenderLoopThread shown_loop(*shown);
    shown_loop.start();
    feeder.start();
    bool reached = false;
    {
        std::unique_lock lock(mutex);
        // The bound only turns a hang into a failure.
        reached = progressed.wait_for(lock, std::chrono::seconds(30), [&] { return distinct_draws >= 6; });
    }
    feeder.stopThread();
    shown_loop.stopThread();
    unseen_loop.stopThread();

    // If the hidden view blocked the updater, the shown one would get no further than the first
    // update and the wait would run out.
    EXPECT_TRUE(reached) << "the shown view drew " << distinct_draws << " updates";
    // This counts frames and not distinct updates, so even one forced frame of the hidden view
    // would show.
    EXPECT_EQ(unseen_pipeline->renders, 0);
}
