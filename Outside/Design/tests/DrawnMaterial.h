#pragma once
// The material a view draws a model's geometry with, chosen as the renderer chooses it, so that
// the readers and the drawing tools can be checked for objects that would never be drawn, without a GPU.
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO::DesignTest
{
/// The first of the solid, lines and legacy slots whose root material the lookup holds and that draws as that
/// slot; an empty material when the model has no geometry or the views would draw it through none.
inline Material DrawnMaterial(DesignObjectLookup const& lookup, Model const& model)
{
    if (!model.shownGeometry().isValid())
        return Material();
    for (PrimitiveProperty const slot : {PrimitiveProperty::SOLID, PrimitiveProperty::LINES})
    {
        Material const material = model.getRootMaterial(slot);
        if (material.isValid() && material.defaultRenderProperty() == slot &&
            lookup.hasMaterialID(material.uuid(), false))
            return material;
    }
    Material const legacy = model.getRootMaterial(PrimitiveProperty::LEGACY);
    return legacy.isValid() && lookup.hasMaterialID(legacy.uuid(), false) ? legacy : Material();
}
} // namespace KALTO::DesignTest
