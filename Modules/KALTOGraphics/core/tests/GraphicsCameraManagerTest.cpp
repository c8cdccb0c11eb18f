/*
 * Checks how GraphicsCameraManager turns a scene camera into the uniform record, and which
 * requests it raises on the way. Each test that updates builds a CameraScene, calls
 * updateUniformBuffer with its arguments, and then reads the record, the change flag and the
 * arguments. The manager finds its camera by id through the lookup in the arguments, so both must
 * be set before an update. Flags stay raised until cleared, which is why several tests reset them
 * between two updates.
 */
#include "Modules/KALTOGraphics/core/Cameras/GraphicsCameraManager.h"

#include "Base/Colors/RGBColor.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
/// A lookup holding one camera at a position, with a window so that the record holds no NaN.
struct CameraScene
{
    CameraScene()
    {
        camera->setWindowSize(Vector<2, std::uint32_t>(800u, 600u));
        // Chosen so that cutting to steps of 100 differs from rounding: the offset becomes (100,
        // -200, 0), where rounding to the nearest step would give (200, -300, 100).
        camera->setPosition(Vector<3, double>(150.7, -250.2, 99.9));
        camera->setLightPosition(Vector<3, double>(1.0, 2.0, 3.0));
        lookup.addCamera(camera);
        camera->setBackgroundColor(RGBColor(10, 20, 30));
        manager.setCamera(camera->uuid());
        // Points into this same object, so a copied CameraScene would still refer to the
        // original's lookup.
        args.lookup = &lookup;
    }

    DesignObjectLookup lookup;
    DynamicPointer<Camera> camera{new Camera()};
    GraphicsCameraManager manager;
    GraphicsUpdateArguments args;
};

// Reads a value at a byte offset, so the test checks the layout itself and not the field names.
// memcpy avoids alignment and aliasing trouble; the offset plus the size of T must stay inside the
// record.
template <class T> T At(CameraUniformObject const& record, std::size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<std::uint8_t const*>(&record) + offset, sizeof(T));
    return value;
}
} // namespace

// The record's layout is a contract in bytes: a field that moves would still read correctly by
// name, but not at these offsets.
TEST(GraphicsCameraManager, RecordHoldsOffsetEyeAndBackgroundAtTheirBytes)
{
    CameraScene scene;
    scene.manager.updateUniformBuffer(scene.args);
    CameraUniformObject const& record = scene.manager.uniformObject();
    // The offset is whole steps of 100 cut toward zero, so -250.2 gives -200 and not -300. The
    // fourth integer is the step itself.
    EXPECT_EQ(At<std::int32_t>(record, 64), 100);
    EXPECT_EQ(At<std::int32_t>(record, 68), -200);
    EXPECT_EQ(At<std::int32_t>(record, 72), 0);
    EXPECT_EQ(At<std::int32_t>(record, 76), 100);
    // The eye is the position minus the offset: 150.7 - 100 = 50.7 and -250.2 + 200 = -50.2. These
    // small remainders keep precision that large coordinates would lose in a float.
    EXPECT_NEAR(At<float>(record, 96), 50.7f, 1e-3);
    EXPECT_NEAR(At<float>(record, 100), -50.2f, 1e-3);
    EXPECT_NEAR(At<float>(record, 104), 99.9f, 1e-3);
    EXPECT_EQ(At<float>(record, 108), 0.0f);
    // The light is relative to the offset too.
    EXPECT_NEAR(At<float>(record, 80), 51.7f, 1e-3);
    // The camera's light position counts from the eye: 50.7 + 1 = 51.7 and -50.2 + 2 = -48.2.
    EXPECT_NEAR(At<float>(record, 84), -48.2f, 1e-3);
    EXPECT_EQ(At<float>(record, 92), 0.0f);
    RGBColor const background = scene.camera->backgroundColor();
    std::uint8_t const bytes[4] = {background.r, background.g, background.b, background.a};
    EXPECT_EQ(std::memcmp(reinterpret_cast<std::uint8_t const*>(&record) + 116, bytes, 4), 0);
    // Makes sure the colour set in the scene took effect, so the byte comparison above is not just
    // matching a default.
    EXPECT_EQ(background.r, 10);
    EXPECT_TRUE(std::isfinite(At<float>(record, 112)));
    EXPECT_GT(At<float>(record, 112), 0.0f);

    // The first update replaces the default record, so it counts as a change and marks the camera
    // for drawing.
    EXPECT_TRUE(scene.manager.uniformChanged());
    EXPECT_TRUE(scene.args.screenDraw.at(scene.camera->uuid()));
    // The back end has not set up its objects for the camera yet.
    EXPECT_TRUE(scene.args.needsPipelineRecreation());
}

// With the position switched off, offset and eye are both zero, while the step in the fourth
// integer stays 100.
TEST(GraphicsCameraManager, WithoutTheCameraPositionTheOffsetIsZero)
{
    CameraScene scene;
    scene.manager.setUseCameraPosition(false);
    scene.manager.updateUniformBuffer(scene.args);
    CameraUniformObject const& record = scene.manager.uniformObject();
    EXPECT_EQ(record.origin[0], 0);
    EXPECT_EQ(record.origin[1], 0);
    EXPECT_EQ(record.origin[2], 0);
    EXPECT_EQ(record.origin[3], 100);
    for (float const component : record.eye)
        EXPECT_EQ(component, 0.0f);
}

// The clock only runs forward, so the light is read at given times rather than by moving the clock back.
TEST(GraphicsCameraManager, DefaultLightTurnsFromItsEpoch)
{
    Vector<4, float> const atEpoch = GraphicsCameraManager::DefaultLight(Time(2019, 3, 1, 0, 0, 0, false));
    EXPECT_NEAR(atEpoch[0], 0.0f, 0.5f);
    EXPECT_NEAR(atEpoch[1], 0.0f, 0.5f);
    EXPECT_NEAR(atEpoch[2], 10000.0f, 0.5f);
    EXPECT_EQ(atEpoch[3], 0.0f);
    // Four seconds later: half a radian about (1, 1, 0).
    Vector<4, float> const later = GraphicsCameraManager::DefaultLight(Time(2019, 3, 1, 0, 0, 4, false));
    // Turning (0, 0, 1) by 0.5 about the normalised axis (1, 1, 0) gives (sin 0.5 / √2, -sin 0.5 /
    // √2, cos 0.5). Scaled by 10000 that is about (3390, -3390, 8776).
    double const across = std::sin(0.5) / std::sqrt(2.0) * 10000.0;
    EXPECT_NEAR(later[0], across, 1.0);
    EXPECT_NEAR(later[1], -across, 1.0);
    EXPECT_NEAR(later[2], std::cos(0.5) * 10000.0, 1.0);
    // A default-made time yields NaN rather than some arbitrary direction.
    EXPECT_TRUE(std::isnan(GraphicsCameraManager::DefaultLight(Time())[0]));

    // A camera with one NaN light component gets the turning light, 10000 from the offset.
    CameraScene scene;
    // One NaN component is enough to discard the other two.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    scene.camera->setLightPosition(Vector<3, double>(1.0, nan, 3.0));
    scene.manager.updateUniformBuffer(scene.args);
    float const* light = scene.manager.uniformObject().light;
    // The angle depends on the clock, so only what holds at every angle is checked: the length,
    // and x = -y from the axis (1, 1, 0).
    EXPECT_NEAR(std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]), 10000.0f, 1.0f);
    EXPECT_NEAR(light[0], -light[1], 0.01f);
    EXPECT_EQ(light[3], 0.0f);
}

// The flag is raised by a difference between the new record and the last one, not by the update
// itself.
TEST(GraphicsCameraManager, ChangeFlagFollowsTheRecord)
{
    CameraScene scene;
    scene.manager.updateUniformBuffer(scene.args);
    scene.manager.setUniformChanged(false);
    scene.manager.updateUniformBuffer(scene.args);
    EXPECT_FALSE(scene.manager.uniformChanged());

    // A pixel scale that is no number: the record never equals itself.
    float const thickness = ViewportOptions::pixel_thickness.value.get();
    ViewportOptions::pixel_thickness.value.set(std::numeric_limits<float>::quiet_NaN());
    scene.manager.updateUniformBuffer(scene.args);
    // The NaN is already in the record at this point. The next update has the same inputs, so only
    // the NaN comparison can raise the flag again.
    scene.manager.setUniformChanged(false);
    scene.manager.updateUniformBuffer(scene.args);
    ViewportOptions::pixel_thickness.value.set(thickness);
    EXPECT_TRUE(scene.manager.uniformChanged());

    // With set-up done and both recreation requests cleared, an ordinary update must not ask for
    // the pipeline again.
    scene.manager.setNeedsPipelineSetup(false);
    scene.args.finishPipelineRecreation();
    scene.args.setModelRecreation(false);
    scene.manager.updateUniformBuffer(scene.args);
    EXPECT_FALSE(scene.args.needsPipelineRecreation());
}

TEST(GraphicsCameraManager, CameraTheSceneNoLongerHoldsAsksForRecreation)
{
    CameraScene scene;
    // A new id that the lookup does not contain stands for a camera removed from the scene.
    scene.manager.setCamera(UUID::CreateUUID());
    scene.args.setModelRecreation(false);
    scene.manager.updateUniformBuffer(scene.args);
    EXPECT_TRUE(scene.args.needsModelRecreation());
    EXPECT_FALSE(scene.manager.uniformChanged());
    // The record keeps the values it was made with, because no camera was there to fill it.
    EXPECT_EQ(scene.manager.uniformObject().origin[0], std::numeric_limits<std::int32_t>::min());
    EXPECT_TRUE(std::isnan(scene.manager.uniformObject().eye[0]));
    EXPECT_EQ(scene.manager.uniformObject().pixelScale, 1.0f);
}

TEST(GraphicsCameraManager, FollowsTheCameraMaterialOverride)
{
    CameraScene scene;
    Material const material = scene.camera->createChildMaterial(PrimitiveProperty::SOLID, true);
    scene.camera->setMaterial(PrimitiveProperty::SOLID, material);
    ASSERT_TRUE(scene.camera->hasMaterial(PrimitiveProperty::SOLID));
    scene.camera->setMaterialOverride(true);
    // A known frame time, so the scene change time below can be traced to the arguments: taking
    // over the override counts as a scene change in this frame.
    scene.args.time = Time(5000);
    scene.manager.updateUniformBuffer(scene.args);
    EXPECT_TRUE(scene.manager.useCameraMaterial());
    EXPECT_EQ(scene.manager.overrideMaterial(), material.uuid());
    EXPECT_EQ(scene.args.sceneChangeTime, Time(5000));

    // Copies start again with the default record and set-up pending.
    GraphicsCameraManager copy(scene.manager);
    // The camera id and the material choice are copied, but the original's raised change flag is
    // not.
    EXPECT_TRUE(copy.useCameraMaterial());
    EXPECT_TRUE(copy.needsPipelineSetup());
    EXPECT_FALSE(copy.uniformChanged());
    EXPECT_EQ(copy.camera(), scene.camera->uuid());
    EXPECT_EQ(copy.uniformObject().pixelScale, 1.0f);
}
