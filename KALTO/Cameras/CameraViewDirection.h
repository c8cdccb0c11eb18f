#pragma once

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/SnapLocation.h"

#include <cstdint>

namespace KALTO
{
/// The six fixed directions the camera view-direction controls offer, and none.
enum class CameraViewDirection : std::uint8_t
{
    none,
    top,
    bottom,
    front,
    back,
    left,
    right
};

/// Which direction a control marks for a camera's current snap location. The menu on a button also
/// counts the compass locations and 19 as their direction; the panel counts only Top, Bottom, Front,
/// Back, Left and Right. Every other value is none.
[[nodiscard]] CameraViewDirection CameraViewDirectionOf(SnapLocation location, bool compass_locations);

/// The entry's title: Front, Back, Left and Right read North, South, West and East unless relative names
/// are asked for. Empty for none.
[[nodiscard]] TranslatedString CameraViewDirectionTitle(CameraViewDirection direction, bool relative_names);

/// The entry's icon name ("top_view" …); "no_view" for none.
[[nodiscard]] String CameraViewDirectionIcon(CameraViewDirection direction);

/// The snap location an entry asks for: 14, 15, 17, 18 with relative names, else 10, 11, 13, 12; none
/// gives 25.
[[nodiscard]] SnapLocation CameraViewDirectionSnap(CameraViewDirection direction, bool relative_names);
} // namespace KALTO
