/*
 * Translates between snap locations and the directions the view controls offer, and gives each
 * direction its title and icon. The functions keep no state; a control uses CameraViewDirectionOf
 * to mark the current entry and CameraViewDirectionSnap to learn what a chosen entry asks for.
 */
#include "KALTO/Cameras/CameraViewDirection.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
CameraViewDirection CameraViewDirectionOf(SnapLocation location, bool compass_locations)
{
    switch (static_cast<std::int32_t>(location))
    {
    case 4:
        return CameraViewDirection::top;
    case 5:
        return CameraViewDirection::bottom;
    case 14:
        return CameraViewDirection::front;
    case 15:
        return CameraViewDirection::back;
    case 17:
        return CameraViewDirection::left;
    case 18:
        return CameraViewDirection::right;
    // Compass values count only on request: 10 gives front with compass_locations and none without
    // it.
    case 10:
    case 19:
        return compass_locations ? CameraViewDirection::front : CameraViewDirection::none;
    case 11:
        return compass_locations ? CameraViewDirection::back : CameraViewDirection::none;
    // The pairs run in opposite order: 12 is right and 13 left, whereas 17 is left and 18 right.
    case 12:
        return compass_locations ? CameraViewDirection::right : CameraViewDirection::none;
    case 13:
        return compass_locations ? CameraViewDirection::left : CameraViewDirection::none;
    default:
        return CameraViewDirection::none;
    }
}

// Top and bottom have one title each; relative_names changes the other four.
TranslatedString CameraViewDirectionTitle(CameraViewDirection direction, bool relative_names)
{
    switch (direction)
    {
    case CameraViewDirection::top:
        return _t("Top");
    case CameraViewDirection::bottom:
        return _t("Bottom");
    case CameraViewDirection::front:
        return relative_names ? _t("Front") : _t("North");
    case CameraViewDirection::back:
        return relative_names ? _t("Back") : _t("South");
    case CameraViewDirection::left:
        return relative_names ? _t("Left") : _t("West");
    case CameraViewDirection::right:
        return relative_names ? _t("Right") : _t("East");
    case CameraViewDirection::none:
        break;
    }
    return TranslatedString();
}

String CameraViewDirectionIcon(CameraViewDirection direction)
{
    switch (direction)
    {
    case CameraViewDirection::top:
        return "top_view";
    case CameraViewDirection::bottom:
        return "bottom_view";
    case CameraViewDirection::front:
        return "front_view";
    case CameraViewDirection::back:
        // The icon of back is named "rear_view", so the names cannot be derived from the
        // enumerators.
        return "rear_view";
    case CameraViewDirection::left:
        return "left_view";
    case CameraViewDirection::right:
        return "right_view";
    case CameraViewDirection::none:
        break;
    }
    return "no_view";
}

// The result leads back to the same direction through CameraViewDirectionOf, but compass values
// need its compass_locations flag: front without relative names is 10, which reads as none when
// the flag is off.
SnapLocation CameraViewDirectionSnap(CameraViewDirection direction, bool relative_names)
{
    switch (direction)
    {
    case CameraViewDirection::top:
        return SnapLocation::TOP;
    case CameraViewDirection::bottom:
        return SnapLocation::BOTTOM;
    case CameraViewDirection::front:
        return relative_names ? SnapLocation::FRONT : SnapLocation::NORTH;
    case CameraViewDirection::back:
        return relative_names ? SnapLocation::BACK : SnapLocation::SOUTH;
    case CameraViewDirection::left:
        return relative_names ? SnapLocation::LEFT : SnapLocation::WEST;
    case CameraViewDirection::right:
        return relative_names ? SnapLocation::RIGHT : SnapLocation::EAST;
    case CameraViewDirection::none:
        break;
    }
    return SnapLocation::NO_DIRECTION;
}
} // namespace KALTO
