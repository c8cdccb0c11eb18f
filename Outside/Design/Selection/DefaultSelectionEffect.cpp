/*
 * Selecting and deselecting do nothing here: both overrides are empty.
 */
#include "Outside/Design/Selection/DefaultSelectionEffect.h"

namespace KALTO
{
void DefaultSelectionEffect::select(Model const&, DesignObjectLookup*) {}

void DefaultSelectionEffect::deselect(Model const&, DesignObjectLookup*) {}
} // namespace KALTO
