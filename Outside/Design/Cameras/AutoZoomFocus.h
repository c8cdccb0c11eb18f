#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"

namespace KALTO
{
/// A request to bring objects into view: the ids of the objects the views are to frame.
struct AutoZoomFocus
{
    Buffer<UUID> ids;

    bool operator==(AutoZoomFocus const& other) const;
};
} // namespace KALTO
