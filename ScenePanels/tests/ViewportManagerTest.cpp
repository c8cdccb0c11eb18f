// The view factory registry and the viewport manager: a recording pane runs the layout scenarios.
#include "ScenePanels/Viewports/ViewportManager.h"

#include "Base/Logging/LogManager.h"
#include "Base/Threads/RLock.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Cameras/PhysicalCameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"
#include "ScenePanels/tests/Support/RecordingViewportPane.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
/// A view that shows nothing; its id is its camera's.
class PlainView : public CameraView
{
  public:
    explicit PlainView(DynamicPointer<Camera> camera, QWidget* parent = nullptr)
        : CameraView(parent), m_camera(std::move(camera))
    {
    }
    void updateView() override {}
    void setTouchTheme(bool) override {}
    void setSwapMode(SwapMode) override {}
    // A view without a camera answers with a default UUID instead of failing; the closing test
    // relies on that.
    [[nodiscard]] UUID id() const override { return m_camera ? m_camera->uuid() : UUID(); }
    DynamicPointer<Camera> camera() override { return m_camera; }
    [[nodiscard]] ConstPointer<Camera> camera() const override { return ConstPointer<Camera>(m_camera); }

  private:
    DynamicPointer<Camera> m_camera;
};

/// A live camera view that shows nothing.
class LiveView : public PhysicalCameraView
{
  public:
    // No parent is passed on: the factory's parent argument goes unused for live views.
    explicit LiveView(DynamicPointer<Camera> const& camera) : PhysicalCameraView(camera, nullptr) {}
};

/// A factory the tests switch on and off; the registry never shrinks, so both stay registered.
class SwitchedFactory : public ViewportFactory
{
  public:
    // Counts the call and keeps the follow flag before anything is built, so tests can tell which
    // factory was asked and how. The live switch then decides which kind of view comes back.
    CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene, bool follow_scene,
                                 QWidget* parent) override
    {
        ++created;
        last_follow_scene = follow_scene;
        if (take_read_lock && scene != nullptr)
        {
            // The viewport manager holds the scene's write lock here; the lock is re-entrant.
            RLock const lock = scene->readLock();
            (void)scene->hasCamera(camera->uuid());
        }
        if (live)
            return new LiveView(camera);
        return new PlainView(camera, parent);
    }
    bool canCreateCameraView(DynamicPointer<Camera> const&, DesignObjectLookup*) override { return accept; }
    Buffer<DynamicPointer<Camera>> availableCameraStreams() override { return streams; }

    // Off by default: once registered, a factory stays in the registry for good and must not take
    // cameras in tests that did not ask for it.
    bool accept = false;
    bool take_read_lock = false;
    bool live = false;
    bool last_follow_scene = false;
    int created = 0;
    Buffer<DynamicPointer<Camera>> streams;
};

// Made and registered on the first call. The registry holds the pointer, so the object is never
// deleted here.
SwitchedFactory& FirstFactory()
{
    static SwitchedFactory* factory = []
    {
        auto* made = new SwitchedFactory;
        ViewportFactory::AddFactory(made);
        return made;
    }();
    return *factory;
}

SwitchedFactory& SecondFactory()
{
    (void)FirstFactory();
    // The first factory has been registered by the call above, whichever of the two a test touches
    // first. The tests on precedence and stream order depend on that sequence.
    static SwitchedFactory* factory = []
    {
        auto* made = new SwitchedFactory;
        ViewportFactory::AddFactory(made);
        return made;
    }();
    return *factory;
}

/// Only the factories of this file accept cameras while a test runs.
struct FactoryScope
{
    // Assigning a fresh object resets the switches, counters and streams but keeps the address, so
    // the pointer in the registry stays valid.
    FactoryScope(bool first, bool second)
    {
        FirstFactory() = SwitchedFactory();
        SecondFactory() = SwitchedFactory();
        FirstFactory().accept = first;
        SecondFactory().accept = second;
    }
    // Switches off acceptance alone. Counters and streams keep their values until the next scope
    // resets them.
    ~FactoryScope()
    {
        FirstFactory().accept = false;
        SecondFactory().accept = false;
    }
};

/// A scene that records deletions.
class RecordingScene : public DesignObjectLookup
{
  public:
    // Records the id and then passes it on, so the scene really loses the object and the test can
    // still see the request.
    void deleteObject(UUID const& id) override
    {
        deleted.add(id);
        DesignObjectLookup::deleteObject(id);
    }
    Buffer<UUID> deleted;
};

using RecordingPane = Testing::RecordingViewportPane;

/// Answers Qt's cast by name only through moc: the pane must be a Q_OBJECT deriving ViewportManager second.
class CastPane : public QWidget, public ViewportManager
{
    Q_OBJECT

  public:
    bool removeView(DockPointer) override { return false; }
    bool addView(DockPointer) override { return false; }
};

// Default formats name no camera, so the manager is free to fill these slots with spare views or
// new cameras.
ViewportLayout EmptySlots(unsigned count)
{
    ViewportLayout layout;
    for (unsigned i = 0; i < count; ++i)
        layout.formats.add(ViewportFormat());
    return layout;
}

// Null docks stand for slots without a view; they give a default UUID, so comparisons need no null
// check of their own.
UUID ViewId(ViewportManager::DockPointer const& dock)
{
    return dock.isNull() ? UUID() : dock->widget()->id();
}
} // namespace

TEST(ViewportFactoryRegistry, FirstAcceptingFactoryMakesTheViewAndStreamsConcatenate)
{
    FactoryScope const scope(true, true);
    RecordingScene scene;
    DynamicPointer<Camera> const camera(new Camera());
    // No parent is given, so the test owns the view and the smart pointer deletes it.
    std::unique_ptr<CameraView> view(ViewportFactory::CreateView(camera, &scene, true, nullptr));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->id(), camera->uuid());
    EXPECT_EQ(FirstFactory().created, 1);
    // Both factories accept, but the search stops at the first one; the second must not even be
    // asked to build.
    EXPECT_EQ(SecondFactory().created, 0);

    FirstFactory().accept = false;
    // With the first factory refusing, the same camera falls through to the second. The flag is
    // false this time to show that it is passed on unchanged.
    view.reset(ViewportFactory::CreateView(camera, &scene, false, nullptr));
    EXPECT_EQ(SecondFactory().created, 1);
    EXPECT_FALSE(SecondFactory().last_follow_scene);

    SecondFactory().accept = false;
    // When no factory accepts, the answer is null and not an error, so callers have to check it.
    EXPECT_EQ(ViewportFactory::CreateView(camera, &scene, true, nullptr), nullptr);

    DynamicPointer<Camera> const a(new Camera()), b(new Camera()), c(new Camera());
    FirstFactory().streams = {a, b};
    SecondFactory().streams = {c};
    Buffer<DynamicPointer<Camera>> const streams = ViewportFactory::AvailableCameraStreams();
    Buffer<UUID> ids;
    for (auto const& stream : streams)
        ids.add(stream->uuid());
    // Other factories of the program may offer streams too; ours come in registration order.
    auto const first = ids.indexOf(a->uuid());
    ASSERT_NE(first, Buffer<UUID>::npos);
    // Checked before the two reads below, which would otherwise run past the end of the list.
    ASSERT_LT(first + 2, ids.size());
    EXPECT_EQ(ids[first + 1], b->uuid());
    EXPECT_EQ(ids[first + 2], c->uuid());
}

// Runs alone under ctest (one process per test); in a shared run other tests have filled the registry.
TEST(ViewportFactoryRegistryEmpty, NoFactoryMakesNoViewButTheSlotGetsItsCamera)
{
    if (!ViewportFactory::RegisteredFactories().isEmpty())
        GTEST_SKIP() << "the registry never shrinks; this case needs a process of its own";
    RecordingScene scene;
    EXPECT_EQ(ViewportFactory::CreateView(DynamicPointer<Camera>(new Camera()), &scene, true, nullptr), nullptr);
    EXPECT_TRUE(ViewportFactory::AvailableCameraStreams().isEmpty());

    // The pane goes through the same situation: the manager still has to ask it once for each
    // slot, with a null dock.
    RecordingPane pane;
    Buffer<ViewportManager::DockPointer> removed;
    pane.layoutViews(EmptySlots(2), &scene, removed);
    ASSERT_EQ(pane.added.size(), 2u);
    EXPECT_TRUE(pane.added[0].isNull());
    EXPECT_TRUE(pane.added[1].isNull());
    ASSERT_EQ(pane.layout.formats.size(), 2u);
    EXPECT_TRUE(pane.layout.formats[0].isValid());
    // A missing view does not leave the slot empty: the new camera is in the scene and its id is
    // written into the layout.
    EXPECT_TRUE(scene.hasCamera(pane.layout.formats[0].camera));
    EXPECT_NE(pane.layout.formats[0].camera, pane.layout.formats[1].camera);
    EXPECT_TRUE(removed.isEmpty());
}

// Each step starts from the layout and views the previous one left behind, so the steps cannot be
// reordered or run alone. The running size of pane.added tells whether a step made new views.
TEST(ViewportManager, LayoutScenarios)
{
    FactoryScope const scope(true, true);
    RecordingScene scene;
    RecordingPane pane;
    Buffer<ViewportManager::DockPointer> removed;

    // Two empty slots: two new cameras in the scene, each with a view of the first factory.
    pane.layoutViews(EmptySlots(2), &scene, removed);
    ASSERT_EQ(pane.added.size(), 2u);
    EXPECT_EQ(FirstFactory().created, 2);
    EXPECT_TRUE(FirstFactory().last_follow_scene);
    EXPECT_EQ(SecondFactory().created, 0);
    // The ids are read back from the applied layout, since the manager chose the cameras for the
    // empty slots.
    UUID const first = pane.layout.formats[0].camera;
    UUID const second = pane.layout.formats[1].camera;
    EXPECT_EQ(ViewId(pane.added[0]), first);
    EXPECT_EQ(ViewId(pane.added[1]), second);
    EXPECT_TRUE(scene.hasCamera(first));
    EXPECT_EQ(pane.layoutIndex(second), 1u);
    EXPECT_EQ(pane.views().size(), 2u);

    // The applied layout again: nothing happens without force_relayout; with it, the views stay.
    pane.layoutViews(pane.layout, &scene, removed);
    EXPECT_EQ(pane.added.size(), 2u);
    pane.force_relayout = true;
    pane.layoutViews(pane.layout, &scene, removed);
    EXPECT_EQ(pane.added.size(), 2u);
    // The manager leaves the flag set, so it has to be cleared by hand below; otherwise later
    // steps would keep forcing a layout.
    EXPECT_TRUE(pane.force_relayout);
    EXPECT_TRUE(removed.isEmpty());
    pane.force_relayout = false;

    // One more empty slot: a third camera and view.
    ViewportLayout three = pane.layout;
    three.formats.add(ViewportFormat());
    pane.layoutViews(three, &scene, removed);
    ASSERT_EQ(pane.added.size(), 3u);
    UUID const third = pane.layout.formats[2].camera;
    EXPECT_TRUE(scene.hasCamera(third));
    EXPECT_EQ(ViewId(pane.added[2]), third);

    // Two slots naming the first camera, and the third slot empty: the first keeps its view, the second slot
    // gets none, and a spare view fills the empty slot; one view is handed back.
    ViewportLayout twice;
    twice.formats.add(pane.layout.formats[0]);
    twice.formats.add(pane.layout.formats[0]);
    twice.formats.add(ViewportFormat());
    pane.layoutViews(twice, &scene, removed);
    EXPECT_EQ(pane.added.size(), 3u);
    // The second slot still names the camera although it has no view of its own. One camera is
    // shown by one dock at most, as the table is keyed by id.
    EXPECT_EQ(pane.layout.formats[1].camera, first);
    EXPECT_TRUE(pane.layout.formats[2].isValid());
    EXPECT_NE(pane.layout.formats[2].camera, first);
    // Three views went in. One stays with the first slot and one of the two others fills the empty
    // slot, which leaves 3 - 2 = 1 to hand back.
    ASSERT_EQ(removed.size(), 1u);
    // A dock handed back is no longer in the pane's table; the caller gets it through this list.
    EXPECT_FALSE(pane.hasViewport(ViewId(removed[0])));
    EXPECT_EQ(pane.views().size(), 2u);
    // Emptied so that the next count shows just what the next call hands back.
    removed.clear();

    // A slot naming a camera of the scene that has no view: updated from the slot, not recreated.
    DynamicPointer<Camera> const known(new Camera());
    scene.addCamera(known);
    // The slot starts as the camera's own format with a new name, so the name alone shows that the
    // slot was written to the camera.
    ViewportFormat named = known->format();
    named.name = String("Named");
    ViewportLayout with_known;
    with_known.formats.add(pane.layout.formats[0]);
    with_known.formats.add(named);
    pane.layoutViews(with_known, &scene, removed);
    // The spare view is not used for this slot: a slot that names a camera needs a view of that
    // very camera, so a fourth one is made and the spare is handed back.
    ASSERT_EQ(pane.added.size(), 4u);
    EXPECT_EQ(ViewId(pane.added[3]), known->uuid());
    EXPECT_EQ(pane.layout.formats[1].camera, known->uuid());
    EXPECT_EQ(known->format().name, String("Named"));
    ASSERT_EQ(removed.size(), 1u);
    removed.clear();

    // Unknown ids.
    int const remove_calls = pane.remove_calls;
    EXPECT_EQ(pane.removeViewport(UUID::CreateUUID()), nullptr);
    // An unknown id is settled by the manager itself, without bothering the pane.
    EXPECT_EQ(pane.remove_calls, remove_calls);
    // The largest 32-bit value stands for "not in the layout", so the result must be compared
    // before it is used as an index.
    EXPECT_EQ(pane.layoutIndex(UUID::CreateUUID()), 0xFFFFFFFFu);
    EXPECT_EQ(pane.viewport(UUID::CreateUUID()), nullptr);
    // The active id names no view at this point, so there is no main view. Setting a random id
    // below must give the same answer.
    EXPECT_EQ(pane.mainViewport(), nullptr);
    pane.active_viewport = UUID::CreateUUID();
    EXPECT_EQ(pane.mainViewportDock(), nullptr);
    // The main view is looked up by the active id, so setting that id to a known camera is enough.
    pane.active_viewport = known->uuid();
    ASSERT_NE(pane.mainViewport(), nullptr);
    EXPECT_EQ(pane.mainViewport()->id(), known->uuid());

    // Swaps: the same dock twice does nothing; two docks in the layout exchange their slots.
    ViewportManager::Dock* const a = pane.viewport(first);
    ViewportManager::Dock* const b = pane.viewport(known->uuid());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // At this point the first camera has slot 0 and the known one slot 1. Swapping a dock with
    // itself must leave that as it is.
    pane.onViewsSwapped(a, a);
    EXPECT_EQ(pane.layoutIndex(first), 0u);
    pane.onViewsSwapped(a, b);
    EXPECT_EQ(pane.layoutIndex(first), 1u);
    EXPECT_EQ(pane.layoutIndex(known->uuid()), 0u);
    // The swap moves the slots in the layout; the table from id to dock stays as it was.
    EXPECT_EQ(pane.viewport(first), a);
    EXPECT_EQ(pane.viewport(known->uuid()), b);
}

TEST(ViewportManager, LiveViewsAreReusedFirstAndHandedBackFirst)
{
    FactoryScope const scope(true, false);
    RecordingScene scene;
    RecordingPane pane;
    Buffer<ViewportManager::DockPointer> removed;
    pane.layoutViews(EmptySlots(1), &scene, removed);
    UUID const plain = pane.layout.formats[0].camera;
    // Switched after the first layout, so the pane ends up with one plain view and, from the two
    // new slots, two live ones.
    FirstFactory().live = true;
    ViewportLayout grown = pane.layout;
    grown.formats.add(ViewportFormat());
    grown.formats.add(ViewportFormat());
    pane.layoutViews(grown, &scene, removed);
    UUID const live_a = pane.layout.formats[1].camera;
    UUID const live_b = pane.layout.formats[2].camera;
    ASSERT_NE(qobject_cast<PhysicalCameraView*>(pane.viewport(live_a)->widget()), nullptr);
    // The manager gives a live view the scene's log named "Camera".
    EXPECT_EQ(qobject_cast<PhysicalCameraView*>(pane.viewport(live_a)->widget())->log(),
              scene.logManager()->getLog(String("Camera")));
    // Taken before the shrinking layout: reusing a view must not raise it.
    int const created = FirstFactory().created;

    // One empty slot for three views: a live view fills it; the other live view comes back before the plain one.
    pane.layoutViews(EmptySlots(1), &scene, removed);
    EXPECT_EQ(FirstFactory().created, created);
    UUID const kept = pane.layout.formats[0].camera;
    // Which of the two live views fills the slot is left open; the checks below follow whichever
    // was kept.
    EXPECT_TRUE(kept == live_a || kept == live_b);
    ASSERT_EQ(removed.size(), 2u);
    // The order of the list matters: the spare live view has to be released before the plain one.
    EXPECT_EQ(ViewId(removed[0]), kept == live_a ? live_b : live_a);
    EXPECT_EQ(ViewId(removed[1]), plain);
    EXPECT_EQ(pane.views().size(), 1u);
}

TEST(ViewportManager, SwapWithAViewOutsideTheLayoutTakesItsSlot)
{
    FactoryScope const scope(true, false);
    RecordingScene scene;
    RecordingPane pane;
    Buffer<ViewportManager::DockPointer> removed;
    pane.layoutViews(EmptySlots(1), &scene, removed);
    UUID const inside = pane.layout.formats[0].camera;

    DynamicPointer<Camera> outside_camera(new Camera());
    scene.addCamera(outside_camera);
    // Makes a dock for the camera without giving it a slot. It is then entered in the pane by
    // hand, so the pane knows a view that its layout does not name.
    QPointer<ViewportManager::Dock> const outside = pane.createView(outside_camera, &scene);
    ASSERT_FALSE(outside.isNull());
    pane.addView(outside);

    ViewportManager::Dock* const in_layout = pane.viewport(inside);
    pane.onViewsSwapped(outside.data(), outside.data());
    // The outside dock takes over slot 0. The other has no slot to get in return, so it leaves the
    // table and the pane keeps one of the two.
    pane.onViewsSwapped(outside.data(), in_layout);
    EXPECT_EQ(pane.layoutIndex(outside_camera->uuid()), 0u);
    EXPECT_TRUE(pane.hasViewport(outside_camera->uuid()));
    EXPECT_FALSE(pane.hasViewport(inside));

    // Two docks outside the layout: nothing.
    Buffer<ViewportManager::DockPointer> const before = pane.views();
    // After the swap this dock has no slot either.
    pane.onViewsSwapped(in_layout, in_layout);
    EXPECT_EQ(pane.views().size(), before.size());
}

TEST(ViewportManager, AFactoryTakingTheSceneReadLockCompletes)
{
    FactoryScope const scope(true, false);
    // The factory now takes the read lock and queries the scene while the layout is being applied.
    // With a lock that is not re-entrant this would wait for itself, and the test would hang
    // instead of failing a check.
    FirstFactory().take_read_lock = true;
    RecordingScene scene;
    RecordingPane pane;
    Buffer<ViewportManager::DockPointer> removed;
    pane.layoutViews(EmptySlots(2), &scene, removed);
    EXPECT_EQ(FirstFactory().created, 2);
    EXPECT_EQ(pane.views().size(), 2u);
}

TEST(ViewportManager, ClosingADockDeletesItsCameraAndSelectingActivatesTheController)
{
    FactoryScope const scope(true, false);
    RecordingScene scene;
    RecordingPane pane;
    Buffer<ViewportManager::DockPointer> removed;
    pane.layoutViews(EmptySlots(1), &scene, removed);
    UUID const id = pane.layout.formats[0].camera;
    ViewportManager::Dock* const dock = pane.viewport(id);
    ASSERT_NE(dock, nullptr);

    DynamicPointer<MouseController> const controller = scene.cameraManager().mouseController(id);
    ASSERT_TRUE(controller);
    // The counter is compared with its value just before the signal, because building the layout
    // may already have activated the controller.
    auto const before = controller->activationCounter();
    emit dock->widget()->requestSelectedSignal();
    EXPECT_EQ(controller->activationCounter(), before + 1);

    // Closing the dock reaches the scene as a deletion of the view's camera, requested by id and
    // exactly once.
    emit dock->closedSignal();
    ASSERT_EQ(scene.deleted.size(), 1u);
    EXPECT_EQ(scene.deleted[0], id);

    // A view without a camera deletes nothing.
    DynamicPointer<Camera> none;
    // This dock is not added to a pane, so the test owns it and has to delete it.
    std::unique_ptr<ViewportManager::Dock> const lonely(pane.createView(none, &scene));
    ASSERT_NE(lonely, nullptr);
    // Both signals go out with no camera behind the view, so the handlers must cope with finding
    // none.
    emit lonely->widget()->requestSelectedSignal();
    emit lonely->closedSignal();
    EXPECT_EQ(scene.deleted.size(), 1u);
}

TEST(ViewportManager, PaneAnswersTheCastByName)
{
    CastPane pane;
    void* const part = pane.qt_metacast("ViewportManager");
    // qt_metacast returns an untyped pointer. ViewportManager is the second base, so its part of
    // the object does not begin where the QWidget does; the cast on the right gives the address
    // that must come back.
    EXPECT_EQ(part, static_cast<ViewportManager*>(&pane));
    Testing::RecordingViewportPane recording;
    EXPECT_EQ(recording.qt_metacast("ViewportManager"), static_cast<ViewportManager*>(&recording));
}

TEST(ViewportManager, FourPanelsShowTheSceneFromTheTopTheFrontAndTheRight)
{
    FactoryScope const scope(true, false);
    RecordingScene scene;
    // A box from (40, 10, 99) to (60, 30, 103) in the project.
    Scene project{TranslatedString("Project")};
    Model const box = project.createChild();
    Geometry geometry = box.createChildGeometry();
    geometry.setGeometryType(GeometryType::TRIANGLES);
    geometry.setVertexSize(8);
    TableColumn& positions =
        geometry.createVertexProperty(VertexProperty::POSITION, TypeInfo{24, 8, 3, true, false, true});
    for (std::uint32_t v = 0; v < 8; ++v)
    {
        // The three low bits of v choose the corner, one bit for each axis. For v = 5 (binary 101)
        // the corner is (60, 10, 103).
        positions.set(geometry.vertexOffset() + v, 0u, v & 1 ? 60.0 : 40.0);
        positions.set(geometry.vertexOffset() + v, 1u, v & 2 ? 30.0 : 10.0);
        positions.set(geometry.vertexOffset() + v, 2u, v & 4 ? 103.0 : 99.0);
    }
    // The two triangles cover just the face at z = 99. The expected centre at z = 101 needs the
    // extent of all eight vertices.
    geometry.setPrimitiveIndices(PrimitiveProperty::SOLID, PrimitiveMode::TRIANGLES, {0u, 1u, 3u, 0u, 3u, 2u});
    scene.addScene(project, false);

    // Set before the layout is read below, so that layout() already describes four slots. The box
    // was added earlier, which gives the cameras something to frame.
    scene.cameraManager().setDefaultLayoutTheme(FOUR_PANELS);
    RecordingPane pane;
    Buffer<ViewportManager::DockPointer> removed;
    pane.layoutViews(scene.cameraManager().layout(), &scene, removed);
    ASSERT_EQ(pane.layout.formats.size(), 4u);

    struct Case
    {
        char const* name;
        SnapLocation location;
    };
    Case const cases[] = {{"Top", SnapLocation::TOP}, {"Front", SnapLocation::FRONT}, {"Right", SnapLocation::RIGHT}};
    // Slot 0 holds the perspective view and is checked after the loop, so slot 1 matches case 0.
    for (std::uint32_t slot = 1; slot < 4; ++slot)
    {
        Case const& c = cases[slot - 1];
        DynamicPointer<Camera> const camera = scene.getCamera(pane.layout.formats[slot].camera);
        // Stops the test if the slot's camera is not in the scene, since the lines below use it.
        ASSERT_TRUE(camera) << c.name;
        EXPECT_EQ(camera->displayName(), String(c.name));
        EXPECT_TRUE(camera->isOrthographic()) << c.name;
        EXPECT_EQ(camera->currentSnapLocation(), c.location) << c.name;
        // Framed on the box: looking at its centre, from far enough to see all of it.
        Vector<3, double> const lookat = camera->getLookat();
        // The centre of the box: (40 + 60) / 2 = 50, (10 + 30) / 2 = 20 and (99 + 103) / 2 = 101.
        EXPECT_NEAR(lookat[0], 50.0, 1e-6) << c.name;
        EXPECT_NEAR(lookat[1], 20.0, 1e-6) << c.name;
        EXPECT_NEAR(lookat[2], 101.0, 1e-6) << c.name;
        // Half the box's diagonal is sqrt(10² + 10² + 2²), about 14.3. A camera nearer than 14
        // could stand inside the sphere around the box.
        EXPECT_GT((camera->getPosition() - lookat).length(), 14.0) << c.name;
    }
    // The first view stays the user's own perspective camera.
    DynamicPointer<Camera> const first = scene.getCamera(pane.layout.formats[0].camera);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->displayName(), String("Perspective"));
    EXPECT_FALSE(first->isOrthographic());
    EXPECT_EQ(first->currentSnapLocation(), SnapLocation::NO_DIRECTION);
}

#include "ViewportManagerTest.moc"
