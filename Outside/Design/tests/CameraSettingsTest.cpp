/*
 * Checks how camera settings shape the projection and what unset or extreme values fall back to.
 * Most tests start from a camera 10 units above the origin looking down, which makes the expected
 * clip coordinates easy to work out by hand. NaN stands for a setting that is not given. Angles
 * count 65536 to the full turn.
 */
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
/// A camera looking straight down at the origin from 10 units, in a 200 × 100 window.
Camera DownCamera()
{
    Camera camera;
    camera.setWindowSize(Vector<2, std::uint32_t>(200u, 100u));
    camera.setOrientation(Vector<3, double>(0.0, -16384.0, 0.0));
    camera.setLookat(Vector<3, double>(0.0, 0.0, 0.0));
    camera.setPosition(Vector<3, double>(0.0, 0.0, 10.0));
    return camera;
}

// The product is already divided by the perspective weight, so a point on the edge of the view
// reads as 1.
Vertex<3, double> Clip(Camera const& camera, double x, double y, double z)
{
    return camera.getLookatTransform() * Vertex<3, double>(x, y, z);
}
} // namespace

TEST(CameraSettings, FieldOfViewNearPlaneAndOrthographicWeightShapeTheProjection)
{
    Camera camera = DownCamera();
    Vector<2, double> const fov = camera.getFieldOfView();
    EXPECT_NEAR(fov[1], 65536.0 / 6, 1e-9);
    // The window is twice as wide as it is high, so the horizontal angle has to be the larger one.
    EXPECT_GT(fov[0], fov[1]);
    // The top of the 60° view, 10 units down, is the top of clip space.
    double const top = 10.0 * std::tan(M_PI / 6);
    EXPECT_NEAR(Clip(camera, 0.0, top, 0.0)[1], 1.0, 1e-9);
    // 16384 is 90°, so the half angle is 45° and its tangent 1: at 10 units distance the top edge
    // lies at y = 10. The horizontal angle is left open.
    camera.setFieldOfView(Vector<2, double>(std::nan(""), 16384.0));
    EXPECT_NEAR(Clip(camera, 0.0, 10.0, 0.0)[1], 1.0, 1e-9);

    // Equal minimum and maximum pin the near plane 2 units ahead of the camera. From a height of
    // 10 that is z = 8, which must land on clip depth 0.
    camera.setNearPlaneBounds(Bounds<1, double>(Vector<1, double>(2.0), Vector<1, double>(2.0)));
    EXPECT_NEAR(Clip(camera, 0.0, 0.0, 8.0)[2], 0.0, 1e-9);
    EXPECT_EQ(camera.nearPlaneBounds().minimum()[0], 2.0);

    // Forced orthographic: half the orthographic height above the look-at point is the top of clip space.
    EXPECT_TRUE(std::isnan(camera.orthographicWeightResource().get()));
    // The resource keeps NaN for an unset weight, while the accessor turns it into 0, so callers
    // can calculate with it.
    EXPECT_EQ(camera.orthographicWeight(), 0.0);
    camera.setOrthographicHeight(6.0);
    camera.setOrthographicWeight(1.0);
    EXPECT_NEAR(Clip(camera, 0.0, 3.0, 0.0)[1], 1.0, 1e-9);
    // A height of 6 in a 2:1 window gives a width of 12, so the right edge is at x = 6.
    EXPECT_NEAR(Clip(camera, 6.0, 0.0, 0.0)[0], 1.0, 1e-9);
    // The height comes first and the width second, the reverse of the window size.
    Vector<2, double> const extents = camera.orthographicExtents();
    EXPECT_DOUBLE_EQ(extents[0], 6.0);
    EXPECT_DOUBLE_EQ(extents[1], 12.0);
}

TEST(CameraSettings, ThicknessReferenceSizeAndSharedSettings)
{
    Camera camera = DownCamera();
    EXPECT_EQ(camera.pixelThickness(), double(ViewportOptions::pixel_thickness.value.get()));
    camera.setPixelThickness(3.0);
    EXPECT_EQ(camera.pixelThickness(), 3.0);
    // NaN withdraws the camera's own thickness and brings the option's value back.
    camera.setPixelThickness(std::nan(""));
    EXPECT_EQ(camera.pixelThickness(), double(ViewportOptions::pixel_thickness.value.get()));

    EXPECT_EQ(camera.calculatedReferenceSize(), 1.0);
    // Zero asks for a size taken from the window, here its 200 pixel width. With an empty window
    // there is nothing to take it from, and the result is NaN.
    camera.setReferenceSize(0.0);
    EXPECT_EQ(camera.calculatedReferenceSize(), 200.0);
    camera.setWindowSize(Vector<2, std::uint32_t>(0u, 0u));
    EXPECT_TRUE(std::isnan(camera.calculatedReferenceSize()));
    // An empty window would make the aspect ratio 0 / 0. NaN entries are let through here, but
    // infinite ones are not.
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_FALSE(std::isinf(camera.getLookatTransform()[i])) << i;

    DynamicPointer<Dictionary<UUID, bool>> filter(new Dictionary<UUID, bool>());
    camera.setDrawFilter(filter);
    // Copying a Camera gives a second handle to the same state, so the capture request made below
    // through the first is visible through the copy.
    Camera const same = camera;
    EXPECT_EQ(same.drawFilter().get(), filter.get());
    camera.setLightPosition(Vector<3, double>(1.0, 2.0, 3.0));
    camera.setCaptureRequested(true);
    EXPECT_TRUE(same.captureRequested());

    Camera copy;
    // The source is a temporary that is gone after this statement, so copyFrom must have taken
    // over the values themselves.
    copy.copyFrom(DownCamera());
    EXPECT_NEAR(copy.getLookat()[2], 0.0, 1e-9);
    EXPECT_NEAR(copy.getPosition()[2], 10.0, 1e-9);
}

TEST(CameraSettings, ZoomToExtentsAndMovementReport)
{
    Camera camera = DownCamera();
    EXPECT_FALSE(camera.refreshMovement(Time::SystemTime(), nullptr, TimeSpan()));
    Bounds<3, double> const box(Vertex<3, double>(4.0, 4.0, 0.0), Vertex<3, double>(6.0, 6.0, 1.0));
    // The box runs from 4 to 6 in x and y, so its centre is 5 in both. The zero span moves the
    // camera there within the call.
    camera.addZoomToExtentsAnimation(SnapLocation::NO_DIRECTION, box, TimeSpan(0.0), true, true,
                                     Vector<3, double>(0.0, 0.0, 0.0));
    EXPECT_NEAR(camera.getLookat()[0], 5.0, 1e-9);
    EXPECT_NEAR(camera.getLookat()[1], 5.0, 1e-9);

    Time const start = Time::SystemTime();
    camera.addZoomToExtentsAnimation(
        SnapLocation::NO_DIRECTION,
        Bounds<3, double>(Vertex<3, double>(-1.0, -1.0, 0.0), Vertex<3, double>(1.0, 1.0, 0.0)), TimeSpan(1.0), true,
        true, Vector<3, double>(0.0, 0.0, 0.0));
    // The span has no start time, so the first refresh sets it and moves nothing, which is
    // reported as false.
    EXPECT_FALSE(camera.refreshMovement(start, nullptr, TimeSpan()));
    EXPECT_TRUE(camera.refreshMovement(Time(start.time() + 500'000'000ull), nullptr, TimeSpan()));
    // Two seconds is past the end of the one-second span, yet this refresh still reports movement
    // because it makes the last step. Only the one after it finds nothing to do.
    EXPECT_TRUE(camera.refreshMovement(Time(start.time() + 2'000'000'000ull), nullptr, TimeSpan()));
    EXPECT_NEAR(camera.getLookat()[0], 0.0, 1e-9);
    EXPECT_FALSE(camera.refreshMovement(Time(start.time() + 3'000'000'000ull), nullptr, TimeSpan()));
}
