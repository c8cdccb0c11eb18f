#include "Outside/Design/Cameras/SelectionInfo.h"

#include <cmath>

namespace KALTO
{
bool SelectionInfo::operator==(SelectionInfo const& other) const noexcept
{
    if (m_model != other.m_model)
        return false;
    for (unsigned i = 0; i < 3; ++i)
    {
        double const a = m_location[i];
        double const b = other.m_location[i];
        if (!(a == b) && !(std::isnan(a) && std::isnan(b)))
            return false;
    }
    return true;
}
} // namespace KALTO
