#include "Outside/Design/Cameras/AutoZoomFocus.h"

namespace KALTO
{
bool AutoZoomFocus::operator==(AutoZoomFocus const& other) const
{
    if (ids.size() != other.ids.size())
        return false;
    for (std::uint32_t i = 0; i < ids.size(); ++i)
    {
        if (ids[i] != other.ids[i])
            return false;
    }
    return true;
}
} // namespace KALTO
