/*
 * Gives arc shapes an updateGeometry that leaves the model unchanged.
 */
#include "Outside/Design/Models/ArcShape.h"

namespace KALTO
{
void ArcShape::updateGeometry() const {}
} // namespace KALTO
