/*
 * Checks the camera manager together with the lookup that owns it: the panel layout and its change
 * notices, the registering and deleting of cameras, and the background and grid settings that
 * cameras take over. A layout is read as a copy, edited, and handed back through
 * updateViewportLayout, which announces it only if it differs. Cameras come from createCamera but
 * are unknown to the manager until addCamera. ViewportOptions is static and outlives each lookup,
 * so tests that change an option put it back before they end.
 */
#include "Base/Settings/BasicResourceListener.h"
#include "Outside/Design/Cameras/CameraBackground.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Types/PrimitiveProperty.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KALTO;

namespace
{
/// Records every layout the manager announces.
struct LayoutRecorder
{
    // The callback captures this, so the recorder has to stay at one address while it is
    // registered. Registering records nothing by itself; the first entry comes with the first
    // change.
    explicit LayoutRecorder(CameraManager& manager) : manager(manager)
    {
        listener = std::make_unique<BasicResourceListener>([this] { seen.push_back(this->manager.layout()); });
        listener->setOwnedByHolder(true);
        manager.addListener(listener.get(), true);
    }
    // Unregisters before the unique_ptr frees the listener. This uses the manager, so a recorder
    // must be declared after the lookup and thereby destroyed before it.
    ~LayoutRecorder() { manager.removeListener(listener.get()); }

    CameraManager& manager;
    std::vector<ViewportLayout> seen;
    std::unique_ptr<BasicResourceListener> listener;
};

// Compares alpha as well, so colours that differ only in opacity do not match.
bool SameColor(RGBColor const& a, RGBColor const& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

RGBColor Color(int r, int g, int b)
{
    return RGBColor(r, g, b);
}
} // namespace

// Covers the equality that change detection of layouts rests on. Unset vectors are NaN, and under
// plain floating-point comparison a format would differ even from its own copy.
TEST(ViewportFormat, ComparesEveryFieldWithNaNEqualToNaN)
{
    ViewportFormat a;
    EXPECT_TRUE(a.user_camera);
    EXPECT_FALSE(ViewportFormat(false).user_camera);
    EXPECT_TRUE(std::isnan(a.position[0]) && std::isnan(a.orientation[2]));
    ViewportFormat b = a;
    EXPECT_TRUE(a == b);

    ViewportFormat c = a;
    c.position[1] = 2.0;
    EXPECT_FALSE(a == c);
    // Starting again from a before each edit leaves exactly one differing field, so each failure
    // points at the field that is not compared.
    c = a;
    c.input_mode = 8;
    EXPECT_FALSE(a == c);
    c = a;
    c.orthographic = true;
    EXPECT_FALSE(a == c);
    c = a;
    c.name = "Top";
    EXPECT_FALSE(a == c);

    ViewportFormat first, second;
    first.autoSetName();
    second.autoSetName();
    EXPECT_TRUE(first.name.beginsWith("Camera "));
    EXPECT_NE(first.name, second.name);
}

// Follows one manager through filling, deleting, odd themes and clearing. The recorder's count is
// cumulative, so each expected number depends on the steps before it.
TEST(CameraManager, LayoutNotifiesOnlyOnChangesAndDropsDeletedCameras)
{
    DesignObjectLookup lookup;
    CameraManager& manager = lookup.cameraManager();
    LayoutRecorder recorder(manager);

    manager.setDefaultLayoutTheme(FOUR_PANELS);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].theme, FOUR_PANELS);
    ASSERT_EQ(recorder.seen[0].formats.size(), 4u);
    for (ViewportFormat const& slot : recorder.seen[0].formats)
        EXPECT_FALSE(slot.isValid());
    // Asking for the theme already in force is no change, so the count stays at 1.
    manager.setDefaultLayoutTheme(FOUR_PANELS);
    EXPECT_EQ(recorder.seen.size(), 1u);

    ViewportLayout filled = manager.layout();
    std::vector<DynamicPointer<Camera>> cameras;
    for (ViewportFormat& slot : filled.formats)
    {
        ViewportFormat format;
        format.autoSetName();
        DynamicPointer<Camera> camera = lookup.createCamera(format);
        EXPECT_FALSE(lookup.hasCamera(camera->uuid()));
        lookup.addCamera(camera);
        slot = camera->format();
        // Puts NaN into each slot on purpose: handing the same layout in a second time must still
        // count as equal and stay silent.
        slot.position = Vector<3, double>::Filled(std::nan(""));
        cameras.push_back(camera);
    }
    // Creating and adding four cameras has announced nothing, because the loop edited only the
    // local copy of the layout.
    EXPECT_EQ(recorder.seen.size(), 1u);
    manager.updateViewportLayout(filled);
    EXPECT_EQ(recorder.seen.size(), 2u);
    manager.updateViewportLayout(filled);
    EXPECT_EQ(recorder.seen.size(), 2u);
    EXPECT_TRUE(manager.layout() == filled);

    UUID const gone = cameras[1]->uuid();
    ASSERT_TRUE(manager.mouseController(gone));
    manager.selectCamera(gone);
    EXPECT_EQ(manager.selectedCamera().get(), cameras[1].get());
    // Deleting the camera clears its controller, the selection and its layout slot in one call.
    // The slot is removed rather than emptied, so four become three, and the recorder hears
    // nothing of it.
    lookup.deleteObject(gone);
    EXPECT_EQ(recorder.seen.size(), 2u);
    EXPECT_FALSE(lookup.hasCamera(gone));
    EXPECT_FALSE(manager.hasCamera(gone));
    EXPECT_TRUE(manager.mouseController(gone).isNull());
    EXPECT_TRUE(manager.selectedCamera().isNull());
    ViewportLayout const after = manager.layout();
    ASSERT_EQ(after.formats.size(), 3u);
    for (ViewportFormat const& slot : after.formats)
        EXPECT_NE(slot.camera, gone);
    // Still readable as a deleted object until the memory is cleaned up.
    EXPECT_TRUE(lookup.hasObjectID(gone, true));
    EXPECT_TRUE(lookup.model(gone, true).isDesignType(0x80));
    // Ends the deleted state: from here on even a query that includes deleted objects no longer
    // finds the id.
    lookup.cleanupMemory({gone});
    EXPECT_FALSE(lookup.hasObjectID(gone, true));

    // A theme outside 1 to 5 counts as one panel for the default, and is kept as given by a stored layout.
    manager.setDefaultLayoutTheme(ViewportLayoutTheme(0));
    EXPECT_EQ(manager.layout().theme, ONE_PANEL);
    EXPECT_EQ(manager.layout().formats.size(), 1u);
    ViewportLayout odd;
    odd.theme = ViewportLayoutTheme(0);
    odd.formats.add(ViewportFormat());
    manager.updateViewportLayout(odd);
    EXPECT_EQ(manager.layout().theme, ViewportLayoutTheme(0));

    // Clearing the lookup empties every slot and forgets the cameras.
    ViewportLayout named;
    named.theme = TWO_PANELS;
    named.formats.add(cameras[0]->format());
    named.formats.add(cameras[2]->format());
    manager.updateViewportLayout(named);
    std::size_t const before = recorder.seen.size();
    lookup.clearAll();
    // Clearing announces a single change although two slots are emptied. Unlike deletion of one
    // camera, it keeps the slots themselves, so the two-panel layout still has two.
    EXPECT_EQ(recorder.seen.size(), before + 1);
    ASSERT_EQ(manager.layout().formats.size(), 2u);
    EXPECT_FALSE(manager.layout().formats[0].isValid());
    EXPECT_FALSE(manager.layout().formats[1].isValid());
    EXPECT_FALSE(manager.hasCamera(cameras[0]->uuid()));
}

// Changing the theme resizes the slot list from its end: 3 slots shrink to 2, then grow to 3
// again. The first slots keep their cameras throughout.
TEST(CameraManager, ThemeSlotsFollowThePanelCount)
{
    DesignObjectLookup lookup;
    CameraManager& manager = lookup.cameraManager();
    ViewportLayout three;
    three.theme = THREE_PANELS_RIGHT;
    for (int i = 0; i < 3; ++i)
    {
        ViewportFormat slot;
        // Random ids are enough here, since a layout stores an id without a camera of that id
        // having to exist.
        slot.camera = UUID::CreateUUID();
        three.formats.add(slot);
    }
    manager.updateViewportLayout(three);
    manager.setDefaultLayoutTheme(TWO_PANELS);
    ASSERT_EQ(manager.layout().formats.size(), 2u);
    EXPECT_EQ(manager.layout().formats[1].camera, three.formats[1].camera);
    manager.setDefaultLayoutTheme(THREE_PANELS_LEFT);
    ASSERT_EQ(manager.layout().formats.size(), 3u);
    EXPECT_EQ(manager.layout().formats[0].camera, three.formats[0].camera);
    // The camera cut off by the two-panel theme does not come back; the slot that grows in its
    // place starts empty.
    EXPECT_FALSE(manager.layout().formats[2].isValid());

    // Writes the theme into the static options, which is how the fresh lookup below starts with
    // three panels without having been told.
    manager.saveLayout();
    EXPECT_EQ(ViewportOptions::viewport_layout_theme.value.get(), std::uint8_t(THREE_PANELS_LEFT));
    {
        DesignObjectLookup fresh;
        EXPECT_EQ(fresh.cameraManager().layout().theme, THREE_PANELS_LEFT);
        EXPECT_EQ(fresh.cameraManager().layout().formats.size(), 3u);
    }
    // Without this reset, later tests in the same process would start with the saved three-panel
    // theme.
    ViewportOptions::ResetOptionsToDefaults();
    EXPECT_EQ(ViewportOptions::viewport_layout_theme.value.get(), 1u);
}

TEST(CameraManager, CreatedCamerasCarryTheFormatAndAMaterial)
{
    DesignObjectLookup lookup;
    ViewportFormat format(false);
    format.name = "Capture";
    format.orthographic = true;
    format.position = Vector<3, double>(1.0, 2.0, 3.0);
    format.camera = UUID::CreateUUID();
    format.input_mode = 8;
    DynamicPointer<Camera> camera = lookup.createCamera(format);
    EXPECT_EQ(camera->format().input_mode, 8u);
    // The id in the format does not become the new camera's id; the camera gets its own.
    EXPECT_NE(camera->uuid(), format.camera);
    EXPECT_EQ(camera->getProperty<String>(5u), String("Capture"));
    EXPECT_FALSE(camera->isUserCamera());
    EXPECT_TRUE(camera->isOrthographic());
    EXPECT_TRUE(camera->hasMaterial(PrimitiveProperty::SOLID));
    Vector<3, double> const position = camera->getPosition();
    EXPECT_NEAR(position[0], 1.0, 1e-9);
    EXPECT_NEAR(position[2], 3.0, 1e-9);
    // The manager does not know the camera until addCamera, so whoever calls createCamera must
    // register it before looking it up by id.
    EXPECT_FALSE(lookup.cameraManager().hasCamera(camera->uuid()));
    lookup.addCamera(camera);
    EXPECT_TRUE(lookup.cameraManager().hasCamera(camera->uuid()));
    EXPECT_EQ(lookup.getCamera(camera->uuid()).get(), camera.get());

    // updateCamera takes the non-NaN settings only; an unknown id does nothing.
    ViewportFormat change(false);
    change.camera = camera->uuid();
    // Sets the heading alone. The position of this format is still NaN throughout, which is why z
    // must stay at 3 afterwards.
    change.orientation = Vector<3, double>(16384.0, std::nan(""), std::nan(""));
    change.orthographic = true;
    lookup.cameraManager().updateCamera(change);
    EXPECT_NEAR(camera->getOrientation()[0], 16384.0, 1e-9);
    EXPECT_NEAR(camera->getPosition()[2], 3.0, 1e-9);
    ViewportFormat unknown;
    unknown.camera = UUID::CreateUUID();
    lookup.cameraManager().updateCamera(unknown);

    // The root objects are the live top-level models without application-owned ones.
    Scene scene(Model::Create("scene"));
    lookup.addScene(scene, false);
    Scene owned(Model::Create("scene"));
    lookup.addScene(owned, true);
    // Both lists are expected in the same order, which lets the loop compare them index by index.
    // The scene added with true must not turn up, while the one added with false must.
    Buffer<Model> const roots = lookup.getRootObjects();
    Buffer<UUID> const ids = lookup.getRootObjectIDs(false);
    ASSERT_EQ(roots.size(), ids.size());
    bool found = false;
    for (std::uint32_t i = 0; i < roots.size(); ++i)
    {
        EXPECT_EQ(roots[i].uuid(), ids[i]);
        EXPECT_NE(roots[i].uuid(), owned.uuid());
        found = found || roots[i].uuid() == scene.uuid();
    }
    EXPECT_TRUE(found);
}

// Shows the order of precedence: a set option beats the theme colour, and unsetting it brings the
// theme colour back without its being set again. The changes reach an existing camera without an
// update call.
TEST(CameraManager, BackgroundFollowsTheOptionElseTheThemeAndGridReachesEveryCamera)
{
    DesignObjectLookup lookup;
    CameraManager& manager = lookup.cameraManager();
    DynamicPointer<Camera> camera = lookup.createCamera(ViewportFormat());
    lookup.addCamera(camera);
    manager.setThemeCameraBackgroundColor(Color(10, 20, 30));
    EXPECT_TRUE(SameColor(camera->backgroundColor(), Color(10, 20, 30)));
    ViewportOptions::camera_background.value.set(Color(200, 0, 0));
    EXPECT_TRUE(SameColor(camera->backgroundColor(), Color(200, 0, 0)));
    EXPECT_TRUE(SameColor(manager.defaultCameraBackgroundColor(), Color(200, 0, 0)));
    ViewportOptions::camera_background.value.set(ViewportOptions::UnsetBackground());
    EXPECT_TRUE(SameColor(camera->backgroundColor(), Color(10, 20, 30)));

    manager.setCameraShowGrid(false);
    EXPECT_FALSE(camera->showGrid());
    DynamicPointer<Camera> later = lookup.createCamera(ViewportFormat());
    lookup.addCamera(later);
    // A camera added after the change takes the current grid setting and background too, so the
    // order of adding and setting does not matter.
    EXPECT_FALSE(later->showGrid());
    EXPECT_TRUE(SameColor(later->backgroundColor(), Color(10, 20, 30)));

    // The kept background reaches the cells (a reread handle sees it) and stamps the camera.
    Time const before = camera->getModifiedTime();
    CameraBackground(camera).update(lookup.lockPtr());
    // An empty camera pointer with a null lock has to be accepted and do nothing.
    CameraBackground(DynamicPointer<Camera>()).update(nullptr);
    // Equality is allowed because the clock may not have advanced between the two readings.
    EXPECT_GE(camera->getModifiedTime().time(), before.time());
    EXPECT_NE(camera->getModifiedTime(), Time(0));
    // Builds a second camera object on the same record, so what it reports must come from the
    // stored cells and not from members of the first object.
    Camera reread{DesignObject(camera->record())};
    EXPECT_FALSE(reread.showGrid());
    EXPECT_TRUE(SameColor(reread.backgroundColor(), Color(10, 20, 30)));
    EXPECT_TRUE(manager.snapsManager());
    EXPECT_EQ(manager.snapsManager().get(), lookup.cameraManager().snapsManager().get());
}

// Runs the same changes past two cameras, one with its own colour and one without. Only the plain
// one may follow the theme and the option.
TEST(CameraManager, ACameraWithABackgroundOfItsOwnKeepsItWhenTheThemeOrTheOptionChanges)
{
    DesignObjectLookup lookup;
    CameraManager& manager = lookup.cameraManager();
    manager.setThemeCameraBackgroundColor(Color(255, 255, 255));
    DynamicPointer<Camera> const own = lookup.createCamera(ViewportFormat());
    DynamicPointer<Camera> const plain = lookup.createCamera(ViewportFormat());
    lookup.addCamera(own);
    lookup.addCamera(plain);
    // Set after addCamera, so that registering the camera cannot overwrite the colour with the
    // theme's.
    own->setBackgroundColor(Color(0, 90, 40));

    struct Step
    {
        char const* what;
        std::function<void()> change;
        RGBColor plain_after;
    };
    // The order of the steps matters, as each starts from the state left by the one before. The
    // last expects (30, 30, 30) because that theme colour was set two steps earlier and lay hidden
    // under the option.
    Step const steps[] = {
        // A palette change that leaves the theme colour as it was (any widget's palette) changes nothing.
        {"the same theme colour again", [&] { manager.setThemeCameraBackgroundColor(Color(255, 255, 255)); },
         Color(255, 255, 255)},
        {"a new theme colour", [&] { manager.setThemeCameraBackgroundColor(Color(30, 30, 30)); }, Color(30, 30, 30)},
        {"the option set", [&] { ViewportOptions::camera_background.value.set(Color(200, 0, 0)); }, Color(200, 0, 0)},
        {"the option unset", [&] { ViewportOptions::camera_background.value.set(ViewportOptions::UnsetBackground()); },
         Color(30, 30, 30)}};
    for (Step const& step : steps)
    {
        step.change();
        EXPECT_TRUE(SameColor(own->backgroundColor(), Color(0, 90, 40))) << step.what;
        EXPECT_TRUE(SameColor(plain->backgroundColor(), step.plain_after)) << step.what;
    }
}

TEST(CameraManager, CamerasReadWithAProjectReachTheirPanelsWhenTheLayoutGrowsLater)
{
    // A project saved with four views, read while one panel is shown: each panel shown later takes the settings
    // of the camera saved for it.
    DesignObjectLookup lookup;
    CameraManager& manager = lookup.cameraManager();
    manager.setDefaultLayoutTheme(ONE_PANEL);
    // Plays the part of a panel being shown: creates a camera from the slot's format, registers
    // it, and writes its id into the layout. The slot must already exist, so the theme has to be
    // large enough before the call.
    auto const show = [&](std::uint32_t slot)
    {
        ViewportLayout layout = manager.layout();
        DynamicPointer<Camera> const camera = lookup.createCamera(layout.formats[slot]);
        lookup.addCamera(camera);
        layout.formats[slot].camera = camera->uuid();
        manager.updateViewportLayout(layout);
        return camera;
    };
    DynamicPointer<Camera> const first = show(0);

    Buffer<DynamicPointer<Camera>> saved;
    for (int i = 0; i < 4; ++i)
    {
        // The saved cameras are never added to the lookup; they only carry settings. Panel i gets
        // red 10 * (i + 1) and light x 100 * i, so each panel's values are distinct: panel 2 has
        // red 30 and x 200.
        DynamicPointer<Camera> const camera = lookup.createCamera(ViewportFormat::PanelPreset(i));
        camera->setBackgroundColor(Color(10 * (i + 1), 20, 30));
        camera->setLightPosition(Vector<3, double>(100.0 * i, -5000.0, 8000.0));
        saved.add(camera);
    }
    manager.restoreCameras(saved);
    // Panel 0 already has a camera, so its settings arrive during the restore call. Those for
    // panels 1 to 3 have to wait until show creates their cameras.
    EXPECT_TRUE(SameColor(first->backgroundColor(), Color(10, 20, 30)));

    struct Case
    {
        ViewportLayoutTheme theme;
        std::uint32_t slot;
    };
    // Grows from one panel to two and then to four, skipping a three-panel theme. The last two
    // cases share a theme, so the second of them changes only which panel is filled.
    for (Case const c : {Case{TWO_PANELS, 1}, Case{FOUR_PANELS, 2}, Case{FOUR_PANELS, 3}})
    {
        SCOPED_TRACE(c.slot);
        manager.setDefaultLayoutTheme(c.theme);
        DynamicPointer<Camera> const camera = show(c.slot);
        EXPECT_TRUE(SameColor(camera->backgroundColor(), Color(10 * int(c.slot + 1), 20, 30)));
        EXPECT_EQ(camera->lightPosition(), (Vector<3, double>(100.0 * c.slot, -5000.0, 8000.0)));
    }

    // Read again while one panel is shown, then cleared (another project): nothing is kept for the others.
    manager.setDefaultLayoutTheme(ONE_PANEL);
    manager.restoreCameras(saved);
    // Must discard the settings still waiting for panels 1 to 3. Otherwise the next project's
    // second panel would come up with red 20 instead of the default background.
    manager.clearCameras();
    manager.setDefaultLayoutTheme(TWO_PANELS);
    DynamicPointer<Camera> const again = show(1);
    EXPECT_TRUE(SameColor(again->backgroundColor(), manager.defaultCameraBackgroundColor()));
    ViewportOptions::ResetOptionsToDefaults();
}
