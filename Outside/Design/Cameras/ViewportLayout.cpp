/*
 * Compares two layouts slot by slot; sizes are checked first, so the loop never indexes past the
 * other layout's formats.
 */
#include "Outside/Design/Cameras/ViewportLayout.h"

namespace KALTO
{
bool ViewportLayout::operator==(ViewportLayout const& other) const
{
    if (theme != other.theme || formats.size() != other.formats.size())
        return false;
    for (std::uint32_t i = 0; i < formats.size(); ++i)
    {
        if (!(formats[i] == other.formats[i]))
            return false;
    }
    return true;
}
} // namespace KALTO
