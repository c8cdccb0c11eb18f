/*
 * Drives the mouse, key, snapping, shape, edit, selection and measuring controllers of the design
 * module from end to end, with made-up window events in place of a user. ControlScene ties a
 * lookup, a scene, a camera and a window together; it turns a world point into a pixel, and the
 * window passes the event on to a registered controller or to the camera. Results are read back
 * from the models in the lookup or from the controller's own state, and often taken back through
 * the command manager. Controllers are registered by raw pointer under a UUID, so a test removes
 * its local ones before they go out of scope.
 */
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/KeyController.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Controllers/ControllerCommands.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Controllers/GeometryMaker.h"
#include "Outside/Design/Controllers/MeasurementManager.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/AngleMeasureModel.h"
#include "Outside/Design/Models/DistanceMeasureModel.h"
#include "Outside/Design/Models/GripsModel.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Selection/DefaultSelectionEffect.h"
#include "Outside/Design/Selection/SelectionController.h"
#include "Outside/Design/tests/DrawnMaterial.h"

#include <atomic>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <thread>

using namespace KALTO;

namespace
{
using P3 = Vector<3, double>;

class ControlLookup : public DesignObjectLookup
{
  public:
    // The body of a derived destructor runs before the base class is torn down, so the update
    // thread is stopped while the lookup it works on is still whole.
    ~ControlLookup() override { stopUpdateThread(); }
};

/// A project in a lookup and a camera 20 m above the origin looking straight down, in a 400 × 400 window,
/// with a 1 m grid.
struct ControlScene
{
    // The project is set up on the scene before the lookup takes the scene in, and the camera is
    // known to the lookup before the window refers to it by UUID. The window size has to stay
    // equal to the 400 × 400 that pixel() passes to the projection, or the events would land
    // beside the points the tests name.
    ControlScene()
    {
        Project project(scene);
        (void)project;
        lookup.addScene(scene, false);
        lookup.setActiveProject(scene.uuid());
        camera = lookup.createCamera(ViewportFormat());
        lookup.addCamera(camera);
        window.setCamera(camera->uuid());
        window.setSize(Vector<2, std::uint32_t>(400u, 400u));
        // Angles are in units of 32768 to the half turn, the same as measurementAngle() is
        // converted with further down. So -16384 is -90°, straight down, and the -8192 used in the
        // slanted views is 45° below the horizontal.
        camera->setOrientation(P3(0.0, -16384.0, 0.0));
        camera->setLookat(P3(0.0, 0.0, 0.0));
        camera->setPosition(P3(0.0, 0.0, 20.0));
        // A locked spacing keeps the grid at 1 m whatever the zoom, so the whole-metre coordinates
        // in the tests are grid crossings. A test that wants the spacing to follow the view puts
        // NaN here instead.
        camera->setLockedGridSpacing(1.0);
    }

    // Projects a world point into the window with the camera as it stands now, so a pixel taken
    // before a zoom or turn is stale after it. A point that cannot be projected is reported as a
    // failure of the running test. The result is narrowed to float, as the events carry it, which
    // is why tests that go through a pixel off the grid compare with a tolerance nearer 1e-6 than
    // 1e-12.
    Vector<2, float> pixel(P3 const& world) const
    {
        Vector<2, double> at;
        EXPECT_TRUE(
            SnapController::WorldToPixel(camera->getLookatTransform(), Vector<2, double>{400.0, 400.0}, world, at));
        return Vector<2, float>(float(at[0]), float(at[1]));
    }
    // The left button is set whatever the type, also for MOVE and LEAVE. That matters for LEAVE:
    // with the left button it counts as a lifted finger in touch mode, see the touch test.
    void send(std::uint32_t type, P3 const& world, std::uint8_t clicks = 1)
    {
        MouseEvent event;
        event.type = type;
        event.button = MouseEvent::LEFT;
        event.click_count = clicks;
        event.position = pixel(world);
        event.window = &window;
        window.createEvent(event);
    }
    // Sends a bare CLICK with no PRESS or RELEASE around it, so tools that work by dragging need
    // send() with the three types in order.
    void click(P3 const& world, std::uint8_t clicks = 1) { send(MouseEvent::CLICK, world, clicks); }
    /// Turns the wheel over the middle of the window by the notches (negative takes the view away).
    void turnWheel(float notches)
    {
        MouseEvent wheel;
        wheel.type = MouseEvent::WHEEL;
        wheel.button = MouseEvent::MIDDLE;
        wheel.position = Vector<2, float>(200.0f, 200.0f);
        // One notch is 120 units of wheel travel and multiplies the zoom by 1.25. Three notches
        // away give a delta of -360 and a zoom of 1.25^-3 = 0.512, so the view spans nearly twice
        // as much.
        wheel.delta = Vector<2, float>(0.0f, 120.0f * notches);
        wheel.window = &window;
        window.createEvent(wheel);
    }

    /// A model with a geometry of those vertices (points when no indices are given) under the project.
    Model addModel(Buffer<P3> const& vertices, Buffer<std::uint32_t> const& indices, GeometryType type)
    {
        Model model = scene.createChild();
        // The geometry is filled before the model is handed to the lookup, so the lookup takes in
        // a model that already has its shape.
        ControllerGeometry::WriteShape(model.createChildGeometry(), type, vertices, indices);
        lookup.addModel(model);
        return model;
    }
    /// A closed unit cube with its corner at the origin.
    Model addCube()
    {
        Buffer<P3> corners;
        // The three bits of the index are the x, y and z of the corner: corner 5 is binary 101 and
        // lies at (1, 0, 1). The index list below relies on this numbering; it has two triangles
        // to a face, wound so that the normals point out of the cube.
        for (std::uint32_t v = 0; v < 8; ++v)
            corners.add(P3(double(v & 1), double((v >> 1) & 1), double((v >> 2) & 1)));
        return addModel(corners, Buffer<std::uint32_t>{0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                                       2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5},
                        GeometryType::TRIANGLES);
    }

    // The order of these members matters. The window takes the address of the lookup, so the
    // lookup is built first, and as members are destroyed in reverse, the window and the camera
    // pointer go before it.
    ControlLookup lookup;
    Scene scene{TranslatedString("Project")};
    DynamicPointer<Camera> camera;
    WindowInstance window{&lookup};
};

// Gives the vertices of the model's geometry in world coordinates, so a moved or turned model
// shows its new corners. A model without a valid geometry gives an empty buffer rather than a
// failure, which is why callers check the size before they index into it.
Buffer<P3> ControlVertices(Model const& model)
{
    Buffer<P3> vertices;
    Geometry const geometry = model.getGeometry();
    for (std::uint32_t v = 0; geometry.isValid() && v < geometry.vertexCount(); ++v)
        vertices.add(MeasureGeometry::ReadWorldVertex(model, v));
    return vertices;
}

// Reads the last column of the model's own transform; a parent's transform is not included. It
// equals the distance moved only for a pure translation: a flip or a turn about a centre away from
// the origin also leaves something in this column.
P3 ControlTranslation(Model const& model)
{
    Matrix<double, 4, 4> const m = model.getTransform();
    return P3(m(0, 3), m(1, 3), m(2, 3));
}

// Sends a key press the way the application does, through the default key controller and not to a
// tool directly. The result says whether some registered controller took the key. The tests use
// 257 as Enter to finish and 256 as Escape to give up.
bool ControlKey(std::uint32_t key, ControlScene& scene)
{
    return KeyController::DefaultKeyController().processKeyEvent(KeyEvent(key, 0, KeyEvent::PRESSED), &scene.lookup,
                                                                 scene.camera.get());
}

/// A controller that holds each event until released, to see removal wait for it.
class HoldingController : public MouseControllerBase
{
  public:
    bool isActive() const override { return true; }
    void processMouseEvent(MouseEvent const&, DesignObjectLookup*, Camera*) override
    {
        // A promise can be fulfilled once and its future fetched once, so an object of this class
        // can take a single event; a second would throw std::future_error.
        entered.set_value();
        release.get_future().wait();
        // Set after the wait and before the method returns, so a removal that really waits for the
        // event cannot come back while this is still false.
        returned.store(true);
    }
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> returned{false};
};

// Counts the events it is given. While active is false it declines, and the next older controller
// gets them. Both fields are atomic, so they may be read or changed from a thread other than the
// one that delivers the events.
class CountingController : public MouseControllerBase
{
  public:
    bool isActive() const override { return active.load(); }
    void processMouseEvent(MouseEvent const&, DesignObjectLookup*, Camera*) override { ++events; }
    std::atomic<bool> active{true};
    std::atomic<int> events{0};
};
} // namespace

// --- Routing -------------------------------------------------------------------------------------------

TEST(DesignControllers, RoutingOffersLeftButtonToTheNewestActiveController)
{
    // Two controllers compete for the same left click. The later registration wins while it is
    // active, and the older one gets the event as soon as the newer declines.
    ControlScene f;
    CameraManager& cameras = f.lookup.cameraManager();
    CountingController older, newer;
    UUID const older_id = UUID::CreateUUID(), newer_id = UUID::CreateUUID();
    cameras.addMouseController(older_id, &older);
    cameras.addMouseController(newer_id, &newer);
    f.click(P3(0, 0, 0));
    EXPECT_EQ(newer.events.load(), 1);
    EXPECT_EQ(older.events.load(), 0);
    newer.active = false;
    f.click(P3(0, 0, 0));
    EXPECT_EQ(older.events.load(), 1);

    // The wheel, middle and right buttons always navigate.
    double const zoom = f.camera->getZoomMultiplier();
    MouseEvent wheel;
    wheel.type = MouseEvent::WHEEL;
    wheel.position = f.pixel(P3(0, 0, 0));
    wheel.delta = Vector<2, float>(0.0f, 120.0f);
    f.window.createEvent(wheel);
    EXPECT_NEAR(f.camera->getZoomMultiplier(), zoom * 1.25, 1e-9);
    // Still 1 although the older controller is active and registered: the wheel went past it to
    // the camera.
    EXPECT_EQ(older.events.load(), 1);

    cameras.removeMouseController(older_id);
    cameras.removeMouseController(newer_id);
    // With both gone the click must find no controller, so the count stays where it was.
    f.click(P3(0, 0, 0));
    EXPECT_EQ(older.events.load(), 1);
}

// Zooms by the wheel with the pointer away from the middle and checks three things: the factor,
// that the camera has not turned, and that the point under the pointer has not moved on screen. A
// camera that kept that point in place by turning would pass the last check and fail the second.
TEST(DesignControllers, TheWheelZoomsAboutThePointerAndKeepsTheHeading)
{
    struct Case
    {
        char const* view;
        double heading, elevation;
        float x, y, notches;
    };
    Case const cases[] = {
        {"top, away above the middle", 0.0, -16384.0, 200.0f, 40.0f, -3.0f},
        {"top, closer off to the side", 0.0, -16384.0, 330.0f, 290.0f, 2.0f},
        {"top turned, away in a corner", 9000.0, -16384.0, 30.0f, 370.0f, -1.0f},
        {"slanted, away low", 4000.0, -8192.0, 120.0f, 350.0f, -3.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.view);
        ControlScene f;
        f.camera->setOrientation(P3(c.heading, c.elevation, 0.0));
        Vector<2, double> const pointer(c.x, c.y);
        // The point under the pointer on the plane through the look-at point, square to the view, stays there.
        P3 const lookat = f.camera->getLookat();
        // The plane goes through the look-at point with the line of sight as its normal, so in the
        // slanted view the point is generally not on the ground. It has to be taken before the
        // wheel event, as the projection changes with it.
        P3 const under = SnapController::PixelOnPlane(*f.camera, pointer, lookat, lookat - f.camera->getPosition());
        MouseEvent wheel;
        wheel.type = MouseEvent::WHEEL;
        wheel.button = MouseEvent::MIDDLE;
        wheel.position = Vector<2, float>(c.x, c.y);
        wheel.delta = Vector<2, float>(0.0f, 120.0f * c.notches);
        wheel.window = &f.window;
        f.window.createEvent(wheel);
        // The expected factors for the four cases are 0.512, 1.5625, 0.8 and 0.512.
        EXPECT_NEAR(f.camera->getZoomMultiplier(), std::pow(1.25, c.notches), 1e-9);
        EXPECT_NEAR(f.camera->getOrientation()[0], c.heading, 1e-6);
        EXPECT_NEAR(f.camera->getOrientation()[1], c.elevation, 1e-6);
        Vector<2, float> const shown = f.pixel(under);
        EXPECT_NEAR(shown[0], c.x, 0.5);
        EXPECT_NEAR(shown[1], c.y, 0.5);
        // A point picked at another pixel afterwards shows at that pixel.
        Vector<2, double> const later(c.x * 0.5 + 100.0, 400.0 - c.y * 0.7);
        Vector<2, float> const back = f.pixel(SnapController::PixelOnPlane(*f.camera, later, P3(0, 0, 0), P3(0, 0, 1)));
        EXPECT_NEAR(back[0], later[0], 0.5);
        EXPECT_NEAR(back[1], later[1], 0.5);
    }
}

// Removing a controller has to block while an event is inside it, since the caller may destroy the
// controller as soon as the removal returns.
TEST(DesignControllers, RemovalWaitsForTheEventInHand)
{
    ControlScene f;
    HoldingController holding;
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &holding);
    std::thread sender([&] { f.click(P3(0, 0, 0)); });
    // The removal must not start before the event is in the controller's hands. If it came first,
    // the click would find nobody, entered would not be set and the test would hang here.
    holding.entered.get_future().wait();
    std::future<void> removed =
        std::async(std::launch::async, [&] { f.lookup.cameraManager().removeMouseController(id); });
    // A timeout is the wanted outcome: after 50 ms the removal is still held up by the event.
    EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    holding.release.set_value();
    removed.wait();
    EXPECT_TRUE(holding.returned.load());
    sender.join();
}

// Cursors behave like a stack: the one added last is shown, and taking it off brings back the one
// before it, down to an empty name when none is left.
TEST(DesignControllers, CursorsKeysAndCommandLockState)
{
    ControlScene f;
    CameraManager& cameras = f.lookup.cameraManager();
    UUID const a = UUID::CreateUUID(), b = UUID::CreateUUID();
    cameras.addMouseCursor(a, "cross_hair");
    cameras.addMouseCursor(b, "Images/point");
    EXPECT_EQ(cameras.mouseCursor(), String("Images/point"));
    cameras.removeMouseCursor(b);
    EXPECT_EQ(cameras.mouseCursor(), String("cross_hair"));
    cameras.removeMouseCursor(a);
    EXPECT_EQ(cameras.mouseCursor(), String());

    GeometryMaker maker(&f.lookup);
    KeyController::DefaultKeyController().addController(a, &maker);
    // The maker was registered with the default key controller directly and is removed through the
    // camera manager, which shows that both reach the same registry.
    cameras.removeKeyController(a);
    EXPECT_FALSE(KeyController::DefaultKeyController().hasController(a));

    int raised = 0;
    auto* listener = new BasicResourceListener([&] { ++raised; });
    f.lookup.commandManager().commandLockResource().addListener(listener, true);
    {
        CommandLockObject lock(f.lookup.commandManager(), TranslatedString("Saving"));
        lock.lock();
        EXPECT_TRUE(f.lookup.commandManager().commandLockResource().value);
    }
    EXPECT_FALSE(f.lookup.commandManager().commandLockResource().value);
    EXPECT_EQ(raised, 2);
    // The listener is made and deleted by the test, so it has to be unhooked before the delete or
    // the resource would keep a dangling pointer.
    f.lookup.commandManager().commandLockResource().removeListener(listener);
    delete listener;
}

// --- Snapping ------------------------------------------------------------------------------------------

TEST(DesignControllers, PointerSnapsByKindAndPreference)
{
    // Several of the places tried are candidates for more than one kind of snap at once. (4, 0, 0)
    // is the end of the line and also a grid crossing, so the cases fix which kind wins as well as
    // where the point ends up.
    ControlScene f;
    f.addModel(Buffer<P3>{P3(0, 0, 0), P3(4, 0, 0)}, Buffer<std::uint32_t>{0, 1}, GeometryType::LINEWORK);
    f.addModel(Buffer<P3>{P3(-5, 5, 0)}, Buffer<std::uint32_t>(), GeometryType::POINTS);
    SnapController snaps(&f.lookup);
    auto const at = [&](P3 const& world)
    {
        Vector<2, float> const p = f.pixel(world);
        // The pointer is put 3 pixels to the side and 2 down, about 3.6 pixels off the target. The
        // answer must therefore come from snapping and not from the pointer being exactly there.
        return snaps.snapPixel(Vector<2, double>{p[0] + 3.0, p[1] + 2.0}, *f.camera);
    };
    struct Case
    {
        P3 near;
        SnapPoint::SnapLocationType type;
        P3 location;
    };
    Case const cases[] = {
        {P3(4, 0, 0), SnapPoint::ENDPOINT, P3(4, 0, 0)},
        {P3(-5, 5, 0), SnapPoint::POINT, P3(-5, 5, 0)},
        {P3(2, 0, 0), SnapPoint::MIDPOINT, P3(2, 0, 0)},
        {P3(7.1, -5.9, 0), SnapPoint::GRID, P3(7, -6, 0)},
    };
    for (Case const& c : cases)
    {
        SnapPoint const snap = at(c.near);
        EXPECT_EQ(snap.type, c.type);
        for (unsigned axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(snap.location[axis], c.location[axis], 1e-6);
    }
    // An edge between its ends, and only kinds the manager enables.
    EXPECT_EQ(at(P3(1, 0, 0)).type, SnapPoint::EDGE);
    DynamicPointer<SnapsManager> custom(new SnapsManager());
    custom->setAllEnabled(false);
    custom->setSnapEnabled(SnapPoint::GRID, true);
    // With grid alone enabled, the same end of the line that gave ENDPOINT above now gives GRID.
    snaps.setCustomSnapManager(custom);
    EXPECT_EQ(at(P3(4, 0, 0)).type, SnapPoint::GRID);
    EXPECT_EQ(snaps.snapKind(), SnapPoint::GRID);

    // With true as the second argument the location is kept as a placed point, so the count goes
    // up to 1, and the coordinates are stored as given without being rounded to the grid.
    snaps.setLocation(P3(1, 2, 3), true, f.camera.get());
    EXPECT_EQ(snaps.pointCount(), 1u);
    EXPECT_EQ(snaps.currentLocation().location, P3(1, 2, 3));

    // Points of a moved model snap where they are shown, and only within the reach.
    SnapController plain(&f.lookup);
    Model const moved = f.addModel(Buffer<P3>{P3(-6, -5, 0)}, Buffer<std::uint32_t>(), GeometryType::POINTS);
    {
        // The transform is changed under the write lock, as a change from the application would
        // be. The bounds are then invalidated because those worked out for the old place no longer
        // fit the moved model.
        WLock const lock = f.lookup.writeLock();
        moved.setTransform(Matrix<double, 4, 4>::Translation(P3(1.5, 0.5, 0)));
        moved.invalidateBounds();
    }
    // The stored point (-6, -5) moved by (1.5, 0.5) shows at (-4.5, -4.5), half way between the
    // grid lines, so a grid crossing is not at the same spot.
    Vector<2, float> const shown = f.pixel(P3(-4.5, -4.5, 0));
    // The offsets bracket the snap reach: 9.5 pixels to either side still snaps and 10.5 does not.
    for (auto const& [offset, snapped] : {std::pair{9.5, true}, std::pair{-9.5, true}, std::pair{10.5, false}})
    {
        SCOPED_TRACE(offset);
        SnapPoint const near = plain.snapPixel(Vector<2, double>{shown[0] + offset, shown[1]}, *f.camera);
        EXPECT_EQ(near.type == SnapPoint::POINT, snapped);
        if (snapped)
        {
            EXPECT_EQ(near.model_id, moved.uuid());
            EXPECT_NEAR((near.location - P3(-4.5, -4.5, 0)).length(), 0.0, 1e-9);
        }
    }
    Vector<2, float> const stored = f.pixel(P3(-6, -5, 0));
    // The place the point was stored at must no longer attract the pointer. Whatever else is found
    // there, it is not a POINT.
    EXPECT_NE(plain.snapPixel(Vector<2, double>{stored[0], stored[1]}, *f.camera).type, SnapPoint::POINT);

    // So do the points of a geometry that a reader placed by the geometry's own transform.
    Model const placed = f.addModel(Buffer<P3>{P3(0, 0, 0)}, Buffer<std::uint32_t>(), GeometryType::POINTS);
    {
        WLock const lock = f.lookup.writeLock();
        // Here the model's own transform stays as it was and the geometry inside it is moved, so a
        // snap that applied the model's transform alone would look at the origin.
        placed.getGeometry().setTransform(Matrix<double, 4, 4>::Translation(P3(6, 6, 0)));
        placed.invalidateBounds();
    }
    Vector<2, float> const drawn = f.pixel(P3(6, 6, 0));
    SnapPoint const on_placed = plain.snapPixel(Vector<2, double>{drawn[0] + 2.0, drawn[1]}, *f.camera);
    EXPECT_EQ(on_placed.type, SnapPoint::POINT);
    EXPECT_NEAR((on_placed.location - P3(6, 6, 0)).length(), 0.0, 1e-9);
}

// A point that snaps to nothing still gets a location on the ground under the pointer. With a
// coarse grid, rounding it to the nearest crossing would throw it far from where the user points.
TEST(DesignControllers, AfterAZoomOutAPointOverNothingStaysUnderThePointerUnlessAShownGridCrossingIsNear)
{
    // The spacing follows the view: three wheel notches away take it from 1 m to 10 m.
    ControlScene f;
    // NaN takes the lock off the spacing that ControlScene set, and the grid then follows the
    // zoom.
    f.camera->setLockedGridSpacing(std::numeric_limits<double>::quiet_NaN());
    f.turnWheel(-3.0f);
    ASSERT_DOUBLE_EQ(f.camera->getGridSpacing(), 10.0);
    SnapController snaps(&f.lookup);
    for (Vector<2, double> const pointer : {Vector<2, double>{37.0, 351.0}, Vector<2, double>{260.0, 90.0},
                                            Vector<2, double>{333.0, 333.0}, Vector<2, double>{125.0, 240.0}})
    {
        SCOPED_TRACE(testing::Message() << pointer[0] << "," << pointer[1]);
        SnapPoint const point = snaps.snapPixel(pointer, *f.camera);
        ASSERT_TRUE(point.hasLocation());
        // Without a snap the point lies on the ground plane at z = 0, and projected back it must
        // come out within a pixel of the pointer.
        EXPECT_NEAR(point.location[2], 0.0, 1e-9);
        Vector<2, float> const shown = f.pixel(point.location);
        EXPECT_NEAR(shown[0], pointer[0], 1.0);
        EXPECT_NEAR(shown[1], pointer[1], 1.0);
    }

    // A crossing seen within the snap reach takes the point while the grid is shown, and only then.
    Vector<2, float> const crossing = f.pixel(P3(10, -10, 0));
    // 6 pixels across and 5 up make sqrt(36 + 25) = 7.81 pixels, inside the reach of about ten.
    // The distance reported with the snap is this one, in pixels and not in metres.
    Vector<2, double> const near{crossing[0] + 6.0, crossing[1] - 5.0};
    SnapPoint const snapped = snaps.snapPixel(near, *f.camera);
    EXPECT_EQ(snapped.type, SnapPoint::GRID);
    EXPECT_NEAR((snapped.location - P3(10, -10, 0)).length(), 0.0, 1e-9);
    EXPECT_NEAR(snapped.distance, std::sqrt(61.0), 1e-3);
    // Checks the same pointer again with the grid out of play: the point is marked as not snapped
    // but still has a location, and that location is under the pointer.
    auto const under_pointer = [&](char const* how)
    {
        SCOPED_TRACE(how);
        SnapPoint const point = snaps.snapPixel(near, *f.camera);
        EXPECT_NE(point.type, SnapPoint::GRID);
        EXPECT_FALSE(point.snapped);
        Vector<2, float> const shown = f.pixel(point.location);
        EXPECT_NEAR(shown[0], near[0], 1.0);
        EXPECT_NEAR(shown[1], near[1], 1.0);
    };
    f.camera->setShowGrid(false);
    under_pointer("grid hidden");
    f.camera->setShowGrid(true);
    EXPECT_EQ(snaps.snapPixel(near, *f.camera).type, SnapPoint::GRID);
    // This controller has no snap manager of its own, so clearing the kinds in the camera
    // manager's shared one takes effect on it. The grid is still shown at this point, so this is a
    // second and separate way to lose the grid snap.
    f.lookup.cameraManager().snapsManager()->setAllEnabled(false);
    under_pointer("every snap cleared");
}

/// The slanted view zoomed far away: the upper rows of the window look above the horizon.
void ControlZoomFarAway(ControlScene& f)
{
    // The middle of the window looks 45° down. Eight notches away leave a zoom of 1.25^-8, about
    // 0.17, which widens the view so much that the rays through the upper rows rise above the
    // horizontal and do not meet the ground.
    f.camera->setOrientation(P3(3000.0, -8192.0, 0.0));
    f.turnWheel(-8.0f);
}

// Takes a pixel instead of a world point, since a place above the horizon has no ground point that
// could be projected. A MOVE carries no button, unlike the one sent by ControlScene::send.
void ControlClickAt(ControlScene& f, Vector<2, double> const& pixel, std::uint32_t type = MouseEvent::CLICK)
{
    MouseEvent event;
    event.type = type;
    event.button = type == MouseEvent::MOVE ? MouseEvent::NO_BUTTON : MouseEvent::LEFT;
    event.click_count = 1;
    event.position = Vector<2, float>(float(pixel[0]), float(pixel[1]));
    event.window = &f.window;
    f.window.createEvent(event);
}

// Above the horizon there is no ground to point at. The test follows that through the plane
// intersection, the snap, a polygon being drawn and a measurement; each has to ignore the event
// instead of taking a point at infinity or behind the camera.
TEST(DesignControllers, APointerLookingAboveTheHorizonMeetsNoGround)
{
    ControlScene f;
    ControlZoomFarAway(f);
    f.camera->setShowGrid(false);
    struct Case
    {
        Vector<2, double> pixel;
        bool ground;
    };
    Case const cases[] = {
        {{200.0, 5.0}, false},  {{20.0, 60.0}, false},  {{380.0, 100.0}, false},
        {{200.0, 150.0}, true}, {{300.0, 250.0}, true}, {{15.0, 390.0}, true},
    };
    SnapController snaps(&f.lookup);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pixel[0] << "," << c.pixel[1]);
        // A ray that misses the plane is reported by coordinates that are not finite, so callers
        // must test for that before they use the result.
        P3 const on = SnapController::PixelOnPlane(*f.camera, c.pixel, P3(0, 0, 0), P3(0, 0, 1));
        SnapPoint const point = snaps.snapPixel(c.pixel, *f.camera);
        ASSERT_EQ(point.hasLocation(), c.ground);
        EXPECT_EQ(std::isfinite(on[0]), c.ground);
        if (!c.ground)
            continue;
        EXPECT_NEAR(point.location[2], 0.0, 1e-6);
        Vector<2, float> const shown = f.pixel(point.location);
        EXPECT_NEAR(shown[0], c.pixel[0], 1.0);
        EXPECT_NEAR(shown[1], c.pixel[1], 1.0);
    }

    // A polygon: a click above the horizon places no corner, the rubber band stays where the ground was last
    // seen, and the clicks below make the shape.
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    KeyController::DefaultKeyController().addController(id, &maker);
    maker.setMode(GeometryMaker::POLYGON);
    Vector<2, double> const sky{200.0, 5.0};
    Buffer<Vector<2, double>> const corners{{60.0, 300.0}, {340.0, 300.0}, {200.0, 150.0}};
    ControlClickAt(f, sky);
    // The first click goes to the sky, which shows that a shape cannot start there; the one after
    // the first corner shows that it cannot go on there either.
    EXPECT_EQ(maker.pointCount(), 0u);
    ControlClickAt(f, corners[0]);
    ControlClickAt(f, sky);
    EXPECT_EQ(maker.pointCount(), 1u);
    ControlClickAt(f, corners[1]);
    ControlClickAt(f, corners[2], MouseEvent::MOVE);
    ControlClickAt(f, sky, MouseEvent::MOVE);
    // Two corners are placed and the third vertex is the loose end that follows the pointer. It
    // was last moved over the ground at corners[2], and the move into the sky must leave it there.
    Buffer<P3> const band = ControlVertices(f.lookup.model(maker.modelUnderConstruction()));
    ASSERT_EQ(band.size(), 3u);
    Vector<2, float> const band_end = f.pixel(band[2]);
    EXPECT_NEAR(band_end[0], corners[2][0], 1.0);
    EXPECT_NEAR(band_end[1], corners[2][1], 1.0);
    ControlClickAt(f, corners[2]);
    // A polygon has no fixed number of corners, so it is finished by the key and not by its last
    // click.
    EXPECT_TRUE(ControlKey(257, f));
    ASSERT_EQ(maker.createdModels().size(), 1u);
    Buffer<P3> const made = ControlVertices(f.lookup.model(maker.createdModels()[0]));
    ASSERT_EQ(made.size(), corners.size());
    for (std::uint32_t i = 0; i < made.size(); ++i)
    {
        Vector<2, float> const shown = f.pixel(made[i]);
        EXPECT_NEAR(shown[0], corners[i][0], 1.0) << i;
        EXPECT_NEAR(shown[1], corners[i][1], 1.0) << i;
    }
    f.lookup.cameraManager().removeMouseController(id);
    KeyController::DefaultKeyController().removeController(id);

    // A measurement takes no point there either.
    MeasurementManager measure(&f.lookup);
    // The same id can be used again because the maker was removed under it just before.
    f.lookup.cameraManager().addMouseController(id, &measure);
    measure.setMode(MeasurementManager::DISTANCE);
    ControlClickAt(f, sky);
    EXPECT_EQ(measure.pointCount(), 0u);
    ControlClickAt(f, corners[0]);
    EXPECT_EQ(measure.pointCount(), 1u);
    f.lookup.cameraManager().removeMouseController(id);
}

// --- Shapes --------------------------------------------------------------------------------------------

TEST(DesignControllers, ToolsMakeTheirShapesFromClicks)
{
    // Each case lists the clicks for a tool and a check on the vertices it makes. The loop below
    // runs the case in a scene of its own, so shapes from an earlier case cannot be snapped to or
    // counted.
    struct Case
    {
        GeometryMaker::GeometryCreateMode mode;
        Buffer<GeometryMaker::GeometrySpecMode> specs;
        Buffer<P3> clicks;
        std::function<void(Buffer<P3> const&)> check;
    };
    // Gives the extent of the vertices along x, y and z. It starts from the first vertex and so
    // needs at least one.
    auto const box_of = [](Buffer<P3> const& v)
    {
        P3 low = v[0], high = v[0];
        for (P3 const& p : v)
            for (unsigned a = 0; a < 3; ++a)
            {
                low[a] = std::min(low[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
        return high - low;
    };
    // The first click is the centre and the second a corner, so (2, 1) is half the size and the
    // rectangle measures 4 by 2. The corners are expected anticlockwise from the lower left.
    Case const cases[] = {
        {GeometryMaker::RECTANGLE,
         {GeometryMaker::CENTER_POINT, GeometryMaker::EDGE_POINT},
         {P3(0, 0, 0), P3(2, 1, 0)},
         [](Buffer<P3> const& v)
         {
             ASSERT_EQ(v.size(), 4u);
             Buffer<P3> const corners{P3(-2, -1, 0), P3(2, -1, 0), P3(2, 1, 0), P3(-2, 1, 0)};
             for (std::uint32_t i = 0; i < 4; ++i)
                 EXPECT_NEAR((v[i] - corners[i]).length(), 0.0, 1e-9);
         }},
        {GeometryMaker::CIRCLE,
         {GeometryMaker::CENTER_POINT},
         {P3(1, 1, 0), P3(4, 1, 0)},
         [](Buffer<P3> const& v)
         {
             // The circle is a ring of CircleSegments vertices. The second click (4, 1) lies 3 m
             // from the centre (1, 1), so that is the radius at each of them.
             ASSERT_EQ(v.size(), GeometryMaker::CircleSegments);
             for (P3 const& p : v)
                 EXPECT_NEAR((p - P3(1, 1, 0)).length(), 3.0, 1e-9);
         }},
        {GeometryMaker::BOX,
         {GeometryMaker::BOUNDS_CORNER},
         {P3(0, 0, 0), P3(2, 3, 0), P3(2, 7, 0)},
         [&](Buffer<P3> const& v)
         {
             // The base is 2 by 3. The third click (2, 7, 0) lies on the base plane, and its
             // distance of 4 from the second corner (2, 3, 0) becomes the height, so the volume is
             // 24. Size is compared and not corners, so the order of the vertices is free.
             P3 const size = box_of(v);
             EXPECT_NEAR(size[0] * size[1] * size[2], 24.0, 1e-9);
         }},
        {GeometryMaker::POLYLINE,
         {},
         {P3(-4, -4, 0), P3(4, -4, 0), P3(4, 4, 0)},
         [](Buffer<P3> const& v) { EXPECT_EQ(v.size(), 3u); }},
        {GeometryMaker::TRIANGLE,
         {},
         {P3(-6, 0, 0), P3(-3, 0, 0), P3(-6, 3, 0)},
         [](Buffer<P3> const& v) { EXPECT_EQ(v.size(), 3u); }},
        {GeometryMaker::SPLINE,
         {},
         {P3(-6, -6, 0), P3(0, -3, 0), P3(6, -6, 0)},
         [](Buffer<P3> const& v)
         {
             // Three clicks make two spans of SplineSamples steps each, and one vertex closes the
             // last span. The middle click is then vertex number SplineSamples, which shows that
             // the curve goes through its points.
             ASSERT_EQ(v.size(), 2 * GeometryMaker::SplineSamples + 1);
             EXPECT_NEAR((v[GeometryMaker::SplineSamples] - P3(0, -3, 0)).length(), 0.0, 1e-9);
         }},
        {GeometryMaker::POLYGON,
         {},
         {P3(-2, -2, 0), P3(2, -2, 0), P3(0, 3, 0)},
         [](Buffer<P3> const& v) { EXPECT_EQ(v.size(), 3u); }},
        {GeometryMaker::POINT, {}, {P3(1, 2, 0), P3(3, 4, 0)}, [](Buffer<P3> const& v) { EXPECT_EQ(v.size(), 2u); }},
        // Each point after the first ends a segment from the one before.
        {GeometryMaker::LINES,
         {},
         {P3(0, 0, 0), P3(3, 0, 0), P3(3, 3, 0), P3(0, 5, 0)},
         [](Buffer<P3> const& v)
         {
             // Four clicks make three segments with two vertices each; the inner clicks appear
             // twice, as the end of one segment and the start of the next.
             ASSERT_EQ(v.size(), 6u);
             Buffer<P3> const ends{P3(0, 0, 0), P3(3, 0, 0), P3(3, 0, 0), P3(3, 3, 0), P3(3, 3, 0), P3(0, 5, 0)};
             for (std::uint32_t i = 0; i < 6; ++i)
                 EXPECT_NEAR((v[i] - ends[i]).length(), 0.0, 1e-9);
         }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        ControlScene f;
        GeometryMaker maker(&f.lookup);
        UUID const id = UUID::CreateUUID();
        f.lookup.cameraManager().addMouseController(id, &maker);
        KeyController::DefaultKeyController().addController(id, &maker);
        maker.setSpecMode(c.specs);
        maker.setMode(c.mode);
        for (P3 const& p : c.clicks)
            f.click(p);
        // Some shapes here are done by their last click and others stay open until the key. The
        // key is taken in both cases because the tool is still on.
        EXPECT_TRUE(ControlKey(257, f));
        Buffer<UUID> const made = maker.createdModels();
        ASSERT_EQ(made.size(), 1u);
        Model const model = f.lookup.model(made[0]);
        ASSERT_TRUE(model.isValid());
        EXPECT_EQ(model.getParent().uuid(), f.scene.uuid());
        c.check(ControlVertices(model));
        // The lock held while drawing has to be gone once the shape is finished, or the undo below
        // could not be relied on to run.
        EXPECT_FALSE(maker.hasCommandLock());

        // The views draw it: lines through a material of the lines slot, points and triangles through one of
        // the solid slot.
        Material const drawn = DesignTest::DrawnMaterial(f.lookup, model);
        ASSERT_TRUE(drawn.isValid());
        bool const lines = model.getGeometry().getGeometryType() == GeometryType::LINEWORK;
        EXPECT_EQ(drawn.defaultRenderProperty(), lines ? PrimitiveProperty::LINES : PrimitiveProperty::SOLID);

        // Finish then undo leaves the scene as before.
        f.lookup.commandManager().undo();
        EXPECT_FALSE(f.lookup.hasModelID(made[0]));
        f.lookup.cameraManager().removeMouseController(id);
        f.lookup.cameraManager().removeKeyController(id);
    }
}

// Covers the ways a drawing ends without a result: given up by the key, or refused because its
// points enclose nothing.
TEST(DesignControllers, EscapeAndDegenerateShapesLeaveNoModel)
{
    ControlScene f;
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    KeyController::DefaultKeyController().addController(id, &maker);
    maker.setMode(GeometryMaker::POLYLINE);
    f.click(P3(-3, 0, 0));
    f.click(P3(3, 0, 0));
    f.send(MouseEvent::MOVE, P3(3, 4, 0));
    EXPECT_TRUE(maker.hasCommandLock());
    // The id is kept from before the key, since the model is in the lookup while it is being drawn
    // and must be gone from it afterwards.
    UUID const open = maker.modelUnderConstruction();
    EXPECT_TRUE(f.lookup.hasModelID(open));
    EXPECT_TRUE(ControlKey(256, f));
    EXPECT_FALSE(f.lookup.hasModelID(open));
    EXPECT_TRUE(maker.createdModels().isEmpty());
    EXPECT_FALSE(maker.hasCommandLock());
    // The tool ends with it: the next click draws nothing, and the key is left to others.
    EXPECT_EQ(maker.mode(), GeometryMaker::NO_TOOL);
    f.click(P3(0, 0, 0));
    EXPECT_EQ(maker.pointCount(), 0u);
    EXPECT_FALSE(ControlKey(256, f));

    // A circle of zero radius is not made and the tool stays open for the next point.
    maker.setSpecMode(Buffer<GeometryMaker::GeometrySpecMode>{GeometryMaker::CENTER_POINT});
    maker.setMode(GeometryMaker::CIRCLE);
    f.click(P3(1, 1, 0));
    f.click(P3(1, 1, 0));
    EXPECT_TRUE(maker.createdModels().isEmpty());
    // The second click on the centre gives radius 0 and is dropped while the centre stays, so one
    // point is left. The next click at (1, 4) then closes a circle of radius 3.
    EXPECT_EQ(maker.pointCount(), 1u);
    f.click(P3(1, 4, 0));
    EXPECT_EQ(maker.createdModels().size(), 1u);
    maker.finish();
    maker.deleteAllCreatedModels();
    EXPECT_TRUE(maker.createdModels().isEmpty());
    f.lookup.cameraManager().removeMouseController(id);
    f.lookup.cameraManager().removeKeyController(id);
}

// Clear's one step holds only the drawn models still there: one the user deleted since keeps its own undo,
// and a Clear with nothing left to delete adds no step that Undo would spend doing nothing.
TEST(DesignControllers, ClearLeavesWhatTheUserDeletedToItsOwnUndo)
{
    ControlScene f;
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    // Three clicks complete a triangle without a key. The x values used are far enough apart for
    // the shapes not to overlap: 0 to 3, 5 to 8 and 10 to 13.
    auto const triangle = [&](double x)
    {
        f.click(P3(x, 0, 0));
        f.click(P3(x + 3, 0, 0));
        f.click(P3(x, 3, 0));
    };
    // Runs a delete through the lookup, the way a command from the user goes, so that it becomes
    // an undo step separate from what the maker records.
    auto const userDelete = [&](UUID const& model)
    {
        DynamicPointer<DesignCommand> command = ManagedDesignCommand::Delete();
        command->target_ids.add(model);
        command->time_stamp = Time::SystemTime();
        f.lookup.runCommand(command);
    };
    DesignCommandManager& commands = f.lookup.commandManager();

    maker.setMode(GeometryMaker::TRIANGLE);
    triangle(0);
    triangle(5);
    maker.finish();
    Buffer<UUID> const made = maker.createdModels();
    ASSERT_EQ(made.size(), 2u);
    userDelete(made[0]);
    // The user has deleted made[0] by now, so Clear removes made[1] alone. The undo steps are then
    // two: the first Undo gives back made[1], the second made[0].
    maker.deleteAllCreatedModels();
    EXPECT_FALSE(f.lookup.hasModelID(made[1], false));
    commands.undo();
    EXPECT_TRUE(f.lookup.hasModelID(made[1], false)) << "Undo brings back what Clear deleted";
    EXPECT_FALSE(f.lookup.hasModelID(made[0], false)) << "and leaves the user's own delete alone";
    commands.undo();
    EXPECT_TRUE(f.lookup.hasModelID(made[0], false));

    triangle(10);
    maker.finish();
    // Size 1 and not 3: undoing the Clear brought the earlier triangles back into the scene but
    // not into the maker's list of created models.
    ASSERT_EQ(maker.createdModels().size(), 1u);
    UUID const last = maker.createdModels()[0];
    userDelete(last);
    maker.deleteAllCreatedModels();
    EXPECT_TRUE(maker.createdModels().isEmpty());
    // The user's delete emptied the list of anything left to remove, so the Clear after it must
    // record nothing. Had it left an empty step, this Undo would use that up and the triangle
    // would stay away.
    commands.undo();
    EXPECT_TRUE(f.lookup.hasModelID(last, false)) << "the first Undo after an empty Clear is the user's delete";
    f.lookup.cameraManager().removeMouseController(id);
}

// --- Edits ---------------------------------------------------------------------------------------------

TEST(DesignControllers, TranslateFlipPlaceAndCancel)
{
    ControlScene f;
    Model const cube = f.addCube();
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    // The edit manager is a single object kept by the lookup. State set on it in a test is
    // therefore seen by anything else that asks the lookup for it.
    EXPECT_EQ(edit.get(), f.lookup.editManager().get());
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    f.lookup.setSelected(Buffer<UUID>{cube.uuid()});

    edit->setMode(ModelEditController::TRANSLATE);
    // The press is away from the cube. The selected model is moved by the difference between the
    // two pointer places, so it need not be grabbed itself.
    f.send(MouseEvent::PRESS, P3(5, 5, 0));
    // (5.8, 5.1) is rounded to the crossing (6, 5), and from (5, 5) that makes a move of (1, 0,
    // 0).
    f.send(MouseEvent::DRAG, P3(5.8, 5.1, 0));
    EXPECT_NEAR((ControlTranslation(cube) - P3(1, 0, 0)).length(), 0.0, 1e-9); // the preview snaps to the grid
    f.send(MouseEvent::DRAG, P3(6, 5, 0));
    f.send(MouseEvent::RELEASE, P3(6, 5, 0));
    EXPECT_NEAR((ControlTranslation(cube) - P3(1, 0, 0)).length(), 0.0, 1e-9);
    EXPECT_TRUE(edit->hasFinishedMouseActions());
    // The preview has already changed the transform during the drag, so the undo must go back to
    // the state at the press and not to the last preview.
    f.lookup.commandManager().undo();
    EXPECT_NEAR(ControlTranslation(cube).length(), 0.0, 1e-9);

    // A pointer that leaves the window ends the drag; cancel during a drag puts the cube back.
    f.send(MouseEvent::PRESS, P3(5, 5, 0));
    f.send(MouseEvent::DRAG, P3(7, 5, 0));
    EXPECT_TRUE(edit->hasCommandLock());
    edit->cancel();
    EXPECT_NEAR(ControlTranslation(cube).length(), 0.0, 1e-9);
    EXPECT_FALSE(edit->hasCommandLock());
    f.send(MouseEvent::PRESS, P3(5, 5, 0));
    f.send(MouseEvent::DRAG, P3(5, 7, 0));
    // Unlike cancel, leaving the window keeps the result: the move of (0, 2, 0) stays and can be
    // undone as one step.
    MouseEvent leave;
    leave.type = MouseEvent::LEAVE;
    f.window.createEvent(leave);
    EXPECT_NEAR((ControlTranslation(cube) - P3(0, 2, 0)).length(), 0.0, 1e-9);
    f.lookup.commandManager().undo();

    // Flip X twice is the identity; one flip mirrors about the centre.
    edit->setMode(ModelEditController::FLIP_X);
    // In a flip mode the click just triggers the flip; where it lands does not matter. The cube
    // spans 0 to 1 in x, so mirroring about its centre is x' = 1 - x, which is the -1 and the 1
    // checked below.
    f.click(P3(-8, -8, 0));
    Matrix<double, 4, 4> const once = cube.getTransform();
    EXPECT_NEAR(once(0, 0), -1.0, 1e-12);
    EXPECT_NEAR(once(0, 3), 1.0, 1e-12);
    f.click(P3(-8, -8, 0));
    Matrix<double, 4, 4> const twice = cube.getTransform();
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_NEAR(twice(r, c), r == c ? 1.0 : 0.0, 1e-12);

    // Place puts the active model's origin on the picked point, then ends.
    f.lookup.clearSelected();
    edit->setActiveModel(cube.uuid());
    edit->setMode(ModelEditController::PLACE);
    f.click(P3(-3, 4, 0));
    // The complete transform includes the parents, so this is the model's origin in world
    // coordinates.
    P3 const origin = cube.getCompleteTransform() * Vertex<3, double>(P3(0, 0, 0));
    EXPECT_NEAR((origin - P3(-3, 4, 0)).length(), 0.0, 1e-9);
    EXPECT_EQ(edit->mode(), ModelEditController::NO_EDIT);
    f.lookup.cameraManager().removeMouseController(id);
}

// The finish callback is told whether the edit was given up, and it may itself start the next
// edit. The controller therefore has to be done with the ended edit before it calls, or the mode
// set inside the callback would be lost.
TEST(DesignControllers, AnEndedEditSaysWhetherItWasAbandonedAndAPlacementMayGoOnByHandles)
{
    ControlScene f;
    Model const cube = f.addCube();
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    Buffer<bool> abandoned;
    // As after an import without coordinates: a finished placement goes on with the handle edit.
    edit->setFinishCallback(
        [&abandoned, &edit](bool gave_up, UUID const&)
        {
            abandoned.add(gave_up);
            if (!gave_up)
                edit->setMode(ModelEditController::GRIP_EDIT);
        });
    edit->setActiveModel(cube.uuid());
    edit->setMode(ModelEditController::PLACE);
    f.click(P3(-3, 4, 0));
    EXPECT_EQ(abandoned, Buffer<bool>{false});
    EXPECT_EQ(edit->mode(), ModelEditController::GRIP_EDIT);

    // The handles are the active model's, whatever is selected and without grip flags.
    f.lookup.clearSelected();
    f.send(MouseEvent::MOVE, P3(0, 0, 0));
    Buffer<ModelGripPoint> const grips = edit->grips();
    ASSERT_FALSE(grips.isEmpty());
    // A handle belongs to a single model or, with an empty id, to none in particular. With nothing
    // selected, the cube's own are the other ones allowed.
    for (ModelGripPoint const& grip : grips)
        EXPECT_TRUE(grip.model == UUID() || grip.model == cube.uuid());
    edit->cancel();
    EXPECT_EQ(abandoned, (Buffer<bool>{false, true}));
    edit->setMode(ModelEditController::NO_EDIT);
    // The callback holds references to locals of this test, while the controller belongs to the
    // lookup, which is destroyed after them. It is cleared so that no later end of an edit can
    // call into them.
    edit->setFinishCallback({});
    f.lookup.cameraManager().removeMouseController(id);
}

// PLACE works on the active model alone. Had it used the selection like TRANSLATE does, the cube
// selected here would have moved in its stead.
TEST(DesignControllers, APlacementMovesTheActiveModelWhateverIsSelected)
{
    ControlScene f;
    Model const selected = f.addCube();
    Model const placed = f.addCube();
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    // As after an import: the surface zoomed to before stays selected while the new picture is placed.
    f.lookup.setSelected(Buffer<UUID>{selected.uuid()});
    edit->setActiveModel(placed.uuid());
    edit->setMode(ModelEditController::PLACE);
    f.click(P3(-3, 4, 0));
    P3 const origin = placed.getCompleteTransform() * Vertex<3, double>(P3(0, 0, 0));
    EXPECT_NEAR((origin - P3(-3, 4, 0)).length(), 0.0, 1e-9);
    EXPECT_NEAR(ControlTranslation(selected).length(), 0.0, 1e-9);
    EXPECT_EQ(edit->mode(), ModelEditController::NO_EDIT);
    // One undo step puts it back.
    f.lookup.commandManager().undo();
    EXPECT_NEAR(ControlTranslation(placed).length(), 0.0, 1e-9);

    // A click on a surface away from its corners places the model on the surface, not on the ground plane below.
    Model const ground = f.addModel(Buffer<P3>{P3(-10, -10, 5), P3(10, -10, 5), P3(10, 10, 5), P3(-10, 10, 5)},
                                    Buffer<std::uint32_t>{0, 1, 2, 0, 2, 3}, GeometryType::TRIANGLES);
    f.lookup.setSelected(Buffer<UUID>{ground.uuid()});
    edit->setActiveModel(placed.uuid());
    edit->setMode(ModelEditController::PLACE);
    // The pixel of this point also lies over the ground. From the camera at 20 m the surface at z
    // = 5 is 15 m away, so the ray goes on to about (-4.4, 5.87, 0); landing there would mean that
    // the surface was missed.
    f.click(P3(-3.3, 4.4, 5));
    P3 const on_ground = placed.getCompleteTransform() * Vertex<3, double>(P3(0, 0, 0));
    EXPECT_NEAR((on_ground - P3(-3.3, 4.4, 5)).length(), 0.0, 1e-6);
    f.lookup.cameraManager().removeMouseController(id);
}

// The manager remembers the models it made so that it can discard them. Choosing the group that is
// already current must not reset that memory, or the discard would leave the group behind.
TEST(DesignControllers, ChoosingTheCurrentGroupAgainKeepsWhatWasMadeInIt)
{
    ControlScene f;
    MeasurementManager measure(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &measure);
    measure.setMode(MeasurementManager::POINT);
    f.click(P3(1, 1, 0));
    UUID const group = measure.rootModel();
    ASSERT_TRUE(f.lookup.hasModelID(group));
    measure.setRootModel(group);
    measure.discardModels();
    EXPECT_FALSE(f.lookup.hasModelID(group));
    EXPECT_TRUE(measure.measurementModelIDs().isEmpty());
    f.lookup.cameraManager().removeMouseController(id);
}

TEST(DesignControllers, RubberStampEraseAndFunctions)
{
    ControlScene f;
    Model const cube = f.addCube();
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    edit->setActiveModel(cube.uuid());
    edit->setMode(ModelEditController::RUBBER_STAMP);
    f.click(P3(5, 5, 0));
    f.click(P3(-5, 5, 0));
    std::uint32_t cubes = 0;
    // Group nodes without a geometry are passed over. The original and two stamped copies make 3.
    for (Model const& model : f.lookup.getDescendentsOf(Buffer<UUID>{f.scene.uuid()}, false))
        cubes += model.getGeometry().isValid() ? 1 : 0;
    EXPECT_EQ(cubes, 3u);

    edit->setMode(ModelEditController::ERASE);
    f.click(P3(0.5, 0.5, 1.0));
    EXPECT_FALSE(f.lookup.hasModelID(cube.uuid()));
    f.lookup.commandManager().undo();
    EXPECT_TRUE(f.lookup.hasModelID(cube.uuid()));

    // The active function gets the events: the default picks the clicked model into its selection.
    DynamicPointer<ModelFunction> function(new ModelFunction(TranslatedString("Pick"), "model", UUID::CreateUUID()));
    edit->addEditFunction(function);
    // SCALE is on when the function is made active, yet the click is handed to the function.
    // Setting an empty id gives the events back to the controller's own modes.
    edit->setMode(ModelEditController::SCALE);
    edit->setActiveEditFunction(function->id());
    EXPECT_EQ(edit->activeModelFunction(), function->id());
    f.click(P3(0.5, 0.5, 1.0));
    EXPECT_EQ(function->selection(), Buffer<UUID>{cube.uuid()});
    edit->setActiveEditFunction(UUID());
    EXPECT_EQ(edit->activeModelFunction(), UUID());

    EXPECT_EQ(GripsModel::GripColor(GripsModel::NO_GRIP), GripsModel::InvalidGripColor());
    EXPECT_NE(GripsModel::GripColor(GripsModel::SCALE), GripsModel::InvalidGripColor());
    f.lookup.cameraManager().removeMouseController(id);
}

// --- Selection -----------------------------------------------------------------------------------------

TEST(DesignControllers, RectangleSelectionInsideAndOutside)
{
    ControlScene f;
    // Makes a triangle 1 m wide about x on the ground. At -6, 0 and 6 just the middle one lies
    // inside the rectangle that is dragged below.
    auto const small = [&](double x)
    {
        return f.addModel(Buffer<P3>{P3(x - 0.5, -0.5, 0), P3(x + 0.5, -0.5, 0), P3(x, 0.5, 0)},
                          Buffer<std::uint32_t>{0, 1, 2}, GeometryType::TRIANGLES);
    };
    Model const left = small(-6), middle = small(0), right = small(6);
    Model const cloud =
        f.addModel(Buffer<P3>{P3(-1, 1, 0), P3(1, 1, 0), P3(8, 8, 0)}, Buffer<std::uint32_t>(), GeometryType::POINTS);
    DynamicPointer<MouseController> mouse = f.window.getMouseController();
    mouse->getDefaultAction(MouseEvent::LEFT).setDragAction(1);
    DynamicPointer<SelectionController> selection = f.lookup.selectionController();
    selection->setSubSelectionMode(SelectionController::RECTANGLE);
    // The press and the release give opposite corners, so the rectangle runs from (-2, -2) to (2,
    // 2); the drag between them is merely passed through.
    auto const drag = [&]
    {
        f.send(MouseEvent::PRESS, P3(-2, -2, 0));
        f.send(MouseEvent::DRAG, P3(0, 0, 0));
        f.send(MouseEvent::RELEASE, P3(2, 2, 0));
    };
    drag();
    EXPECT_EQ(f.lookup.selectedIDs().size(), 2u);
    EXPECT_TRUE(f.lookup.selectedIDs().contains(middle.uuid()));
    EXPECT_TRUE(f.lookup.selectedIDs().contains(cloud.uuid()));
    // A point cloud is selected by its points: the first two lie inside at y = 1 and the third at
    // (8, 8) does not, so the cloud is in the selection with elements 0 and 1.
    EXPECT_EQ(f.lookup.getSelectionInfo(cloud.uuid()).elements, (Buffer<std::uint32_t>{0, 1}));
    EXPECT_TRUE(mouse->takeSelectionChanged());

    selection->setInvertedSelection(true);
    drag();
    Buffer<UUID> const outside = f.lookup.selectedIDs();
    // The second drag replaces the earlier selection instead of adding to it. Left, right and the
    // cloud make 3, and of the cloud it is now the remaining point 2 that counts.
    EXPECT_EQ(outside.size(), 3u);
    EXPECT_TRUE(outside.contains(left.uuid()));
    EXPECT_TRUE(outside.contains(right.uuid()));
    EXPECT_FALSE(outside.contains(middle.uuid()));
    EXPECT_EQ(f.lookup.getSelectionInfo(cloud.uuid()).elements, (Buffer<std::uint32_t>{2}));
}

// A mask writes its result into the status bits of the vertices. The test reads them back after
// each change, since a mask switched off or cleared has to take its bits away again.
TEST(DesignControllers, MasksMarkTheVerticesOutside)
{
    ControlScene f;
    Model const cloud = f.addModel(Buffer<P3>{P3(0, 0, 0), P3(5, 0, 0)}, Buffer<std::uint32_t>(), GeometryType::POINTS);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    DynamicPointer<SelectionController> selection = f.lookup.selectionController();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    edit->setMode(ModelEditController::SELECTION_MASK);
    f.click(P3(-1, -1, 0));
    f.click(P3(1, -1, 0));
    f.click(P3(1, 1, 0));
    // The double click places the last corner and closes the mask, a square from -1 to 1 that
    // holds vertex 0 at the origin but not vertex 1 at x = 5.
    f.click(P3(-1, 1, 0), 2);
    ASSERT_EQ(selection->masks().size(), 1u);
    auto const bits = [&](std::uint32_t v) { return ControllerGeometry::ReadStatus(cloud.getGeometry(), v); };
    EXPECT_EQ(bits(0), 0u);
    EXPECT_EQ(bits(1), 0x04u);
    selection->setHideMaskExclusion(true);
    // The hide option adds 0x02 to the 0x04 of a vertex outside. Switching the mask off afterwards
    // clears both bits, although the option is still set.
    EXPECT_EQ(bits(1), 0x06u);
    selection->setMaskEnabled(0, false);
    EXPECT_EQ(bits(1), 0u);
    selection->setMaskEnabled(0, true);
    selection->clear(true, false);
    EXPECT_TRUE(selection->masks().isEmpty());
    EXPECT_EQ(bits(1), 0u);
    f.lookup.cameraManager().removeMouseController(id);
}

// --- Measurements --------------------------------------------------------------------------------------

TEST(DesignControllers, MeasurementsAreNamedAndRead)
{
    ControlScene f;
    MeasurementManager measure(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &measure);
    // [#] stands for the running number, so the first distance is named D1.
    measure.setDistanceNamingFormat(TranslatedString("D[#]"));
    measure.setMode(MeasurementManager::DISTANCE);
    f.click(P3(0, 0, 0));
    f.click(P3(3, 4, 0));
    DistanceMeasureModel const distance = f.lookup.model(measure.currentObject());
    ASSERT_TRUE(distance.isValid());
    EXPECT_EQ(distance.getProperty<String>(DesignObjectBase::name_cell), String("D1"));
    Model const group = f.lookup.model(measure.rootModel());
    EXPECT_TRUE(group.isOfType("measurement_group"));
    Buffer<P3> const line = distance.measurementLine();
    // The points (0, 0) and (3, 4) are 5 apart, which the template writes with two decimals.
    String const label = MeasurementManager::FillTemplate("[d2]", 1, line);
    EXPECT_TRUE(label.hasSubString("5.00")) << label.c_str();
    // [A] writes the number in letters, going on with two after Z: 26 is Z, 27 is AA and 28 is AB.
    // [x] is the x of the point with three decimals.
    EXPECT_EQ(MeasurementManager::FillTemplate("[A] [x]", 28, Buffer<P3>{P3(1.5, 0, 0)}), String("AB 1.500"));

    measure.setMode(MeasurementManager::ANGLE);
    f.click(P3(8, -6, 0));
    f.click(P3(6, -6, 0));
    f.click(P3(6, -4, 0));
    AngleMeasureModel const angle = f.lookup.model(measure.currentObject());
    // The second click is the corner of the angle, with arms toward +x and +y. The stored value is
    // in units of 32768 to the half turn, so a right angle is 16384.
    EXPECT_NEAR(angle.measurementAngle() * 180.0 / 32768.0, 90.0, 1e-9);

    measure.setMode(MeasurementManager::POINT);
    f.click(P3(-5, 5, 0));
    PointMeasureModel const point = f.lookup.model(measure.currentObject());
    EXPECT_EQ(point.label(), String("P1"));
    EXPECT_EQ(measure.measurementModelIDs().size(), 3u);

    // The views draw every measurement and its end points, through the group's materials.
    for (Model const& model : group.getDescendents(false, false))
    {
        // Nodes without a geometry have nothing to draw and no material to look up.
        if (!model.getGeometry().isValid())
            continue;
        SCOPED_TRACE(model.type().c_str());
        Material const material = DesignTest::DrawnMaterial(f.lookup, model);
        ASSERT_TRUE(material.isValid());
        EXPECT_EQ(material.getParent(), group);
    }
    EXPECT_EQ(distance.getRootMaterial(PrimitiveProperty::LINES).defaultRenderProperty(), PrimitiveProperty::LINES);

    f.lookup.commandManager().undo();
    EXPECT_FALSE(f.lookup.hasModelID(point.uuid()));

    // A cross section across a cube every 0.5 m cuts it twice.
    Model const cube = f.addCube();
    measure.setMode(MeasurementManager::CROSS_SECTION);
    measure.setCrossSectionSpacing(P3(0.5, 0.5, 0.5));
    // Cuts every 0.5 m from x = -2.05 fall at -0.05, 0.45, 0.95 and 1.45 around the cube, and just
    // 0.45 and 0.95 lie inside it. The odd 0.05 keeps the cuts off the faces at x = 0 and x = 1,
    // where it would be open whether they count.
    measure.setLocation(P3(-2.05, 0.5, 0.5), true, f.camera.get());
    measure.setLocation(P3(2.05, 0.5, 0.5), true, f.camera.get());
    measure.finishCrossSection();
    // The cuts are stored as children of the model they cut, and the single undo below takes both
    // away.
    EXPECT_EQ(cube.getChildren().size(), 2u);
    EXPECT_EQ(measure.pointCount(), 0u);
    f.lookup.commandManager().undo();
    EXPECT_EQ(cube.getChildren().size(), 0u);

    measure.discardModels();
    EXPECT_FALSE(f.lookup.hasModelID(group.uuid()));
    f.lookup.cameraManager().removeMouseController(id);
}

// --- Threads -------------------------------------------------------------------------------------------

// A callback that waits for another thread using the maker (as one waiting for the user-interface thread
// does) is called with the maker's locks let go: Clear, a placed point and a pointer move each end.
TEST(DesignControllers, MakerCallbacksMayWaitForAThreadThatUsesTheMaker)
{
    ControlScene f;
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    std::atomic<bool> waiting{false};
    std::atomic<int> blocked{0};
    std::thread other;
    // Stands in for a callback that blocks on another thread. Taking the flag with exchange lets
    // one call through for each time waiting is set; the calls that the second thread causes by
    // its own Clear return at once instead of starting yet another thread.
    auto const wait_for_other = [&]
    {
        if (!waiting.exchange(false))
            return;
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        other = std::thread(
            [&]
            {
                (void)maker.createdModels();
                maker.deleteAllCreatedModels();
                done.set_value();
            });
        // A deadlock shows up as a count after 5 s and not as a test that hangs.
        if (finished.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            ++blocked;
    };
    maker.setUpdateCallback(wait_for_other);
    maker.setPropertiesCallback([&](bool) { wait_for_other(); });

    waiting = true;
    maker.deleteAllCreatedModels();
    // Joining a thread that was not started throws std::system_error, so this also shows that the
    // step did call a callback. The join has to come before the next one is armed, since assigning
    // to a std::thread that is still joinable ends the program.
    other.join();
    maker.setMode(GeometryMaker::POLYLINE);
    f.click(P3(0, 0, 0));
    waiting = true;
    f.send(MouseEvent::MOVE, P3(2, 0, 0));
    other.join();
    waiting = true;
    f.click(P3(2, 2, 0));
    other.join();
    EXPECT_EQ(blocked.load(), 0);
    // The callbacks refer to locals and are taken off before cancel, which may call them again.
    maker.setUpdateCallback({});
    maker.setPropertiesCallback({});
    maker.cancel();
    f.lookup.cameraManager().removeMouseController(id);
}

// A stress run over three threads: one sends events, one switches modes and one keeps removing and
// adding the maker. It passes by ending at all, without a deadlock or a crash, and with no command
// lock left behind at the end.
TEST(DesignControllers, EventsModesAndRegistrationsFromThreads)
{
    ControlScene f;
    f.addCube();
    // Handles on: each selection change and edit writes the handles' model into the lookup.
    auto effect = std::make_unique<DefaultSelectionEffect>();
    effect->setUseGrips(true);
    f.lookup.setSelectionEffect(std::move(effect));
    GeometryMaker maker(&f.lookup);
    MeasurementManager measure(&f.lookup);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    edit->setGripFlags(std::uint8_t(1u << GripsModel::OFFSET | 1u << GripsModel::SCALE));
    UUID const maker_id = UUID::CreateUUID(), edit_id = UUID::CreateUUID(), measure_id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(maker_id, &maker);
    f.lookup.cameraManager().addMouseController(edit_id, edit.get());
    f.lookup.cameraManager().addMouseController(measure_id, &measure);
    f.lookup.setSelected(Buffer<UUID>{f.addCube().uuid()});
    std::atomic<bool> done{false};
    std::thread events(
        [&]
        {
            for (int i = 0; i < 10000; ++i)
            {
                // Sweeps x from -3.0 to 2.7 in twenty steps, across the cubes at the origin and
                // beyond them.
                double const x = (i % 20) * 0.3 - 3.0;
                // Every eighth event a finger lifts (the pointer leaves with the left button), which places
                // a point in touch mode.
                std::uint32_t const kind = i % 8 == 7   ? MouseEvent::LEAVE
                                           : i % 4 == 0 ? MouseEvent::PRESS
                                           : i % 4 == 3 ? MouseEvent::RELEASE
                                                        : (i % 2 ? MouseEvent::DRAG : MouseEvent::MOVE);
                f.send(kind, P3(x, 2.0, 0));
            }
            done = true;
        });
    std::thread modes(
        [&]
        {
            for (int i = 0; !done; ++i)
            {
                // The divisors 3, 5, 7, 11, 13 and 17 have no common factor, so over many rounds
                // the modes and the touch settings meet in ever different combinations instead of
                // repeating a short pattern.
                edit->setMode(i % 3 == 0 ? ModelEditController::TRANSLATE : ModelEditController::NO_EDIT);
                maker.setMode(i % 5 == 0 ? GeometryMaker::POLYLINE : GeometryMaker::NO_TOOL);
                maker.setIsTouch(i % 7 < 3);
                measure.setMode(i % 11 < 2 ? MeasurementManager::DISTANCE : MeasurementManager::NO_MEASURE);
                measure.setIsTouch(i % 13 < 5);
                if (i % 17 == 0)
                    measure.undo();
                std::this_thread::yield();
            }
        });
    std::thread registry(
        [&]
        {
            while (!done)
            {
                // The removal waits for an event in hand, so this loop keeps running into the
                // events thread. Adding the maker again also makes it the newest controller each
                // time.
                f.lookup.cameraManager().removeMouseController(maker_id);
                f.lookup.cameraManager().addMouseController(maker_id, &maker);
                std::this_thread::yield();
            }
        });
    events.join();
    modes.join();
    registry.join();
    // The threads may have stopped in the middle of a drag, a shape or a measurement. Each
    // controller has to let go of its own before the check that no lock remains.
    edit->cancel();
    maker.cancel();
    measure.release();
    f.lookup.cameraManager().removeMouseController(maker_id);
    f.lookup.cameraManager().removeMouseController(edit_id);
    f.lookup.cameraManager().removeMouseController(measure_id);
    EXPECT_FALSE(f.lookup.isCommandLocked());
}

namespace
{
/// A cube of the scene, selected, with the selection effect that gives selections grips.
Model SelectedCubeWithGrips(ControlScene& f)
{
    Model const cube = f.addCube();
    // The effect is set before the selection is made, so the cube is selected with grips already
    // on. The lookup takes over ownership of the effect.
    auto effect = std::make_unique<DefaultSelectionEffect>();
    effect->setUseGrips(true);
    f.lookup.setSelectionEffect(std::move(effect));
    f.lookup.setSelected(Buffer<UUID>{cube.uuid()});
    return cube;
}
} // namespace

TEST(DesignControllers, DraggingAGripRunsItsEdit)
{
    ControlScene f;
    Model const cube = SelectedCubeWithGrips(f);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    edit->setGripFlags(std::uint8_t(1u << GripsModel::OFFSET));
    // A move away from the cube is enough to bring the handles up to date; the pointer need not be
    // over the model.
    f.send(MouseEvent::MOVE, P3(5, 5, 0));
    Buffer<ModelEditController::GripPoint> const grips = edit->grips();
    ASSERT_EQ(grips.size(), 1u);
    EXPECT_EQ(grips[0].mode, GripsModel::OFFSET);
    // The offset handle sits at the centre of the unit cube. This location is also where the drag
    // below has to press.
    EXPECT_NEAR((grips[0].location - P3(0.5, 0.5, 0.5)).length(), 0.0, 1e-12);
    EXPECT_EQ(edit->gripsModel().getGeometry().vertexCount(), 1u);
    EXPECT_TRUE(DesignTest::DrawnMaterial(f.lookup, edit->gripsModel()).isValid()) << "the views draw the grips";
    // The views find the handles in the lookup; picks and snaps, which go over the user's roots, do not.
    UUID const handles = edit->gripsModel().uuid();
    EXPECT_TRUE(f.lookup.hasModelID(handles));
    EXPECT_TRUE(f.lookup.getRootObjectIDs(true).contains(handles));
    EXPECT_FALSE(f.lookup.getRootObjectIDs(false).contains(handles));

    // Away from the handle the camera keeps its own actions; on it the drag translates the cube, the handle
    // staying under the pointer at its own height (on the grid there).
    f.send(MouseEvent::PRESS, P3(-5, -5, 0));
    f.send(MouseEvent::RELEASE, P3(-5, -5, 0));
    EXPECT_NEAR(ControlTranslation(cube).length(), 0.0, 1e-12);
    f.send(MouseEvent::PRESS, P3(0.5, 0.5, 0.5));
    f.send(MouseEvent::DRAG, P3(3, 0, 0.5));
    f.send(MouseEvent::RELEASE, P3(3, 0, 0.5));
    // The handle goes from (0.5, 0.5, 0.5) to (3, 0, 0.5), so the cube moves by (2.5, -0.5, 0).
    // Its height is unchanged because the drag is followed on the handle's own level and not on
    // the ground.
    EXPECT_NEAR((ControlTranslation(cube) - P3(2.5, -0.5, 0)).length(), 0.0, 1e-9);
    EXPECT_NEAR((edit->grips()[0].location - P3(3, 0, 0.5)).length(), 0.0, 1e-9);
    // The handle's own model is checked as well as the list of grips: the views draw from the
    // model, and the two could drift apart.
    Buffer<P3> const handle_points = ControlVertices(f.lookup.model(handles));
    ASSERT_EQ(handle_points.size(), 1u);
    EXPECT_NEAR((handle_points[0] - P3(3, 0, 0.5)).length(), 0.0, 1e-9);
    f.lookup.commandManager().undo();
    EXPECT_NEAR(ControlTranslation(cube).length(), 0.0, 1e-12);
    f.lookup.cameraManager().removeMouseController(id);
}

TEST(DesignControllers, GripsAreDrawnInTheColourOfTheirKind)
{
    ControlScene f;
    SelectedCubeWithGrips(f);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    // Vertex, Scale and Offset together: each handle in the colour its button shows.
    edit->setGripFlags(
        std::uint8_t((1u << GripsModel::VERTEX) | (1u << GripsModel::SCALE) | (1u << GripsModel::OFFSET)));
    f.send(MouseEvent::MOVE, P3(5, 5, 0));
    Buffer<ModelEditController::GripPoint> const grips = edit->grips();
    // The cube gives 8 vertex handles, 8 for scaling and 1 for the offset. More than 9 means that
    // both large groups are there.
    ASSERT_GT(grips.size(), 9u);
    Geometry const handles = edit->gripsModel().getGeometry();
    ASSERT_TRUE(handles.hasVertexProperty(VertexProperty::COLOR));
    TableColumn const& colours = handles.column(VertexProperty::COLOR);
    std::uint32_t kinds = 0;
    for (std::uint32_t v = 0; v < grips.size(); ++v)
    {
        RGBColor colour;
        // The column belongs to a table in which this geometry's vertices begin at vertexOffset(),
        // so the handle's number alone would not be the right row.
        ASSERT_TRUE(colours.get(handles.vertexOffset() + v, colour)) << v;
        EXPECT_EQ(colour, GripsModel::GripColor(grips[v].mode)) << v;
        kinds |= 1u << grips[v].mode;
    }
    // Collecting the kinds as bits shows that each of the three turned up, which the colour
    // comparison in the loop would not notice if one were missing.
    EXPECT_EQ(kinds, (1u << GripsModel::VERTEX) | (1u << GripsModel::SCALE) | (1u << GripsModel::OFFSET));
    Material const drawn = DesignTest::DrawnMaterial(f.lookup, edit->gripsModel());
    ASSERT_TRUE(drawn.isValid());
    EXPECT_EQ(drawn.getUVMode(UVType::DIFFUSE), Material::UVMode::VERTEX_COLORS);
    f.lookup.cameraManager().removeMouseController(id);
}

// No pointer event is sent here, so changing the flags must itself rebuild the handles and the
// model the views draw. The cube gives 8, 1 and 8 + 8 = 16 handles for the three cases.
TEST(DesignControllers, GripsComeAndGoWithTheGripFlagsWithoutAPointerMove)
{
    ControlScene f;
    Model const cube = SelectedCubeWithGrips(f);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    struct Case
    {
        std::uint8_t flags;
        std::uint32_t grips;
    };
    std::uint32_t const corners = cube.getGeometry().vertexCount();
    for (Case const c :
         {Case{std::uint8_t(1u << GripsModel::VERTEX), corners}, Case{std::uint8_t(1u << GripsModel::OFFSET), 1u},
          Case{std::uint8_t((1u << GripsModel::VERTEX) | (1u << GripsModel::SCALE)), corners + 8u}})
    {
        SCOPED_TRACE(int(c.flags));
        edit->setGripFlags(c.flags);
        EXPECT_EQ(edit->grips().size(), c.grips);
        ASSERT_TRUE(edit->gripsModel().isValid());
        EXPECT_EQ(edit->gripsModel().getGeometry().vertexCount(), c.grips) << "the views draw them at once";
        // Clicked off, they are gone from the views too: the handles' geometry is emptied.
        edit->setGripFlags(0);
        EXPECT_TRUE(edit->grips().isEmpty());
        EXPECT_EQ(edit->gripsModel().getGeometry().vertexCount(), 0u);
    }
}

// The first click picks the vertex and the second gives its new place. The other vertex is checked
// each time to show that the edit touches one vertex and not the model's transform.
TEST(DesignControllers, VertexOffsetMovesOneVertexAndUndoes)
{
    ControlScene f;
    Model const line =
        f.addModel(Buffer<P3>{P3(0, 0, 0), P3(4, 0, 0)}, Buffer<std::uint32_t>{0, 1}, GeometryType::LINEWORK);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    edit->setMode(ModelEditController::VERTEX_OFFSET);
    f.click(P3(4, 0, 0));
    f.click(P3(4, 3, 0));
    Buffer<P3> moved = ControlVertices(line);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_NEAR((moved[0] - P3(0, 0, 0)).length(), 0.0, 1e-9);
    EXPECT_NEAR((moved[1] - P3(4, 3, 0)).length(), 0.0, 1e-9);
    f.lookup.commandManager().undo();
    EXPECT_NEAR((ControlVertices(line)[1] - P3(4, 0, 0)).length(), 0.0, 1e-9);

    // A vertex handle dragged moves its vertex the same way.
    auto effect = std::make_unique<DefaultSelectionEffect>();
    effect->setUseGrips(true);
    f.lookup.setSelectionEffect(std::move(effect));
    edit->setMode(ModelEditController::NO_EDIT);
    edit->setGripFlags(std::uint8_t(1u << GripsModel::VERTEX));
    f.lookup.setSelected(Buffer<UUID>{line.uuid()});
    f.send(MouseEvent::MOVE, P3(-6, -6, 0));
    EXPECT_EQ(edit->grips().size(), 2u);
    f.send(MouseEvent::PRESS, P3(0, 0, 0));
    f.send(MouseEvent::DRAG, P3(0, -2, 0));
    f.send(MouseEvent::RELEASE, P3(0, -2, 0));
    EXPECT_NEAR((ControlVertices(line)[0] - P3(0, -2, 0)).length(), 0.0, 1e-9);
    // The earlier edit of this vertex was undone, so it is back at (4, 0, 0) and the handle drag
    // must leave it there.
    EXPECT_NEAR((ControlVertices(line)[1] - P3(4, 0, 0)).length(), 0.0, 1e-9);
    f.lookup.cameraManager().removeMouseController(id);
}

TEST(DesignControllers, LineWidthFollowsTheDragAndUndoes)
{
    ControlScene f;
    Model const line =
        f.addModel(Buffer<P3>{P3(0, 0, 0), P3(4, 0, 0)}, Buffer<std::uint32_t>{0, 1}, GeometryType::LINEWORK);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    f.lookup.setSelected(Buffer<UUID>{line.uuid()});
    edit->setMode(ModelEditController::LINE_WIDTH);
    // The press is well off the line, as the width goes to the selected model. It follows the way
    // the pointer travels up the window: 30 pixels give 3.0 and 20 give 2.0, a tenth for each
    // pixel.
    Vector<2, float> const press = f.pixel(P3(-5, -5, 0));
    MouseEvent event;
    event.button = MouseEvent::LEFT;
    event.type = MouseEvent::PRESS;
    event.position = press;
    f.window.createEvent(event);
    event.type = MouseEvent::DRAG;
    event.position = Vector<2, float>(press[0], press[1] - 30.0f);
    f.window.createEvent(event);
    EXPECT_NEAR(line.getGeometry().thickness(), 3.0, 1e-4);
    edit->cancel();
    EXPECT_EQ(line.getGeometry().thickness(), 0.0);

    event.type = MouseEvent::PRESS;
    event.position = press;
    f.window.createEvent(event);
    // No DRAG comes between, so the release has to use its own position for the final width.
    event.type = MouseEvent::RELEASE;
    event.position = Vector<2, float>(press[0], press[1] - 20.0f);
    f.window.createEvent(event);
    EXPECT_NEAR(line.getGeometry().thickness(), 2.0, 1e-4);
    EXPECT_EQ(line.getGeometry().thicknessMode(), Geometry::polyline_thickness);
    f.lookup.commandManager().undo();
    EXPECT_EQ(line.getGeometry().thickness(), 0.0);
    // The undo brings back the thickness mode along with the value; with the mode left at polyline
    // the line would not be as it was before the edit.
    EXPECT_EQ(line.getGeometry().thicknessMode(), Geometry::no_thickness);
    f.lookup.cameraManager().removeMouseController(id);
}

// --- Step modes, touch and callbacks -------------------------------------------------------------------

TEST(DesignControllers, StepModesTurnRaiseAndFlattenTheirPoints)
{
    using G = GeometryMaker;
    struct Case
    {
        G::GeometryCreateMode mode;
        Buffer<G::GeometrySpecMode> specs;
        Buffer<P3> steps;
        Buffer<P3> expected; // the vertices, or for a box its size
    };
    // In the turned rectangle the side runs along (1, 1). The far corner (0, 2) lies (1, 1) along
    // that side and (-1, 1) across it, which gives the fourth corner (-1, 1). In the first box the
    // point (5, 7) is 3 and 4 away from (2, 3), so the height is 5; on the normal it is the z of
    // 4.
    Case const cases[] = {
        // An orientation step turns the rectangle's sides toward its point and is no corner itself.
        {G::RECTANGLE,
         {G::BOUNDS_CORNER, G::ORIENTATION, G::EDGE_POINT},
         {P3(0, 0, 0), P3(1, 1, 0), P3(0, 2, 0)},
         {P3(0, 0, 0), P3(1, 1, 0), P3(0, 2, 0), P3(-1, 1, 0)}},
        // On a tool without sides to turn it is an ordinary vertex.
        {G::TRIANGLE,
         {G::EDGE_POINT, G::ORIENTATION},
         {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0)},
         {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0)}},
        // A point on the normal keeps only its height above the point before; one on the plane its x and y.
        {G::POLYLINE,
         {G::EDGE_POINT, G::POINT_ON_NORMAL, G::POINT_ON_PLANE},
         {P3(0, 0, 1), P3(3, 4, 3), P3(3, 4, 7)},
         {P3(0, 0, 1), P3(0, 0, 3), P3(3, 4, 1)}},
        // A box's height point on the base plane gives its distance from the second corner.
        {G::BOX,
         {G::BOUNDS_CORNER, G::EDGE_POINT, G::POINT_ON_PLANE},
         {P3(0, 0, 0), P3(2, 3, 0), P3(5, 7, 4)},
         {P3(2, 3, 5)}},
        {G::BOX,
         {G::BOUNDS_CORNER, G::EDGE_POINT, G::POINT_ON_NORMAL},
         {P3(0, 0, 0), P3(2, 3, 0), P3(5, 7, 4)},
         {P3(2, 3, 4)}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        Buffer<P3> vertices;
        Buffer<std::uint32_t> indices;
        bool triangles = false;
        // Built straight from the steps with no window or snapping in between, so heights that a
        // click from above could not give can be tried as well.
        ASSERT_TRUE(G::BuildShape(c.mode, c.specs, c.steps, false, vertices, indices, triangles));
        if (c.mode == G::BOX)
        {
            P3 low = vertices[0], high = vertices[0];
            for (P3 const& v : vertices)
                for (unsigned a = 0; a < 3; ++a)
                {
                    low[a] = std::min(low[a], v[a]);
                    high[a] = std::max(high[a], v[a]);
                }
            EXPECT_NEAR((high - low - c.expected[0]).length(), 0.0, 1e-9);
            continue;
        }
        ASSERT_EQ(vertices.size(), c.expected.size());
        for (std::uint32_t i = 0; i < vertices.size(); ++i)
            EXPECT_NEAR((vertices[i] - c.expected[i]).length(), 0.0, 1e-9) << i;
    }
    // An orientation step costs an extra point on a shape with sides to turn: 2 + 1 for the
    // rectangle and 3 + 2 for the box. It changes nothing for a triangle, and 0 means that the
    // shape is open until it is finished.
    EXPECT_EQ(G::PointsPerShape(G::RECTANGLE, {G::BOUNDS_CORNER, G::ORIENTATION}), 3u);
    EXPECT_EQ(G::PointsPerShape(G::TRIANGLE, {G::EDGE_POINT, G::ORIENTATION}), 3u);
    EXPECT_EQ(G::PointsPerShape(G::BOX, {G::CENTER_POINT, G::ORIENTATION, G::ORIENTATION}), 5u);
    EXPECT_EQ(G::PointsPerShape(G::POLYLINE, {G::ORIENTATION}), 0u);

    // Through clicks: the turned rectangle needs its third click; the properties callback hears only of the
    // end of the drawing, so nothing opens over the view between the clicks.
    ControlScene f;
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    Buffer<bool> told;
    Buffer<UUID> shown;
    maker.setPropertiesCallback(
        [&](bool show)
        {
            told.add(show);
            // Asks the maker something from inside its own callback, which would block for good if
            // the maker held its locks during the call.
            shown.add(maker.modelUnderConstruction());
        });
    maker.setSpecMode({G::BOUNDS_CORNER, G::ORIENTATION, G::EDGE_POINT});
    maker.setMode(G::RECTANGLE);
    f.click(P3(0, 0, 0));
    f.click(P3(1, 1, 0));
    EXPECT_TRUE(maker.createdModels().isEmpty());
    f.send(MouseEvent::MOVE, P3(0, 2, 0));
    EXPECT_TRUE(told.isEmpty());
    f.click(P3(0, 2, 0));
    ASSERT_EQ(maker.createdModels().size(), 1u);
    Buffer<P3> const corners = ControlVertices(f.lookup.model(maker.createdModels()[0]));
    ASSERT_EQ(corners.size(), 4u);
    // Corner 1 is where the orientation click was, so the first side of the finished rectangle
    // points at it.
    EXPECT_NEAR((corners[1] - P3(1, 1, 0)).length(), 0.0, 1e-9);
    EXPECT_NEAR((corners[2] - P3(0, 2, 0)).length(), 0.0, 1e-9);
    maker.finish();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0]);
    f.lookup.cameraManager().removeMouseController(id);
}

// Follows the ids of the maker's models through several shapes. One exists while a tool is on, it
// turns into a created model when the shape is complete, and an unused one is removed from the
// lookup together with the tool.
TEST(DesignControllers, TheModelOfTheNextShapeIsThereFromTheToolOnAndGoesWithItWhileEmpty)
{
    ControlScene f;
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    // Chosen, however the mode is set, the tool has its model before the first click; it is no created model yet.
    maker.create_mode.set(GeometryMaker::POLYGON);
    UUID const first = maker.modelUnderConstruction();
    ASSERT_NE(first, UUID());
    EXPECT_TRUE(f.lookup.hasModelID(first));
    EXPECT_TRUE(maker.createdModels().isEmpty());
    // The clicks and the pointer's preview draw into that same model.
    for (P3 const& at : {P3(0, 0, 0), P3(4, 0, 0), P3(4, 3, 0)})
    {
        f.send(MouseEvent::MOVE, at);
        f.click(at);
        EXPECT_EQ(maker.modelUnderConstruction(), first);
    }
    EXPECT_EQ(maker.createdModels(), Buffer<UUID>{first});
    // Finished with the tool still on, the next shape's model is there at once; the tool put away drops it.
    maker.finish();
    // The next shape must get a model of its own. If it reused the first id, the following clicks
    // would redraw the finished polygon.
    UUID const next = maker.modelUnderConstruction();
    ASSERT_NE(next, UUID());
    EXPECT_NE(next, first);
    EXPECT_EQ(maker.createdModels(), Buffer<UUID>{first});
    maker.setMode(GeometryMaker::NO_TOOL);
    EXPECT_EQ(maker.modelUnderConstruction(), UUID());
    EXPECT_FALSE(f.lookup.hasModelID(next));
    EXPECT_TRUE(f.lookup.hasModelID(first));
    // A fixed shape done by its last click leaves the next one's model open; cancel and Escape leave none.
    maker.setMode(GeometryMaker::TRIANGLE);
    for (P3 const& at : {P3(10, 0, 0), P3(14, 0, 0), P3(14, 3, 0)})
        f.click(at);
    ASSERT_EQ(maker.createdModels().size(), 2u);
    UUID const after_triangle = maker.modelUnderConstruction();
    EXPECT_NE(after_triangle, UUID());
    EXPECT_NE(after_triangle, maker.createdModels()[1]);
    // The key is handed to the maker directly, as it is not registered with the key controller in
    // this test.
    EXPECT_TRUE(maker.processKeyEvent(KeyEvent(256, 0, KeyEvent::PRESSED), &f.lookup, f.camera.get()));
    EXPECT_EQ(maker.mode(), GeometryMaker::NO_TOOL);
    EXPECT_FALSE(f.lookup.hasModelID(after_triangle));
    for (UUID const& made : maker.createdModels())
        EXPECT_TRUE(f.lookup.hasModelID(made));
    f.lookup.cameraManager().removeMouseController(id);
}

// The empty model that a tool keeps ready comes and goes without the user having drawn anything,
// so it must neither mark the project as changed nor leave something to undo.
TEST(DesignControllers, TheToolsEmptyModelIsNoChangeOfTheProjectButItsShapeIs)
{
    ControlScene f;
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    // Setting up the scene is a change too. This update takes it in first, so that the time read
    // next is a settled one to compare with.
    f.lookup.update(Time::SystemTime(), {});
    Time const settled = f.lookup.change_time.get();
    ASSERT_FALSE(f.lookup.commandManager().canUndo());
    // Turned on and put away, on another tool and off again: the empty model comes and goes unmarked.
    for (GeometryMaker::GeometryCreateMode const mode : {GeometryMaker::POLYGON, GeometryMaker::TRIANGLE})
    {
        maker.create_mode.set(mode);
        ASSERT_NE(maker.modelUnderConstruction(), UUID());
        f.lookup.update(Time::SystemTime(), {});
        EXPECT_EQ(f.lookup.change_time.get(), settled) << "tool on";
        // Put away as the draw panel does: the drawing ended first (finished or cancelled), then the mode off.
        if (mode == GeometryMaker::POLYGON)
            maker.finish();
        else
            maker.cancel();
        maker.create_mode.set(GeometryMaker::NO_TOOL);
        f.lookup.update(Time::SystemTime(), {});
        EXPECT_EQ(f.lookup.change_time.get(), settled) << "tool off";
    }
    EXPECT_FALSE(f.lookup.commandManager().canUndo()) << "no undo step";
    // The shape drawn into it is a change.
    maker.create_mode.set(GeometryMaker::POLYGON);
    for (P3 const& at : {P3(0, 0, 0), P3(4, 0, 0), P3(4, 3, 0)})
    {
        f.send(MouseEvent::MOVE, at);
        f.click(at);
    }
    ASSERT_EQ(maker.createdModels().size(), 1u);
    f.lookup.update(Time::SystemTime(), {});
    EXPECT_GT(f.lookup.change_time.get(), settled);
    f.lookup.cameraManager().removeMouseController(id);
}

// Checks the faces by sums over the triangles. The area shows holes, overlaps and a filled notch,
// and the sign of the volume shows which way the faces of a solid are turned.
TEST(DesignControllers, DrawnFacesCoverTheirOutlineLookUpAndOutAndShowFromBothSides)
{
    using G = GeometryMaker;
    struct Case
    {
        char const* name;
        G::GeometryCreateMode mode;
        Buffer<G::GeometrySpecMode> specs;
        Buffer<P3> steps;
        double size; // the area of a flat shape, the volume of a solid
    };
    // Kept as a double so that the divisions in the next line are not done in integers.
    double const n = G::CircleSegments;
    // The area of a regular polygon with n corners on a circle of radius 2, a little less than the
    // 4π of the full disc. The cylinder is this times its height of 3; the cone is a third of
    // that, so the disc itself.
    double const disc = n / 2.0 * std::sin(2.0 * std::numbers::pi / n) * 4.0; // radius 2
    // Expected sizes: each L is a 4 by 4 square less a 3 by 3 notch, 16 - 9 = 7. The sloped square
    // is 2 wide and 2√2 long, so 4√2. The sunk solids go down from their base and must still come
    // out positive.
    Case const cases[] = {
        {"anticlockwise polygon", G::POLYGON, {}, {P3(0, 0, 0), P3(4, 0, 0), P3(4, 3, 0), P3(0, 3, 0)}, 12.0},
        {"clockwise polygon", G::POLYGON, {}, {P3(0, 0, 0), P3(0, 3, 0), P3(4, 3, 0), P3(4, 0, 0)}, 12.0},
        // An L begun at a corner from which not all of it is seen: a fan from there covers its notch.
        {"concave polygon",
         G::POLYGON,
         {},
         {P3(4, 1, 0), P3(1, 1, 0), P3(1, 4, 0), P3(0, 4, 0), P3(0, 0, 0), P3(4, 0, 0)},
         7.0},
        {"concave clockwise polygon",
         G::POLYGON,
         {},
         {P3(4, 1, 0), P3(4, 0, 0), P3(0, 0, 0), P3(0, 4, 0), P3(1, 4, 0), P3(1, 1, 0)},
         7.0},
        {"clockwise polygon on a slope",
         G::POLYGON,
         {},
         {P3(0, 0, 0), P3(0, 2, 0), P3(2, 2, 2), P3(2, 0, 2)},
         4.0 * std::numbers::sqrt2},
        {"clockwise triangle", G::TRIANGLE, {}, {P3(0, 0, 0), P3(0, 3, 0), P3(4, 0, 0)}, 6.0},
        {"box raised",
         G::BOX,
         {G::BOUNDS_CORNER, G::EDGE_POINT, G::POINT_ON_NORMAL},
         {P3(0, 0, 0), P3(2, 3, 0), P3(5, 7, 4)},
         24.0},
        {"box sunk",
         G::BOX,
         {G::BOUNDS_CORNER, G::EDGE_POINT, G::POINT_ON_NORMAL},
         {P3(0, 0, 0), P3(2, 3, 0), P3(5, 7, -4)},
         24.0},
        {"cylinder sunk",
         G::CYLINDER,
         {G::CENTER_POINT, G::EDGE_POINT, G::POINT_ON_NORMAL},
         {P3(0, 0, 0), P3(2, 0, 0), P3(2, 0, -3)},
         disc * 3.0},
        {"cone sunk",
         G::CONE,
         {G::CENTER_POINT, G::EDGE_POINT, G::POINT_ON_NORMAL},
         {P3(0, 0, 0), P3(2, 0, 0), P3(2, 0, -3)},
         disc},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Buffer<P3> vertices;
        Buffer<std::uint32_t> indices;
        bool triangles = false;
        ASSERT_TRUE(G::BuildShape(c.mode, c.specs, c.steps, true, vertices, indices, triangles));
        ASSERT_TRUE(triangles);
        ASSERT_EQ(indices.size() % 3, 0u);
        bool const flat = c.mode == G::POLYGON || c.mode == G::TRIANGLE;
        double area = 0.0, volume = 0.0;
        std::uint32_t facing_down = 0;
        for (std::uint32_t t = 0; t < indices.size(); t += 3)
        {
            P3 const& a = vertices[indices[t]];
            P3 const& b = vertices[indices[t + 1]];
            P3 const& d = vertices[indices[t + 2]];
            P3 const normal = (b - a).cross(d - a);
            area += normal.length() / 2.0;
            // The signed volume of the tetrahedron between the origin and the triangle. Summed
            // over a closed surface this gives the volume enclosed, positive when the faces point
            // outward; a box with its faces turned in would give -24 instead of 24.
            volume += a.dot(b.cross(d)) / 6.0;
            // Written as a negation so that a triangle without an area, whose normal is 0, counts
            // as well.
            if (!(normal[2] > 0.0))
                ++facing_down;
        }
        if (flat)
        {
            // Covered once, every face toward the sky whichever way the outline was clicked.
            EXPECT_NEAR(area, c.size, 1e-9);
            EXPECT_EQ(facing_down, 0u);
        }
        else
            EXPECT_NEAR(volume, c.size, 1e-9) << "faces turned outward";
    }

    // A flat shape is drawn from below too; its vertices keep the order they were clicked in.
    ControlScene f;
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    KeyController::DefaultKeyController().addController(id, &maker);
    maker.setMode(G::POLYGON);
    // Clicked clockwise as seen from above. The faces are turned to look up by their indices, so
    // the vertices can still be expected in the order of the clicks.
    Buffer<P3> const clockwise{P3(-3, -3, 0), P3(-3, 3, 0), P3(3, 3, 0), P3(3, -3, 0)};
    for (P3 const& p : clockwise)
        f.click(p);
    EXPECT_TRUE(ControlKey(257, f));
    ASSERT_EQ(maker.createdModels().size(), 1u);
    Model const polygon = f.lookup.model(maker.createdModels()[0]);
    Buffer<P3> const corners = ControlVertices(polygon);
    ASSERT_EQ(corners.size(), clockwise.size());
    for (std::uint32_t i = 0; i < corners.size(); ++i)
        EXPECT_NEAR((corners[i] - clockwise[i]).length(), 0.0, 1e-9) << i;
    Material const drawn = DesignTest::DrawnMaterial(f.lookup, polygon);
    ASSERT_TRUE(drawn.isValid());
    EXPECT_TRUE(drawn.getProperty<bool>(Material::PropertyCell(Material::TWO_SIDED)));
    f.lookup.cameraManager().removeMouseController(id);
    f.lookup.cameraManager().removeKeyController(id);
}

// On touch there is no hover and no click: a point is chosen by sliding and placed where the
// finger was last seen. The controllers know the lift as a LEAVE with the left button.
TEST(DesignControllers, TouchPlacesThePointWhereTheFingerLifts)
{
    ControlScene f;
    auto const lift = [&](std::uint32_t button = MouseEvent::LEFT)
    {
        MouseEvent event;
        // No position is set, so the point has to come from the last DRAG before it.
        event.type = MouseEvent::LEAVE;
        event.button = button;
        event.window = &f.window;
        f.window.createEvent(event);
    };
    GeometryMaker maker(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &maker);
    maker.setIsTouch(true);
    maker.setMode(GeometryMaker::POLYLINE);
    f.send(MouseEvent::DRAG, P3(-2, 0, 0));
    EXPECT_EQ(maker.pointCount(), 0u);
    lift();
    EXPECT_EQ(maker.pointCount(), 1u);
    // Two drags before the lift show that the later one counts: the placed point is (2, 3) and not
    // (1, 1).
    f.send(MouseEvent::DRAG, P3(1, 1, 0));
    f.send(MouseEvent::DRAG, P3(2, 3, 0));
    EXPECT_EQ(maker.pointCount(), 1u);
    lift();
    ASSERT_EQ(maker.pointCount(), 2u);
    EXPECT_NEAR((maker.placedPoints()[1].location - P3(2, 3, 0)).length(), 0.0, 1e-9);
    // A mouse drag that ends with its button let go, or with the pointer leaving the window, places nothing.
    f.send(MouseEvent::DRAG, P3(4, 4, 0));
    lift(MouseEvent::NO_BUTTON);
    EXPECT_EQ(maker.pointCount(), 2u);
    f.send(MouseEvent::PRESS, P3(4, 4, 0));
    f.send(MouseEvent::DRAG, P3(5, 4, 0));
    // The RELEASE ends this drag, so the LEAVE after it finds nothing to place even though it
    // carries the left button.
    f.send(MouseEvent::RELEASE, P3(5, 4, 0));
    lift();
    EXPECT_EQ(maker.pointCount(), 2u);
    maker.cancel();
    maker.setMode(GeometryMaker::NO_TOOL);
    f.lookup.cameraManager().removeMouseController(id);

    MeasurementManager measure(&f.lookup);
    f.lookup.cameraManager().addMouseController(id, &measure);
    measure.setIsTouch(true);
    measure.setMode(MeasurementManager::DISTANCE);
    f.send(MouseEvent::DRAG, P3(0, 0, 0));
    lift();
    f.send(MouseEvent::DRAG, P3(3, 4, 0));
    lift();
    DistanceMeasureModel const distance = f.lookup.model(measure.currentObject());
    ASSERT_TRUE(distance.isValid());
    EXPECT_NEAR((distance.measurementLine()[1] - P3(3, 4, 0)).length(), 0.0, 1e-9);
    f.lookup.cameraManager().removeMouseController(id);
}

// Undo inside the measuring tool works in stages: it first takes back points of the measurement
// under way, then the newest finished one, and it stops at a change that somebody else made later.
TEST(DesignControllers, MeasuringHoldsTheCommandLockAndUndoesItsOwnSteps)
{
    ControlScene f;
    MeasurementManager measure(&f.lookup);
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, &measure);
    Buffer<bool> told;
    measure.setSelectionCallback([&](bool made) { told.add(made); });
    measure.setMode(MeasurementManager::DISTANCE);

    // A started measurement holds the lock; undo takes its point back and lets the lock go.
    f.click(P3(0, 0, 0));
    EXPECT_TRUE(measure.hasCommandLock());
    EXPECT_TRUE(f.lookup.isCommandLocked());
    measure.undo();
    EXPECT_EQ(measure.pointCount(), 0u);
    EXPECT_FALSE(f.lookup.isCommandLocked());

    f.click(P3(0, 0, 0));
    f.click(P3(3, 4, 0));
    EXPECT_FALSE(measure.hasCommandLock());
    UUID const first = measure.currentObject();
    ASSERT_TRUE(f.lookup.hasModelID(first));
    // The callback hears true once, last, when the second click completes the measurement; the
    // calls before it say that nothing is made yet.
    EXPECT_EQ(told, (Buffer<bool>{false, false, true}));

    // Without points undo takes back the newest measurement made here.
    measure.undo();
    EXPECT_FALSE(f.lookup.hasModelID(first));
    EXPECT_TRUE(measure.measurementModelIDs().isEmpty());

    // A newer change of someone else is not undone by it.
    f.click(P3(0, 0, 0));
    f.click(P3(0, 2, 0));
    UUID const second = measure.currentObject();
    Model const cube = f.addCube();
    // Records an undo step for the cube that does not come from the measuring tool. Being the
    // newest, it stands in front of the measurement, so undo here must leave both alone instead of
    // taking back the wrong one.
    MadeModelsCommand::Record(&f.lookup, Buffer<UUID>{cube.uuid()}, TranslatedString("Other"));
    measure.undo();
    EXPECT_TRUE(f.lookup.hasModelID(second));
    EXPECT_TRUE(f.lookup.hasModelID(cube.uuid()));

    // Release lets go of the measurement under way.
    f.click(P3(1, 1, 0));
    EXPECT_TRUE(f.lookup.isCommandLocked());
    measure.release();
    EXPECT_EQ(measure.pointCount(), 0u);
    EXPECT_FALSE(f.lookup.isCommandLocked());

    // Escape lets go of it too and ends measuring; with measuring ended the key is left to others.
    KeyController::DefaultKeyController().addController(id, &measure);
    f.click(P3(1, 1, 0));
    EXPECT_TRUE(f.lookup.isCommandLocked());
    // The release of the key is not taken and the measurement goes on; the press sent next ends
    // it.
    EXPECT_FALSE(measure.processKeyEvent(KeyEvent(256, 0, KeyEvent::RELEASED), &f.lookup, f.camera.get()));
    EXPECT_TRUE(ControlKey(256, f));
    EXPECT_EQ(measure.mode(), MeasurementManager::NO_MEASURE);
    EXPECT_EQ(measure.pointCount(), 0u);
    EXPECT_FALSE(f.lookup.isCommandLocked());
    f.click(P3(2, 2, 0));
    EXPECT_EQ(measure.pointCount(), 0u);
    EXPECT_FALSE(ControlKey(256, f));
    EXPECT_TRUE(f.lookup.hasModelID(second));
    f.lookup.cameraManager().removeKeyController(id);
    f.lookup.cameraManager().removeMouseController(id);
}

TEST(DesignControllers, CameraAtALocationOnlyLooksAround)
{
    ControlScene f;
    DynamicPointer<MouseController> controller = f.window.getMouseController();
    ASSERT_TRUE(controller);
    // Puts the camera back to the same place, drags with the given input mode and returns how far
    // the position and the orientation changed. Starting alike is what makes the two modes
    // comparable.
    auto const drag = [&](std::uint8_t mode)
    {
        controller->setInputMode(mode);
        f.camera->setOrientation(P3(0.0, -12000.0, 0.0));
        f.camera->setLookat(P3(0.0, 0.0, 0.0));
        f.camera->setPosition(P3(0.0, -10.0, 10.0));
        P3 const position = f.camera->getPosition();
        P3 const orientation = f.camera->getOrientation();
        MouseEvent event;
        event.button = MouseEvent::LEFT;
        event.window = &f.window;
        // The two DRAG events have the same position, so the second adds no travel of its own.
        for (std::uint32_t type : {MouseEvent::PRESS, MouseEvent::DRAG, MouseEvent::DRAG, MouseEvent::RELEASE})
        {
            event.type = type;
            event.position =
                type == MouseEvent::PRESS ? Vector<2, float>(200.0f, 200.0f) : Vector<2, float>(260.0f, 210.0f);
            f.window.createEvent(event);
        }
        return std::make_pair((f.camera->getPosition() - position).length(),
                              (f.camera->getOrientation() - orientation).length());
    };
    auto const orbit = drag(8);
    // The first mode carries the camera around and moves it. In the second the position has to
    // stay and just the direction may change.
    EXPECT_GT(orbit.first, 1e-3);
    auto const look = drag(5);
    EXPECT_NEAR(look.first, 0.0, 1e-9);
    EXPECT_GT(look.second, 1e-3);

    // The wheel zooms where the camera stands.
    P3 const position = f.camera->getPosition();
    double const zoom = f.camera->getZoomMultiplier();
    MouseEvent wheel;
    wheel.type = MouseEvent::WHEEL;
    wheel.position = Vector<2, float>(50.0f, 50.0f);
    wheel.delta = Vector<2, float>(0.0f, 120.0f);
    wheel.window = &f.window;
    f.window.createEvent(wheel);
    EXPECT_NEAR((f.camera->getPosition() - position).length(), 0.0, 1e-9);
    EXPECT_NEAR(f.camera->getZoomMultiplier(), zoom * 1.25, 1e-9);
}

// The original transform comes from the first of three sources that has one: a transform set by
// the caller, the active model's own, or the identity.
TEST(DesignControllers, TheOriginalTransformIsTheOneSetElseTheActiveModelsOwn)
{
    ControlScene f;
    Model const cube = f.addCube();
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    EXPECT_EQ(edit->originalTransform(), (Matrix<double, 4, 4>::Identity())) << "none is known yet";
    Matrix<double, 4, 4> const moved = Matrix<double, 4, 4>::Translation(Vector<3, double>{2.0, 0.0, 0.0});
    cube.setTransform(moved);
    edit->setActiveModel(cube.uuid());
    EXPECT_EQ(edit->originalTransform(), moved);
    Matrix<double, 4, 4> const doubled = Matrix<double, 4, 4>::Identity().scale(Vector<3, double>{2.0, 1.0, 1.0});
    // Twice the length along x alone, so that the (0, 0) and (1, 1) entries after the placement
    // tell whether the transform was really the start.
    edit->setOriginalTransform(doubled);
    EXPECT_EQ(edit->originalTransform(), doubled);

    // The placement starts from it: the cube is placed at twice its length.
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    edit->setMode(ModelEditController::PLACE);
    f.click(P3(-3, 4, 0));
    EXPECT_NEAR(cube.getTransform()(0, 0), 2.0, 1e-12);
    EXPECT_NEAR(cube.getTransform()(1, 1), 1.0, 1e-12);
    f.lookup.cameraManager().removeMouseController(id);
    edit->reset();
    // The cube still has a transform of its own, so the identity here means that reset forgot the
    // active model as well as the transform that was set.
    EXPECT_EQ(edit->originalTransform(), (Matrix<double, 4, 4>::Identity()));
}

namespace
{
/// A model function that takes the keys it is offered when told to.
class KeyTakingFunction : public ModelFunction
{
  public:
    KeyTakingFunction() : ModelFunction(TranslatedString("Keys"), String("keys"), UUID::CreateUUID("Key Taker")) {}
    // Counts the offers whether or not it takes the key, so a test can tell a key that was
    // declined from one that did not arrive.
    bool processKeyEvent(KeyEvent const&, DesignObjectLookup*, Camera*) override
    {
        ++offered;
        return takes;
    }
    int offered = 0;
    bool takes = true;
};
} // namespace

TEST(DesignControllers, EditControllerKeysEndTheCommandOrReachTheActiveFunction)
{
    ControlScene f;
    DynamicPointer<ModelEditController> const edit = f.lookup.editManager();
    int finished = 0;
    int cancelled = 0;
    // The conditional picks which counter to raise, so each end of an edit is counted once on one
    // side.
    edit->setFinishCallback([&](bool abandoned, UUID) { ++(abandoned ? cancelled : finished); });
    KeyEvent const enter(257, 0, KeyEvent::PRESSED);
    KeyEvent const escape(256, 0, KeyEvent::PRESSED);
    KeyEvent const letter('A', 0, KeyEvent::PRESSED);
    EXPECT_FALSE(edit->processKeyEvent(enter, &f.lookup, nullptr)) << "no command runs";

    edit->setMode(ModelEditController::TRANSLATE);
    EXPECT_FALSE(edit->processKeyEvent(KeyEvent(257, 0, KeyEvent::RELEASED), &f.lookup, nullptr));
    EXPECT_TRUE(edit->processKeyEvent(enter, &f.lookup, nullptr));
    EXPECT_EQ(finished, 1);
    // Enter finished the command but left the tool on; that is why Escape still has something to
    // end here and is taken.
    EXPECT_TRUE(edit->processKeyEvent(escape, &f.lookup, nullptr));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(edit->mode(), ModelEditController::NO_EDIT) << "Escape ends the tool";
    EXPECT_FALSE(edit->processKeyEvent(escape, &f.lookup, nullptr)) << "no tool left to end";
    edit->setMode(ModelEditController::TRANSLATE);
    EXPECT_FALSE(edit->processKeyEvent(letter, &f.lookup, nullptr)) << "no function to take it";

    auto* const function = new KeyTakingFunction();
    // The pointer type takes ownership of the function; the raw pointer is kept to change its
    // answer and to read its counter.
    edit->addEditFunction(DynamicPointer<ModelFunction>(function));
    edit->setActiveEditFunction(function->id());
    EXPECT_TRUE(edit->processKeyEvent(letter, &f.lookup, nullptr));
    function->takes = false;
    EXPECT_FALSE(edit->processKeyEvent(letter, &f.lookup, nullptr));
    EXPECT_EQ(function->offered, 2);
    EXPECT_TRUE(edit->processKeyEvent(escape, &f.lookup, nullptr)) << "Escape stays the controller's";
    // Still 2: Escape was used by the controller and not offered to the function, so a function
    // cannot keep the user in a tool.
    EXPECT_EQ(function->offered, 2);
    edit->setMode(ModelEditController::TRANSLATE);

    // Registered with the default key controller, it is offered keys like any other.
    UUID const id = UUID::CreateUUID();
    KeyController::DefaultKeyController().addController(id, edit.get());
    EXPECT_TRUE(KeyController::DefaultKeyController().processKeyEvent(enter, &f.lookup, nullptr));
    f.lookup.cameraManager().removeKeyController(id);
    // The callback counts into locals of this test, so it is taken off while they still exist; the
    // edit controller lives on with the lookup.
    edit->setFinishCallback({});
    edit->setActiveEditFunction(UUID());
    edit->setMode(ModelEditController::NO_EDIT);
}

namespace
{
/// A square plate 10 m below the camera, away from the point straight under it, selected for the edit
/// controller, which takes the view's pointer.
struct PlateEdit
{
    PlateEdit()
    {
        f.lookup.cameraManager().addMouseController(id, edit.get());
        f.lookup.setSelected(Buffer<UUID>{plate.uuid()});
    }
    // Runs before the members are destroyed, so the controller is taken out while the scene and
    // the edit pointer still exist.
    ~PlateEdit() { f.lookup.cameraManager().removeMouseController(id); }

    // The plate and the edit controller both come from the scene, so it has to be declared before
    // them. The constructor's body then finds them all ready.
    ControlScene f;
    Model const plate = f.addModel(Buffer<P3>{P3(2, -2, 10), P3(6, -2, 10), P3(6, 2, 10), P3(2, 2, 10)},
                                   Buffer<std::uint32_t>{0, 1, 2, 0, 2, 3}, GeometryType::TRIANGLES);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
};
} // namespace

TEST(DesignControllers, TranslateAndRotateKeepTheGrabbedPointUnderThePointer)
{
    // The pointer leaves the plate (it is no place to snap to while it moves), so only the level of the point
    // grabbed gives depth.
    PlateEdit plate_edit;
    ControlScene& f = plate_edit.f;
    Model const& plate = plate_edit.plate;
    DynamicPointer<ModelEditController> const& edit = plate_edit.edit;

    edit->setMode(ModelEditController::TRANSLATE);
    f.send(MouseEvent::PRESS, P3(6, 0, 10));
    f.send(MouseEvent::DRAG, P3(8, 0.5, 10));
    f.send(MouseEvent::DRAG, P3(9, 1, 10));
    f.send(MouseEvent::RELEASE, P3(9, 1, 10));
    // The plate's level is 10 m from the camera and the ground 20 m, so the same pixels span twice
    // as much on the ground. Followed there, the drag would come out as (6, 2) instead of (3, 1).
    EXPECT_NEAR((ControlTranslation(plate) - P3(3, 1, 0)).length(), 0.0, 1e-9);
    f.lookup.commandManager().undo();
    EXPECT_NEAR(ControlTranslation(plate).length(), 0.0, 1e-12);

    // A quarter turn of the pointer around the plate's centre turns the plate a quarter.
    edit->setMode(ModelEditController::ROTATE);
    f.send(MouseEvent::PRESS, P3(6, 0, 10));
    f.send(MouseEvent::DRAG, P3(5.5, 1.5, 10));
    // Seen from the centre (4, 0) the pointer goes from 0° at (6, 0) over 45° to 90° at (4, 2).
    // The corner (2, -2) then turns into (6, -2), and (6, -2) into (6, 2).
    f.send(MouseEvent::RELEASE, P3(4, 2, 10));
    Buffer<P3> const turned = ControlVertices(plate);
    ASSERT_EQ(turned.size(), 4u);
    // The turn is the angle the pointer swept; its place on screen is held in single precision.
    EXPECT_NEAR((turned[0] - P3(6, -2, 10)).length(), 0.0, 1e-6);
    EXPECT_NEAR((turned[1] - P3(6, 2, 10)).length(), 0.0, 1e-6);
}

TEST(DesignControllers, ADragGoingAboveTheHorizonStaysWhereTheGroundWasLastUnderThePointer)
{
    // A plate on the ground, the slanted view zoomed far away: its top rows look above the horizon.
    ControlScene f;
    ControlZoomFarAway(f);
    f.camera->setShowGrid(false);
    Vector<2, double> const grab{200.0, 300.0}, over_ground{260.0, 330.0}, sky{200.0, 5.0};
    SnapController snaps(&f.lookup);
    // The ground points are looked up before the plate exists, so neither can snap to it. The
    // hidden grid keeps them exactly under their pixels.
    P3 const grabbed = snaps.snapPixel(grab, *f.camera).location;
    P3 const reached = snaps.snapPixel(over_ground, *f.camera).location;
    ASSERT_FALSE(snaps.snapPixel(sky, *f.camera).hasLocation());
    Buffer<P3> plate;
    for (P3 const& corner : {P3(-1, -1, 0), P3(1, -1, 0), P3(1, 1, 0), P3(-1, 1, 0)})
        plate.add(grabbed + corner);
    Model const model = f.addModel(plate, Buffer<std::uint32_t>{0, 1, 2, 0, 2, 3}, GeometryType::TRIANGLES);
    DynamicPointer<ModelEditController> const edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    f.lookup.setSelected(Buffer<UUID>{model.uuid()});
    edit->setMode(ModelEditController::TRANSLATE);
    ControlClickAt(f, grab, MouseEvent::PRESS);
    ControlClickAt(f, over_ground, MouseEvent::DRAG);
    // The last place with ground under it counts. Both the preview and the release in the sky must
    // keep the move reached there.
    ControlClickAt(f, sky, MouseEvent::DRAG);
    EXPECT_NEAR((ControlTranslation(model) - (reached - grabbed)).length(), 0.0, 1e-6) << "while dragged";
    ControlClickAt(f, sky, MouseEvent::RELEASE);
    EXPECT_NEAR((ControlTranslation(model) - (reached - grabbed)).length(), 0.0, 1e-6) << "let go";
    f.lookup.cameraManager().removeMouseController(id);
    edit->setMode(ModelEditController::NO_EDIT);
}

TEST(DesignControllers, AGripDraggedOverNothingTakesAGridCrossingOnlyWithinReach)
{
    // A plate 10 m below the camera: on its level 1 m of the grid spans twice the pixels it spans on the
    // ground, so a pointer over a ground crossing may lie half a step away from every crossing on that level.
    PlateEdit plate_edit;
    ControlScene& f = plate_edit.f;
    Model const& plate = plate_edit.plate;
    DynamicPointer<ModelEditController> const& edit = plate_edit.edit;
    struct Case
    {
        // The expected move is this point less the grabbed (6, 0, 10), after any snap: (9.05, 1)
        // goes to the crossing (9, 1) and makes (3, 1), while (8.5, 0.5) stays as it is and makes
        // (2.5, 0.5).
        P3 to;
        P3 moved;
    };
    Case const cases[] = {
        {P3(8.5, 0.5, 10), P3(2.5, 0.5, 0)},  // over the ground crossing (17, 1): stays under the pointer
        {P3(9.05, 1, 10), P3(3, 1, 0)},       // near the crossing (9, 1) of its own level: takes it
        {P3(7.5, -1.5, 10), P3(1.5, -1.5, 0)} // over the ground crossing (15, -3)
    };
    edit->setMode(ModelEditController::TRANSLATE);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.to[0] << "," << c.to[1]);
        f.send(MouseEvent::PRESS, P3(6, 0, 10));
        f.send(MouseEvent::DRAG, c.to);
        f.send(MouseEvent::RELEASE, c.to);
        EXPECT_NEAR((ControlTranslation(plate) - c.moved).length(), 0.0, 1e-5);
        // Each case starts from the unmoved plate, as the press at (6, 0) is meant to grab the
        // same spot again.
        f.lookup.commandManager().undo();
        ASSERT_NEAR(ControlTranslation(plate).length(), 0.0, 1e-12);
    }
}

namespace
{
/// The turn about z of a model's own frame, in degrees.
double ControlHeading(Model const& model)
{
    Matrix<double, 4, 4> const m = model.getCompleteTransform();
    return std::atan2(m(1, 0), m(0, 0)) * 180.0 / 3.14159265358979323846;
}

// The point stays at the height of the centre, so a pointer sent there moves on the level of the
// model that is being turned.
P3 ControlOnCircle(P3 const& centre, double degrees, double radius)
{
    double const a = degrees * 3.14159265358979323846 / 180.0;
    return centre + P3(radius * std::cos(a), radius * std::sin(a), 0.0);
}
} // namespace

TEST(DesignControllers, ARotateDragTurnsByTheAngleThePointerSweptAndShowsItWhileDragging)
{
    // A plate 10 m below the camera, centred on (4, 0); the pointer's points lie off the 1 m grid and off the
    // plate's corners, so neither a grid rounding nor a snap may change the angle.
    struct Case
    {
        // The radius differs between the start and the end, so the pointer also moves toward or
        // away from the centre; that must not change the turn. The three cases sweep 90°, -45° and
        // 90°.
        double from, from_radius, to, to_radius;
    };
    for (Case const c : {Case{0.0, 2.3, 90.0, 2.7}, Case{10.0, 1.7, -35.0, 3.1}, Case{200.0, 2.45, 290.0, 1.35}})
    {
        SCOPED_TRACE(c.from);
        ControlScene f;
        Model const plate = f.addModel(Buffer<P3>{P3(2, -2, 10), P3(6, -2, 10), P3(6, 2, 10), P3(2, 2, 10)},
                                       Buffer<std::uint32_t>{0, 1, 2, 0, 2, 3}, GeometryType::TRIANGLES);
        DynamicPointer<ModelEditController> edit = f.lookup.editManager();
        UUID const id = UUID::CreateUUID();
        f.lookup.cameraManager().addMouseController(id, edit.get());
        f.lookup.setSelected(Buffer<UUID>{plate.uuid()});
        edit->setMode(ModelEditController::ROTATE);
        P3 const centre(4, 0, 10);
        f.send(MouseEvent::PRESS, ControlOnCircle(centre, c.from, c.from_radius));
        Time const pressed = plate.getAscModifiedTime(true, true);
        // The middle angles are 45°, -12.5° and 245°, at which the plate should be turned by 45°,
        // -22.5° and 45°.
        double const half = c.from + (c.to - c.from) / 2;
        f.send(MouseEvent::DRAG, ControlOnCircle(centre, half, (c.from_radius + c.to_radius) / 2));
        // Half way the plate is drawn half turned: its time tells the views to draw it again.
        EXPECT_NEAR(ControlHeading(plate), (c.to - c.from) / 2, 0.05);
        EXPECT_GT(plate.getAscModifiedTime(true, true), pressed);
        f.send(MouseEvent::DRAG, ControlOnCircle(centre, c.to, c.to_radius));
        f.send(MouseEvent::RELEASE, ControlOnCircle(centre, c.to, c.to_radius));
        EXPECT_NEAR(ControlHeading(plate), c.to - c.from, 0.05);
        // Corners 0 and 2 are opposite each other, so the mean of the two is the centre of the
        // plate. It stays in place only if the turn is about that centre and not about the model's
        // origin.
        P3 const turned_centre = ControlVertices(plate)[0] * 0.5 + ControlVertices(plate)[2] * 0.5;
        EXPECT_NEAR((turned_centre - centre).length(), 0.0, 1e-9) << "turned about its centre";
        f.lookup.commandManager().undo();
        EXPECT_NEAR(ControlHeading(plate), 0.0, 1e-9);
        edit->setMode(ModelEditController::NO_EDIT);
        f.lookup.cameraManager().removeMouseController(id);
    }
}

TEST(DesignControllers, TheRotateHandleTurnsWithTheSelectionAndStaysUnderThePointer)
{
    ControlScene f;
    Model const cube = SelectedCubeWithGrips(f);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    UUID const id = UUID::CreateUUID();
    f.lookup.cameraManager().addMouseController(id, edit.get());
    edit->setGripFlags(std::uint8_t(1u << GripsModel::ROTATE));
    f.send(MouseEvent::MOVE, P3(5, 5, 0));
    ASSERT_EQ(edit->grips().size(), 1u);
    P3 const centre(0.5, 0.5, 0.5);
    P3 const handle = edit->grips()[0].location;
    // The handle starts in the +x direction from the centre, at angle 0, so the end angles used
    // below are also the headings the cube should reach.
    double const radius = (handle - centre).length();
    // Two turns of 30° each along the handle's circle: each time the handle ends where the pointer let go, and the
    // second goes on about the same centre.
    for (double const to : {30.0, 60.0})
    {
        SCOPED_TRACE(to);
        P3 const at = edit->grips()[0].location;
        P3 const end = ControlOnCircle(centre, to, radius);
        f.send(MouseEvent::PRESS, at);
        f.send(MouseEvent::DRAG, ControlOnCircle(centre, to - 15.0, radius));
        f.send(MouseEvent::DRAG, end);
        f.send(MouseEvent::RELEASE, end);
        EXPECT_NEAR(ControlHeading(cube), to, 0.05);
        f.send(MouseEvent::MOVE, P3(5, 5, 0));
        ASSERT_EQ(edit->grips().size(), 1u);
        P3 const left = edit->grips()[0].location;
        // Compared in x and y alone, as the circle is drawn at the height of the centre and the
        // handle may lie at another.
        EXPECT_NEAR(std::hypot(left[0] - end[0], left[1] - end[1]), 0.0, 1e-6);
    }
    f.lookup.cameraManager().removeMouseController(id);
}

// A running command and a handle would both claim the same drag, so turning one on switches the
// other off. The test walks through the changes in both directions and the one exception.
TEST(DesignControllers, HandlesAndCommandsTakeTurnsAtTheDrags)
{
    ControlScene f;
    SelectedCubeWithGrips(f);
    DynamicPointer<ModelEditController> edit = f.lookup.editManager();
    std::uint8_t const rotate = std::uint8_t(1u << GripsModel::ROTATE);
    // A handle turned on ends the command that runs; a command started clears the handles.
    edit->setMode(ModelEditController::TRANSLATE);
    edit->setGripFlags(rotate);
    EXPECT_EQ(edit->mode(), ModelEditController::NO_EDIT);
    EXPECT_EQ(edit->grips().size(), 1u);
    edit->setMode(ModelEditController::ROTATE);
    // Checked at three places: the flags, the list of grips and the model that the views draw. A
    // handle left in one of them would still be seen or grabbed.
    EXPECT_EQ(edit->gripFlags(), 0u);
    EXPECT_TRUE(edit->grips().isEmpty());
    EXPECT_EQ(edit->gripsModel().getGeometry().vertexCount(), 0u) << "the views no longer draw the handle";
    // A handle turned off leaves the command running; a placement keeps the handles for after it.
    edit->setMode(ModelEditController::NO_EDIT);
    edit->setGripFlags(rotate);
    edit->setMode(ModelEditController::PLACE);
    EXPECT_EQ(edit->gripFlags(), rotate);
    edit->setMode(ModelEditController::NO_EDIT);
    edit->setGripFlags(0);
}
