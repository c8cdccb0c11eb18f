// The camera pane's docking and closing rules, by theme and place.
#include "KALTO/Cameras/CameraPaneDocking.h"

#include <gtest/gtest.h>

using namespace KALTO;

// Touch views stack in the centre of the first view in any theme. On the desktop the second view
// halves the first, the third goes below the second and the fourth below the first, so FOUR_PANELS
// fills clockwise from the top left. Places 5 and 6 name themselves as reference, with the centre
// as area.
TEST(CameraPaneDocking, PlacesEachViewByThemeAndPlace)
{
    struct Case
    {
        bool touch;
        std::uint32_t place;
        ViewportLayoutTheme theme;
        CameraDockPlacement expected;
    } const cases[] = {
        {true, 1, TWO_PANELS, {1, e_center}},
        {true, 2, TWO_PANELS, {1, e_center}},
        {true, 4, FOUR_PANELS, {1, e_center}},
        {true, 7, THREE_PANELS_RIGHT, {1, e_center}},
        {false, 1, ONE_PANEL, {1, e_center}},
        {false, 2, TWO_PANELS, {1, e_right_half}},
        {false, 2, THREE_PANELS_RIGHT, {1, e_left_half}},
        {false, 2, THREE_PANELS_LEFT, {1, e_right_half}},
        {false, 2, FOUR_PANELS, {1, e_right_half}},
        {false, 3, THREE_PANELS_RIGHT, {2, e_bottom_half}},
        {false, 3, FOUR_PANELS, {2, e_bottom_half}},
        {false, 4, FOUR_PANELS, {1, e_bottom_half}},
        {false, 5, FOUR_PANELS, {5, e_center}},
        {false, 6, ONE_PANEL, {6, e_center}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "touch " << c.touch << " place " << c.place << " theme " << int(c.theme));
        CameraDockPlacement const placement = CameraDockPlacementFor(c.touch, c.place, c.theme);
        EXPECT_EQ(placement.reference_place, c.expected.reference_place);
        // Compared as int so that a failure prints the number of the area.
        EXPECT_EQ(int(placement.area), int(c.expected.area));
    }
}

// The limit lies between one and two views: with touch, 1 stays open and 2 may close. Zero views
// also give false, and desktop docks stay put whatever the count.
TEST(CameraPaneDocking, UserViewsCloseOnlyAsTouchTabsWithAnotherViewLeft)
{
    struct Case
    {
        bool touch;
        std::uint32_t views;
        bool closable;
    } const cases[] = {{true, 0, false},  {true, 1, false},  {true, 2, true},  {true, 5, true},
                       {false, 1, false}, {false, 2, false}, {false, 4, false}};
    for (Case const& c : cases)
        EXPECT_EQ(CameraDocksClosable(c.touch, c.views), c.closable) << c.touch << " " << c.views;
}
