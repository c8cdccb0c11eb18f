/*
 * Checks the manager's ordered list of cameras and the links that keep two cameras turned alike. A
 * link acts during lookup.update rather than in setOrientation, so each turn is followed by an
 * update before the other camera is examined.
 */
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <gtest/gtest.h>

using namespace KALTO;

TEST(CameraManagerCameras, IndexUserCamerasAndLinkedOrientations)
{
    DesignObjectLookup lookup;
    CameraManager& manager = lookup.cameraManager();
    DynamicPointer<Camera> first = lookup.createCamera(ViewportFormat(true));
    DynamicPointer<Camera> robot = lookup.createCamera(ViewportFormat(false));
    DynamicPointer<Camera> second = lookup.createCamera(ViewportFormat(true));
    for (auto const& camera : {first, robot, second})
        manager.addCamera(camera);
    // Adding a camera twice must not list it twice, so the count stays at 3. An index past the end
    // gives an empty pointer.
    manager.addCamera(first);
    ASSERT_EQ(manager.cameraCount(), 3u);
    EXPECT_EQ(manager.camera(1)->uuid(), robot->uuid());
    EXPECT_FALSE(manager.camera(3));
    Buffer<UUID> const users = manager.userCameraIDs();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0], first->uuid());
    EXPECT_EQ(users[1], second->uuid());

    manager.linkCameraOrientation(first->uuid(), second->uuid());
    manager.linkCameraOrientation(first->uuid(), first->uuid());
    EXPECT_TRUE(manager.areCameraOrientationsLinked(second->uuid(), first->uuid()));
    // Runs one round with neither camera turned since linking, so that in the next round the turn
    // of the second camera is the only change to follow.
    lookup.update(Time::SystemTime(), {});
    Vector<3, double> const turned{4096.0, -2048.0, 0.0};
    second->setOrientation(turned);
    lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(first->getOrientation(), turned);
    EXPECT_NE(robot->getOrientation(), turned);

    // Turning the other one back is followed too; after delinking nothing follows.
    Vector<3, double> const back{0.0, -4096.0, 0.0};
    first->setOrientation(back);
    lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(second->getOrientation(), back);
    // Links have no direction: this names the pair in the opposite order from linking and still
    // ends it.
    manager.delinkCameraOrientation(second->uuid(), first->uuid());
    second->setOrientation(turned);
    lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(first->getOrientation(), back);

    manager.removeCamera(robot->uuid());
    EXPECT_EQ(manager.cameraCount(), 2u);
    // Removal closes the gap, moving the second camera from index 2 to 1. An index is therefore
    // not a lasting way to refer to a camera.
    EXPECT_EQ(manager.camera(1)->uuid(), second->uuid());
}
