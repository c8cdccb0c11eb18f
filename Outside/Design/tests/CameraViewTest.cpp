/*
 * Checks what a camera shows over time: turning to snap directions, changing between perspective
 * and orthographic, zooming, fitting objects, and being read by one thread while another changes
 * it. Most tests set a movement going and then step it with lookup.update at chosen times; the
 * first update after a movement is added fixes its start when its span has none. The thread tests
 * use real time instead and check the final state once the threads have stopped. Angles count
 * 65536 to the full turn, so -16384 looks straight down.
 */
#include "Base/Settings/BasicResourceListener.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace KALTO;

namespace
{
constexpr std::uint64_t second = 1000000000ull;
constexpr TypeInfo Double3{24, 8, 3, true, false, true};
Time const start(1000 * second);

// Drops any fraction of a nanosecond. Times count from start, which keeps them away from zero.
Time At(double seconds)
{
    return Time(start.time() + std::uint64_t(seconds * double(second)));
}

/// The unit direction the camera looks along.
Vector<3, double> Looking(Camera const& camera)
{
    return (camera.getLookat() - camera.getPosition()).normalized();
}

// Registers its camera, so that lookup.update moves it. The lookup is declared first and is
// therefore destroyed after the fixture's pointer to the camera.
struct CameraFixture
{
    CameraFixture()
    {
        camera = lookup.createCamera(ViewportFormat());
        lookup.addCamera(camera);
    }

    DesignObjectLookup lookup;
    DynamicPointer<Camera> camera;
};
} // namespace

TEST(CameraView, FocusTurnsOverItsSpanAndReadsItsDirectionAtTheEnd)
{
    CameraFixture f;
    double const elevation = f.camera->getOrientation()[1];
    // The turn needs room to move: a camera already looking down would make the halfway checks
    // below meaningless.
    ASSERT_GT(elevation, -16384.0);
    f.camera->setAutoZoomFocus(AutoZoomFocus(SnapLocation::TOP, {}));
    EXPECT_TRUE(f.camera->isAnimating());

    f.lookup.update(At(0.0), {});
    // This update only starts the clock of the one-second turn, so the elevation has not changed
    // yet.
    EXPECT_NEAR(f.camera->getOrientation()[1], elevation, 1e-9);
    f.lookup.update(At(0.5), {});
    double const halfway = f.camera->getOrientation()[1];
    // Asks only that the camera is clearly between both ends, by more than one angle unit, without
    // fixing the pace of the turn.
    EXPECT_LT(halfway, elevation - 1.0);
    EXPECT_GT(halfway, -16384.0 + 1.0);
    EXPECT_EQ(f.camera->currentSnapLocation(), SnapLocation::NO_DIRECTION);

    f.lookup.update(At(1.0), {});
    EXPECT_FALSE(f.camera->isAnimating());
    // Compared exactly: the end must be the target itself and not the last interpolated value.
    EXPECT_EQ(f.camera->getOrientation()[1], -16384.0);
    Vector<3, double> const down = Looking(*f.camera);
    EXPECT_NEAR(down[2], -1.0, 1e-12);
    EXPECT_EQ(f.camera->currentSnapLocation(), SnapLocation::TOP);

    // Turning the camera by hand leaves the direction.
    f.camera->setOrientation(Vector<3, double>(0.0, -8000.0, 0.0));
    EXPECT_EQ(f.camera->currentSnapLocation(), SnapLocation::NO_DIRECTION);
}

// Several locations share a view, for example 10, 14 and 19 all look along +y. Each must still
// read back as the one asked for, so the answer cannot be worked out from the orientation alone.
TEST(CameraView, SnapDirectionTable)
{
    struct Case
    {
        std::int32_t location;
        Vector<3, double> direction;
    } const cases[] = {
        {4, {0.0, 0.0, -1.0}}, {5, {0.0, 0.0, 1.0}},   {10, {0.0, 1.0, 0.0}},  {14, {0.0, 1.0, 0.0}},
        {19, {0.0, 1.0, 0.0}}, {11, {0.0, -1.0, 0.0}}, {15, {0.0, -1.0, 0.0}}, {12, {1.0, 0.0, 0.0}},
        {18, {1.0, 0.0, 0.0}}, {13, {-1.0, 0.0, 0.0}}, {17, {-1.0, 0.0, 0.0}},
    };
    CameraFixture f;
    for (Case const& c : cases)
    {
        AutoZoomFocus focus(SnapLocation(c.location), {});
        focus.time = TimeSpan(0.0);
        f.camera->setAutoZoomFocus(focus);
        EXPECT_FALSE(f.camera->isAnimating());
        Vector<3, double> const looking = Looking(*f.camera);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_NEAR(looking[i], c.direction[i], 1e-9) << c.location;
        EXPECT_EQ(f.camera->currentSnapLocation(), SnapLocation(c.location));
    }
    // A value without a direction keeps the view, so the camera still reads the direction it looks from.
    Vector<3, double> const before = f.camera->getOrientation();
    AutoZoomFocus none(SnapLocation(7), {});
    none.time = TimeSpan(0.0);
    f.camera->setAutoZoomFocus(none);
    EXPECT_EQ(f.camera->getOrientation(), before);
    EXPECT_EQ(f.camera->currentSnapLocation(), SnapLocation::LEFT);
    // A turn of 100 units, about half a degree, is enough to match no snap direction.
    f.camera->setOrientation(Vector<3, double>(100.0, 0.0, 0.0));
    EXPECT_EQ(f.camera->currentSnapLocation(), SnapLocation::NO_DIRECTION);

    AutoZoomFocus const defaults;
    EXPECT_EQ(defaults.snap_location, SnapLocation::NO_DIRECTION);
    EXPECT_EQ(defaults.time.duration, std::int64_t(second));
    EXPECT_FALSE(defaults.time.start.isValid());
    EXPECT_DOUBLE_EQ(defaults.margin, 0.25);
    EXPECT_TRUE(AutoZoomFocus(Buffer<UUID>{}) == AutoZoomFocus(SnapLocation::NO_DIRECTION, {}));
}

TEST(CameraView, OrthographicAndZoomAnimationsEndExactlyAndZeroSpansApplyAtOnce)
{
    CameraFixture f;
    int orthographic_told = 0;
    // The listener lives on the stack and is destroyed before the fixture, which is why the test
    // removes it at the end.
    BasicResourceListener listener([&] { ++orthographic_told; });
    listener.setOwnedByHolder(true);
    f.camera->orthographicResource().addListener(&listener, true);

    f.camera->addIsOrthographicAnimation(true, TimeSpan(1.0), true);
    // The request reports the wanted state at once, while isOrthographic changes only when the
    // factor reaches 1.
    EXPECT_TRUE(f.camera->orthographicRequest());
    f.lookup.update(At(0.0), {});
    f.lookup.update(At(0.5), {});
    EXPECT_NEAR(f.camera->getOrthographicFactor(), 0.5, 1e-9);
    EXPECT_FALSE(f.camera->isOrthographic());
    f.lookup.update(At(0.999), {});
    EXPECT_FALSE(f.camera->isOrthographic());
    // Listeners hear of the finished change only, not of each step, so one whole transition counts
    // once.
    EXPECT_EQ(orthographic_told, 0);
    f.lookup.update(At(1.0), {});
    EXPECT_EQ(f.camera->getOrthographicFactor(), 1.0);
    EXPECT_TRUE(f.camera->isOrthographic());
    EXPECT_EQ(orthographic_told, 1);

    f.camera->addIsOrthographicAnimation(false, TimeSpan(0.0), true);
    EXPECT_FALSE(f.camera->isOrthographic());
    EXPECT_EQ(f.camera->getOrthographicFactor(), 0.0);
    // A default-made span behaves like a span of zero seconds and applies at once.
    f.camera->addIsOrthographicAnimation(true, TimeSpan(), true);
    EXPECT_TRUE(f.camera->isOrthographic());
    f.camera->addZoomMultiplierAnimation(3.0, TimeSpan(0.0), true);
    EXPECT_EQ(f.camera->getZoomMultiplier(), 3.0);
    EXPECT_FALSE(f.camera->isAnimating());

    // Queued zooms run one after the other; a replacing one drops them.
    f.camera->addZoomMultiplierAnimation(1.0, TimeSpan(1.0), true);
    // Passing false puts this zoom behind the running one. The first runs from 10 to 11 seconds
    // and ends at 1; the second then goes from 1 to 5, so at 11.5 it is at 1 + 4 / 2 = 3.
    f.camera->addZoomMultiplierAnimation(5.0, TimeSpan(1.0), false);
    f.lookup.update(At(10.0), {});
    f.lookup.update(At(11.0), {});
    EXPECT_EQ(f.camera->getZoomMultiplier(), 1.0);
    f.lookup.update(At(11.5), {});
    EXPECT_NEAR(f.camera->getZoomMultiplier(), 3.0, 1e-9);
    // Replaces the zoom halfway through. With nothing left in the queue, the camera stops
    // animating immediately.
    f.camera->addZoomMultiplierAnimation(2.0, TimeSpan(0.0), true);
    EXPECT_EQ(f.camera->getZoomMultiplier(), 2.0);
    EXPECT_FALSE(f.camera->isAnimating());
    f.camera->orthographicResource().removeListener(&listener);
}

TEST(CameraView, FocusFitsTheObjectsGlobalBounds)
{
    CameraFixture f;
    Scene scene(Model::Create("scene"));
    Model box = scene.createChild();
    box.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(100.0, 0.0, 0.0)));
    Geometry geometry = box.createChildGeometry();
    geometry.setVertexSize(2);
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, Double3);
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        // Row numbers start at the geometry's own offset in the column. The two vertices become
        // (-1, -1, -1) and (1, 1, 1), a cube with sides of 2 around the model's origin.
        positions.set(geometry.vertexOffset(), c, -1.0);
        positions.set(geometry.vertexOffset() + 1, c, 1.0);
    }
    f.lookup.addScene(scene, false);

    Bounds<3, double> const world = scene.globalBounds();
    ASSERT_TRUE(world.isValid());
    // The model is shifted by 100 in x, so the cube spans 99 to 101 in the world.
    EXPECT_DOUBLE_EQ(world.minimum()[0], 99.0);
    EXPECT_DOUBLE_EQ(world.maximum()[0], 101.0);

    AutoZoomFocus focus(SnapLocation::NORTH, {scene.uuid()});
    focus.time = TimeSpan(0.0);
    f.camera->setAutoZoomFocus(focus);
    Vector<3, double> const lookat = f.camera->getLookat();
    EXPECT_NEAR(lookat[0], 100.0, 1e-9);
    EXPECT_NEAR(lookat[1], 0.0, 1e-9);
    // The whole box with its margin fits in the vertical field of view.
    double const radius = std::sqrt(12.0) / 2 * 1.25;
    // A sphere of that radius touches the edges of a 60° view at radius / sin(30°), twice the
    // radius, so about 4.33.
    EXPECT_NEAR(f.camera->getDistance(), radius / std::sin(3.14159265358979323846 / 6), 1e-9);
    EXPECT_NEAR(f.camera->getOrthographicHeight(), 2 * radius, 1e-9);

    // Visible bounds leave hidden models out; none left gives the NaN box.
    box.updateVisible(false);
    EXPECT_FALSE(scene.globalSelectionBounds().isValid());
    EXPECT_TRUE(scene.globalBounds().isValid());

    // Centre alignment moves the model so its bounds' centre sits at the parent's origin.
    Vector<3, double> const old_centre = box.centerAlignModel();
    EXPECT_NEAR(old_centre[0], 100.0, 1e-9);
    Bounds<3, double> const moved = box.globalBounds();
    EXPECT_NEAR(moved.minimum()[0], -1.0, 1e-9);
    EXPECT_NEAR(moved.maximum()[0], 1.0, 1e-9);
    EXPECT_TRUE(std::isnan(Model::Create().centerAlignModel()[0]));
}

TEST(CameraView, DerivedQueriesStayFiniteOrNaNForHostileSettings)
{
    CameraFixture f;
    Camera& camera = *f.camera;
    camera.setWindowSize(Vector<2, std::uint32_t>(200u, 100u));
    camera.setOrthographicHeight(10.0);
    camera.setIsOrthographic(true);
    Bounds<3, double> const box = camera.getOrthographicBounds();
    ASSERT_TRUE(box.isValid());
    // An orthographic height of 10 in a 2:1 window gives a width of 20.
    EXPECT_NEAR(box.maximum()[0] - box.minimum()[0], 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(camera.getGridSpacing(), 1.0);
    camera.setLockedGridSpacing(0.25);
    EXPECT_DOUBLE_EQ(camera.getGridSpacing(), 0.25);
    // NaN unlocks the grid, so the spacing is again worked out from the view.
    camera.setLockedGridSpacing(std::nan(""));

    Bounds<2, double> const angles = camera.getPerspectiveBounds();
    double const heading = camera.getOrientation()[0];
    // Index 1 is the vertical angle, the default 60° or 65536 / 6. Index 0 is horizontal and
    // centred on the camera's heading.
    EXPECT_NEAR(angles.maximum()[1] - angles.minimum()[1], 65536.0 / 6, 1e-6);
    EXPECT_NEAR((angles.maximum()[0] + angles.minimum()[0]) / 2, heading, 1e-6);

    // World to clip takes the look-at point to the centre, between the near and far planes; the camera
    // itself lies on the near side.
    Matrix<double, 4, 4> const view = camera.getLookatTransform();
    Vertex<3, double> const ahead = view * Vertex<3, double>(camera.getLookat());
    EXPECT_NEAR(ahead[0], 0.0, 1e-9);
    EXPECT_NEAR(ahead[1], 0.0, 1e-9);
    EXPECT_GT(ahead[2], 0.0);
    EXPECT_LT(ahead[2], 1.0);

    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const huge = std::numeric_limits<double>::max();
    camera.setWindowSize(Vector<2, std::uint32_t>(0u, 0u));
    // Combines each bad value with an empty window. The derived results may be NaN, which callers
    // can test for, but not infinite; the two calls without a check only have to return.
    for (double hostile : {nan, huge, 0.0, -1.0})
    {
        camera.setZoomMultiplier(hostile);
        camera.setOrthographicHeight(hostile);
        EXPECT_TRUE(std::isnan(camera.getGridSpacing()) || std::isfinite(camera.getGridSpacing())) << hostile;
        Bounds<3, double> const b = camera.getOrthographicBounds();
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_TRUE(std::isnan(b.minimum()[i]) || std::isfinite(b.minimum()[i])) << hostile;
        Bounds<2, double> const p = camera.getPerspectiveBounds();
        EXPECT_TRUE(std::isnan(p.minimum()[0]) || std::isfinite(p.minimum()[0])) << hostile;
        (void)camera.getLookatTransform();
        (void)camera.format();
    }
    camera.setPosition(Vector<3, double>(nan, 0.0, 0.0));
    // A NaN coordinate must not reach the stored position, as the point the camera looks from has
    // to stay usable.
    EXPECT_TRUE(std::isfinite(camera.getPosition()[0]));

    // The kept view state travels in the cells.
    camera.setZoomMultiplier(2.0);
    camera.setOrientation(Vector<3, double>(100.0, -200.0, 5.0));
    // A new handle on the same record has to report the zoom and orientation set through the first
    // one.
    Camera reread{DesignObject(camera.record())};
    EXPECT_EQ(reread.getZoomMultiplier(), 2.0);
    EXPECT_NEAR(reread.getOrientation()[0], 100.0, 1e-9);
    EXPECT_NEAR(reread.getOrientation()[2], 5.0, 1e-9);
    EXPECT_TRUE(std::isnan(reread.selectionInfo().nearestWorldLocation()[0]));
    EXPECT_EQ(reread.selectionInfo().nearestModel(), UUID());
}

// Runs the movements on the lookup's update thread while a reader keeps asking for derived view
// state. The main thread adds both movements with the other two already running.
TEST(DesignCameraThreads, UpdateThreadAnimatesWhileAnotherThreadReads)
{
    CameraFixture f;
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                (void)f.camera->getOrientation();
                (void)f.camera->getOrthographicBounds();
                (void)f.camera->currentSnapLocation();
                (void)f.camera->format();
            }
        });
    f.lookup.startUpdateThread(TimeSpan(0.001), {});
    AutoZoomFocus focus(SnapLocation::EAST, {});
    focus.time = TimeSpan(0.05);
    f.camera->setAutoZoomFocus(focus);
    // Replaces earlier orthographic changes but not the turn added just before it: both are
    // expected to arrive.
    f.camera->addIsOrthographicAnimation(true, TimeSpan(0.05), true);
    // The limit of 2000 sleeps makes a movement that never ends show up as a failed check below
    // instead of a hanging test.
    for (int i = 0; i < 2000 && f.camera->isAnimating(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    f.lookup.stopUpdateThread();
    // Must come before join, since the reader leaves its loop only when it sees this flag.
    done.store(true);
    reader.join();
    EXPECT_FALSE(f.camera->isAnimating());
    EXPECT_EQ(f.camera->currentSnapLocation(), SnapLocation::EAST);
    EXPECT_TRUE(f.camera->isOrthographic());
}

TEST(DesignCameraThreads, PaneEditsThroughTheSettersWhileARenderLoopReads)
{
    // The property pane's writes: a move and a turn through a format and the field of view, each under the
    // scene's write lock, while a render loop reads the view as a frame does.
    CameraFixture f;
    f.camera->setFieldOfView(Vector<2, double>(12000.0, 10000.0));
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread render(
        [&]
        {
            while (!done.load())
            {
                (void)f.camera->getLookatTransform();
                (void)f.camera->getFieldOfView();
                (void)f.camera->getPosition();
                (void)f.camera->getOrientation();
                frames.fetch_add(1);
            }
        });
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 1; i <= 50; ++i)
    {
        // Held for one pass of the loop, so the move, the turn and the field of view change under
        // one lock, which is free again between passes.
        WLock const lock = f.lookup.writeLock();
        ViewportFormat change = f.camera->format();
        change.name = String();
        change.position = Vector<3, double>(double(i), 2.0, 3.0);
        // NaN angles make this format a pure move. The second format swaps the roles, with a NaN
        // position and real angles, so that the turn leaves the position alone.
        change.orientation = Vector<3, double>(nan, nan, nan);
        f.camera->applyFormat(change);
        change.position = Vector<3, double>(nan, nan, nan);
        change.orientation = Vector<3, double>(100.0 * i, -4000.0, 0.0);
        f.camera->applyFormat(change);
        f.camera->setFieldOfView(Vector<2, double>(12000.0 + i, 10000.0 + i));
    }
    // All 50 edits may finish before the render thread gets going. Waiting for one frame ensures
    // that it has read the camera at least once before it is stopped.
    while (frames.load() == 0)
        std::this_thread::yield();
    done.store(true);
    render.join();
    // The last pass has i = 50, which gives a heading of 100 * 50 = 5000 and field of view angles
    // of 12050 and 10050.
    EXPECT_NEAR(f.camera->getOrientation()[0], 5000.0, 1e-9);
    EXPECT_EQ(f.camera->getFieldOfView(), (Vector<2, double>(12050.0, 10050.0)));
}
