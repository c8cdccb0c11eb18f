/*
 * Gives the effect interface's virtual destructor its one out-of-line definition.
 */
#include "Outside/Design/Selection/SelectionEffect.h"

namespace KALTO
{
SelectionEffect::~SelectionEffect() = default;
} // namespace KALTO
