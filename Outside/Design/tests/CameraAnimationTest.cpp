/*
 * Checks how a camera carries out the movements given to addAnimation. A movement without a
 * running span takes effect inside that call, while a timed one advances only when refreshMovement
 * is handed a time. The tests pass made-up times instead of waiting, so the halfway and end states
 * are exact. Angles are in units of 65536 to the full turn, which makes 16384 a right angle.
 */
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
constexpr std::uint64_t AnimationSecond = 1000000000ull;

// Counts from a base of 1000 seconds, so that no test time is zero: 0.5 gives 1000.5 seconds in
// nanoseconds.
Time AnimationAt(double seconds)
{
    return Time(1000 * AnimationSecond + std::uint64_t(seconds * double(AnimationSecond)));
}

void ExpectNearVector(Vector<3, double> const& actual, Vector<3, double> const& expected, double tolerance)
{
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}
} // namespace

TEST(CameraAnimations, APositionAloneMovesTheCameraKeepingItsOrientation)
{
    DesignObjectLookup lookup;
    DynamicPointer<Camera> camera = lookup.createCamera(ViewportFormat());
    lookup.addCamera(camera);
    camera->setOrientation(Vector<3, double>(8000.0, -3000.0, 0.0));
    Vector<3, double> const orientation = camera->getOrientation();
    double const distance = camera->getDistance();

    CameraAnimation jump;
    jump.position = Vector<3, double>(250.0, -40.0, 12.5);
    // A zero span finishes at once, so the checks need no refreshMovement. With orientation and
    // distance both kept, the look-at point has to travel along with the position.
    jump.span = TimeSpan(0.0);
    camera->addAnimation(jump, true);
    EXPECT_FALSE(camera->isAnimating());
    ExpectNearVector(camera->getPosition(), jump.position, 1e-9);
    ExpectNearVector(camera->getOrientation(), orientation, 1e-9);
    EXPECT_NEAR(camera->getDistance(), distance, 1e-9);

    // From a position to a look-at point: aimed along +x, 10 away.
    CameraAnimation aim;
    aim.position = Vector<3, double>(0.0, 0.0, 0.0);
    aim.lookat = Vector<3, double>(10.0, 0.0, 0.0);
    aim.zoom = 2.0;
    aim.orthographic = 1;
    camera->addAnimation(aim, true);
    ExpectNearVector(camera->getPosition(), aim.position, 1e-9);
    ExpectNearVector(camera->getLookat(), aim.lookat, 1e-9);
    // Looking along +x is a quarter turn of heading, 65536 / 4 = 16384, and the level line of
    // sight gives an elevation of 0.
    EXPECT_NEAR(camera->getOrientation()[0], 16384.0, 1e-9);
    EXPECT_NEAR(camera->getOrientation()[1], 0.0, 1e-9);
    EXPECT_EQ(camera->getZoomMultiplier(), 2.0);
    EXPECT_TRUE(camera->isOrthographic());
}

TEST(CameraAnimations, RunOverTheirSpanAndReplaceDropsQueuedOnes)
{
    DesignObjectLookup lookup;
    DynamicPointer<Camera> camera = lookup.createCamera(ViewportFormat());
    lookup.addCamera(camera);
    Vector<3, double> const lookat = camera->getLookat();

    CameraAnimation first;
    first.lookat = lookat + Vector<3, double>(10.0, 0.0, 0.0);
    first.distance = 50.0;
    first.span = TimeSpan(AnimationAt(0.0), AnimationAt(1.0));
    camera->addAnimation(first, true);
    EXPECT_TRUE(camera->isAnimating());
    camera->refreshMovement(AnimationAt(0.5), &lookup, TimeSpan());
    // Half of the one-second span has passed, so half of the 10 unit shift is done.
    EXPECT_NEAR(camera->getLookat()[0], lookat[0] + 5.0, 1e-9);
    camera->refreshMovement(AnimationAt(1.0), &lookup, TimeSpan());
    ExpectNearVector(camera->getLookat(), first.lookat, 1e-9);
    EXPECT_NEAR(camera->getDistance(), 50.0, 1e-9);
    EXPECT_FALSE(camera->isAnimating());

    // A queued movement runs after the running one unless a replacing one drops both.
    CameraAnimation queued;
    queued.distance = 80.0;
    queued.span = TimeSpan(AnimationAt(2.0), AnimationAt(3.0));
    camera->addAnimation(queued, true);
    CameraAnimation later;
    later.distance = 90.0;
    later.span = TimeSpan(1.0);
    camera->addAnimation(later, false);
    CameraAnimation replacing;
    // NaN components leave their angle alone, so this movement sets the elevation only, to
    // straight down.
    replacing.orientation = Vector<3, double>(std::nan(""), -16384.0, std::nan(""));
    replacing.span = TimeSpan(AnimationAt(4.0), AnimationAt(5.0));
    camera->addAnimation(replacing, true);
    // Ten seconds lies beyond the end of each span. Had either dropped movement survived, the
    // distance would now read 80 or 90 instead of 50.
    camera->refreshMovement(AnimationAt(10.0), &lookup, TimeSpan());
    EXPECT_NEAR(camera->getDistance(), 50.0, 1e-9);
    EXPECT_NEAR(camera->getOrientation()[1], -16384.0, 1e-9);
    EXPECT_FALSE(camera->isAnimating());
}
