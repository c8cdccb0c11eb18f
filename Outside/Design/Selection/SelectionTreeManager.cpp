/*
 * Records the lookup, without owning it, and the period; a later call replaces both.
 */
#include "Outside/Design/Selection/SelectionTreeManager.h"

namespace KALTO
{
void SelectionTreeManager::startLoop(DesignObjectLookup* lookup, TimeSpan const& period)
{
    m_lookup = lookup;
    m_period = period;
}
} // namespace KALTO
