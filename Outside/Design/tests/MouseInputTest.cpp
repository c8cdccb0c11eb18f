/*
 * Checks how mouse events travel from a window to the controller of its camera, and how that
 * controller counts, stores actions and notifies listeners. The window knows its camera by uuid
 * and finds camera and controller through the lookup, so events are dropped when that path is
 * broken. Further tests cover the snap mask and its icons, image and file models, and coordinate
 * projections. Listeners are locals that get removed by hand before they go out of scope.
 */
#include "Base/Files/File.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/FileResourceModel.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Design/Snaps/SnapsManager.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;

namespace
{
// Wires one lookup, camera, window and controller together as the event tests need them. Member
// order matters: the window is built with the lookup's address, so the lookup has to be
// constructed before it and is destroyed after it.
struct WindowFixture
{
    WindowFixture()
    {
        // The camera goes into the lookup before its uuid is handed on, because the window and the
        // camera manager are both given nothing but that uuid.
        camera = lookup.createCamera(ViewportFormat());
        lookup.addCamera(camera);
        window.setCamera(camera->uuid());
        controller = lookup.cameraManager().mouseController(camera->uuid());
    }

    MouseEvent press() const
    {
        MouseEvent event;
        event.type = MouseEvent::PRESS;
        event.button = MouseEvent::LEFT;
        event.click_count = 1;
        event.position = Vector<2, float>(3.0f, 4.0f);
        return event;
    }

    DesignObjectLookup lookup;
    DynamicPointer<Camera> camera;
    WindowInstance window{&lookup};
    DynamicPointer<MouseController> controller;
};
} // namespace

TEST(MouseInput, DefaultRecordsAndActions)
{
    // A default event has NaN coordinates, so a position that was never set cannot be mistaken for
    // the point (0, 0).
    MouseEvent const event;
    EXPECT_TRUE(std::isnan(event.position[0]) && std::isnan(event.second_point[1]) && std::isnan(event.delta[0]));
    EXPECT_EQ(event.window, nullptr);
    EXPECT_EQ(event.button, 3u);
    EXPECT_EQ(event.modifiers, 0u);

    MouseController controller;
    struct Case
    {
        MouseEvent::MouseClickType button;
        std::uint8_t click;
        std::uint8_t drag;
    } const cases[] = {
        {MouseEvent::LEFT, 1, 3}, {MouseEvent::MIDDLE, 0, 4}, {MouseEvent::RIGHT, 8, 4}, {MouseEvent::NO_BUTTON, 1, 3}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(controller.getDefaultAction(c.button).clickAction(), c.click) << c.button;
        EXPECT_EQ(controller.getDefaultAction(c.button).dragAction(), c.drag) << c.button;
    }
    // Comparing addresses shows that both buttons share one record, so changing the action for
    // LEFT also changes it for NO_BUTTON.
    EXPECT_EQ(&controller.getDefaultAction(MouseEvent::NO_BUTTON), &controller.getDefaultAction(MouseEvent::LEFT));

    int told = 0;
    BasicResourceListener listener([&] { ++told; });
    listener.setOwnedByHolder(true);
    MouseController::MouseActions& left = controller.getDefaultAction(MouseEvent::LEFT);
    left.drag_action.addListener(&listener, true);
    // The default drag action for LEFT is 3, so the first call is a change and notifies; the
    // second writes the same 5 and stays silent, which leaves told at 1.
    left.setDragAction(5);
    left.setDragAction(5);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(left.dragAction(), 5u);
    // The controller was given a plain pointer to a local that is destroyed before it, so the
    // listener is taken out first.
    left.drag_action.removeListener(&listener);

    controller.setSelectionText("2 objects");
    EXPECT_EQ(controller.selectionText(), String("2 objects"));
    controller.incrementSelection();
    EXPECT_EQ(controller.selectionCounter(), 1u);
}

TEST(MouseInput, WindowsHandEventsToTheirCamerasController)
{
    WindowFixture f;
    ASSERT_TRUE(f.controller);
    EXPECT_EQ(f.window.getMouseController().get(), f.controller.get());
    EXPECT_EQ(f.window.getCamera().get(), f.camera.get());

    MouseEvent event = f.press();
    f.window.createEvent(event);
    event.type = MouseEvent::CLICK;
    f.window.createEvent(event);
    event.type = MouseEvent::MOVE;
    f.window.createEvent(event);
    event.type = MouseEvent::RELEASE;
    f.window.createEvent(event);
    // Four events raise the counter by two. The press accounts for one, as
    // CounterRaisesTellTheirListeners shows, and the other comes from the three events after it.
    EXPECT_EQ(f.controller->activationCounter(), 2u);

    // A window without a camera the lookup knows, or without a lookup, drops its events.
    WindowInstance stray(&f.lookup, UUID::CreateUUID());
    // The lookup exists but has no camera under this fresh uuid, so there is no controller to
    // receive the press.
    stray.createEvent(f.press());
    EXPECT_TRUE(stray.getMouseController().isNull());
    WindowInstance detached;
    detached.createEvent(f.press());
    EXPECT_TRUE(detached.getCamera().isNull());

    // Sizes reach the camera; a ratio that is no positive number counts as 1.
    f.window.setSize(Vector<2, std::uint32_t>(800u, 600u));
    EXPECT_EQ(f.camera->getWindowSize(), (Vector<2, std::uint32_t>(800u, 600u)));
    f.window.setDevicePixelRatio(2.0);
    // The size is given in device pixels and read back divided by the ratio: 800 / 2 = 400 and 600
    // / 2 = 300.
    EXPECT_EQ(f.window.size(), (Vector<2, double>(400.0, 300.0)));
    f.window.setReferenceSize(12.0);
    // The reference size is scaled the other way, 12 * 2 = 24, while the camera receives the
    // unscaled 12.
    EXPECT_EQ(f.window.referencePixelSize(), 24u);
    EXPECT_EQ(f.camera->getReferenceSize(), 12.0);
    f.window.setDevicePixelRatio(0.0);
    EXPECT_EQ(f.window.size(), (Vector<2, double>(800.0, 600.0)));
    // The reference pixel size does not share the fallback to 1 seen in size(): with a NaN ratio
    // it is 0 and not 12.
    f.window.setDevicePixelRatio(std::nan(""));
    EXPECT_EQ(f.window.referencePixelSize(), 0u);
    f.window.updateInstance();
    // The update time is set even though the window has no surface.
    EXPECT_NE(f.window.getSurfaceUpdateTime(), Time(0));
    EXPECT_EQ(f.window.surface(), nullptr);

    // Deleting the camera leaves the window without a controller.
    f.lookup.deleteObject(f.camera->uuid());
    EXPECT_TRUE(f.window.getMouseController().isNull());
    f.window.createEvent(f.press());
    // The fixture's own pointer keeps the controller alive after the camera is deleted, so its
    // counter can still be read; it stays at 2 because the last press never arrived.
    EXPECT_EQ(f.controller->activationCounter(), 2u);
}

// Runs presses through the window on one thread against direct activations and action changes on
// another. Lost updates would show as totals that are too low.
TEST(DesignMouseThreads, PressesAndActivationsFromTwoThreadsAllCount)
{
    WindowFixture f;
    // Atomic because the listener runs on the thread that changes the drag action, not on the one
    // that created the counter.
    std::atomic<int> drag_told{0};
    BasicResourceListener listener([&] { drag_told.fetch_add(1); });
    listener.setOwnedByHolder(true);
    MouseController::MouseActions& left = f.controller->getDefaultAction(MouseEvent::LEFT);
    left.drag_action.addListener(&listener, true);

    constexpr int count = 10000;
    std::thread delivery(
        [&]
        {
            MouseEvent const event = f.press();
            for (int i = 0; i < count; ++i)
                f.window.createEvent(event);
        });
    std::thread interface(
        [&]
        {
            for (int i = 0; i < count; ++i)
            {
                f.controller->incrementActivation();
                // Writes 3, 4, 3, 4 and so on, so each write after the first is a change and
                // notifies. The last one, i = 9999, is odd and leaves 4.
                left.setDragAction(std::uint8_t(3 + i % 2));
                (void)left.dragAction();
            }
        });
    // Both threads must end before the listener is removed and the totals are read, as either step
    // could otherwise overlap with a running call.
    delivery.join();
    interface.join();
    left.drag_action.removeListener(&listener);
    // Each thread adds one activation per round, so 10000 rounds give exactly 20000.
    EXPECT_EQ(f.controller->activationCounter(), std::uint64_t(2 * count));
    EXPECT_EQ(drag_told.load(), count - 1); // the first write keeps the default 3
    EXPECT_EQ(left.dragAction(), 4u);
}

TEST(Snaps, KindsSwitchOnOneMaskAndHaveIcons)
{
    SnapsManager snaps;
    for (unsigned kind = 0; kind < 16; ++kind)
        EXPECT_TRUE(snaps.isSnapEnabled(SnapPoint::SnapLocationType(kind))) << kind;
    // Kinds 0 to 15 start enabled; 16 is the first one past them and reads as disabled.
    EXPECT_FALSE(snaps.isSnapEnabled(SnapPoint::SnapLocationType(16)));
    snaps.setSnapEnabled(SnapPoint::EDGE, false);
    EXPECT_FALSE(snaps.isSnapEnabled(SnapPoint::EDGE));
    EXPECT_TRUE(snaps.isSnapEnabled(SnapPoint::POINT));
    // A kind beyond the known range must be accepted without harm. No result is checked for it,
    // since the next line switches all kinds anyway.
    snaps.setSnapEnabled(SnapPoint::SnapLocationType(40), false);
    snaps.setAllEnabled(false);
    EXPECT_FALSE(snaps.isSnapEnabled(SnapPoint::Z_AXIS));
    snaps.setAllEnabled(true);
    EXPECT_TRUE(snaps.isSnapEnabled(SnapPoint::EDGE));

    // Kinds 4 and 5 share the midpoint icon, and 0, 8 and 15 get the cross hair.
    struct Case
    {
        unsigned kind;
        char const* icon;
    } const cases[] = {{1, "Images/point"},    {2, "Images/edge"}, {3, "Images/endpoint"}, {4, "Images/midpoint"},
                       {5, "Images/midpoint"}, {0, "cross_hair"},  {8, "cross_hair"},      {15, "cross_hair"}};
    for (Case const& c : cases)
        EXPECT_EQ(SnapsManager::SnapIcon(SnapPoint::SnapLocationType(c.kind)), String(c.icon)) << c.kind;
}

TEST(MediaModels, ImageAndFileModelsKeepTheirNamesAndFiles)
{
    ImageModel image(Model::Create());
    EXPECT_TRUE(image.isOfType("image_model"));
    image.setImage("aerial_4");
    image.setFile(File("/data/aerial.png"));
    // A second handle on the same object reads the name back, which shows that it is stored in the
    // object and not in the handle.
    EXPECT_EQ(ImageModel(image).getImage(), String("aerial_4"));
    EXPECT_EQ(image.getFile().toDisplayString(), String("/data/aerial.png"));
    // setFile() writes the cell that is also reachable as property 21.
    EXPECT_EQ(image.getProperty<File>(21u).toDisplayString(), String("/data/aerial.png"));

    FileResourceModel file(Model::Create());
    EXPECT_TRUE(file.isOfType(FileResourceModel::TypeName()));
    EXPECT_EQ(FileResourceModel::TypeName(), String("file_model"));
    file.setFile(File("/data/report.pdf"));
    EXPECT_EQ(file.getFile().toDisplayString(), String("/data/report.pdf"));
    EXPECT_FALSE(ImageModel().isValid());
}

TEST(Projections, RegisteredProjectionsConvertAndUnknownOnesGiveNaN)
{
    CoordinateProjectionManager projections;
    UUID const shifted = UUID::CreateUUID();
    CoordinateProjection projection;
    projection.id = shifted;
    projection.name = "Shifted";
    // The pair of converters shifts x by 1000 in opposite directions, so a round trip must restore
    // the point exactly: 1010 becomes 10 and then 1010 again.
    projection.to_wgs84 = [](Vector<3, double>& p)
    {
        p[0] -= 1000.0;
        return true;
    };
    projection.from_wgs84 = [](Vector<3, double>& p)
    {
        p[0] += 1000.0;
        return true;
    };
    // Has an id but no converters, and addProjection() leaves it out without throwing.
    CoordinateProjection incomplete;
    incomplete.id = UUID::CreateUUID();
    projections.addProjection(incomplete);
    EXPECT_FALSE(projections.hasProjection(incomplete.id));
    projections.addProjection(projection);
    EXPECT_TRUE(projections.hasProjection(shifted));
    EXPECT_EQ(projections.get(shifted).name, String("Shifted"));
    EXPECT_FALSE(projections.get(UUID::CreateUUID()).isValid());

    Vector<3, double> point(1010.0, 20.0, 3.0);
    EXPECT_TRUE(projections.convertToWGS84(shifted, point));
    EXPECT_EQ(point, (Vector<3, double>(10.0, 20.0, 3.0)));
    EXPECT_TRUE(projections.convertFromWGS84(shifted, point));
    EXPECT_EQ(point[0], 1010.0);
    // A failed conversion overwrites the point with NaN as well as returning false, so a caller
    // that still needs the old coordinates has to keep its own copy.
    EXPECT_FALSE(projections.convertToWGS84(UUID::CreateUUID(), point));
    EXPECT_TRUE(std::isnan(point[0]) && std::isnan(point[2]));

    // The factory's converters go through the process's projections.
    EXPECT_EQ(CoordinateConverterFactory::s_converter, nullptr);
    CoordinateConverterFactory factory;
    // The first id was just created and shifted was added only to the local manager above, so the
    // conversion fails and fills the point with NaN.
    DynamicPointer<CoordinateConverter> converter = factory.create(UUID::CreateUUID(), shifted);
    Vector<3, double> moved(1.0, 2.0, 3.0);
    EXPECT_FALSE(converter->convert(moved));
    EXPECT_TRUE(std::isnan(moved[1]));
}

TEST(MouseInput, ARightClickAsksForTheContextMenuAndTellsTheControllersListeners)
{
    WindowFixture f;
    int told = 0;
    BasicResourceListener listener([&] { ++told; });
    listener.setOwnedByHolder(true);
    f.controller->changed.addListener(&listener, true);
    Vector<2, double> position;
    // Nothing is pending before the click. The position is an output and is not read until a call
    // has returned true.
    EXPECT_FALSE(f.controller->takeContextMenuRequest(position));

    MouseEvent click = f.press();
    click.type = MouseEvent::CLICK;
    click.button = MouseEvent::RIGHT;
    click.position = Vector<2, float>(30.0f, 40.0f);
    f.window.createEvent(click);
    // Only a lower bound is checked, so the controller may notify more than once for one click.
    EXPECT_GE(told, 1);
    ASSERT_TRUE(f.controller->takeContextMenuRequest(position));
    EXPECT_EQ(position, (Vector<2, double>(30.0, 40.0)));
    // A request is taken once.
    EXPECT_FALSE(f.controller->takeContextMenuRequest(position));
    f.controller->changed.removeListener(&listener);
}

TEST(MouseInput, CounterRaisesTellTheirListeners)
{
    MouseController controller;
    int selections = 0;
    int activations = 0;
    BasicResourceListener selection_listener([&] { ++selections; });
    BasicResourceListener activation_listener([&] { ++activations; });
    selection_listener.setOwnedByHolder(true);
    activation_listener.setOwnedByHolder(true);
    controller.selection_count.addListener(&selection_listener, true);
    controller.activation_count.addListener(&activation_listener, true);
    controller.incrementSelection();
    controller.incrementSelection();
    controller.incrementActivation();
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(activations, 1);
    // A press counts as an activation and tells as one.
    MouseEvent press;
    press.type = MouseEvent::PRESS;
    // The controller processes the press with null for both other arguments, so counting does not
    // depend on them.
    controller.processMouseEvent(press, nullptr, nullptr);
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(controller.activationCounter(), 2u);
    controller.selection_count.removeListener(&selection_listener);
    controller.activation_count.removeListener(&activation_listener);
}
