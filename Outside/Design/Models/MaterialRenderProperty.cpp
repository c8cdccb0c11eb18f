/*
 * Works out which of its parent's render slots a material fills.
 */
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
PrimitiveProperty Material::defaultRenderProperty() const
{
    Model const parent = getParent();
    // A material in both SOLID and LINES reports SOLID, because the first match returns.
    if (parent.isValid())
        for (PrimitiveProperty const slot :
             {PrimitiveProperty::SOLID, PrimitiveProperty::LINES, PrimitiveProperty::LEGACY})
            if (parent.getMaterial(slot) == *this)
                return slot;
    return PrimitiveProperty::SOLID;
}
} // namespace KALTO
